#include "dialogue.h"

#include <cstdint>
#include <cstring>

#include "fdbuf.h"
#include "funseg.h"
#include "reader.h"

namespace {

constexpr char prompt[] = "\nDigite o total de segundos\n";

// Writes `v` in decimal at `p`, two digits at a time, and returns its end.
// `p` has room for 11 characters.
char* decimal(char* p, std::int32_t v)
{
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
    std::uint32_t u = v < 0 ? 0U - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
    if (v < 0) {
        *p++ = '-';
    }
    int n = 1;
    for (std::uint32_t ten = 10; n < 10 && u >= ten; ten *= 10) {
        ++n;
    }
    char* const end = p + n;
    for (p = end; u >= 100; u /= 100) {
        p -= 2;
        std::memcpy(p, pairs + 2 * std::size_t{u % 100}, 2);
    }
    if (u >= 10) {
        std::memcpy(p - 2, pairs + 2 * std::size_t{u}, 2);
    } else {
        p[-1] = static_cast<char>('0' + u);
    }
    return end;
}

// The texts of one step of a cycle, gathered and handed to the stream as one
// block. With unit buffering (a terminal) every text and every number goes
// out by itself the moment it is added instead.
struct block {
    std::ostream& out;
    bool each = (out.flags() & std::ios::unitbuf) != 0;
    // The output's own buffer, which a buffered step is written into directly.
    open_buf* lent = each ? nullptr : dynamic_cast<open_buf*>(out.rdbuf());
    std::size_t n = 0;
    char buf[256] = {};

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
        if (n + 16 > sizeof buf) {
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

// The most characters that a piece of a step can take: a text its own, a
// number 11 ("-2147483648").
template <class Piece> struct most;
template <std::size_t N> struct most<char[N]> {
    static constexpr std::size_t size = N - 1;
};
template <> struct most<std::int32_t> {
    static constexpr std::size_t size = 11;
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
    static_assert((most<Pieces>::size + ...) <= sizeof b.buf, "a step fits the room asked for");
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

// Reports a rejected total; the rest of its line goes, so the next prompt
// reads fresh input. An end of input met here still ends the dialogue. False
// once the output is broken.
bool reject(std::istream& in, block& b, reading why, bool from_terminal)
{
    if (why == reading::no_number) {
        b.add("\nValor rejeitado: digite um total inteiro de segundos.\n");
    } else {
        b.add("\nValor fora do limite: use de -2147483648 a 2147483647.\n");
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
        const reading r = first ? read_first_total(in, tt) : next_total(in, lent, tt);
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
        // The program's fixed texts: the screen shows two spaces between the
        // colon and "equivale".
        const auto answer = [&](const auto&... more) {
            return step(b, "\n", tt, " Segundos: ", " equivale a:\n\t", h, "\thoras\n\t", m, "\tminutos\n\t", s,
                "\tsegundos!", "\n\nTecle BACKSPACE para sair ", more...);
        };
        // With no key to wait for, the next prompt goes out with the answer.
        const bool sent = console ? answer() : answer(prompt);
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
