#pragma once

#include <iosfwd>

// Waits for one key press on the console keyboard (never standard input) and
// returns its code, without echo and without waiting for Enter. `shown` is
// flushed right before the wait, so everything written is on screen then;
// with no console nothing waits, and it is not flushed.
//
// Backspace, Shift+Backspace and Ctrl+H return 8; nothing else does. Ctrl+C is
// an ordinary key (3) and Enter returns 13. A character key returns its
// Unicode code point. A key that types no character returns 0, and the next
// call returns its second code (keys.h) at once, without waiting.
//
// Returns -1 when there is no console or it cannot be read.
int getch(std::ostream& shown);
