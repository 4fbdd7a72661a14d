#pragma once

#include <functional>
#include <istream>
#include <ostream>

#include "platform/keys.h"

// Runs the conversion cycles: prompt on `out`, read a total from `in`, show
// its hours, minutes and seconds, then ask `key` for one key press. Ends when
// the key is Backspace, when `in` has no more input or cannot be read, and at
// the first write to `out` that fails. A total that cannot be read, or that
// is out of range, is reported and its line dropped; the cycle then starts
// again at the prompt. When `in` is a terminal (`from_terminal`) only what
// was typed before the report is dropped. A key code of no_console goes on
// to the next cycle at once, and `key` is not asked again: there is no
// console for the rest of the run. `ahead`, when given, is called once a total
// has been read and before its result is written, while a key read follows
// (until `key` gives no_console): the console can be ready for the key before
// the key prompt shows. `asked`, when given, is called with the total prompt
// after each time it is written. A UTF-8 byte order mark at the very start of
// `in` is passed over; after a UTF-16 one the text is not read, and the
// dialogue returns false at once: the caller says why. True otherwise.
bool dialogue(std::istream& in, std::ostream& out, const std::function<int()>& key, bool from_terminal = false,
    const std::function<void()>& ahead = nullptr, void (*asked)(const char* prompt) = nullptr);
