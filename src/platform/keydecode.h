#pragma once

#include <functional>

#include "keys.h"

// What a byte source gives besides a byte (0 to 255).
constexpr int byte_timeout = -1; // nothing came in time
constexpr int byte_closed = -2;  // the console is gone or cannot be read

// Gives the next byte from the console, waiting at most `timeout_ms`
// milliseconds, or for ever when it is negative.
using byte_source = std::function<int(int timeout_ms)>;

// Written to the terminal around one key read: ask it to report keys with
// their modifiers (the kitty keyboard protocol's "disambiguate" flag, pushed,
// and xterm's modifyOtherKeys at level 2, where Ctrl+H and Alt+Backspace are
// reported), then put back what was there. A terminal that knows neither
// request ignores both. Each string goes out whole, between a cursor save and
// restore (ESC 7, ESC 8): some terminals (konsole) take "ESC [ < u" for the
// ANSI.SYS cursor restore, which then puts the cursor back where it already is.
constexpr char report_keys_on[] = "\0337\033[>1u\033[>4;2m\0338";
constexpr char report_keys_off[] = "\0337\033[<u\033[>4m\0338";

// How long the bytes of one key may lag behind its first: a lone Escape is
// told from the start of an escape sequence by nothing following in time.
constexpr int key_gap_ms = 50;

// Decodes one key press from the bytes a terminal sends and returns its code,
// or -1 when the console is closed before a key arrives. `back` carries a byte
// read past the key it ended over to the next key, whose first byte it is
// (-1 for none). `erase` is the terminal's erase character (-1 for none): it
// and ^H return 8, and so do Backspace, Shift+Backspace and Ctrl+H reported
// with their modifiers; nothing else does.
//
// Codes: a character's Unicode code point (a byte that starts no valid UTF-8
// character stands for itself; a broken character is U+FFFD); 0 for a key
// that types no character, with its second code (keys.h) in `next`; 27 for
// Escape and for a broken or cut-off escape sequence, which is consumed whole.
// A well-formed escape sequence that names no known key is a key that types no
// character (second code key_other). Escape followed by a key is that key with
// Alt, and so is a C1 control (U+0080 to U+009F, xterm's 8-bit Meta): its own
// code, except Alt+Backspace, which gives 0 and then 14. Reports that are not
// key presses (mouse, focus, paste markers, key releases) are passed over, and
// the wait goes on.
key_press decode_key(int& back, const byte_source& next, int erase);
