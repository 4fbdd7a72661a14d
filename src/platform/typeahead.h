#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "keyevent.h"
#include "keys.h"

// What the Windows console's input holds when a key read begins, while the
// totals are typed on the console too. The console's line read takes one
// line at a time and leaves the rest as key events: lines typed or pasted
// ahead, and keys.
struct typed_ahead {
    // The key presses of the whole lines typed ahead, for the next total
    // reads to take in turn: each line ended by one Enter (vk_return, CR),
    // empty lines left out, one press for each character (a held key's
    // repeats, and a character typed with Alt+numpad, included).
    std::vector<key_event> lines;
    // The key: the first key press after the last whole line. None when
    // nothing follows the lines, and the read waits for a key.
    std::optional<key_press> key;
    // How many of the events, oldest first, the lines and the key take: up to
    // the key's own, or all of them when there is no key. What follows the
    // key was typed after it.
    std::size_t taken = 0;
};

// The virtual key of Enter, which ends each line of typed_ahead::lines.
constexpr unsigned vk_return = 0x0D;

// Splits the console's events, oldest first, into whole lines and the key. A
// line ends at CR or LF, and a CR LF pair (a paste gives both) is one line
// end: a line end is never the key, not even an LF left first by the line
// read that took the CR before it. What follows the last line end, without
// its own, is not a line: its first key press is the key.
typed_ahead split_typed_ahead(const std::vector<key_event>& events);
