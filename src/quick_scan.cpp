#include "quick_scan.h"

#include <cstddef>
#include <cstdint>

#include "answer_shapes.h"
#include "reader.h"
#include "word.h"

namespace {

// The magnitude of the smallest total, one past the largest.
constexpr std::uint64_t limit = std::uint64_t{1} << 31;

// Of eight characters less '0' each: the bytes that are no digit (above 9),
// their high bit set. Exact up to the first such byte, which is all that is
// read of it: a byte below '0' borrows from the bytes after it, and one far
// above 9 carries into them.
std::uint64_t no_digit(std::uint64_t x)
{
    return ((x + 0x76 * ones) | x) & (0x80 * ones);
}

// Of eight characters: the bytes that are no white space (a space, or one of
// \t \n \v \f \r), their high bit set. Exact up to the first such byte, as
// no_digit is: a byte that borrows or carries into the next is none.
std::uint64_t no_space(std::uint64_t w)
{
    const std::uint64_t blank = w ^ (0x20 * ones); // 0 for a space
    const std::uint64_t control = w - 0x09 * ones; // 0 to 4 for \t to \r
    return ((blank + 0x7F * ones) | blank) & ((control + 0x7B * ones) | control) & (0x80 * ones);
}

// Whether the white space from `p` is one line end alone, the commonest: it
// is passed over by a branch that the processor foresees, so that the next
// total's start does not wait on more.
bool one_line_end(const char* p, const char* end)
{
    return end - p >= 2 && *p == '\n' && !is_space(p[1]);
}

// Past the white space from `p`: eight characters at a time, with no branch
// on how much of it there is (a CR LF, blanks, empty lines), and the last
// few one at a time.
const char* past_white_space(const char* p, const char* end)
{
    if (p == end || !is_space(static_cast<unsigned char>(*p))) {
        return p; // none, as before a total that follows a rejected line
    }
    unsigned skipped = 8;
    while (skipped == 8 && end - p >= 8) {
        skipped = bytes_before(no_space(load8(p)));
        p += skipped;
    }
    while (p < end && is_space(static_cast<unsigned char>(*p))) {
        ++p;
    }
    return p;
}

// The number that eight digit values (the first in the lowest byte) make:
// pairs, then fours, then all eight, each step in one multiplication.
std::uint64_t eight_digits(std::uint64_t x)
{
    x = (x * 10 + (x >> 8)) & 0x00FF00FF00FF00FF;
    x = (x * 100 + (x >> 16)) & 0x0000FFFF0000FFFF;
    return (x * 10000 + (x >> 32)) & 0xFFFFFFFF;
}

// What the quick ways read in a byte: its value as a digit of any base up to 16,
// `other` for a byte that is none, `unsure` for one that may open an answer
// (and for the end of the text).
constexpr unsigned other = 16;
constexpr unsigned unsure = 17;
struct byte_codes {
    unsigned char of[256];
};
constexpr byte_codes make_codes()
{
    byte_codes t{};
    for (int c = 0; c < 256; ++c) {
        const int d = digit(c, 16);
        t.of[c] = static_cast<unsigned char>(may_open(c) ? unsure : d >= 0 ? static_cast<unsigned>(d) : other);
    }
    return t;
}
constexpr byte_codes codes = make_codes();

// The code of the byte at `q`, before `end`: `unsure` only where read_total
// may read otherwise.
unsigned code_at(const char* q, const char* end)
{
    if (q >= end) {
        return unsure;
    }
    const unsigned c = codes.of[static_cast<unsigned char>(*q)];
    return c == unsure && !may_begin_answer(q, end) ? other : c;
}

} // namespace

std::size_t scan_plain(const char*& p, const char* end, plain_total* t, std::size_t most)
{
    const char* past = p; // the end of the last total taken
    std::size_t n = 0;
    for (; n < most; ++n) {
        // The sign's place, then the window that the digits are read from:
        // the words are read both from the sign's place and one past it.
        const char* q = one_line_end(past, end) ? past + 1 : past_white_space(past, end);
        if (end - q < static_cast<std::ptrdiff_t>(1 + total_window)) {
            break;
        }
        // The words after a sign and without one are read at once, and one
        // taken without a branch: the digits need not wait for the sign.
        const bool negative = *q == '-';
        const char* const text = q + static_cast<int>(*q == '+');
        const std::uint64_t signed_pick = 0 - static_cast<std::uint64_t>(negative || *q == '+');
        const auto after_sign = [q, signed_pick](int at) {
            return ((load8(q + at) & ~signed_pick) | (load8(q + at + 1) & signed_pick)) - '0' * ones;
        };
        const std::uint64_t x = after_sign(0);
        const std::uint64_t y = after_sign(8);
        q += static_cast<int>(signed_pick & 1);
        if ((x & 0xFF) - 1 > 8) {
            break; // no digit, or a 0, which may start another base
        }
        const std::uint64_t marks = no_digit(x);
        unsigned digits = bytes_before(marks);
        std::uint64_t v = 0;
        if (marks != 0) {
            // Up to seven digits: zeros shifted in before them.
            v = eight_digits(x << (64 - 8 * digits));
        } else {
            // Eight to ten: the last eight at once, after the first one or two.
            digits += bytes_before(no_digit(y));
            if (digits > most_digits) {
                break;
            }
            // The first digits before the last eight, zeros shifted in
            // before them: no branch, as nine and ten digits are as common.
            const std::uint64_t head = x << (8 * (most_digits - digits));
            v = ((head & 0xFF) * 10 + ((head >> 8) & 0xFF)) * 100000000 +
                eight_digits(load8(q + digits - 8) - '0' * ones);
        }
        if (v > limit - 1 + static_cast<unsigned>(negative)) {
            break;
        }
        past = q + digits;
        // Negated without a branch: half the totals may be negative.
        const std::uint64_t sign = 0 - static_cast<std::uint64_t>(negative);
        t[n].tt = static_cast<std::int32_t>((v ^ sign) - sign);
        t[n].size = static_cast<std::uint32_t>(past - text);
        t[n].text = text;
        t[n].why = reading::ok;
    }
    // Where a terminal's answer may follow the last total, read_total would
    // go on past it: that total is left to it. Each total before the last
    // was followed by white space or a sign, as the next was taken; so this
    // is looked at once a call, not once a total.
    if (n > 0 && code_at(past, end) == unsure) {
        --n;
        past = n > 0 ? t[n - 1].text + t[n - 1].size : p;
    }
    p = past;
    return n;
}

const char* scan_any(const char* p, const char* end, plain_total& t, bool rejects)
{
    const auto code = [end](const char* q) { return code_at(q, end); };
    p = one_line_end(p, end) ? p + 1 : past_white_space(p, end);
    if (p == end) {
        return nullptr;
    }
    const bool negative = *p == '-';
    p += static_cast<int>(negative || *p == '+');
    // As in read_total; a lone 0 is an octal number with no digit after it.
    unsigned base = 10;
    if (p < end && *p == '0') {
        ++p;
        base = 8;
        if (p < end && (*p == 'x' || *p == 'X')) {
            base = 16;
            ++p;
        }
    }
    std::uint64_t v = 0;
    unsigned d = code(p);
    const bool number = base == 8 || d < base;
    for (; d < base; d = code(++p)) {
        if (v <= limit) {
            v = v * base + d;
        }
    }
    if (d == unsure) {
        return nullptr; // the character that ends the number is not certain
    }
    const reading why = !number                           ? reading::no_number
        : v > limit - 1 + static_cast<unsigned>(negative) ? reading::out_of_range
                                                          : reading::ok;
    if (why != reading::ok) {
        // The rest of the line goes, its line end (CR or LF) included.
        while (p < end && *p != '\n' && *p != '\r') {
            ++p;
        }
        if (!rejects || p == end) {
            return nullptr;
        }
        t.tt = 0;
        t.text = nullptr;
        t.why = why;
        return p + 1;
    }
    // The result shows the decimal of the value, made here where the form
    // is known, so that the results need not look at it again.
    // Negated without a branch: the forms come in any order.
    const std::uint64_t sign = 0 - static_cast<std::uint64_t>(negative);
    t.tt = static_cast<std::int32_t>((v ^ sign) - sign);
    t.size = static_cast<std::uint32_t>(decimal(t.made, t.tt) - t.made);
    t.text = t.made;
    t.why = reading::ok;
    return p;
}

std::size_t scan_totals(const char*& p, const char* end, plain_total* t, std::size_t most, bool rejects, bool keyless)
{
    std::size_t n = 0;
    for (;;) {
        if (keyless) {
            n += scan_plain(p, end, t + n, most - n);
        }
        const char* const next = n < most ? scan_any(p, end, t[n], rejects) : nullptr;
        if (next == nullptr || (t[n].why == reading::ok && !keyless)) {
            return n;
        }
        p = next;
        ++n;
    }
}

const char* scan_total(const char* p, const char* end, std::int32_t& tt)
{
    plain_total t{};
    const char* const past = scan_any(p, end, t, false);
    if (past != nullptr) {
        tt = t.tt;
    }
    return past;
}
