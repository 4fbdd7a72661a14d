#pragma once

#include <termios.h>

// The watcher: a small process that outlives the program by a moment and
// puts the terminal back when the program dies by a signal that cannot be
// caught (SIGKILL). It is told of every change to the terminal, and acts only
// once the program is gone.

// All the watcher needs to put the terminal back.
struct watch_note {
    termios saved;          // the mode to put back
    termios raw;            // the mode the program set: a mode changed since is left alone
    unsigned char is_raw;   // the terminal is in raw mode now
    unsigned char kitty_on; // kitty's key reports are asked for now
    unsigned char xterm_on; // ... xterm's modifyOtherKeys
};

// The program's arguments, whose place the watcher takes its command line
// from: given before it starts.
void note_arguments(int argc, char** argv);

// Starts the watcher, once per run, before the first request can go out.
// Without it (no process to spare), everything but SIGKILL is still handled.
void start_watcher(int tty);

// Tells the watcher what is on now. Safe in a signal handler.
void tell_watcher(const watch_note& note);
