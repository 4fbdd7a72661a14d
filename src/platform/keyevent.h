#pragma once

#include <optional>

#include "keys.h"

// One keyboard event of the Windows console, in our own terms so that the
// decision can be made, and tested, on any platform. The values are those of
// the console's KEY_EVENT_RECORD.
struct key_event {
    bool down;
    unsigned vk;         // virtual key code
    unsigned ch;         // UTF-16 code unit the key types, 0 for none
    unsigned long mods;  // control key state
    unsigned repeat = 1; // a held key's presses in one event
};

// Whether the event types: a key press, or the release of Alt that ends an
// Alt+numpad sequence (the way a console delivers a character that no key of
// its layout has, pasted ones too), which alone carries the character.
bool is_press(const key_event& e);

// Decides what one console event means: a key press with its code (and, for
// a key that types no character, its second code), or nothing for an event to
// pass over (a key release, a modifier alone, the first half of a character
// in two UTF-16 halves, which `high` keeps until the second arrives; any
// other key drops a first half kept, so that a second half alone is never
// joined to it). A held key is one key press, whatever its repeat count.
//
// A key whose event carries the character 8 returns 8: Backspace, alone or
// with Shift, and Ctrl+H. Backspace with Alt (left or right) types no
// character here: it gives 0 and then 14, never 8.
std::optional<key_press> decide_key(const key_event& e, unsigned& high);
