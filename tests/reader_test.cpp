#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "answer_cases.h"
#include "answer_shapes.h"
#include "pieces.h"
#include "quick_scan.h"
#include "reader.h"
#include "test_text.h"

namespace {

std::string rest(std::istream& in)
{
    in.clear();
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct read_case {
    const char* name;
    std::string input;
    reading result;
    std::int32_t value; // what tt holds afterwards; 777 is the untouched start
    std::string unread;
};

class ReadTotalTable : public testing::TestWithParam<read_case> { };

TEST_P(ReadTotalTable, ValueFailureKindAndWhatStaysUnread)
{
    const read_case& c = GetParam();
    std::istringstream in(c.input);
    std::int32_t tt = 777;
    EXPECT_EQ(read_total(in, tt), c.result) << escaped(c.input);
    EXPECT_EQ(tt, c.value) << escaped(c.input);
    EXPECT_EQ(in.fail(), c.result != reading::ok) << escaped(c.input);
    EXPECT_EQ(rest(in), c.unread) << escaped(c.input);
}

// The quick way takes a total only as read_total would, and leaves the rest.
TEST_P(ReadTotalTable, ScanTotalTakesNothingOrTheSame)
{
    const read_case& c = GetParam();
    std::int32_t tt = 777;
    const char* const begin = c.input.data();
    const char* const end = scan_total(begin, begin + c.input.size(), tt);
    if (end == nullptr) {
        EXPECT_EQ(tt, 777) << escaped(c.input);
        return;
    }
    EXPECT_EQ(c.result, reading::ok) << escaped(c.input);
    EXPECT_EQ(tt, c.value) << escaped(c.input);
    EXPECT_EQ(std::string(end, begin + c.input.size()), c.unread) << escaped(c.input);
}

const read_case read_cases[] = {read_case{"decimal", "3661\n", reading::ok, 3661, "\n"},
    read_case{"white space first", "  \n\n\t 42 x", reading::ok, 42, " x"},
    read_case{"CR LF line ends", "\r\n5\r\n", reading::ok, 5, "\r\n"}, read_case{"octal", "010", reading::ok, 8, ""},
    read_case{"hexadecimal", "0x1F;", reading::ok, 31, ";"},
    read_case{"hexadecimal upper-case X", "0X10", reading::ok, 16, ""},
    read_case{"hexadecimal upper-case digit", "0xA", reading::ok, 10, ""},
    read_case{"hexadecimal upper-case digits", "0x1A\n", reading::ok, 26, "\n"},
    read_case{"hexadecimal all upper-case", "0XFF\n", reading::ok, 255, "\n"},
    read_case{"hexadecimal mixed case", "0xaBcD", reading::ok, 0xabcd, ""},
    read_case{"negative hexadecimal", "-0x10", reading::ok, -16, ""},
    read_case{"octal stops at 8", "0778\n", reading::ok, 63, "8\n"}, read_case{"0 then 9", "09", reading::ok, 0, "9"},
    read_case{"lone 0", "0", reading::ok, 0, ""}, read_case{"minus 0", "-0 ", reading::ok, 0, " "},
    read_case{"plus sign", "+5", reading::ok, 5, ""}, read_case{"two totals", "100 200", reading::ok, 100, " 200"},
    read_case{"letters after", "12abc", reading::ok, 12, "abc"}, read_case{"sign after", "1@", reading::ok, 1, "@"},
    read_case{"form feed and vertical tab", "\f\v5 ", reading::ok, 5, " "},
    read_case{"NUL after", std::string("1\0", 2), reading::ok, 1, std::string("\0", 1)},
    read_case{"escape after", "7\x1b[A", reading::ok, 7, "\x1b[A"},
    read_case{"largest decimal", "2147483647\n", reading::ok, 2147483647, "\n"},
    read_case{"smallest decimal", "-2147483648\n", reading::ok, -2147483647 - 1, "\n"},
    read_case{"largest hexadecimal", "0x7FFFFFFF\n", reading::ok, 2147483647, "\n"},
    read_case{"smallest hexadecimal", "-0x80000000\n", reading::ok, -2147483647 - 1, "\n"},
    read_case{"largest octal", "017777777777\n", reading::ok, 2147483647, "\n"},
    read_case{"smallest octal", "-020000000000\n", reading::ok, -2147483647 - 1, "\n"},
    read_case{"leading zeros", "0000000000000000000000000012", reading::ok, 10, ""},
    read_case{"ten digits with zeros", "0000000001\n", reading::ok, 1, "\n"},
    read_case{"decimal then a slash, just before 0", "1/", reading::ok, 1, "/"},
    read_case{"decimal then a colon, just past 9", "1:", reading::ok, 1, ":"},
    read_case{"octal then a colon", "07:", reading::ok, 7, ":"},
    read_case{"hexadecimal then a slash, just before 0", "0x1/", reading::ok, 1, "/"},
    read_case{"hexadecimal then a colon, just past 9", "0x1:", reading::ok, 1, ":"},
    read_case{"hexadecimal then @, just before A", "0x1@", reading::ok, 1, "@"},
    read_case{"hexadecimal then G, just past F", "0x1G", reading::ok, 1, "G"},
    read_case{"hexadecimal then a backquote, just before a", "0x1`", reading::ok, 1, "`"},
    read_case{"hexadecimal then g, just past f", "0x1g", reading::ok, 1, "g"},
    read_case{"hexadecimal F and f, the last digits", "0xFf", reading::ok, 255, ""},
    read_case{"0x then a colon", "0x:", reading::no_number, 777, ":"},
    read_case{"0x then G", "0xG", reading::no_number, 777, "G"},
    read_case{"space after sign", "+ 5", reading::no_number, 777, " 5"},
    read_case{"two signs", "+-5", reading::no_number, 777, "-5"},
    read_case{"lone sign", "-", reading::no_number, 777, ""},
    read_case{"letters", "abc", reading::no_number, 777, "abc"},
    read_case{"at sign", "@1", reading::no_number, 777, "@1"},
    read_case{"escape", "\x1b[A5\n", reading::no_number, 777, "\x1b[A5\n"},
    // A late answer in a typed line, with the key `c` typed among its
    // digits: what it ended is followed by the rest of the answer.
    read_case{"answer ended by a typed c", "36\x1b[?62;c22c61\n", reading::no_number, 777, "c61\n"},
    read_case{"0x alone", "0x", reading::no_number, 777, ""},
    read_case{"0x then g", "0xg", reading::no_number, 777, "g"},
    read_case{"decimal past the largest", "2147483648\n", reading::out_of_range, 777, "\n"},
    read_case{"decimal past the smallest", "-2147483649\n", reading::out_of_range, 777, "\n"},
    read_case{"hexadecimal past the largest", "0x80000000\n", reading::out_of_range, 777, "\n"},
    read_case{"hexadecimal past the smallest", "-0X80000001\n", reading::out_of_range, 777, "\n"},
    read_case{"octal past the largest", "020000000000\n", reading::out_of_range, 777, "\n"},
    read_case{"octal past the smallest", "-020000000001\n", reading::out_of_range, 777, "\n"},
    read_case{"eleven digits", "-21474836480", reading::out_of_range, 777, ""},
    read_case{"2 to the 32", "4294967296 7", reading::out_of_range, 777, " 7"},
    read_case{"2 to the 32 less 1", "4294967295", reading::out_of_range, 777, ""},
    read_case{"octal 2 to the 32 less 1", "037777777777", reading::out_of_range, 777, ""},
    read_case{"thirty-two digits", "99999999999999999999999999999999\n", reading::out_of_range, 777, "\n"},
    read_case{"2 to the 64 plus 1", "18446744073709551617\n", reading::out_of_range, 777, "\n"},
    read_case{"nothing", "", reading::end, 777, ""}, read_case{"only white space", " \n\t\n ", reading::end, 777, ""}};

INSTANTIATE_TEST_SUITE_P(Cases, ReadTotalTable, testing::ValuesIn(read_cases), named_case());

// The first total of an input, after a UTF-8 byte order mark or not; a UTF-16
// text is told apart.
class ReadFirstTotal : public testing::TestWithParam<read_case> { };

TEST_P(ReadFirstTotal, PassesOverAByteOrderMarkAtTheStart)
{
    const read_case& c = GetParam();
    std::istringstream in(c.input);
    std::int32_t tt = 777;
    EXPECT_EQ(read_first_total(in, tt), c.result) << escaped(c.input);
    EXPECT_EQ(tt, c.value) << escaped(c.input);
    EXPECT_EQ(rest(in), c.unread) << escaped(c.input);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadFirstTotal,
    testing::Values(read_case{"a byte order mark, then a total",
                        "\xef\xbb\xbf"
                        "3661\n",
                        reading::ok, 3661, "\n"},
        read_case{"no byte order mark", "-5 6", reading::ok, -5, " 6"},
        read_case{"a byte order mark, then white space", "\xef\xbb\xbf \n0x10", reading::ok, 16, ""},
        read_case{"a byte order mark alone", "\xef\xbb\xbf", reading::end, 777, ""},
        read_case{"two byte order marks",
            "\xef\xbb\xbf\xef\xbb\xbf"
            "1",
            reading::no_number, 777,
            "\xef\xbb\xbf"
            "1"},
        read_case{"part of one, then digits",
            "\xef\xbb"
            "5\n",
            reading::no_number, 777, "5\n"},
        read_case{"part of one at the end", "\xef", reading::no_number, 777, ""},
        read_case{"a UTF-16 text, little-endian",
            std::string("\xff\xfe"
                        "3\0"
                        "6\0"
                        "\n\0",
                8),
            reading::utf16, 777,
            std::string("\xfe"
                        "3\0"
                        "6\0"
                        "\n\0",
                7)},
        read_case{"a UTF-16 text, big-endian",
            std::string("\xfe\xff\0"
                        "3",
                4),
            reading::utf16, 777,
            std::string("\xff\0"
                        "3",
                3)},
        read_case{"FF, then digits",
            "\xff"
            "5\n",
            reading::no_number, 777, "5\n"},
        read_case{"FE FE",
            "\xfe\xfe"
            "5",
            reading::no_number, 777,
            "\xfe"
            "5"},
        read_case{"FE at the end", "\xfe", reading::no_number, 777, ""}),
    named_case());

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
    const char* name;
    std::string input;
    std::string unread;
};

class DropLineTable : public testing::TestWithParam<drop_case> { };

TEST_P(DropLineTable, TakesTheRestOfTheLineUpToCrOrLf)
{
    const drop_case& c = GetParam();
    std::istringstream in(c.input);
    drop_line(in);
    EXPECT_EQ(in.eof(), c.unread.empty()) << escaped(c.input);
    EXPECT_EQ(rest(in), c.unread) << escaped(c.input);
}

INSTANTIATE_TEST_SUITE_P(Cases, DropLineTable,
    testing::Values(drop_case{"up to LF", "abc def\n7\n", "7\n"}, drop_case{"up to CR", "abc\r5\r7", "5\r7"},
        drop_case{"CR of CR LF", "abc\r\n5", "\n5"}, // the LF is white space to the next read
        drop_case{"empty line", "\n5", "5"}, drop_case{"to the end", "abc", ""}),
    named_case());

// In-range tokens of every base and sign, with what may follow them, read
// by the reader, by its quick way and by strtol with base 0: the same value,
// and the same stopping point. Every token is checked until the first few
// that disagree, which are shown with their form.
TEST(ReadTotal, AgreesWithStrtolOnInRangeTokens)
{
    std::mt19937 gen(20261216);
    std::uniform_int_distribution<std::int64_t> any(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int> small(-5000, 5000);
    const char* const prefixes[] = {"", "0", "0x", "0X"};
    const char* const forms[] = {"decimal", "octal", "hexadecimal", "hexadecimal"};
    const int bases[] = {10, 8, 16, 16};
    const std::string suffixes[] = {"", " 7", "\n", ";", "g", "8", "9", "-"};
    int taken = 0;
    std::vector<std::string> wrong; // the first tokens read otherwise, and how
    for (int i = 0; i < 20000 && wrong.size() < 5; ++i) {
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
        std::string text = sign;
        text.append(prefixes[form]).append(digits).append(suffix);

        char* end = nullptr;
        const long expected = std::strtol(text.c_str(), &end, 0);
        const long stop = end - text.c_str();
        std::istringstream in(text);
        std::int32_t tt = 0;
        const reading result = read_total(in, tt);
        in.clear();
        const long read_stop = static_cast<long>(in.tellg());
        std::int32_t quick = 0;
        const char* const quick_end = scan_total(text.data(), text.data() + text.size(), quick);
        taken += quick_end != nullptr ? 1 : 0;
        std::string how;
        if (result != reading::ok || tt != expected || read_stop != stop) {
            how = "read_total gives " + std::string(result == reading::ok ? "" : "a failure, ") + std::to_string(tt) +
                " up to byte " + std::to_string(read_stop);
        } else if (quick_end != nullptr && (quick != expected || quick_end != end)) {
            how =
                "scan_total gives " + std::to_string(quick) + " up to byte " + std::to_string(quick_end - text.data());
        }
        if (!how.empty()) {
            wrong.push_back(std::string(v < 0 ? "negative " : "") + forms[form] + " \"" + escaped(text) + "\": " + how +
                ", strtol " + std::to_string(expected) + " up to byte " + std::to_string(stop));
        }
    }
    ASSERT_TRUE(wrong.empty()) << "the first tokens read otherwise than strtol reads them:" << listed(wrong);
    // Decimal tokens followed by a character: the quick way took them.
    EXPECT_GT(taken, 2000);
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
// Ctrl+D) is dropped alone, and the line typed after it is read. Waiting, the
// drop goes on into the next chunk instead.
class DropLineWaiting : public testing::TestWithParam<bool> { };

TEST_P(DropLineWaiting, TakesOnlyWhatHasArrivedUnlessItWaits)
{
    const bool wait = GetParam();
    chunked source;
    source.chunks = {"abc", "7\n"};
    std::istream in(&source);
    std::int32_t tt = 0;
    ASSERT_EQ(read_total(in, tt), reading::no_number);
    in.clear();
    drop_line(in, wait);
    EXPECT_EQ(read_total(in, tt), wait ? reading::end : reading::ok);
    EXPECT_EQ(tt, wait ? 0 : 7);
}

INSTANTIATE_TEST_SUITE_P(Cases, DropLineWaiting, testing::Bool(),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "waiting" : "not_waiting"; });

// One total read as the dialogue reads it: the quick way over what the
// buffer holds first, then read_total. The quick way may take a number only
// as read_total would.
reading dialogue_read(const std::string& line, std::int32_t& tt, std::string& unread)
{
    std::int32_t quick = 777;
    const char* const end = scan_total(line.data(), line.data() + line.size(), quick);
    std::istringstream in(line);
    const reading r = read_total(in, tt);
    unread = rest(in);
    if (end != nullptr) {
        EXPECT_EQ(r, reading::ok) << escaped(line);
        EXPECT_EQ(quick, tt) << escaped(line);
        EXPECT_EQ(std::string(end, line.data() + line.size()), unread) << escaped(line);
    }
    return r;
}

struct AnswerInATypedLine : testing::TestWithParam<answer_shape> { };

// A total typed while an answer arrived late: a complete answer anywhere in
// the line, once or twice, is no part of the total; one begun and not whole
// rejects the line, which then goes; what only starts like an answer is a
// character like any other.
TEST_P(AnswerInATypedLine, IsNoPartOfTheTotal)
{
    const std::string a = GetParam().input;
    const std::string lines[] = {a + "3661\n", "36" + a + "61\n", "3661" + a + "\n", "-" + a + "3661\n",
        "3" + a + "66" + a + a + "1\n", a + a + "3661\n"};
    for (const std::string& line : lines) {
        std::int32_t tt = 777;
        std::string unread;
        const reading r = dialogue_read(line, tt, unread);
        if (GetParam().what == answer_kind::whole) {
            EXPECT_EQ(r, reading::ok) << escaped(line);
            EXPECT_EQ(tt, line[0] == '-' ? -3661 : 3661) << escaped(line);
            EXPECT_EQ(unread, "\n") << escaped(line);
        } else if (GetParam().what == answer_kind::broken || line.find(a) == 0) {
            EXPECT_EQ(r, reading::no_number) << escaped(line);
            EXPECT_EQ(tt, 777) << escaped(line);
        } else {
            // Read as a character: the number ends before it, and it stays.
            EXPECT_EQ(unread.substr(0, a.size()), a) << escaped(line);
        }
    }
    // The line of a rejected total goes whole, and the next is read.
    std::istringstream in("36" + a + "61\n7\n");
    std::int32_t tt = 777;
    if (read_total(in, tt) != reading::ok) {
        in.clear();
        drop_line(in);
        EXPECT_EQ(read_total(in, tt), reading::ok);
        EXPECT_EQ(tt, 7);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerInATypedLine, testing::ValuesIn(answer_shapes), named_case());

// The reads of `text` are the same in one read, in two cut at any character,
// and one character a read; and `expected`, when given.
void same_however_read(const std::string& text, const char* expected = nullptr)
{
    std::istringstream whole(text);
    const std::string once = reads_of(whole);
    if (expected != nullptr) {
        EXPECT_EQ(once, expected) << escaped(text);
    }
    EXPECT_EQ(reads_in_pieces({text}), once) << escaped(text);
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
        const std::string cut_there = reads_in_pieces(cut_in_two(text, cut));
        EXPECT_EQ(cut_there, once) << escaped(text) << " cut after " << cut;
        if (cut_there != once) {
            return; // one cut shows it
        }
    }
    EXPECT_EQ(reads_in_pieces(one_by_one(text)), once) << escaped(text) << " one character a read";
}

TEST_P(ReadTotalTable, TheSameWhereverTheReadsOfTheInputEnd)
{
    same_however_read(GetParam().input + "\n7\n");
}

// Where a look for an answer meets the end of a read: the answer, or what
// only starts like one, in each place of a total.
TEST_P(AnswerInATypedLine, TheSameWhereverTheReadsOfTheInputEnd)
{
    const std::string a = GetParam().input;
    for (const std::string& line : {a + "3661\n", "-" + a + "3661\n", "36" + a + "61\n", "3661" + a + "\n"}) {
        same_however_read("1\n" + line + "7\n");
    }
}

struct cut_case {
    const char* name;
    std::string input;
    const char* reads;
};

class CutReads : public testing::TestWithParam<cut_case> { };

TEST_P(CutReads, GiveWhatOneReadGives)
{
    same_however_read(GetParam().input, GetParam().reads);
}

const std::string answer = "\x1b[?62;c";

INSTANTIATE_TEST_SUITE_P(Cases, CutReads,
    testing::Values(cut_case{"escape after digits",
                        "1\n12\x1b"
                        "5\n7\n",
                        "1\n12\nrejected\n7\nend\n"},
        cut_case{"escape at a line's head",
            "1\n\x1b"
            "5\n7\n",
            "1\nrejected\n7\nend\n"},
        cut_case{"a colour", "1\n3\x1b[1;31m4\n7\n", "1\n3\nrejected\n7\nend\n"},
        cut_case{"grep's colours", "\x1b[01;31m\x1b[K12\x1b[m\x1b[K\n7\n", "rejected\n7\nend\n"},
        cut_case{"digits after an answer", "1\n12" + answer + "5\n7\n", "1\n125\n7\nend\n"},
        cut_case{"digits after kitty's flags", "1\n\x1b[?0u156\n7\n", "1\n156\n7\nend\n"},
        cut_case{"C1 CSI in UTF-8 without its marker",
            "1\n12\xc2\x9b"
            "5\n7\n",
            "1\n12\nrejected\n7\nend\n"},
        cut_case{"no line end after an answer", "12" + answer, "12\nend\n"},
        // As far as the read may look past an answer, the digits after it are
        // the total's; one more cannot be told, and the line is rejected.
        cut_case{"the most digits looked at past an answer", "12" + answer + std::string(look_most, '0') + "\n7\n",
            "out of range\n7\nend\n"},
        cut_case{"one digit more", "12" + answer + std::string(look_most + 1, '0') + "\n7\n", "rejected\n7\nend\n"}),
    named_case());

// An end of input met while looking whether an answer begins is kept: Esc
// then the end of input at a terminal (Ctrl+D twice) ends the reads after the
// rejection, as any other character does, and what is typed later is not read.
TEST(ReadTotal, AnEndOfInputMetWhileLookingIsKept)
{
    for (const char* head : {"\x1b", "\x1b[", "\xc2", "x"}) {
        EXPECT_EQ(reads_in_pieces({head, "", "9\n"}, true), "rejected\nend\n") << escaped(head);
        EXPECT_EQ(reads_in_pieces({std::string("12") + head, "", "9\n"}, true), "12\nrejected\nend\n") << escaped(head);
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
