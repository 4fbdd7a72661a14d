#pragma once

#include "terminal.h"

// The watcher: a small process that outlives the program by a moment and
// puts the terminal back when the program dies by a signal that cannot be
// caught (SIGKILL). It is told of every change to the terminal, and acts only
// once the program is gone.

// Starts the watcher, once per run, before the first request can go out.
// Without it (no process to spare), everything but SIGKILL is still handled.
void start_watcher(int tty);

// Tells the watcher what is on now. Safe in a signal handler.
void tell_watcher(const terminal_state& t);
