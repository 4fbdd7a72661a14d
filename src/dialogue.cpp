#include "dialogue.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "funseg.h"
#include "reader.h"

namespace {

// The texts of one step of a cycle, gathered and handed to the stream as one
// block. With unit buffering (a terminal) every text and every number goes
// out by itself the moment it is added instead.
struct block {
    std::ostream& out;
    bool each = (out.flags() & std::ios::unitbuf) != 0;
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
        n = static_cast<std::size_t>(std::to_chars(buf + n, buf + sizeof buf, v).ptr - buf);
        if (each) {
            send();
        }
    }

    // False once the output is broken.
    bool send()
    {
        const auto size = static_cast<std::streamsize>(n);
        if (out.rdbuf()->sputn(buf, size) != size) {
            out.setstate(std::ios::badbit);
        }
        if (each) {
            out.flush();
        }
        n = 0;
        return !out.bad();
    }
};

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

void dialogue(std::istream& in, std::ostream& out, const std::function<int()>& key, bool from_terminal,
    const std::function<void()>& ahead)
{
    std::int32_t tt = 0;
    std::int32_t h = 0;
    std::int32_t m = 0;
    std::int32_t s = 0;
    block b{out};
    for (;;) {
        b.add("\nDigite o total de segundos\n");
        if (!b.send()) {
            return;
        }
        const reading r = read_total(in, tt);
        if (r == reading::end) {
            return;
        }
        if (r != reading::ok) {
            if (!reject(in, b, r, from_terminal)) {
                return;
            }
            continue;
        }
        if (ahead) {
            ahead();
        }
        funseg(tt, h, m, s);
        b.add("\n");
        b.add(tt);
        b.add(" Segundos: ");
        b.add(" equivale a:\n\t");
        b.add(h);
        b.add("\thoras\n\t");
        b.add(m);
        b.add("\tminutos\n\t");
        b.add(s);
        b.add("\tsegundos!");
        b.add("\n\nTecle BACKSPACE para sair ");
        if (!b.send()) {
            return;
        }
        const int f = key();
        if (f == key_backspace || out.bad()) {
            return;
        }
    }
}
