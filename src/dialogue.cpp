#include "dialogue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fdbuf.h"
#include "funseg.h"
#include "reader.h"
#include "word.h"

namespace {

constexpr char prompt[] = "\nDigite o total de segundos\n";

// The answer's fixed texts around its numbers (total, hours, minutes,
// seconds), then answer_end. The screen shows two spaces between the colon
// and "equivale".
constexpr char before_total[] = "\n";
constexpr char after_total[] = " Segundos: ";
constexpr char before_hours[] = " equivale a:\n\t";
constexpr char after_hours[] = "\thoras\n\t";
constexpr char after_minutes[] = "\tminutos\n\t";
constexpr char after_seconds[] = "\tsegundos!";

// The reports of a rejected total.
constexpr char no_number_text[] = "\nValor rejeitado: digite um total inteiro de segundos.\n";
constexpr char out_of_range_text[] = "\nValor fora do limite: use de -2147483648 a 2147483647.\n";

// The room that a step of a cycle asks of the output buffer.
constexpr std::size_t room_asked = 256;

// The most characters that a piece of a step can take: a text its own, a
// number 11 ("-2147483648").
template <class Piece> struct most;
template <std::size_t N> struct most<char[N]> {
    static constexpr std::size_t size = N - 1;
};
template <> struct most<std::int32_t> {
    static constexpr std::size_t size = 11;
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
        static_assert(N <= sizeof buf / 2, "a text fits the block");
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
    static_assert((most<Pieces>::size + ...) + spill <= sizeof b.buf, "a step fits the room asked for");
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

// Writes `text` at `at` and returns its end.
template <std::size_t N> char* put(char* at, const char (&text)[N])
{
    std::memcpy(at, text, N - 1);
    return at + N - 1;
}

// Two texts that follow each other in an answer, joined when compiling, so
// that the quick answer copies them at once.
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
constexpr auto answer_tail = join(answer_end, prompt);

// A number below 100 of an answer's parts, its sign and the fixed text after
// it, as one piece of 16 characters: each part is copied at once from a
// table instead of being made.
struct part {
    char text[15];
    unsigned char size;
};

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
    static_assert(3 + N - 1 <= sizeof part::text, "a piece fits its 15 characters");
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

// Writes a part's piece at `at` and returns its end; the rest of its 16
// characters may be overwritten.
char* put(char* at, const part& p)
{
    std::memcpy(at, &p, sizeof p);
    return at + p.size;
}

// The answer to a plain total and the next prompt, written at `at`, and their
// end. The total's text is copied 16 characters at once. funseg's parts are
// those of the total's size, each negative (when not 0) with the total, as
// its division truncates toward zero: so they are made here, without a sign
// to correct at each division. `small` when the total is known to be less
// than 100 hours.
template <bool small> char* answer_one(char* at, const plain_total& t)
{
    // The sign taken without a branch: half the totals may be negative.
    const std::uint32_t minus = static_cast<std::uint32_t>(t.tt) >> 31;
    const std::uint32_t size = (static_cast<std::uint32_t>(t.tt) ^ (0U - minus)) + minus;
    const std::uint32_t h = size / 3600;
    const std::uint32_t r = size - h * 3600;
    const std::uint32_t m = r / 60;
    const std::uint32_t s = r - m * 60;
    at = put(at, before_total);
    std::memcpy(at, t.text, 16);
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
    return put(at, answer_tail.text);
}

constexpr auto no_number_to_total = join(no_number_text, prompt);
constexpr auto out_of_range_to_total = join(out_of_range_text, prompt);

// The answer to a plain total, or the report of a rejected one, with the
// next prompt, written at `at`, and their end.
template <bool small> char* answer_any(char* at, const plain_total& t)
{
    if (t.why == reading::ok) {
        return answer_one<small>(at, t);
    }
    return t.why == reading::no_number ? put(at, no_number_to_total.text) : put(at, out_of_range_to_total.text);
}

// The answers to the `n` totals from `t` (or the reports of those rejected),
// each with the next prompt, written from `at`, and their end. While the
// totals are less than 100 hours (a rejected one counts as 0), as in most
// real data, their hours are written the cheaper way.
char* answer_plain(char* at, const plain_total* t, std::size_t n)
{
    const plain_total* const end = t + n;
    constexpr std::uint32_t hours_100 = 100 * 3600;
    for (; t < end && static_cast<std::uint32_t>(t->tt) + (hours_100 - 1) < 2 * hours_100 - 1; ++t) {
        at = answer_any<true>(at, *t);
    }
    for (; t < end; ++t) {
        at = answer_any<false>(at, *t);
    }
    return at;
}

// The room that an answer to a plain total takes, with the characters that
// its numbers may overwrite past their end.
constexpr std::size_t plain_room = sizeof before_total - 1 + 16 + sizeof total_to_hours.text - 1 + 1 + 4 +
    3 * sizeof(part) + sizeof answer_tail.text - 1;
static_assert(plain_room <= room_asked, "an answer to a plain total fits the room asked for");
static_assert(sizeof no_number_to_total.text <= room_asked && sizeof out_of_range_to_total.text <= room_asked,
    "a rejection's report fits the room asked for");

// With no key to wait for, over lent buffers: the answers to the totals
// that the input's buffer holds whole (with the reports of those rejected,
// when `rejects`), each with the next prompt, written straight into the
// output's buffer while it has the room asked for. The cycle goes on from
// the first total that only read_total can decide, or from where either
// buffer runs short: it reads the input again, or sends the output. True
// when it stopped with both buffers far from their end (the total there is
// read_total's, or a long run of white space, which read_total reads as
// well).
bool answer_plain_totals(open_buf& in, open_buf& out, bool rejects)
{
    constexpr std::size_t batch = 64;
    plain_total t[batch];
    for (;;) {
        const char* p = in.unread();
        const std::size_t fit = std::min(batch, out.room_size() / room_asked);
        const std::size_t n = scan_totals(p, in.unread_end(), t, fit, rejects);
        if (n == 0) {
            return fit > 0 && in.unread_end() - p >= 32;
        }
        out.put(answer_plain(out.room(), t, n));
        in.take(p);
    }
}

// The answer to any total and the next prompt, written as a plain total's,
// the total's text made here, into the room that the output lends. False
// once the output is broken.
bool answer_general(block& b, std::int32_t tt)
{
    plain_total t{};
    t.tt = tt;
    t.size = static_cast<std::uint32_t>(decimal(t.made, tt) - t.made);
    t.text = t.made;
    b.lent->put(answer_one<false>(b.lent->room(), t));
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
    bool prompted = false; // the prompt went out with the last answer
    bool first = true;     // the first total, which may follow a byte order mark
    for (;;) {
        if (!prompted && !step(b, prompt)) {
            return true;
        }
        if (!prompted && asked != nullptr) {
            asked(prompt);
        }
        // Where the run stopped at a total that it cannot decide, the quick
        // way of next_total would find none either. A rejection is left to
        // the cycle where the prompt after it is shown on the console.
        const bool general = prompted && lent != nullptr && b.lent != nullptr && in.good() &&
            answer_plain_totals(*lent, *b.lent, asked == nullptr);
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
        const auto answer = [&](const auto&... more) {
            return step(b, before_total, tt, after_total, before_hours, h, after_hours, m, after_minutes, s,
                after_seconds, answer_end, more...);
        };
        // With no key to wait for, the next prompt goes out with the answer,
        // written as a plain total's is where the output lends room.
        const bool sent = console ? answer() : (b.room() != nullptr ? answer_general(b, tt) : answer(prompt));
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
