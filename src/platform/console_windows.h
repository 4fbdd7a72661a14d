#pragma once

// The Windows console as the key read (getch_windows.cpp) finds it and leaves
// it: where the totals are typed and the output shows, text on its screen,
// its input mode for a key read, and the lines typed ahead that go back to
// its input for the line read.

#include <cstddef>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "keyevent.h"

// Whether standard output shows on the console.
bool output_on_console();

// Whether the totals are typed on the console: standard input is the console.
bool totals_typed_here();

// Opens the console's input (CONIN$) or screen (CONOUT$) for reading and
// writing, or gives INVALID_HANDLE_VALUE.
HANDLE open_console(const wchar_t* name);

// Writes `text`, UTF-8, on the console's screen, whatever standard output is.
void show(const char* text);

// One key event of the console, in the terms of keyevent.h.
key_event event_of(const KEY_EVENT_RECORD& e);

// Clears the input mode of `in`, the console's input: no line input, no
// echo, and Ctrl+C an ordinary key. False when the console has no mode to
// save. The mode saved is the one that from_key_mode, or a Ctrl+Break
// meanwhile, puts back.
bool to_key_mode(HANDLE in);

// Puts back the mode that to_key_mode saved.
void from_key_mode(HANDLE in);

// Every event the console's input holds now, oldest first, left there: its
// other events (mouse, focus, window size) as releases of no key, so that
// each keeps its place.
std::vector<key_event> peek_queued(HANDLE in);

// Removes the `n` oldest events of the console's input, never waiting.
void discard(HANDLE in, std::size_t n);

// Puts lines typed ahead back on the console, where the next total reads
// take them, echoed as the user typed them.
void give_back(HANDLE in, const std::vector<key_event>& lines);

// The program has decided to end, on the end of its input or an interrupt:
// what the console's input holds now (lines given back and not yet read,
// lines typed before the program started) was typed for the program. What
// comes after is typed for the command interpreter, or the next program,
// that reads the console next. Only the first call counts.
void note_end();

// The program ends on the key just read, which took what was typed for the
// program before it: nothing the input holds now is the program's.
void note_end_on_key();

// The program ends: when the totals are typed on the console, the events that
// its input held when the program decided to end (now, when note_end was not
// called before) go with it: the oldest that many; what is typed later stays
// for whoever reads the console next.
void drop_pending();
