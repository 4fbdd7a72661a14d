#pragma once

#include <streambuf>

// A stream buffer over a file descriptor with a large buffer: one read per
// buffer of input, one write per buffer of output, and a copy of a few bytes
// for each small write. Standard input and output go through these.
class fd_buf : public std::streambuf {
public:
    explicit fd_buf(int fd) : fd_(fd) { setp(buf_, buf_ + size); }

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
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    bool drain();

    static constexpr std::size_t size = 1 << 16;
    int fd_;
    int error_ = 0;
    bool at_end_ = false; // an end of input met by take_ready(), not yet given
    char buf_[size] = {};
};
