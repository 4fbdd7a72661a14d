#pragma once

// The controlling terminal and what the program has done to it: the one
// state that the signal handlers read to put the terminal back. It changes
// only inside change(), with every signal held, so that no handler ever finds
// a change half made; anything may read it at any time.

#include <csignal>
#include <cstddef>
#include <termios.h>

#include "requests.h"

struct terminal_state {
    int fd = -1;                         // the controlling terminal, kept open for the whole run
    termios saved{};                     // its mode when the key read began, put back at its end
    termios raw{};                       // its mode during a key read
    volatile sig_atomic_t wanted = 0;    // a key read is readied or under way
    volatile sig_atomic_t is_raw = 0;    // the terminal is in raw mode now
    volatile sig_atomic_t can_kitty = 0; // the terminal said it has kitty's key reports
    volatile sig_atomic_t can_xterm = 0; // ... or xterm's modifyOtherKeys
    volatile sig_atomic_t kitty_on = 0;  // kitty's key reports are asked for now
    volatile sig_atomic_t xterm_on = 0;  // xterm's modifyOtherKeys is asked for now
};

// The state, to read.
const terminal_state& terminal();

// Runs `edit` on the state while every signal is held: the one way to change
// it. Safe in a signal handler when `edit` is.
void change_by(void (*run)(void* edit, terminal_state& t), void* edit);

// `edit` is anything that can be called with a terminal_state&; what it has
// to give back, it gives through what it captures.
template <typename Edit> void change(Edit edit)
{
    change_by([](void* e, terminal_state& t) { (*static_cast<Edit*>(e))(t); }, &edit);
}

// Writes all of `text` to the terminal. Safe in a signal handler.
template <std::size_t N> void put(const char (&text)[N])
{
    put(terminal().fd, text, N - 1);
}

// Opens the controlling terminal, never as a standard descriptor (0, 1 or 2)
// that happens to be closed: a terminal opened there would stand in for
// standard input, output or error. -1 when there is none.
int open_terminal(int flags);

// Whether `fd` is the controlling terminal: a terminal whose session is the
// program's own. Standard input (0): the totals are typed there; standard
// output (1): the dialogue shows there.
bool on_terminal(int fd);

// Whether the program's process group has the terminal.
bool foreground();

// Raw mode, and the key-report requests that the terminal said it can take,
// while a key read wants them and the terminal is ours. Safe in a signal
// handler, inside change().
void apply_raw(terminal_state& t);

// The terminal as it was found; `when` is TCSANOW, or TCSAFLUSH to drop what
// was typed and not read. Safe in a signal handler, inside change().
void apply_saved(terminal_state& t, int when);
