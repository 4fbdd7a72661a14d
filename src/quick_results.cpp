#include "quick_results.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fdbuf.h"
#include "quick_scan.h"
#include "reader.h"
#include "texts.h"
#include "word.h"

namespace {

// Writes `text` at `at` and returns its end.
template <std::size_t N> char* put(char* at, const char (&text)[N])
{
    std::memcpy(at, text, N - 1);
    return at + N - 1;
}

// Two texts that follow each other in a result, joined when compiling, so
// that the quick result copies them at once.
template <std::size_t N> struct joined {
    char text[N];
};
template <std::size_t N, std::size_t M> constexpr joined<N + M - 1> join(const char (&a)[N], const char (&b)[M])
{
    joined<N + M - 1> j{};
    for (std::size_t i = 0; i + 1 < N; ++i) {
        j.text[i] = a[i];
    }
    for (std::size_t i = 0; i < M; ++i) {
        j.text[N - 1 + i] = b[i];
    }
    return j;
}
constexpr auto total_to_hours = join(after_total, before_hours);
constexpr auto result_tail = join(result_end, prompt);

// The longest fixed text after a part's number (texts.h).
constexpr std::size_t longest_label = std::max({sizeof after_hours, sizeof after_minutes, sizeof after_seconds}) - 1;

// A number below 100 of a result's parts (hours, minutes, seconds), its sign
// and the fixed text after it, as one piece: each part is copied at once from
// a table instead of being made. A piece holds a sign, two digits and the
// longest label, then its size, in whole words (word.h): with today's
// labels, two words, one 16-byte move.
constexpr std::size_t piece_size = in_words(3 + longest_label + 1);
struct part {
    char text[piece_size - 1];
    unsigned char size;
};
static_assert(sizeof(part) == piece_size, "a piece is copied whole");

// The pieces of the numbers from 0 to `n` - 1, each followed by `after`, in
// two forms: after them, at the value plus `n`, either the same numbers
// negative ("-5", but "0"), or in two digits ("05", the last two of a larger
// number).
enum class then { negative, two_digits };
template <std::size_t n> struct part_table {
    part of[2 * n];
};
template <std::size_t n, std::size_t N> constexpr part_table<n> make_parts(const char (&after)[N], then second)
{
    static_assert(3 + N - 1 <= sizeof part::text, "a piece holds a sign, two digits and the text after them");
    part_table<n> t{};
    for (std::size_t i = 0; i < 2 * n; ++i) {
        const std::size_t v = i % n;
        part& p = t.of[i];
        std::size_t k = 0;
        if (i >= n && v != 0 && second == then::negative) {
            p.text[k++] = '-';
        }
        if (v >= 10 || (i >= n && second == then::two_digits)) {
            p.text[k++] = static_cast<char>('0' + v / 10);
        }
        p.text[k++] = static_cast<char>('0' + v % 10);
        for (std::size_t j = 0; j + 1 < N; ++j) {
            p.text[k++] = after[j];
        }
        p.size = static_cast<unsigned char>(k);
    }
    return t;
}
constexpr auto hours_parts = make_parts<100>(after_hours, then::two_digits);
constexpr auto minutes_parts = make_parts<60>(after_minutes, then::negative);
constexpr auto seconds_parts = make_parts<60>(after_seconds, then::negative);

// Writes a part's piece at `at` and returns its end; the rest of its
// piece_size characters may be overwritten.
char* put(char* at, const part& p)
{
    std::memcpy(at, &p, sizeof p);
    return at + p.size;
}

// The result of a plain total and the next prompt, written at `at`, and their
// end. The total's text is copied as one piece of total_window characters
// (quick_scan.h), which its memory holds. funseg's parts are
// those of the total's size, each negative (when not 0) with the total, as
// its division truncates toward zero: so they are made here, without a sign
// to correct at each division. `small` when the total is known to be less
// than 100 hours.
template <bool small> char* result_one(char* at, const plain_total& t)
{
    // The sign taken without a branch: half the totals may be negative.
    const std::uint32_t minus = static_cast<std::uint32_t>(t.tt) >> 31;
    const std::uint32_t size = (static_cast<std::uint32_t>(t.tt) ^ (0U - minus)) + minus;
    const std::uint32_t h = size / 3600;
    const std::uint32_t r = size - h * 3600;
    const std::uint32_t m = r / 60;
    const std::uint32_t s = r - m * 60;
    at = put(at, before_total);
    std::memcpy(at, t.text, total_window);
    at = put(at + t.size, total_to_hours.text);
    // The hours' hundreds (none below 100), then their last two digits as
    // minutes are: no branch on their size, which mixed totals make hard to
    // foresee.
    const std::uint32_t hundreds = small ? 0 : h / 100;
    *at = '-';
    at += static_cast<int>(minus != 0 && h != 0);
    if (!small) {
        at = four_or_fewer(at, hundreds);
    }
    at = put(at, hours_parts.of[h - hundreds * 100 + 100 * std::uint32_t{hundreds != 0}]);
    at = put(at, minutes_parts.of[m + 60 * minus]);
    at = put(at, seconds_parts.of[s + 60 * minus]);
    return put(at, result_tail.text);
}

constexpr auto no_number_to_total = join(no_number_text, prompt);
constexpr auto out_of_range_to_total = join(out_of_range_text, prompt);

// The result of a plain total, or the report of a rejected one, with the
// next prompt, written at `at`, and their end.
template <bool small> char* result_any(char* at, const plain_total& t)
{
    if (t.why == reading::ok) {
        return result_one<small>(at, t);
    }
    return t.why == reading::no_number ? put(at, no_number_to_total.text) : put(at, out_of_range_to_total.text);
}

// The results of the `n` totals from `t` (or the reports of those rejected),
// each with the next prompt, written from `at`, and their end. While the
// totals are less than 100 hours (a rejected one counts as 0), as in most
// real data, their hours are written the cheaper way.
char* results_plain(char* at, const plain_total* t, std::size_t n)
{
    const plain_total* const end = t + n;
    constexpr std::uint32_t hours_100 = 100 * 3600; // the first total whose hours are not in hours_parts
    for (; t < end && static_cast<std::uint32_t>(t->tt) + (hours_100 - 1) < 2 * hours_100 - 1; ++t) {
        at = result_any<true>(at, *t);
    }
    for (; t < end; ++t) {
        at = result_any<false>(at, *t);
    }
    return at;
}

// The hours' hundreds: four digits at most (2147483648 s is 596523 h).
constexpr std::size_t most_hundreds = 4;
static_assert((std::uint64_t{1} << 31) / 3600 / 100 < 10000, "the hours' hundreds are four digits at most");

// The room that the result of a plain total takes, with the characters that
// its numbers may overwrite past their end: the total's window, the hours'
// sign and hundreds, and three whole pieces.
constexpr std::size_t plain_room = sizeof before_total - 1 + total_window + sizeof total_to_hours.text - 1 + 1 +
    most_hundreds + 3 * sizeof(part) + sizeof result_tail.text - 1;
static_assert(plain_room <= room_asked,
    "a result with the next prompt (texts.h) no longer fits the room asked for: widen room_asked (quick_results.h)");
static_assert(sizeof no_number_to_total.text <= room_asked && sizeof out_of_range_to_total.text <= room_asked,
    "a rejection's report with the next prompt (texts.h) no longer fits the room asked for: widen room_asked "
    "(quick_results.h)");

} // namespace

bool run_batch(open_buf& in, open_buf& out, bool rejects, bool keyless)
{
    // The totals taken at a time: their array stays small on the stack (3
    // KiB), and a longer run costs one more call per batch.
    constexpr std::size_t batch = 64;
    // Far from the input's end: room for a plain total's sign and window
    // after up to 15 characters of white space. Nearer, the run may have
    // stopped for want of the window alone, which next_total's quick way
    // does not need.
    constexpr std::ptrdiff_t far_from_end = 2 * total_window;
    plain_total t[batch];
    for (;;) {
        const char* p = in.unread();
        const std::size_t fit = std::min(batch, out.room_size() / room_asked);
        const std::size_t n = scan_totals(p, in.unread_end(), t, fit, rejects, keyless);
        if (n == 0) {
            return fit > 0 && in.unread_end() - p >= far_from_end;
        }
        out.put(results_plain(out.room(), t, n));
        in.take(p);
    }
}

char* result_total(char* at, std::int32_t tt)
{
    plain_total t{};
    t.tt = tt;
    t.size = static_cast<std::uint32_t>(decimal(t.made, tt) - t.made);
    t.text = t.made;
    return result_one<false>(at, t);
}
