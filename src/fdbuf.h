#pragma once

#include <cstddef>
#include <streambuf>

// A stream buffer that lends its buffers: the input it has read ahead and
// not yet given, and the room left for output. The dialogue reads whole
// totals straight from the one and writes its answers straight into the
// other. After pubsync() the whole output buffer is free again.
class open_buf : public std::streambuf {
public:
    const char* unread() const { return gptr(); }
    const char* unread_end() const { return egptr(); }
    // Takes the input up to `to`, a point between unread() and unread_end().
    void take(const char* to) { gbump(static_cast<int>(to - gptr())); }

    char* room() const { return pptr(); }
    std::size_t room_size() const { return static_cast<std::size_t>(epptr() - pptr()); }
    // Keeps the output written from room() up to `to`.
    void put(const char* to) { pbump(static_cast<int>(to - pptr())); }
};

// A stream buffer over a file descriptor with a large buffer: one read per
// buffer of input, one write per buffer of output, and a copy of a few bytes
// for each small write. Standard input and output go through these.
//
// One object serves one direction: standard input reads into the start of
// its array, standard output writes into the whole of its own. Both areas
// lie in the one array, so an object is never read and written at once.
class fd_buf : public open_buf {
public:
    explicit fd_buf(int fd) : fd_(fd) { setp(buf_, buf_ + out_size); }

    // The error of the read or write that failed (not just the end of
    // input), or 0. After a failed write nothing more is written.
    int error() const { return error_; }

    // Reads what has already arrived, without waiting, behind what the
    // buffer holds. On a terminal in canonical mode that is whole lines (and
    // an end of input typed on an empty line, kept for the next read).
    void take_ready();

protected:
    int_type underflow() override;
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool drain();

    // Input is read 64 KiB at a time, and output written 128 KiB at a time:
    // an answer is many times longer than its total. The buffer is left
    // uninitialised, so that pages of it never used cost no memory.
    static constexpr std::size_t in_size = 1 << 16;
    static constexpr std::size_t out_size = 1 << 17;
    int fd_;
    int error_ = 0;
    bool at_end_ = false; // an end of input met by take_ready(), not yet given
    char buf_[out_size];
};
