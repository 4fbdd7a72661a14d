/*
 * Writes whole strings to a terminal descriptor, resuming after partial and interrupted writes,
 * and undoes whichever key-report requests are on.
 */
#include "requests.h"

#include <cerrno>
#include <unistd.h>

void put(int fd, const char* s, std::size_t n)
{
    while (n > 0) {
        const ssize_t k = write(fd, s, n);
        if (k < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes written, or any error but EINTR, ends the loop and drops the rest.
        if (k <= 0) {
            return;
        }
        s += k;
        n -= static_cast<std::size_t>(k);
    }
}

void undo_requests(int fd, bool kitty, bool xterm)
{
    if (kitty) {
        put(fd, kitty_keys_off);
    }
    if (xterm) {
        put(fd, xterm_keys_off);
    }
}
