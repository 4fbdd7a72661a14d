// The quick scans of the input's buffer against the general reader: each
// takes a total exactly as read_total (and drop_line after a rejection)
// would, or leaves it to them.
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "answer_shapes.h"
#include "quick_scan.h"
#include "reader.h"
#include "test_text.h"

namespace {

struct scan_case {
    const char* name;
    std::string input;
    bool taken;
    std::int32_t value;
    std::string unread;
};

class ScanTotal : public testing::TestWithParam<scan_case> { };

// The quick way takes whole totals of every form itself, and leaves to
// read_total every rejection and whatever it cannot be sure of from the text
// it is given.
TEST_P(ScanTotal, TakesWholeTotalsAndNoRejection)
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
        scan_case{"lone 0", "0\n", true, 0, "\n"}, scan_case{"octal", "010\n", true, 8, "\n"},
        scan_case{"hexadecimal", "0x1F\n", true, 31, "\n"},
        scan_case{"lone 0 at the end of the text", "0", false, 777, ""},
        scan_case{"0x at the end of the text", "0x", false, 777, ""},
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
        edge_case{"twenty nines", "99999999999999999999\n", false}, edge_case{"octal", "0123\n", true},
        edge_case{"hexadecimal", "0x12\n", true}, edge_case{"leading zeros", "00012\n", true},
        edge_case{"letters", "x12\n", false}),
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
    bool answers = true; // false: rejected totals alone, as while a key read may follow an answer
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
    const std::size_t n = scan_totals(p, end, t.data(), t.size(), c.rejects, c.answers);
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
        totals_run_case{"an answer's first bytes", "5 0x1f\x1b[?62c\n" + pad, true, "5 ", " 0x1f\x1b[?62c\n" + pad},
        totals_run_case{"an answer's first bytes cut", "5 0x1f\xc2\x9b", true, "5 ", " 0x1f\xc2\x9b"},
        // Bytes that open no answer end a number, as any other character.
        totals_run_case{"an arrow key's bytes", "5 0x1f\x1b[A\n" + pad, true, "5 31 ! ", pad},
        totals_run_case{"a no-break space", "5\xc2\xa0\n6\xc2\xb0\n" + pad, true, "5 ! 6 ! ", pad},
        totals_run_case{"rejections alone, up to a total to answer", "x\n99999999999\n7\n" + pad, true, "! ? ",
            "7\n" + pad, false}),
    named_case());

} // namespace
