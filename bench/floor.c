/* The copy floor: what any converter of these totals must at least spend.
 * It reads the input as segundos does (64 KiB reads, each line end found with
 * memchr) and, for every line, copies one fixed answer of LENGTH bytes into
 * one 128 KiB output buffer, written whole when full. It parses nothing and
 * formats nothing: its output is not an answer, only as many bytes as the
 * answers, when LENGTH is their mean length a line.
 *
 *   floor LENGTH < totals > /dev/null */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define IN_SIZE 65536
#define OUT_SIZE 131072
#define MOST 4096

#include "out.h"

static char answer[MOST];
static size_t length;

static void copy(void)
{
    if ((size_t)(out + OUT_SIZE - at) < length)
        flush_out();
    memcpy(at, answer, length);
    at += length;
}

int main(int argc, char** argv)
{
    static char in[IN_SIZE];
    size_t kept = 0; /* a line cut by the end of the last read */
    length = argc > 1 ? strtoul(argv[1], NULL, 10) : 0;
    if (length == 0 || length > MOST)
        return 2;
    for (size_t i = 0; i < length; ++i)
        answer[i] = (char)('a' + i % 26);
    for (;;) {
        ssize_t n = read(0, in + kept, IN_SIZE - kept);
        if (n <= 0)
            break;
        const char* p = in;
        const char* end = in + kept + n;
        const char* nl;
        while ((nl = memchr(p, '\n', (size_t)(end - p))) != NULL) {
            copy();
            p = nl + 1;
        }
        kept = (size_t)(end - p);
        /* A line longer than the buffer is counted once, at its end. */
        kept = kept == IN_SIZE ? 0 : kept;
        memmove(in, p, kept);
    }
    if (kept > 0)
        copy();
    flush_out();
    return 0;
}
