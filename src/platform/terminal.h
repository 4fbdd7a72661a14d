#pragma once

// The controlling terminal and what the program has done to it: the one
// state that the signal handlers read to put the terminal back. It changes
// only inside change(), with every signal held, so that no handler ever finds
// a change half made; anything may read it at any time.

#include <csignal>
#include <cstddef>
#include <termios.h>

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

// Runs `edit` on the state, with `value`, while every signal is held, and
// gives what it returns. The only way to change the state. Safe in a signal
// handler.
bool change(bool (*edit)(terminal_state&, int), int value = 0);

// Writes all of `s` to the terminal, as far as it takes it. Safe in a signal
// handler.
void put(int fd, const char* s, std::size_t n);

template <std::size_t N> void put(const char (&text)[N])
{
    put(terminal().fd, text, N - 1);
}

// Whether the program's process group has the terminal.
bool foreground();

// Raw mode, and the key-report requests that the terminal said it can take,
// while a key read wants them and the terminal is ours. Safe in a signal
// handler, inside change().
void apply_raw(terminal_state& t);

// The terminal as it was found; `when` is TCSANOW, or TCSAFLUSH to drop what
// was typed and not read. Safe in a signal handler, inside change().
void apply_saved(terminal_state& t, int when);
