#pragma once

#include <streambuf>

// A stream buffer over a file descriptor with a large buffer: one read per
// buffer of input, one write per buffer of output, and a copy of a few bytes
// for each small write. Standard input and output go through these.
class fd_buf : public std::streambuf {
public:
    explicit fd_buf(int fd) : fd_(fd) { setp(buf_, buf_ + size); }

    // A read from the descriptor failed (not just its end).
    bool read_failed() const { return read_failed_; }

protected:
    int_type underflow() override;
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    bool drain();

    static constexpr std::size_t size = 1 << 16;
    int fd_;
    bool read_failed_ = false;
    char buf_[size] = {};
};
