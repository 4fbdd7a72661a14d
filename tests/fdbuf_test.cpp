#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "fdbuf.h"
#include "test_text.h"

#ifdef _WIN32
#include <io.h>
#endif

namespace {

// The output buffer with its overflow open to the test.
struct open_fd_buf : fd_buf {
    using fd_buf::fd_buf;
    using fd_buf::overflow;
};

// A file that the test writes through a descriptor and reads back.
struct temp_file {
    std::FILE* f = std::tmpfile();

    temp_file() = default;
    temp_file(const temp_file&) = delete;
    temp_file& operator=(const temp_file&) = delete;
    ~temp_file()
    {
        if (f != nullptr) {
            std::fclose(f);
        }
    }

    int fd() const
    {
#ifdef _WIN32
        return _fileno(f);
#else
        return fileno(f);
#endif
    }

    std::string text() const
    {
        std::rewind(f);
        std::string all;
        char buf[65536];
        for (std::size_t n = 0; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
            all.append(buf, n);
        }
        return all;
    }
};

// Output longer than the buffer, in pieces whose edges fall anywhere in it:
// each full buffer goes out, and nothing is lost or doubled at its edge.
TEST(FdBuf, OutputPastTheBufferGoesOutWhole)
{
    temp_file file;
    ASSERT_NE(file.f, nullptr);
    const auto buf = std::make_unique<fd_buf>(file.fd());
    std::ostream out(buf.get());
    std::string expected;
    for (int i = 0; expected.size() < 400000; ++i) {
        const std::string piece = std::to_string(i) + (i % 3 == 0 ? "\n" : " ");
        out << piece;
        expected += piece;
    }
    ASSERT_TRUE(out.flush());
    EXPECT_EQ(buf->error(), 0);
    const std::string written = file.text();
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << "the output differs from what was written";
}

// An overflow with no character (the end-of-file value) sends what the buffer
// holds, and adds nothing.
TEST(FdBuf, AnOverflowWithoutACharacterOnlySendsTheBuffer)
{
    temp_file file;
    ASSERT_NE(file.f, nullptr);
    const auto buf = std::make_unique<open_fd_buf>(file.fd());
    ASSERT_EQ(buf->sputn("abc", 3), 3);
    EXPECT_NE(buf->overflow(std::char_traits<char>::eof()), std::char_traits<char>::eof());
    EXPECT_EQ(escaped(file.text()), "abc");
    EXPECT_EQ(buf->overflow('d'), 'd');
    ASSERT_EQ(buf->pubsync(), 0);
    EXPECT_EQ(escaped(file.text()), "abcd");
}

} // namespace
