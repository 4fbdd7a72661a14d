#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "answer_shapes.h"
#include "keys.h"

// What a byte source gives besides a byte (0 to 255).
enum byte_end : int {
    byte_timeout = -1, // nothing came in time
    byte_closed = -2,  // the console is gone or cannot be read
};

// What decode_key() takes as `erase` for a terminal without an erase
// character.
constexpr int no_byte = -1;

// The bytes read past the last key, the next key's first: most often none or
// one; after an answer that did not come whole in time (below), its bytes, to
// be read again as keys.
struct key_backlog {
    std::string bytes;
    std::size_t replayed = 0; // how many of the first are read again: no answer opens there
};

// Gives the next byte from the console, waiting at most `timeout_ms`
// milliseconds, or for ever when it is negative.
using byte_source = std::function<int(int timeout_ms)>;

// Asked of the terminal once per run: whether it speaks the kitty keyboard
// protocol (it answers "ESC [ ? flags u"), its name and version (XTVERSION:
// "ESC P > | name(version) ESC \\"), and its primary device attributes
// ("ESC [ ? ... c", a class and features), which nearly every terminal
// answers, and last: once that answer is in, every other answer that will
// come has come. A terminal ignores a query it does not know; one that takes
// any "ESC [ u" for a cursor restore (st) finds the cursor saved just before
// it ("ESC [ s"), so it does not move.
constexpr char terminal_queries[] = "\033[s\033[?u\033[>0q\033[c";

// What the terminal said of itself, from the answers decode_key() passed over.
struct terminal_answers {
    bool kitty = false; // the kitty keyboard protocol
    // xterm's modifyOtherKeys: xterm itself, by its name, and mlterm and
    // zutty, which do not tell their names, by their device attributes.
    bool other_keys = false;
    bool device = false; // the primary device attributes: all answers are in
    // Until when answers are still awaited with an answer's patience, even
    // once the device attributes are in: a second terminal on the same
    // program answers the same queries a moment later.
    std::chrono::steady_clock::time_point patient_until{};
};

// How long the bytes of one key may lag behind its first: a lone Escape is
// told from the start of an escape sequence by nothing following in time.
constexpr int key_gap_ms = 50;

// Decodes one key press from the bytes that `source` gives and returns its
// code, or no_console when the byte source ends (closed, or a timeout the
// source gives for its first byte) before a key arrives. `back` carries the
// bytes read past the key over to the next key, whose first bytes they are.
// `erase` is the terminal's erase character (no_byte
// for none): it and ^H return 8, and so do Backspace, Shift+Backspace and
// Ctrl+H reported with their modifiers; nothing else does.
//
// Codes: a character's Unicode code point (a byte that starts no valid UTF-8
// character stands for itself; a broken character is U+FFFD); 0 for a key
// that types no character, with its second code (keys.h) in the key press's
// `next`; 27 for Escape and for a broken or cut-off escape sequence, which is
// consumed whole. A well-formed escape sequence that names no known key is a
// key that types no character (second code key_other). Escape followed by a
// key is that key with Alt, and so is a C1 control (U+0080 to U+009F,
// xterm's 8-bit Meta): its own code, except Alt+Backspace, which gives 0 and
// then 14. "ESC [" and a private marker with nothing after them in time are
// Alt+[ and then the marker's key. Reports that are not key presses (mouse,
// focus, paste markers, key releases) are passed over, and the wait goes on.
//
// When `heard` is given, an answer to terminal_queries in any of its spellings
// (answer_shapes.h) is passed over too, however many times it comes and in
// whatever order, even mixed piece by piece with another terminal's (a program
// shared through dtach), and what it says goes into `heard`. Until the device
// attributes are in, and until `patient_until`, it is read to its end with an
// answer's patience; a byte inside it that cannot be part of it (a control
// character, a final byte other than its own, or in a slow answer a final byte
// that more of its parameters follow within the key gap) is a key pressed
// while it arrived, and is the key, once the answer is in. After both, every
// answer owed has come, and what looks like another (a second terminal's, or
// one sent after the device attributes) is one only when it comes whole, each
// byte within the key gap, as a key's sequence does: otherwise its bytes are
// read again as the keys they spell (Alt+[ then `?` typed at once).
key_press decode_key(key_backlog& back, const byte_source& source, int erase, terminal_answers* heard = nullptr);
