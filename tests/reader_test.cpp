#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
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

struct scan_case {
    const char* name;
    std::string input;
    bool taken;
    std::int32_t value;
    std::string unread;
};

class ScanTotal : public testing::TestWithParam<scan_case> { };

// The quick way takes the commonest totals itself, and leaves to read_total
// whatever it cannot be sure of from the text it is given.
TEST_P(ScanTotal, TakesWholeDecimalTotalsOnly)
{
    const scan_case& c = GetParam();
    std::int32_t tt = 777;
    const char* const begin = c.input.data();
    const char* const end = scan_total(begin, begin + c.input.size(), tt);
    ASSERT_EQ(end != nullptr, c.taken) << escaped(c.input);
    EXPECT_EQ(tt, c.value) << escaped(c.input);
    if (end != nullptr) {
        EXPECT_EQ(std::string(end, begin + c.input.size()), c.unread) << escaped(c.input);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanTotal,
    testing::Values(scan_case{"a line", "3661\n", true, 3661, "\n"},
        scan_case{"after white space", "  \n\t42 x", true, 42, " x"}, scan_case{"CR LF", "\r\n5\r\n", true, 5, "\r\n"},
        scan_case{"CR alone", "5\r7\r", true, 5, "\r7\r"}, scan_case{"plus sign", "+5 ", true, 5, " "},
        scan_case{"negative", "-3661\n", true, -3661, "\n"},
        scan_case{"two totals on a line", "100 200\n", true, 100, " 200\n"},
        scan_case{"letters after", "12abc\n", true, 12, "abc\n"},
        scan_case{"largest", "2147483647\n", true, 2147483647, "\n"},
        scan_case{"smallest", "-2147483648\n", true, -2147483647 - 1, "\n"},
        scan_case{"cut at the end of the text", "123", false, 777, ""},
        scan_case{"a sign at the end of the text", "-", false, 777, ""},
        scan_case{"white space alone", " \n ", false, 777, ""}, scan_case{"nothing", "", false, 777, ""},
        scan_case{"lone 0", "0\n", false, 777, ""}, scan_case{"octal", "010\n", false, 777, ""},
        scan_case{"hexadecimal", "0x1F\n", false, 777, ""},
        scan_case{"past the largest", "2147483648\n", false, 777, ""},
        scan_case{"past the smallest", "-2147483649\n", false, 777, ""},
        scan_case{"eleven digits", "10000000000\n", false, 777, ""}, scan_case{"letters", "abc\n", false, 777, ""},
        scan_case{"space after sign", "+ 5\n", false, 777, ""}),
    named_case());

// A total as the input's buffer holds it after a read that ended anywhere in
// it, with bytes of an earlier, longer read behind its end: the quick way
// reads nothing past the end, and takes only what read_total takes from the
// whole text. `quick`: it takes the total once the character after it is in.
struct edge_case {
    const char* name;
    std::string input;
    bool quick;
};

class ScanTotalEdges : public testing::TestWithParam<edge_case> { };

TEST_P(ScanTotalEdges, AgreeWithReadTotalWhereverTheBufferEnds)
{
    const edge_case& c = GetParam();
    std::istringstream whole(c.input);
    std::int32_t value = 777;
    const reading r = read_total(whole, value);
    whole.clear();
    const auto stop = static_cast<std::size_t>(whole.tellg());
    for (std::size_t digits = 0; digits <= 20; ++digits) {
        // Behind the end, as many digits and a line end.
        const std::string stale = std::string("98765432109876543210").substr(0, digits) + "\n";
        for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
            const std::string buf = c.input.substr(0, cut) + stale;
            std::int32_t tt = 777;
            const char* const end = scan_total(buf.data(), buf.data() + cut, tt);
            const std::string where = "the buffer ends after \"" + escaped(c.input.substr(0, cut)) + "\", then \"" +
                escaped(stale) + "\" of an earlier read";
            if (end == nullptr) {
                ASSERT_EQ(tt, 777) << where;
                ASSERT_FALSE(c.quick && stop < cut) << "not taken: " << where;
                continue;
            }
            ASSERT_EQ(r, reading::ok) << "taken: " << where;
            ASSERT_EQ(tt, value) << where;
            ASSERT_EQ(static_cast<std::size_t>(end - buf.data()), stop) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanTotalEdges,
    testing::Values(edge_case{"one digit", "5\n", true}, edge_case{"two digits", "12\n", true},
        edge_case{"three digits", "123\n", true}, edge_case{"six digits", "123456\n", true},
        edge_case{"nine digits", "123456789\n", true}, edge_case{"ten digits", "1000000000\n", true},
        edge_case{"the largest", "2147483647\n", true}, edge_case{"the smallest", "-2147483648\n", true},
        edge_case{"white space and a sign first", " \r\n\t+42 x", true}, edge_case{"letters after", "1234abc", true},
        edge_case{"CR LF", "-7\r\n", true}, edge_case{"past the largest", "2147483648\n", false},
        edge_case{"past the smallest", "-2147483649\n", false},
        edge_case{"eleven digits ending in 9", "10000000009\n", false},
        edge_case{"eleven digits, the largest and a 9", "21474836479\n", false},
        edge_case{"twenty digits, 2 to the 64 plus 1", "18446744073709551617\n", false},
        edge_case{"twenty nines", "99999999999999999999\n", false}, edge_case{"octal", "0123\n", false},
        edge_case{"hexadecimal", "0x12\n", false}, edge_case{"letters", "x12\n", false}),
    named_case());

// The text that read_total would take as the total at the start of `text`,
// and whether it is plain: an optional sign, then a decimal number with no
// leading 0, in range. For a plain total, its value and its end.
struct general_read {
    bool plain;
    std::int32_t value;
    std::size_t end;
    std::string text; // the "-" and the digits
};

general_read read_whole(const std::string& text)
{
    std::istringstream in(text);
    std::int32_t tt = 777;
    const reading r = read_total(in, tt);
    in.clear();
    const auto end = static_cast<std::size_t>(in.tellg());
    const std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
    std::size_t first = start;
    if (first != std::string::npos && (text[first] == '-' || text[first] == '+')) {
        ++first;
    }
    const bool plain = r == reading::ok && first < text.size() && text[first] >= '1' && text[first] <= '9';
    if (!plain) {
        return {false, tt, end, ""};
    }
    const std::size_t from = text[start] == '+' ? first : start;
    return {true, tt, end, text.substr(from, end - from)};
}

// The quick way over many totals reads eight digits at once: for every sign,
// every number of digits from 1 to 20 and every byte after them, it takes a
// total exactly when read_total takes a plain one, with its value, its end,
// and its text ("-" and the digits); but a byte after them that may open a
// terminal's answer leaves the total to read_total.
TEST(ScanPlain, TakesWhatReadTotalTakesWhateverByteFollows)
{
    const std::string digits = "98765432109876543210";
    int taken = 0;
    std::vector<std::string> wrong;
    for (const std::string sign : {"", "-", "+"}) {
        for (std::size_t n = 1; n <= 20 && wrong.size() < 5; ++n) {
            // Numbers of n digits: the largest in range and just past it too.
            std::vector<std::string> numbers = {digits.substr(0, n), "1" + std::string(n - 1, '0'), "2147483647",
                "2147483648", "9" + std::string(n - 1, '9'), "10" + std::string(n > 1 ? n - 2 : 0, '7')};
            for (const std::string& number : numbers) {
                for (int after = 0; after < 256; ++after) {
                    const std::string text = " \n" + sign + number + static_cast<char>(after) + "................";
                    const general_read g = read_whole(text);
                    const char* p = text.data();
                    plain_total t{777, 0, nullptr, reading::ok, {}};
                    const std::size_t k = scan_plain(p, text.data() + text.size(), &t, 1);
                    // A byte that may open a terminal's answer is left to read_total.
                    const bool same = k == 0 ? (!g.plain || may_open(after)) && p == text.data()
                                             : g.plain && t.tt == g.value && p == text.data() + g.end &&
                            std::string(t.text, t.size) == g.text;
                    taken += static_cast<int>(k);
                    if (!same && wrong.size() < 5) {
                        wrong.push_back("\"" + escaped(text) + "\": " +
                            (k == 0 ? std::string("not taken")
                                    : "taken as " + std::to_string(t.tt) + " \"" +
                                        escaped(std::string(t.text, t.size)) + "\" up to byte " +
                                        std::to_string(p - text.data())) +
                            "; read_total " + (g.plain ? "takes " + std::to_string(g.value) : "takes no plain total") +
                            " up to byte " + std::to_string(g.end));
                    }
                }
            }
        }
    }
    ASSERT_TRUE(wrong.empty()) << "the first texts read otherwise:" << listed(wrong);
    EXPECT_GT(taken, 3 * 10 * 200);
}

// White space is passed over eight characters at a time: before a total, a
// run of any byte, of any length across a word's edge, is passed over
// exactly when read_total passes over it.
TEST(ScanPlain, PassesOverWhiteSpaceAsReadTotalDoes)
{
    std::vector<std::string> wrong;
    for (int lead = 0; lead < 256 && wrong.size() < 5; ++lead) {
        for (std::size_t k = 1; k <= 18; ++k) {
            for (const char* const mix : {"", "\n", "\x01"}) {
                const std::string text = std::string(k, static_cast<char>(lead)) + mix + "-12 " + std::string(17, '.');
                const general_read g = read_whole(text);
                const char* p = text.data();
                plain_total t{777, 0, nullptr, reading::ok, {}};
                const std::size_t n = scan_plain(p, text.data() + text.size(), &t, 1);
                const bool same = n == 0 ? !g.plain : g.plain && t.tt == g.value && p == text.data() + g.end;
                if (!same && wrong.size() < 5) {
                    wrong.push_back("\"" + escaped(text) + "\": " + (n == 0 ? "not taken" : "taken") + ", read_total " +
                        (g.plain ? "takes " + std::to_string(g.value) : "takes no plain total"));
                }
            }
        }
    }
    EXPECT_TRUE(wrong.empty()) << "the first texts read otherwise:" << listed(wrong);
}

// Totals one after the other: the quick way takes them up to the first that
// is not plain, or the first whose sign is followed by fewer than 16
// characters, and no more than asked for.
struct plain_run_case {
    const char* name;
    std::string input;
    std::size_t most;
    std::vector<std::int32_t> values;
    std::string unread;
};

class ScanPlainRun : public testing::TestWithParam<plain_run_case> { };

TEST_P(ScanPlainRun, TakesTotalsUpToTheFirstItCannot)
{
    const plain_run_case& c = GetParam();
    // The text alone in memory of its own size, so that a read past its end
    // is seen by the address sanitizer.
    const std::unique_ptr<char[]> text(new char[c.input.size()]);
    std::memcpy(text.get(), c.input.data(), c.input.size());
    std::vector<plain_total> t(c.most);
    const char* const end = text.get() + c.input.size();
    const char* p = text.get();
    const std::size_t n = scan_plain(p, end, t.data(), c.most);
    std::vector<std::int32_t> values;
    for (std::size_t i = 0; i < n; ++i) {
        values.push_back(t[i].tt);
    }
    EXPECT_EQ(values, c.values) << escaped(c.input);
    EXPECT_EQ(std::string(p, end), c.unread) << escaped(c.input);
}

const std::string pad(16, ' ');

INSTANTIATE_TEST_SUITE_P(Cases, ScanPlainRun,
    testing::Values(plain_run_case{"lines", "1\n-22\r\n+333\t4444 " + pad, 9, {1, -22, 333, 4444}, " " + pad},
        plain_run_case{"no more than asked for", "1\n2\n3\n" + pad, 2, {1, 2}, "\n3\n" + pad},
        plain_run_case{"up to hexadecimal", "5\n0x10\n6\n" + pad, 9, {5}, "\n0x10\n6\n" + pad},
        plain_run_case{"up to octal", "5\n010\n6\n" + pad, 9, {5}, "\n010\n6\n" + pad},
        plain_run_case{"up to a lone 0", "5 0 6\n" + pad, 9, {5}, " 0 6\n" + pad},
        plain_run_case{"up to letters", "5 abc\n" + pad, 9, {5}, " abc\n" + pad},
        plain_run_case{"up to a sign with a space", "5 - 6\n" + pad, 9, {5}, " - 6\n" + pad},
        plain_run_case{"up to a total out of range", "5 2147483648 6\n" + pad, 9, {5}, " 2147483648 6\n" + pad},
        plain_run_case{
            "up to an answer after the digits", "5 36\x1b[?62;22c61\n" + pad, 9, {5}, " 36\x1b[?62;22c61\n" + pad},
        plain_run_case{
            "up to an 8-bit answer after the digits", "5 36\x9b?62;22c61\n" + pad, 9, {5}, " 36\x9b?62;22c61\n" + pad},
        plain_run_case{"up to eleven digits", "5 10000000000\n" + pad, 9, {5}, " 10000000000\n" + pad},
        plain_run_case{"up to the last 16 characters", "1234567890\n-2147483648\n2147483647\n1234", 9,
            {1234567890, -2147483647 - 1}, "\n2147483647\n1234"},
        plain_run_case{"white space to the end", "7" + pad + pad, 9, {7}, pad + pad},
        plain_run_case{"16 characters after the sign", "-1234567890\n12345", 9, {-1234567890}, "\n12345"},
        plain_run_case{"15 characters after the sign", "-1234567890\n1234", 9, {}, "-1234567890\n1234"},
        plain_run_case{"nothing", "", 9, {}, ""}),
    named_case());

// What read_total decides at the start of `text` and, for a rejected total,
// where drop_line leaves the line after it: the quick way for every form
// must decide the same.
struct decided {
    reading why;
    std::int32_t value;
    std::size_t end;
};

decided read_and_drop(const std::string& text)
{
    std::istringstream in(text);
    std::int32_t tt = 777;
    const reading r = read_total(in, tt);
    if (r == reading::no_number || r == reading::out_of_range) {
        in.clear();
        drop_line(in);
    }
    in.clear();
    const auto pos = in.tellg();
    return {r, tt, pos < 0 ? text.size() : static_cast<std::size_t>(pos)};
}

// Numbers of every form and base, at and past the range's edges in each.
const char* const any_forms[] = {"0", "00", "0000000000012", "007", "08", "09", "0018", "0129", "01234567",
    "017777777777", "020000000000", "020000000001", "037777777777", "0777777777777777777777", "0x0", "0X0",
    "0x0123456789", "0xabcdef", "0XABCDEF", "0xAbCdEf", "0x7fffffff", "0X7FFFFFFF", "0x80000000", "0x80000001",
    "0xffffffff", "0x100000000", "0x00000000000000000001f", "0x", "0X", "0xg", "0XG", "0x-1", "5", "2147483647",
    "2147483648", "2147483649", "4294967296", "99999999999999999999", "184467440737095516170",
    "000000000000000000002147483648", "x1", "abc", "-", "+", "", " "};

std::string told(const decided& d)
{
    return std::to_string(static_cast<int>(d.why)) + "/" + std::to_string(d.value) + " up to " + std::to_string(d.end);
}

// For every sign, every form and every byte after it: scan_any decides as
// read_total (and drop_line after a rejection) does, or leaves it to them;
// with every cut of the text, as a buffer's end, it never decides otherwise
// than over the whole text.
TEST(ScanAny, DecidesAsReadTotalAndDropLineWhereverTheTextEnds)
{
    std::vector<std::string> wrong;
    int taken = 0;
    for (const char* const sign : {"", "-", "+", "--", "+-"}) {
        for (const char* const form : any_forms) {
            for (int after = 0; after < 256 && wrong.size() < 5; ++after) {
                const std::string text = std::string(" \n") + sign + form + static_cast<char>(after) + " 77\r\n9\n";
                const decided g = read_and_drop(text);
                for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                    for (const bool rejects : {true, false}) {
                        plain_total t{777, 5, text.data(), reading::end, {}};
                        const char* const end = scan_any(text.data(), text.data() + cut, t, rejects);
                        if (end == nullptr) {
                            if (t.tt != 777 || t.why != reading::end) {
                                wrong.push_back("\"" + escaped(text) + "\": stored, and not taken");
                            }
                            continue;
                        }
                        const decided q{
                            t.why, t.why == reading::ok ? t.tt : 777, static_cast<std::size_t>(end - text.data())};
                        taken += static_cast<int>(cut == text.size());
                        // A total's text is the decimal of its value; a rejection has none.
                        const bool text_right = t.why == reading::ok
                            ? t.text == t.made && std::string(t.text, t.size) == std::to_string(t.tt)
                            : t.text == nullptr;
                        if (!text_right || told(q) != told(g) || (!rejects && t.why != reading::ok)) {
                            wrong.push_back("\"" + escaped(text) + "\" cut at " + std::to_string(cut) +
                                (rejects ? "" : ", no rejections") + ": scan_any " + told(q) + ", read_total " +
                                told(g));
                        }
                    }
                }
            }
        }
    }
    ASSERT_TRUE(wrong.empty()) << "the first texts decided otherwise:" << listed(wrong);
    // Whole, all but those with an answer's first byte after the number (and
    // the empty form's and the lone sign's with a blank after) are taken.
    EXPECT_GT(taken, 5 * 44 * 250);
}

// Totals of every form one after the other: the quick way over many takes
// them, rejections with their lines, up to the first it cannot decide.
struct totals_run_case {
    const char* name;
    std::string input;
    bool rejects;
    std::string taken; // each total's value, or ! for a rejection, ? for one out of range
    std::string unread;
};

class ScanTotalsRun : public testing::TestWithParam<totals_run_case> { };

TEST_P(ScanTotalsRun, TakesTotalsOfEveryFormUpToTheFirstItCannot)
{
    const totals_run_case& c = GetParam();
    const std::unique_ptr<char[]> text(new char[c.input.size()]);
    std::memcpy(text.get(), c.input.data(), c.input.size());
    std::vector<plain_total> t(9);
    const char* const end = text.get() + c.input.size();
    const char* p = text.get();
    const std::size_t n = scan_totals(p, end, t.data(), t.size(), c.rejects);
    std::string taken;
    for (std::size_t i = 0; i < n; ++i) {
        taken += t[i].why == reading::no_number ? "! "
            : t[i].why == reading::out_of_range ? "? "
                                                : std::to_string(t[i].tt) + " ";
    }
    EXPECT_EQ(taken, c.taken) << escaped(c.input);
    EXPECT_EQ(std::string(p, end), c.unread) << escaped(c.input);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanTotalsRun,
    testing::Values(
        totals_run_case{"every form", "5\n0x1f\n-010\nabc 9\n0x80000000 1\n+7 6" + pad, true, "5 31 -8 ! ? 7 6 ", pad},
        totals_run_case{"no rejections", "5\n0x1f\nabc 9\n6\n" + pad, false, "5 31 ", "\nabc 9\n6\n" + pad},
        totals_run_case{"octal then decimal", "0089\n" + pad, true, "0 89 ", "\n" + pad},
        totals_run_case{"a rejection to the end", "5\nabc 9", true, "5 ", "\nabc 9"},
        totals_run_case{"a CR ends the line dropped", "x\r5\n6", true, "! 5 ", "\n6"},
        totals_run_case{"a number to the end", "5\n0x1f", true, "5 ", "\n0x1f"},
        totals_run_case{"a line end to the end", "5\n", true, "5 ", "\n"},
        totals_run_case{"an answer's first byte", "5 0x1f\x1b[A\n" + pad, true, "5 ", " 0x1f\x1b[A\n" + pad}),
    named_case());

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

// The reads that the dialogue makes of a text, one line each: the total, or
// why there is none; the line of a rejected total dropped, as the dialogue
// drops it (from a terminal, only what has arrived).
std::string reads_of(std::istream& in, bool from_terminal = false)
{
    std::string shown;
    for (;;) {
        std::int32_t tt = 777;
        const reading r = read_total(in, tt);
        shown += r == reading::ok        ? std::to_string(tt)
            : r == reading::no_number    ? "rejected"
            : r == reading::out_of_range ? "out of range"
                                         : "end";
        shown += '\n';
        if (r != reading::ok && r != reading::no_number && r != reading::out_of_range) {
            return shown;
        }
        if (r != reading::ok) {
            in.clear(in.rdstate() & std::ios::eofbit);
            drop_line(in, !from_terminal);
        }
    }
}

// The reads of `pieces`, each a read of standard input's buffer.
std::string reads_in_pieces(std::vector<std::string> pieces, bool from_terminal = false)
{
    const auto buf = std::make_unique<fed_buf>(std::move(pieces));
    std::istream in(buf.get());
    return reads_of(in, from_terminal);
}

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
