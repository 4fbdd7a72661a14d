#include "reader.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>

#include "answer_shapes.h"
#include "fdbuf.h"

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
