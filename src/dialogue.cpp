#include "dialogue.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fdbuf.h"
#include "funseg.h"
#include "quick_results.h"
#include "quick_scan.h"
#include "reader.h"
#include "texts.h"
#include "word.h"

namespace {

// The most characters that a piece of a step can take: a text its own, a
// number the longest total's (quick_scan.h).
template <class Piece> struct most;
template <std::size_t N> struct most<char[N]> {
    static constexpr std::size_t size = N - 1;
};
template <> struct most<std::int32_t> {
    static constexpr std::size_t size = longest_total;
};

// The texts of one step of a cycle, gathered and handed to the stream as one
// block. With unit buffering (a terminal) every text and every number goes
// out by itself the moment it is added instead.
struct block {
    std::ostream& out;
    bool each = (out.flags() & std::ios::unitbuf) != 0;
    // The output's own buffer, which a buffered step is written into directly.
    open_buf* lent = each ? nullptr : dynamic_cast<open_buf*>(out.rdbuf());
    std::size_t n = 0;
    char buf[room_asked] = {};

    template <std::size_t N> void add(const char (&text)[N])
    {
        static_assert(N <= sizeof buf / 2,
            "a text (texts.h) no longer fits half the room asked for: widen room_asked (quick_results.h)");
        if (n + N > sizeof buf) {
            send();
        }
        std::memcpy(buf + n, text, N - 1);
        n += N - 1;
        if (each) {
            send();
        }
    }

    void add(std::int32_t v)
    {
        if (n + most<std::int32_t>::size + spill > sizeof buf) {
            send();
        }
        n = static_cast<std::size_t>(decimal(buf + n, v) - buf);
        if (each) {
            send();
        }
    }

    // False once the output is broken.
    bool send()
    {
        const auto size = static_cast<std::streamsize>(n);
        if (size > 0 && out.rdbuf()->sputn(buf, size) != size) {
            out.setstate(std::ios::badbit);
        }
        if (each) {
            out.flush();
        }
        n = 0;
        return !out.bad();
    }

    // Room in the output's buffer for a whole step, or nullptr.
    char* room()
    {
        if (lent != nullptr && lent->room_size() < sizeof buf) {
            out.flush();
        }
        return lent != nullptr && lent->room_size() >= sizeof buf ? lent->room() : nullptr;
    }
};

// Texts written where there is room for them.
struct in_place {
    char* at;

    template <std::size_t N> void add(const char (&text)[N])
    {
        std::memcpy(at, text, N - 1);
        at += N - 1;
    }

    void add(std::int32_t v) { at = decimal(at, v); }
};

// Writes one step of a cycle, its texts and numbers in order: straight into
// the output's buffer when it lends room (the room asked for holds any step
// that compiles), or else through the block. False once the output is broken.
template <class... Pieces> bool step(block& b, const Pieces&... pieces)
{
    static_assert((most<Pieces>::size + ...) + spill <= sizeof b.buf,
        "a step's texts (texts.h) no longer fit the room asked for: widen room_asked (quick_results.h)");
    if (char* const p = b.room()) {
        in_place w{p};
        (w.add(pieces), ...);
        b.lent->put(w.at);
    } else {
        (b.add(pieces), ...);
    }
    return b.send();
}

// A whole total that the input's buffer holds is taken from there at once;
// read_total takes everything else.
reading next_total(std::istream& in, open_buf* lent, std::int32_t& tt)
{
    if (lent != nullptr && in.good()) {
        if (const char* end = scan_total(lent->unread(), lent->unread_end(), tt)) {
            lent->take(end);
            return reading::ok;
        }
    }
    return read_total(in, tt);
}
// The result of any total and the next prompt, written as a plain total's,
// the total's text made here, into the room that the output lends. False
// once the output is broken.
bool result_general(block& b, std::int32_t tt)
{
    b.lent->put(result_total(b.lent->room(), tt));
    return b.send();
}

// Reports a rejected total; the rest of its line goes, so the next prompt
// reads fresh input. An end of input met here still ends the dialogue. False
// once the output is broken.
bool reject(std::istream& in, block& b, reading why, bool from_terminal)
{
    if (why == reading::no_number) {
        b.add(no_number_text);
    } else {
        b.add(out_of_range_text);
    }
    if (!b.send()) {
        return false;
    }
    in.clear(in.rdstate() & std::ios::eofbit);
    drop_line(in, !from_terminal);
    return true;
}

} // namespace

bool dialogue(std::istream& in, std::ostream& out, const std::function<int()>& key, bool from_terminal,
    const std::function<void()>& ahead, void (*asked)(const char* prompt))
{
    std::int32_t tt = 0;
    std::int32_t h = 0;
    std::int32_t m = 0;
    std::int32_t s = 0;
    block b{out};
    open_buf* const lent = dynamic_cast<open_buf*>(in.rdbuf());
    bool console = true;   // until a key read finds none
    bool prompted = false; // the prompt went out with the last result
    bool first = true;     // the first total, which may follow a byte order mark
    for (;;) {
        if (!prompted && !step(b, prompt)) {
            return true;
        }
        if (!prompted && asked != nullptr) {
            asked(prompt);
        }
        // The batch run converts what the input's buffer holds: with no key
        // to wait for, every total; while a key read may follow a result,
        // the rejected lines before the next total to convert. A rejection is
        // left to the cycle where the prompt after it is shown on the console.
        // Where the run stopped at a total that it cannot decide, the quick
        // way of next_total would find none either.
        const bool rejects = asked == nullptr;
        bool general = false;
        if (!first && lent != nullptr && b.lent != nullptr && in.good() && (!console || rejects)) {
            general = run_batch(*lent, *b.lent, rejects, !console);
        }
        const reading r = first ? read_first_total(in, tt) : general ? read_total(in, tt) : next_total(in, lent, tt);
        first = false;
        prompted = false;
        if (r == reading::utf16) {
            return false;
        }
        if (r == reading::end) {
            return true;
        }
        if (r != reading::ok) {
            if (!reject(in, b, r, from_terminal)) {
                return true;
            }
            continue;
        }
        if (console && ahead) {
            ahead();
        }
        funseg(tt, h, m, s);
        const auto result = [&](const auto&... more) {
            return step(b, before_total, tt, after_total, before_hours, h, after_hours, m, after_minutes, s,
                after_seconds, result_end, more...);
        };
        // With no key to wait for, the next prompt goes out with the result,
        // written as a plain total's is where the output lends room.
        const bool sent = console ? result() : (b.room() != nullptr ? result_general(b, tt) : result(prompt));
        prompted = !console;
        if (!sent) {
            return true;
        }
        if (console) {
            const int f = key();
            if (f == key_backspace) {
                return true;
            }
            console = f != no_console;
        }
        if (out.bad()) {
            return true;
        }
    }
}
