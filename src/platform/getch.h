#pragma once

#include <cstdio>
#include <iosfwd>
#include <string>

#include "keys.h"

// The key read: one key press from the console keyboard (never standard
// input), without echo and without waiting for Enter.

// A key read follows the result about to be written: the console goes raw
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
// that ended the run with Backspace. On the Windows console the lines typed
// or pasted for the program and not yet converted are dropped too, and what
// was typed after the program decided to end is left for the shell.
void getch_end();

// Around the key read: what the console shows and does while the totals are
// read.

// The run begins. On the Windows console, Ctrl+C or Ctrl+Break at a total
// prompt ends the program with the status of an interrupted console program
// (STATUS_CONTROL_C_EXIT), as SIGINT ends it on a POSIX terminal. On POSIX
// systems, the program's arguments are where the watcher writes its name.
void console_begin(int argc, char** argv);

// Standard input has ended. On the Windows console this waits a moment for
// a Ctrl+C that may have ended it: a line read broken by Ctrl+C ends as the
// input does, while the console ends the program from another thread.
void console_input_ended();

// Shows the total prompt on the console when the totals are typed there and
// standard output does not reach it, as getch shows its prompt: a user
// always sees what the program waits for.
void console_prompt(const char* prompt);

// Writes `text`, UTF-8, to `to` (stdout or stderr) at once. A Windows console
// is written in UTF-16, so that its accents show whatever its code page.
// False when the write fails, with errno telling why.
bool put_text(std::FILE* to, const std::string& text);
