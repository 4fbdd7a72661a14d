#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader.h"

namespace {

std::string rest(std::istream& in)
{
    in.clear();
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct read_case {
    std::string input;
    reading result;
    std::int32_t value; // what tt holds afterwards; 777 is the untouched start
    std::string unread;
};

TEST(ReadTotal, ValueFailureKindAndWhatStaysUnread)
{
    const read_case cases[] = {
        {"3661\n", reading::ok, 3661, "\n"},
        {"  \n\n\t 42 x", reading::ok, 42, " x"},
        {"\r\n5\r\n", reading::ok, 5, "\r\n"},
        {"010", reading::ok, 8, ""},
        {"0x1F;", reading::ok, 31, ";"},
        {"0X10", reading::ok, 16, ""},
        {"-0x10", reading::ok, -16, ""},
        {"0778\n", reading::ok, 63, "8\n"},
        {"09", reading::ok, 0, "9"},
        {"0", reading::ok, 0, ""},
        {"-0 ", reading::ok, 0, " "},
        {"+5", reading::ok, 5, ""},
        {"100 200", reading::ok, 100, " 200"},
        {"12abc", reading::ok, 12, "abc"},
        {"1@", reading::ok, 1, "@"},
        {"\f\v5 ", reading::ok, 5, " "},
        {std::string("1\0", 2), reading::ok, 1, std::string("\0", 1)},
        {"2147483647", reading::ok, 2147483647, ""},
        {"-2147483648", reading::ok, -2147483647 - 1, ""},
        {"-0x80000000", reading::ok, -2147483647 - 1, ""},
        {"0000000000000000000000000012", reading::ok, 10, ""},
        {"+ 5", reading::no_number, 777, " 5"},
        {"+-5", reading::no_number, 777, "-5"},
        {"-", reading::no_number, 777, ""},
        {"abc", reading::no_number, 777, "abc"},
        {"@1", reading::no_number, 777, "@1"},
        {"0x", reading::no_number, 777, ""},
        {"0xg", reading::no_number, 777, "g"},
        {"2147483648", reading::out_of_range, 777, ""},
        {"-2147483649", reading::out_of_range, 777, ""},
        {"-21474836480", reading::out_of_range, 777, ""},
        {"4294967296 7", reading::out_of_range, 777, " 7"},
        {"4294967295", reading::out_of_range, 777, ""},
        {"0x80000000", reading::out_of_range, 777, ""},
        {"037777777777", reading::out_of_range, 777, ""},
        {"99999999999999999999999999999999\n", reading::out_of_range, 777, "\n"},
        {"", reading::end, 777, ""},
        {" \n\t\n ", reading::end, 777, ""},
    };
    for (const read_case& c : cases) {
        std::istringstream in(c.input);
        std::int32_t tt = 777;
        EXPECT_EQ(read_total(in, tt), c.result) << '"' << c.input << '"';
        EXPECT_EQ(tt, c.value) << '"' << c.input << '"';
        EXPECT_EQ(in.fail(), c.result != reading::ok) << '"' << c.input << '"';
        EXPECT_EQ(rest(in), c.unread) << '"' << c.input << '"';
    }
}

TEST(ReadTotal, AFailedOrFinishedStreamIsNotRead)
{
    std::istringstream failed("5");
    failed.setstate(std::ios::failbit);
    std::istringstream finished("5");
    finished.setstate(std::ios::eofbit);
    std::int32_t tt = 777;
    EXPECT_EQ(read_total(failed, tt), reading::no_number);
    EXPECT_EQ(read_total(finished, tt), reading::end);
    EXPECT_EQ(tt, 777);
    EXPECT_EQ(rest(failed), "5");
    EXPECT_EQ(rest(finished), "5");
}

struct drop_case {
    std::string input;
    std::string unread;
};

TEST(DropLine, TakesTheRestOfTheLineUpToCrOrLf)
{
    const drop_case cases[] = {
        {"abc def\n7\n", "7\n"},
        {"abc\r5\r7", "5\r7"},
        {"abc\r\n5", "\n5"}, // the LF is white space to the next read
        {"\n5", "5"},
        {"abc", ""},
    };
    for (const drop_case& c : cases) {
        std::istringstream in(c.input);
        drop_line(in);
        EXPECT_EQ(in.eof(), c.unread.empty()) << '"' << c.input << '"';
        EXPECT_EQ(rest(in), c.unread) << '"' << c.input << '"';
    }
}

// In-range tokens of every base and sign, with what may follow them, read
// both by the reader and by strtol with base 0: the same value, and the same
// stopping point.
TEST(ReadTotal, AgreesWithStrtolOnInRangeTokens)
{
    std::mt19937 gen(20261216);
    std::uniform_int_distribution<std::int64_t> any(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int> small(-5000, 5000);
    const char* const prefixes[] = {"", "0", "0x", "0X"};
    const int bases[] = {10, 8, 16, 16};
    const std::string suffixes[] = {"", " 7", "\n", ";", "g", "8", "9", "-"};
    for (int i = 0; i < 20000; ++i) {
        const std::int64_t v = i % 2 == 0 ? any(gen) : small(gen);
        const int form = i % 4;
        const std::string& suffix = suffixes[(i / 4) % 8];
        if (bases[form] != 8 && !suffix.empty() && suffix[0] >= '8' && suffix[0] <= '9') {
            continue; // they would be digits of the number
        }
        std::uint64_t magnitude = v < 0 ? static_cast<std::uint64_t>(-v) : static_cast<std::uint64_t>(v);
        std::string digits;
        do {
            digits.insert(digits.begin(), "0123456789abcdef"[magnitude % static_cast<unsigned>(bases[form])]);
            magnitude /= static_cast<unsigned>(bases[form]);
        } while (magnitude != 0);
        const std::string sign = v < 0 ? "-" : (i % 3 == 0 ? "+" : "");
        const std::string token = sign + prefixes[form] + digits;
        const std::string text = token + suffix;

        char* end = nullptr;
        const long expected = std::strtol(text.c_str(), &end, 0);
        std::istringstream in(text);
        std::int32_t tt = 0;
        ASSERT_EQ(read_total(in, tt), reading::ok) << text;
        EXPECT_EQ(tt, expected) << text;
        in.clear();
        EXPECT_EQ(static_cast<long>(in.tellg()), end - text.c_str()) << text;
    }
}

// Input that arrives in chunks, as from a pipe or a terminal: once a chunk is
// used up the next read would wait, and says so through in_avail().
struct chunked : std::streambuf {
    std::vector<std::string> chunks;
    std::size_t next = 0;
    std::string current;
    int_type underflow() override
    {
        if (next == chunks.size()) {
            return traits_type::eof();
        }
        current = chunks[next++];
        setg(current.data(), current.data(), current.data() + current.size());
        return traits_type::to_int_type(current[0]);
    }
    std::streamsize showmanyc() override { return 0; }
};

struct flush_counter : std::streambuf {
    int flushes = 0;
    int sync() override
    {
        ++flushes;
        return 0;
    }
};

TEST(ReadTotal, FlushesTheTiedOutputOnlyBeforeItWouldWait)
{
    chunked source;
    source.chunks = {"12 34\n", "5", "6\n"};
    std::istream in(&source);
    flush_counter sink;
    std::ostream out(&sink);
    in.tie(&out);

    std::int32_t tt = 0;
    ASSERT_EQ(read_total(in, tt), reading::ok); // waits for the first chunk
    EXPECT_EQ(sink.flushes, 1);
    ASSERT_EQ(read_total(in, tt), reading::ok); // 34 is there already
    EXPECT_EQ(sink.flushes, 1);
    ASSERT_EQ(read_total(in, tt), reading::ok); // waits twice: for 5, then 6
    EXPECT_EQ(tt, 56);
    EXPECT_EQ(sink.flushes, 3);
}

// A terminal gives whole lines: a line that came without its end (sent with
// Ctrl+D) is dropped alone, and the line typed after it is read.
TEST(DropLine, WithoutWaitTakesOnlyWhatHasArrived)
{
    for (const bool wait : {false, true}) {
        chunked source;
        source.chunks = {"abc", "7\n"};
        std::istream in(&source);
        std::int32_t tt = 0;
        ASSERT_EQ(read_total(in, tt), reading::no_number);
        in.clear();
        drop_line(in, wait);
        EXPECT_EQ(read_total(in, tt), wait ? reading::end : reading::ok) << wait;
        EXPECT_EQ(tt, wait ? 0 : 7) << wait;
    }
}

struct broken_output : std::streambuf {
    int sync() override { return -1; }
};

// The prompt cannot go out: the read does not wait for an answer to it.
TEST(ReadTotal, EndsWhenTheTiedOutputCannotGoOut)
{
    chunked source;
    source.chunks = {"5\n"};
    std::istream in(&source);
    broken_output sink;
    std::ostream out(&sink);
    in.tie(&out);
    std::int32_t tt = 777;
    EXPECT_EQ(read_total(in, tt), reading::end);
    EXPECT_TRUE(in.bad());
    EXPECT_EQ(tt, 777);
    EXPECT_EQ(source.next, 0u) << "the input was read";
}

} // namespace
