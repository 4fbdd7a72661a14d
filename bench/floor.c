/* The copy floor: what any converter of these totals must at least spend.
 * It reads the input as segundos does (64 KiB reads, each line end found with
 * memchr) and, for every line, copies one fixed result of LENGTH bytes into
 * one 128 KiB output buffer, written whole when full. It parses nothing and
 * formats nothing: its output is not a result, only as many bytes as the
 * results, when LENGTH is their mean length a line.
 *
 *   floor LENGTH < totals > /dev/null */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define IN_SIZE 65536
#define OUT_SIZE 131072
#define MOST 4096

#include "lines.h"
#include "out.h"

static char result[MOST];
static size_t length;

/* One line: the fixed result copied, the line itself not looked at. */
static void copy(const char* start, const char* end)
{
    (void)start;
    (void)end;
    if ((size_t)(out + OUT_SIZE - at) < length)
        flush_out();
    memcpy(at, result, length);
    at += length;
}

int main(int argc, char** argv)
{
    length = argc > 1 ? strtoul(argv[1], NULL, 10) : 0;
    if (length == 0 || length > MOST)
        return 2;
    for (size_t i = 0; i < length; ++i)
        result[i] = (char)('a' + i % 26);
    read_lines(copy);
    flush_out();
    return 0;
}
