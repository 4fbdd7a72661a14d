/* The practical limit: the same bytes as segundos for decimal totals, from a
 * plain C loop with one read per input buffer and one write per output
 * buffer. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define SIZE 65536

static char out[SIZE];
static size_t used;

static void flush_out(void)
{
    size_t done = 0;
    while (done < used) {
        ssize_t n = write(1, out + done, used - done);
        if (n <= 0)
            exit(1);
        done += (size_t)n;
    }
    used = 0;
}

static void put(const char* s, size_t n)
{
    if (used + n > SIZE)
        flush_out();
    memcpy(out + used, s, n);
    used += n;
}

#define PUT(lit) put(lit, sizeof lit - 1)

static void put_int(long v)
{
    char buf[24];
    char* p = buf + sizeof buf;
    /* Negating in unsigned arithmetic keeps the most negative long from overflowing. */
    unsigned long u = v < 0 ? 0UL - (unsigned long)v : (unsigned long)v;
    /* Digits go from the end of buf backwards, so -305 gives '5', '0', '3', then '-', spelling
       "-305". */
    do
        *--p = (char)('0' + u % 10);
    while (u /= 10);
    if (v < 0)
        *--p = '-';
    put(p, (size_t)(buf + sizeof buf - p));
}

static void cycle(long tt)
{
    /* C division truncates toward zero, so a negative total gives non-positive parts: -3725 gives
       h -1, r -125, m -2, s -5. */
    long h = tt / 3600, r = tt % 3600, m = r / 60, s = r % 60;
    PUT("\n");
    put_int(tt);
    PUT(" Segundos: ");
    PUT(" equivale a:\n\t");
    put_int(h);
    PUT("\thoras\n\t");
    put_int(m);
    PUT("\tminutos\n\t");
    put_int(s);
    PUT("\tsegundos!");
    PUT("\n\nTecle BACKSPACE para sair ");
    PUT("\nDigite o total de segundos\n");
}

int main(void)
{
    static char in[SIZE + 1];
    size_t have = 0;
    long v = 0;
    int neg = 0, in_number = 0;
    PUT("\nDigite o total de segundos\n");
    for (;;) {
        ssize_t n = read(0, in, SIZE);
        if (n <= 0)
            break;
        have = (size_t)n;
        /* v, neg and in_number carry over between reads, so a number split by a read's end is
           still parsed whole; any byte other than a digit or '-' ends a number begun. */
        for (size_t i = 0; i < have; ++i) {
            char c = in[i];
            if (c >= '0' && c <= '9') {
                v = v * 10 + (c - '0');
                in_number = 1;
            } else if (c == '-') {
                neg = 1;
            } else if (in_number) {
                cycle(neg ? -v : v);
                v = 0, neg = 0, in_number = 0;
            }
        }
    }
    /* A last number with no byte after it is converted once input ends. */
    if (in_number)
        cycle(neg ? -v : v);
    flush_out();
    return 0;
}
