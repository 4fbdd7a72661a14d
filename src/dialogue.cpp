#include "dialogue.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "funseg.h"
#include "reader.h"

namespace {

// Each text and each number goes out as one write, so with unit buffering on
// a terminal each of them reaches the screen as soon as it is written.
void put(std::ostream& out, const char* text)
{
    out.write(text, static_cast<std::streamsize>(std::strlen(text)));
}

void put(std::ostream& out, std::int32_t v)
{
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.write(buf, r.ptr - buf);
}

// After a rejected total the rest of its line goes, so the next prompt reads
// fresh input; an end of input met here still ends the dialogue.
void reject(std::istream& in, std::ostream& out, const char* why)
{
    put(out, why);
    in.clear(in.rdstate() & std::ios::eofbit);
    drop_line(in);
}

} // namespace

void dialogue(std::istream& in, std::ostream& out, const std::function<int()>& key)
{
    std::int32_t tt = 0;
    std::int32_t h = 0;
    std::int32_t m = 0;
    std::int32_t s = 0;
    for (;;) {
        put(out, "\nDigite o total de segundos\n");
        switch (read_total(in, tt)) {
        case reading::ok:
            break;
        case reading::no_number:
            reject(in, out, "\nValor rejeitado: digite um total inteiro de segundos.\n");
            continue;
        case reading::out_of_range:
            reject(in, out, "\nValor fora do limite: use de -2147483648 a 2147483647.\n");
            continue;
        case reading::end:
            return;
        }
        funseg(tt, h, m, s);
        put(out, "\n");
        put(out, tt);
        put(out, " Segundos: ");
        put(out, " equivale a:\n\t");
        put(out, h);
        put(out, "\thoras\n\t");
        put(out, m);
        put(out, "\tminutos\n\t");
        put(out, s);
        put(out, "\tsegundos!");
        put(out, "\n\nTecle BACKSPACE para sair ");
        const int f = key();
        if (f == key_backspace) {
            return;
        }
    }
}
