#include "reader.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>

#include "answer_shapes.h"
#include "fdbuf.h"
#include "word.h"

namespace {

using traits = std::char_traits<char>;

// The characters of one read. Whatever waits in the tied output goes out
// right before the buffer has to be refilled, which is when the read may
// block: the prompt is on the screen then, and a pipe is not flushed once per
// read. When that output cannot go out, or the input fails (a buffer may
// throw), the stream goes bad and the read ends as at the end of input.
//
// Where the buffer is the input's own (an open_buf), a run of characters that
// it holds is taken at once, with no call for each.
struct source {
    std::istream& in;
    std::streambuf& b;
    std::ostream* tie;
    open_buf* lent;

    // Whether a character is there without reading the input again.
    bool ready() { return b.in_avail() > 0; }

    int peek()
    {
        try {
            if (tie != nullptr && !ready() && !tie->flush()) {
                in.setstate(std::ios::badbit);
                return traits::eof();
            }
            return b.sgetc();
        } catch (...) {
            in.setstate(std::ios::badbit);
            return traits::eof();
        }
    }

    // Takes the character that peek() gave and gives the one after it.
    int next()
    {
        b.sbumpc();
        return peek();
    }

    // As next(), after taking at once those characters after the one that
    // peek() gave that the buffer holds and `more` is true of, each once, in
    // order: the one given is the first of which it was false.
    template <class More> int next_while(More more)
    {
        if (lent != nullptr) {
            const char* p = lent->unread() + 1;
            const char* const end = lent->unread_end();
            while (p < end && more(static_cast<unsigned char>(*p))) {
                ++p;
            }
            lent->take(p - 1);
        }
        return next();
    }
};

source over(std::istream& in)
{
    return {in, *in.rdbuf(), in.tie(), dynamic_cast<open_buf*>(in.rdbuf())};
}

// A space, or one of \t \n \v \f \r, which follow each other in ASCII.
constexpr bool is_space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The digit's value in `base`, or -1 when `c` is no digit of it.
constexpr int digit(int c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    }
    return v < base ? v : -1;
}

// What read_total meets in place of a character: an answer of the terminal
// that began and cannot be told whole (cut, or with a byte that cannot be its
// own): a line that holds one is rejected, as its total cannot be told.
constexpr int broken_answer = -2;

// Whether the parameters and the final byte of an answer follow at `c`, and
// so the final byte before them was a key typed into it: what follows an
// answer's end is given back otherwise. Past look_most parameters it cannot
// be told, and is taken for an answer that goes on.
bool goes_on(source& src, answer_scan s, int c)
{
    std::size_t taken = 0;
    fed f = feed(s, c);
    for (; f == fed::content; f = feed(s, c)) {
        if (taken == look_most) {
            return true;
        }
        c = src.next();
        ++taken;
    }
    if (f == fed::whole) {
        return true;
    }
    for (; taken > 0; --taken) {
        src.b.sungetc();
    }
    return false;
}

// Past the terminal's answers to the program's queries (answer_shapes.h) at
// `c`, which peek() gave: one that came too late for the key read lands in
// the next typed line, at its head or between its characters, and is no part
// of the total. Gives the first character after them, or broken_answer. What
// only starts like an answer is given back, and is the character.
int past_answers(source& src, int c)
{
    while (may_open(c)) {
        answer_scan s;
        answer_scan before; // the scan before the last byte fed
        int taken = 0;
        fed f = feed(s, c);
        for (; f == fed::frame || f == fed::content; f = feed(s, c)) {
            c = src.next();
            ++taken;
            before = s;
        }
        if (f == fed::whole) {
            c = src.next();
            if (s.at != answer_step::version && goes_on(src, before, c)) {
                return broken_answer;
            }
        } else if (begun(s)) {
            if (c == traits::eof()) {
                src.in.setstate(std::ios::eofbit);
            }
            return broken_answer;
        } else {
            for (; taken > 0; --taken) {
                src.b.sungetc();
            }
            return src.peek();
        }
    }
    return c;
}

reading fail(std::istream& in, reading why, bool at_end)
{
    in.setstate(at_end ? std::ios::failbit | std::ios::eofbit : std::ios::failbit);
    return why;
}

} // namespace

reading read_total(std::istream& in, std::int32_t& tt)
{
    if (!in.good()) {
        const bool finished = in.eof() || in.bad();
        in.setstate(std::ios::failbit);
        return finished ? reading::end : reading::no_number;
    }

    source src = over(in);
    // A character given, past any answers: the look for one is made only
    // where one may open, so that a long run of blanks or digits costs none.
    const auto past = [&src](int c) { return may_open(c) ? past_answers(src, c) : c; };
    const auto next = [&] { return past(src.next()); };
    int c = past(src.peek());
    while (is_space(c)) {
        c = past(src.next_while([](int blank_or_not) { return is_space(blank_or_not); }));
    }
    if (c == traits::eof()) {
        return fail(in, reading::end, true);
    }

    const bool negative = c == '-';
    if (c == '-' || c == '+') {
        c = next();
    }

    int base = 10;
    if (c == '0') {
        c = next();
        if (c == 'x' || c == 'X') {
            c = next();
            base = 16;
            if (digit(c, base) < 0) {
                return fail(in, reading::no_number, c == traits::eof());
            }
        } else if (digit(c, 8) >= 0) {
            base = 8;
        } else if (c != broken_answer) {
            tt = 0;
            if (c == traits::eof()) {
                in.setstate(std::ios::eofbit);
            }
            return reading::ok;
        }
    } else if (digit(c, 10) < 0) {
        return fail(in, reading::no_number, c == traits::eof());
    }

    // The magnitude stops growing once it is past every 32-bit value, but the
    // digits are still taken, so a long number is consumed whole.
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    std::int64_t v = 0;
    // Adds a digit; false for a character that is none.
    const auto add = [&v, base](int digit_or_not) {
        const int d = digit(digit_or_not, base);
        if (d >= 0 && v <= limit) {
            v = v * base + d;
        }
        return d >= 0;
    };
    while (add(c)) {
        c = past(src.next_while(add));
    }
    if (c == broken_answer) {
        return fail(in, reading::no_number, false);
    }
    if (c == traits::eof()) {
        in.setstate(std::ios::eofbit);
    }
    if (v > (negative ? limit : limit - 1)) {
        in.setstate(std::ios::failbit);
        return reading::out_of_range;
    }
    tt = static_cast<std::int32_t>(negative ? -v : v);
    return reading::ok;
}

reading read_first_total(std::istream& in, std::int32_t& tt)
{
    if (in.good()) {
        source src = over(in);
        int c = src.peek();
        if (c == 0xEF) {
            for (const int b : {0xBB, 0xBF}) {
                c = src.next();
                if (c != b) {
                    return fail(in, reading::no_number, c == traits::eof());
                }
            }
            src.b.sbumpc();
        } else if (c == 0xFF || c == 0xFE) {
            // UTF-16's byte order mark: FF FE little-endian, FE FF big-endian.
            const int second = c == 0xFF ? 0xFE : 0xFF;
            c = src.next();
            return fail(in, c == second ? reading::utf16 : reading::no_number, c == traits::eof());
        }
    }
    return read_total(in, tt);
}

namespace {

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

} // namespace

std::size_t scan_plain(const char*& p, const char* end, plain_total* t, std::size_t most)
{
    constexpr std::uint64_t limit = std::uint64_t{1} << 31;
    const char* past = p; // the end of the last total taken
    std::size_t n = 0;
    for (; n < most; ++n) {
        // The sign, then the 16 characters that the digits are read from.
        const char* q = one_line_end(past, end) ? past + 1 : past_white_space(past, end);
        if (end - q < 17) {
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
            if (digits > 10) {
                break;
            }
            // The first digits before the last eight, zeros shifted in
            // before them: no branch, as nine and ten digits are as common.
            const std::uint64_t head = x << (8 * (10 - digits));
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
    if (n > 0 && codes.of[static_cast<unsigned char>(*past)] == unsure) {
        --n;
        past = n > 0 ? t[n - 1].text + t[n - 1].size : p;
    }
    p = past;
    return n;
}

const char* scan_total(const char* p, const char* end, std::int32_t& tt)
{
    while (p < end && is_space(*p)) {
        ++p;
    }
    if (p == end) {
        return nullptr;
    }
    // The sign is taken without a branch: half the totals may be negative.
    const bool negative = *p == '-';
    p += static_cast<int>(negative || *p == '+');
    if (p == end || *p < '1' || *p > '9') {
        return nullptr; // a 0 may start another base
    }
    // Ten digits at most can be in range: an eleventh, like the buffer's end
    // right after the digits, leaves the total to read_total.
    // Two digits a step, then the last one.
    const char* const stop = end - p > 10 ? p + 10 : end;
    // A digit's value; any other character's is more than 9 (below '0' it wraps).
    const auto value = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - unsigned{'0'}; };
    std::uint64_t v = 0;
    for (; stop - p >= 2 && value(p[0]) <= 9 && value(p[1]) <= 9; p += 2) {
        v = v * 100 + std::uint64_t{value(p[0]) * 10 + value(p[1])};
    }
    if (p < stop && value(*p) <= 9) {
        v = v * 10 + value(*p++);
    }
    constexpr std::uint64_t limit = std::uint64_t{1} << 31;
    // A character that may open a terminal's answer is left to read_total too.
    if (p == end || value(*p) <= 9 || may_open(static_cast<unsigned char>(*p)) ||
        v > limit - 1 + static_cast<unsigned>(negative)) {
        return nullptr;
    }
    tt = static_cast<std::int32_t>(negative ? 0 - v : v);
    return p;
}

const char* scan_any(const char* p, const char* end, plain_total& t, bool rejects)
{
    // The code of the byte at `q`: read_total may read otherwise where it is
    // unsure.
    const auto code = [end](const char* q) -> unsigned {
        return q < end ? codes.of[static_cast<unsigned char>(*q)] : unsure;
    };
    p = one_line_end(p, end) ? p + 1 : past_white_space(p, end);
    if (p == end) {
        return nullptr;
    }
    const bool negative = *p == '-';
    p += static_cast<int>(negative || *p == '+');
    // As in read_total; a lone 0 is an octal number with no digit after it.
    unsigned base = 10;
    bool number = true;
    if (p < end && *p == '0') {
        ++p;
        base = 8;
        if (p < end && (*p == 'x' || *p == 'X')) {
            base = 16;
            ++p;
            number = code(p) < base;
        }
    } else {
        number = code(p) < base;
    }
    constexpr std::uint64_t limit = std::uint64_t{1} << 31;
    std::uint64_t v = 0;
    unsigned d = code(p);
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
    // The answer shows the decimal of the value, made here where the form
    // is known, so that the answers need not look at it again.
    // Negated without a branch: the forms come in any order.
    const std::uint64_t sign = 0 - static_cast<std::uint64_t>(negative);
    t.tt = static_cast<std::int32_t>((v ^ sign) - sign);
    t.size = static_cast<std::uint32_t>(decimal(t.made, t.tt) - t.made);
    t.text = t.made;
    t.why = reading::ok;
    return p;
}

std::size_t scan_totals(const char*& p, const char* end, plain_total* t, std::size_t most, bool rejects)
{
    std::size_t n = 0;
    for (;;) {
        n += scan_plain(p, end, t + n, most - n);
        const char* const next = n < most ? scan_any(p, end, t[n], rejects) : nullptr;
        if (next == nullptr) {
            return n;
        }
        p = next;
        ++n;
    }
}

void drop_line(std::istream& in, bool wait)
{
    if (!in.good()) {
        return;
    }
    source src = over(in);
    while (wait || src.ready()) {
        const int c = src.peek();
        if (c == traits::eof()) {
            in.setstate(std::ios::eofbit);
            return;
        }
        src.b.sbumpc();
        if (c == '\n' || c == '\r') {
            return;
        }
    }
}
