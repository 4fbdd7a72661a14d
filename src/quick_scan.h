// The quick way in: totals taken straight from the input's buffer, many at a
// time, without a stream. Each scan decides exactly as read_total
// (reader.h) decides, or leaves the total to it: the general reader is the
// reference that the quick way is tested against.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reader.h"
#include "word.h"

// The most digits of a 32-bit total in decimal ("2147483648"), and its
// longest text, with its sign ("-2147483648").
constexpr std::size_t most_digits = 10;
constexpr std::size_t longest_total = 1 + most_digits;

// The characters that a plain total's digits are read from, after its sign:
// two words of eight (word.h), which hold its ten digits at most and the
// character after them, the one that ends it. The result copies the total's
// text (its "-" and digits) as one piece of this size, so the quick way takes
// only totals that have it before the buffer's end.
constexpr std::size_t total_window = 2 * word_chars;
static_assert(total_window >= most_digits + 1, "the window holds a total's digits and the character after them");

// Rounded up to a whole number of words.
constexpr std::size_t in_words(std::size_t n)
{
    return (n + word_chars - 1) / word_chars * word_chars;
}

// A plain decimal total as the input holds it: its value, and its text there
// (the "-" and the digits, without a "+"), which is already the decimal that
// its result shows.
// scan_totals gives totals of other forms too: their text then the decimal
// of their value, made in `made`, as their result shows it; or rejected (`why`
// no_number or out_of_range, and no text), their line dropped.
// Nothing is set until a scan sets it: an array of them costs nothing to make.
struct plain_total {
    std::int32_t tt;
    std::uint32_t size;
    const char* text;
    reading why;
    // The longest total, what writing it may overwrite past its end (word.h),
    // and at least the window that its result copies.
    char made[in_words(longest_total + spill)];
};
static_assert(sizeof plain_total::made >= total_window, "a made text holds the window that its result copies");

// The quick way over many totals at once: from `p`, while each next total is
// plain (white space, an optional sign, a first digit from 1 to 9, in range,
// then no byte that may open a terminal's answer, which read_total would
// pass over) and at least total_window characters before `end` follow its
// sign, takes up to `most` of them into `t`, moves `p` past them and returns
// how many. What follows the last (a total that is not plain, or too near
// `end`) is left to scan_any and read_total. The text of each
// stays valid while the text from `p` does.
std::size_t scan_plain(const char*& p, const char* end, plain_total* t, std::size_t most);

// The quick way for one total of any form, over text in memory: what
// read_total takes from `p` (then, for a rejected total when `rejects`, what
// drop_line takes after it), decided exactly as read_total does, stored into
// `t` with its decimal made there, and where it ends. Where it cannot decide for certain
// (the text ends before the character after the number, or before the
// rejected line's end; a byte that may open a terminal's answer; a rejection
// and not `rejects`) it stores nothing and returns nullptr.
const char* scan_any(const char* p, const char* end, plain_total& t, bool rejects);

// The quick way for one total, as the dialogue's cycle reads one: scan_any,
// no rejection taken. Stores the number and returns where it ends, as
// read_total would; anything that scan_any leaves, or a rejection, stores
// nothing and returns nullptr: read_total decides then.
const char* scan_total(const char* p, const char* end, std::int32_t& tt);

// The quick way over totals of every form: scan_plain's runs, and between
// them one total at a time by scan_any, up to `most` totals into `t`, while
// either takes one. Moves `p` past them and returns how many. Without
// `keyless` (a key read would follow a result) it takes rejected totals
// only, and stops before the first it would convert.
std::size_t scan_totals(
    const char*& p, const char* end, plain_total* t, std::size_t most, bool rejects, bool keyless = true);
