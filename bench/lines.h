/* The read loop of the copy floor and the hand-made limit, as segundos
 * reads: IN_SIZE reads (the including file defines it), each line end found
 * with memchr, a line cut by a read's end kept for the next read. LINE is
 * called with every line, without its line end, and with the last one after
 * the input's end if that has none. A line longer than the buffer is counted
 * once, at its end. */
#include <string.h>
#include <unistd.h>

static void read_lines(void (*line)(const char* start, const char* end))
{
    static char in[IN_SIZE];
    size_t kept = 0; /* a line cut by the end of the last read */
    for (;;) {
        ssize_t n = read(0, in + kept, IN_SIZE - kept);
        if (n <= 0)
            break;
        const char* p = in;
        const char* end = in + kept + n;
        const char* nl;
        while ((nl = memchr(p, '\n', (size_t)(end - p))) != NULL) {
            line(p, nl);
            p = nl + 1;
        }
        kept = (size_t)(end - p);
        kept = kept == IN_SIZE ? 0 : kept;
        memmove(in, p, kept);
    }
    if (kept > 0)
        line(in, in + kept);
}
