#pragma once

#include <iosfwd>

#include "keys.h"

// The key read: one key press from the console keyboard (never standard
// input), without echo and without waiting for Enter.

// A key read follows the answer about to be written: the console goes raw
// now, so that a key pressed the moment the key prompt shows is that key,
// never echoed nor taken by line editing nor a signal. `take_lines` is called
// first when the totals are typed on the console too, while whole lines typed
// ahead can still be told from the key: they are the next totals. Does
// nothing where there is no console, and when the next read returns at once.
void getch_ahead(void (*take_lines)());

// Waits for one key press and returns its code. `shown` is flushed first, so
// everything written is on screen then; where `shown` does not reach the
// console, `prompt` is written to the console, so that a wait is never
// silent. With no console nothing waits, and nothing is written.
//
// Backspace, Shift+Backspace and Ctrl+H return key_backspace (8); nothing
// else does. Ctrl+C is an ordinary key (3) and Enter returns 13. A character
// key returns its Unicode code point. A key that types no character returns
// 0, and the next call returns its second code (keys.h) at once, without
// waiting. Returns no_console when there is no console or it cannot be read.
int getch(std::ostream& shown, const char* prompt);

// The run is over: the console as it was found, even where a key read was
// readied and never made, and its cursor on a fresh line after a key read
// that ended the run with Backspace.
void getch_end();
