#include "fdbuf.h"

#include <algorithm>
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
} // namespace
#endif

fd_buf::int_type fd_buf::underflow()
{
    for (;;) {
        const long n = read_fd(fd_, buf_, size);
        if (n > 0) {
            setg(buf_, buf_, buf_ + n);
            return traits_type::to_int_type(buf_[0]);
        }
        if (n < 0 && (errno == EINTR || wait_ready(fd_, false))) {
            continue;
        }
        if (n < 0) {
            error_ = errno;
        }
        return traits_type::eof();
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
    setp(buf_, buf_ + size);
    return error_ == 0;
}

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

std::streamsize fd_buf::xsputn(const char* s, std::streamsize n)
{
    if (n <= epptr() - pptr()) {
        std::memcpy(pptr(), s, static_cast<std::size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }
    std::streamsize done = 0;
    while (done < n) {
        if (pptr() == epptr() && traits_type::eq_int_type(overflow(traits_type::eof()), traits_type::eof())) {
            return done;
        }
        const std::streamsize k = std::min(n - done, static_cast<std::streamsize>(epptr() - pptr()));
        std::memcpy(pptr(), s + done, static_cast<std::size_t>(k));
        pbump(static_cast<int>(k));
        done += k;
    }
    return done;
}

int fd_buf::sync()
{
    return drain() ? 0 : -1;
}
