/* The hand-made limit: the same bytes as segundos for decimal totals, one
 * per line, with nothing spent that the result does not need. 64 KiB reads,
 * each line found with memchr and its digits parsed where they lie, numbers
 * written two digits at a time, the fixed texts copied whole, one 256 KiB
 * output buffer written whole. */
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#define IN_SIZE 65536
#define OUT_SIZE 262144

static const char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                            "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                            "8081828384858687888990919293949596979899";

#include "lines.h"
#include "out.h"

#define PUT(lit) (memcpy(at, lit, sizeof lit - 1), at += sizeof lit - 1)

/* Writes v in decimal at the end of the output, the digits from the last. */
static void put_int(int32_t v)
{
    uint32_t u = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
    if (v < 0)
        *at++ = '-';
    int n = 1;
    for (uint32_t t = 10; n < 10 && u >= t; t *= 10)
        ++n;
    char* p = at + n;
    at = p;
    while (u >= 100) {
        p -= 2;
        memcpy(p, pairs + u % 100 * 2, 2);
        u /= 100;
    }
    if (u >= 10)
        memcpy(p - 2, pairs + u * 2, 2);
    else
        p[-1] = (char)('0' + u);
}

static void convert(const char* p, const char* end)
{
    int neg = *p == '-';
    uint32_t u = 0;
    for (p += neg; p < end; ++p)
        u = u * 10 + (uint32_t)(*p - '0');
    int32_t tt = (int32_t)(neg ? 0u - u : u);
    if (at > out + OUT_SIZE - 256)
        flush_out();
    PUT("\n");
    put_int(tt);
    PUT(" Segundos:  equivale a:\n\t");
    put_int(tt / 3600);
    PUT("\thoras\n\t");
    put_int(tt % 3600 / 60);
    PUT("\tminutos\n\t");
    put_int(tt % 60);
    PUT("\tsegundos!\n\nTecle BACKSPACE para sair \nDigite o total de segundos\n");
}

int main(void)
{
    PUT("\nDigite o total de segundos\n");
    read_lines(convert);
    flush_out();
    return 0;
}
