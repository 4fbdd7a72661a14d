/* One output buffer, written whole to standard output when full or at the
 * end; the including file defines OUT_SIZE. A failed write ends the run. */
#include <unistd.h>

static char out[OUT_SIZE];
static char* at = out;

static void flush_out(void)
{
    const char* p = out;
    while (p < at) {
        ssize_t n = write(1, p, (size_t)(at - p));
        if (n <= 0)
            _exit(1);
        p += n;
    }
    at = out;
}
