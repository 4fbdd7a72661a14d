#pragma once

#include <cstddef>

// What the program writes to the terminal for itself, below the terminal's
// state and the watcher, which both use it: the one write loop, and the
// key-report requests with the one function that undoes them.

// Asks a terminal that said it can to report keys with their modifiers, and
// undoes it: the kitty keyboard protocol's "disambiguate" flag, pushed on its
// stack and popped; xterm's modifyOtherKeys at level 2, where Ctrl+H and
// Alt+Backspace are reported, and back to its default.
constexpr char kitty_keys_on[] = "\033[>1u";
constexpr char kitty_keys_off[] = "\033[<u";
constexpr char xterm_keys_on[] = "\033[>4;2m";
constexpr char xterm_keys_off[] = "\033[>4m";

// Writes all of `s` to the terminal `fd`, as far as it takes it. Safe in a
// signal handler.
void put(int fd, const char* s, std::size_t n);

template <std::size_t N> void put(int fd, const char (&text)[N])
{
    put(fd, text, N - 1);
}

// Undoes the requests that are on. Safe in a signal handler.
void undo_requests(int fd, bool kitty, bool xterm);
