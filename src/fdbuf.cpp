#include "fdbuf.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h> // _read and _write keep the descriptor's text mode
namespace {
long read_fd(int fd, char* p, std::size_t n)
{
    return _read(fd, p, static_cast<unsigned>(n));
}
long write_fd(int fd, const char* p, std::size_t n)
{
    return _write(fd, p, static_cast<unsigned>(n));
}
// No descriptor is left non-blocking on Windows.
bool wait_ready(int, bool)
{
    return false;
}
// Nothing is read ahead on Windows.
bool arrived(int)
{
    return false;
}
} // namespace
#else
#include <poll.h>
#include <unistd.h>
namespace {
long read_fd(int fd, char* p, std::size_t n)
{
    return read(fd, p, n);
}
long write_fd(int fd, const char* p, std::size_t n)
{
    return write(fd, p, n);
}

// A descriptor that the caller left non-blocking: wait until it is ready
// rather than take "try again" for an error.
bool wait_ready(int fd, bool writing)
{
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
        return false;
    }
    pollfd p{fd, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) { }
    return true;
}

// Whether a read would give something (or the end of input) at once.
bool arrived(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP)) != 0;
}
} // namespace
#endif

long fd_buf::read_in(char* p, std::size_t n)
{
    return read_fd(fd_, p, n);
}

// Moves the characters that a reader may still give back, then those not
// yet read, to the front of the input area: the next read goes behind them.
void fd_buf::shift()
{
    char* const from = buf_ + look_most; // where the next character given stands
    const auto given = static_cast<std::size_t>(gptr() - eback());
    const std::size_t kept = given < look_most ? given : look_most;
    const auto unread = static_cast<std::size_t>(egptr() - gptr());
    if (kept + unread > 0) {
        std::memmove(from - kept, gptr() - kept, kept + unread);
    }
    setg(from - kept, from, from + unread);
}

fd_buf::int_type fd_buf::underflow()
{
    if (at_end_ || error_ != 0) {
        return traits_type::eof();
    }
    shift();
    for (;;) {
        const long n = read_in(egptr(), in_size);
        if (n > 0) {
            setg(eback(), gptr(), egptr() + n);
            return traits_type::to_int_type(*gptr());
        }
        if (n < 0 && (errno == EINTR || wait_ready(fd_, false))) {
            continue;
        }
        if (n < 0) {
            error_ = errno;
        } else {
            at_end_ = true;
        }
        return traits_type::eof();
    }
}

void fd_buf::take_ready()
{
    if (at_end_ || error_ != 0) {
        return;
    }
    shift();
    char* const full = buf_ + look_most + in_size;
    while (egptr() < full && arrived(fd_)) {
        const long n = read_in(egptr(), static_cast<std::size_t>(full - egptr()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            error_ = errno;
        }
        if (n <= 0) {
            at_end_ = n == 0;
            return;
        }
        setg(eback(), gptr(), egptr() + n);
    }
}

// Writes out what the buffer holds. The first write that fails is kept, and
// from then on the output is broken: nothing more is written.
bool fd_buf::drain()
{
    const char* p = pbase();
    const char* const end = pptr();
    while (p < end && error_ == 0) {
        const long n = write_fd(fd_, p, static_cast<std::size_t>(end - p));
        if (n < 0 && (errno == EINTR || wait_ready(fd_, true))) {
            continue;
        }
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            break;
        }
        p += n;
    }
    setp(buf_, buf_ + out_size);
    return error_ == 0;
}

// The output buffer is full: it goes out, and `c` (unless the end-of-file
// value, which asks only for that) starts it again.
fd_buf::int_type fd_buf::overflow(int_type c)
{
    if (!drain()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int fd_buf::sync()
{
    return drain() ? 0 : -1;
}
