#pragma once

#include <cstddef>
#include <streambuf>

// How many of the characters that it gave an input buffer can still give
// back after it reads again: the number reader looks no further ahead of
// what it takes.
constexpr std::size_t look_most = 4096;

// A stream buffer that lends its buffers: the input it has read ahead and
// not yet given, and the room left for output. The dialogue reads whole
// totals straight from the one and writes its results straight into the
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
// One object serves one direction: standard input reads into the first part
// of its array, standard output writes into the whole of its own. Both areas
// lie in the one array, so an object is never read and written at once.
//
// Input is given the same whatever the sizes of the reads: the last
// look_most characters given stay in the buffer when it reads again, so that
// the number reader can give back what it took to look ahead; and an end of
// input (or a read error), once met, is met again by every later read rather
// than read past.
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

    // One read of the input into `p`, at most `n` characters: how many, 0 at
    // its end, or -1 with errno set. Tests feed the buffer through it.
    virtual long read_in(char* p, std::size_t n);

private:
    bool drain();
    void shift();

    // Input is read 64 KiB at a time, behind the characters kept to be
    // given back, and output written 128 KiB at a time: a result is many
    // times longer than its total. The buffer is left uninitialised, so that
    // pages of it never used cost no memory.
    static constexpr std::size_t in_size = 1 << 16;
    static constexpr std::size_t out_size = 1 << 17;
    static_assert(look_most + in_size <= out_size, "the input and what it keeps fit the array");
    int fd_;
    int error_ = 0;
    bool at_end_ = false; // an end of input met: every later read meets it again
    char buf_[out_size];
};
