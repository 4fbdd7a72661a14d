#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dialogue.h"
#include "fdbuf.h"
#include "pieces.h"
#include "test_text.h"

namespace {

const std::string prompt = "\nDigite o total de segundos\n";
const std::string key_prompt = "\n\nTecle BACKSPACE para sair ";
const std::string rejected = "\nValor rejeitado: digite um total inteiro de segundos.\n";
const std::string out_of_range = "\nValor fora do limite: use de -2147483648 a 2147483647.\n";

std::string result(const std::string& tt, const std::string& h, const std::string& m, const std::string& s)
{
    return "\n" + tt + " Segundos:  equivale a:\n\t" + h + "\thoras\n\t" + m + "\tminutos\n\t" + s + "\tsegundos!" +
        key_prompt;
}

struct session {
    std::string output;
    std::size_t keys_read;
};

// Gives the dialogue's key reads their keys from `keys`.
struct scripted_keys {
    const std::vector<int>& keys;
    std::size_t used = 0;

    int operator()()
    {
        if (used == keys.size()) {
            ADD_FAILURE() << "a key read more than scripted";
            return key_backspace;
        }
        return keys[used++];
    }
};

// Runs the dialogue over `input`, answering its key reads from `keys`.
session run(const std::string& input, const std::vector<int>& keys)
{
    std::istringstream in(input);
    std::ostringstream out;
    scripted_keys k{keys};
    dialogue(in, out, std::ref(k));
    return {out.str(), k.used};
}

// Standard input and output as the program has them: buffers lent to the
// dialogue, which reads whole totals from the one and writes its results into
// the other. The input is the program's own buffer, fed in chunks, as reads
// of a pipe end; the output goes out whenever it is flushed, at most `room`
// characters in all, and then every write fails.
struct lent_streams : open_buf {
    std::unique_ptr<fed_buf> input;
    std::string written;
    std::size_t room;
    std::vector<char> out;

    explicit lent_streams(
        std::vector<std::string> chunks, std::size_t most = std::string::npos, std::size_t out_size = 300)
        : input(std::make_unique<fed_buf>(std::move(chunks))), room(most), out(out_size)
    {
        setp(out.data(), out.data() + out.size());
    }

    // What was written and not yet flushed.
    std::string pending() const { return {pbase(), pptr()}; }

    int sync() override
    {
        const auto n = static_cast<std::size_t>(pptr() - pbase());
        const std::size_t k = std::min(n, room);
        written.append(pbase(), k);
        room -= k;
        setp(out.data(), out.data() + out.size());
        return k == n ? 0 : -1;
    }

    int_type overflow(int_type c) override
    {
        if (sync() != 0) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
};

// The same dialogue over lent buffers, the input cut into `chunks`, the
// output's buffer `out_size` characters.
session run_lent(const std::vector<std::string>& chunks, const std::vector<int>& keys, std::size_t out_size = 300)
{
    lent_streams buffers(chunks, std::string::npos, out_size);
    std::istream in(buffers.input.get());
    std::ostream out(&buffers);
    in.tie(&out);
    scripted_keys k{keys};
    dialogue(in, out, std::ref(k));
    out.flush();
    return {buffers.written, k.used};
}

TEST(Dialogue, ShowsOneTotalAndEndsOnBackspace)
{
    const session s = run("3661\n", {key_backspace});
    EXPECT_EQ(s.output,
        "\nDigite o total de segundos\n"
        "\n3661 Segundos:  equivale a:\n"
        "\t1\thoras\n"
        "\t1\tminutos\n"
        "\t1\tsegundos!\n"
        "\n"
        "Tecle BACKSPACE para sair ");
    EXPECT_EQ(s.keys_read, 1u);
}

struct script {
    const char* name;
    std::string input;
    std::vector<int> keys;
    std::string expected;
};

class ScriptedSession : public testing::TestWithParam<script> { };

TEST_P(ScriptedSession, ShowsWhatTheUserSees)
{
    const script& c = GetParam();
    const session s = run(c.input, c.keys);
    EXPECT_EQ(s.output, c.expected) << escaped(c.input);
    EXPECT_EQ(s.keys_read, c.keys.size()) << escaped(c.input);
}

// Standard input and output lend their buffers: the results are those of the
// general reader (checked above), wherever a read of the input ends.
TEST_P(ScriptedSession, ShowsTheSameOverLentBuffersCutAnywhere)
{
    const script& c = GetParam();
    const session general = run(c.input, c.keys);
    for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
        const session s = run_lent(cut_in_two(c.input, cut), c.keys);
        // The first cut that differs is enough: the others show the same.
        ASSERT_EQ(s.output, general.output) << escaped(c.input) << " cut at " << cut;
        ASSERT_EQ(s.keys_read, general.keys_read) << escaped(c.input) << " cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptedSession,
    testing::Values(script{"any other key goes on", "3661\n86400\n", {'a', key_backspace},
                        prompt + result("3661", "1", "1", "1") + prompt + result("86400", "24", "0", "0")},
        script{"other bases are echoed in decimal", "0x1F -0x10\n", {13, key_backspace},
            prompt + result("31", "0", "0", "31") + prompt + result("-16", "0", "0", "-16")},
        script{"upper-case hexadecimal digits", "0xA 0x1A 0XFF\n", {' ', ' ', key_backspace},
            prompt + result("10", "0", "0", "10") + prompt + result("26", "0", "0", "26") + prompt +
                result("255", "0", "4", "15")},
        script{"a rejected line is reported and dropped, with no key wait", "abc 5\n-3661\n", {key_backspace},
            prompt + rejected + prompt + result("-3661", "-1", "-1", "-1")},
        script{"an out-of-range total is not wrapped", "4294967296 5\n7\n", {key_backspace},
            prompt + out_of_range + prompt + result("7", "0", "0", "7")},
        script{"12abc: 12, then abc is rejected", "12abc\n9\n", {3, key_backspace},
            prompt + result("12", "0", "0", "12") + prompt + rejected + prompt + result("9", "0", "0", "9")},
        script{"the end of input ends it", "5\n", {' '}, prompt + result("5", "0", "0", "5") + prompt},
        script{"a terminal's late answer is no part of the total",
            "36\x1b[?62;22c61\n12\x1b"
            "5\n7\n",
            {' ', ' ', key_backspace},
            prompt + result("3661", "1", "1", "1") + prompt + result("12", "0", "0", "12") + prompt + rejected +
                prompt + result("7", "0", "0", "7")},
        script{"no input at all", "", {}, prompt},
        script{"a rejected value at the very end", "+", {}, prompt + rejected + prompt},
        script{"a number at the very end, with no line end", "1\n-3661", {' ', ' '},
            prompt + result("1", "0", "0", "1") + prompt + result("-3661", "-1", "-1", "-1") + prompt},
        script{"no console: every cycle goes on, and no key is asked again", "1 2\n3\n", {no_console},
            prompt + result("1", "0", "0", "1") + prompt + result("2", "0", "0", "2") + prompt +
                result("3", "0", "0", "3") + prompt},
        script{"the exact bounds in every base",
            "2147483647 -2147483648\n0x7fffffff -0x80000000\n017777777777 -020000000000\n",
            {' ', ' ', ' ', ' ', ' ', ' '},
            prompt + result("2147483647", "596523", "14", "7") + prompt +
                result("-2147483648", "-596523", "-14", "-8") + prompt + result("2147483647", "596523", "14", "7") +
                prompt + result("-2147483648", "-596523", "-14", "-8") + prompt +
                result("2147483647", "596523", "14", "7") + prompt + result("-2147483648", "-596523", "-14", "-8") +
                prompt},
        script{"just past the bounds in every base",
            "2147483648\n-2147483649\n0x80000000\n-0x80000001\n020000000000\n-020000000001\n1\n", {key_backspace},
            prompt + out_of_range + prompt + out_of_range + prompt + out_of_range + prompt + out_of_range + prompt +
                out_of_range + prompt + out_of_range + prompt + result("1", "0", "0", "1")},
        script{"several totals on one line", "10 -20 +30\t40\n", {' ', ' ', ' ', key_backspace},
            prompt + result("10", "0", "0", "10") + prompt + result("-20", "0", "0", "-20") + prompt +
                result("30", "0", "0", "30") + prompt + result("40", "0", "0", "40")},
        script{"a rejected line, then good ones", "x 1 2\n3 4\n", {' ', key_backspace},
            prompt + rejected + prompt + result("3", "0", "0", "3") + prompt + result("4", "0", "0", "4")},
        script{"the most negative total", "-2147483648", {key_backspace},
            prompt + result("-2147483648", "-596523", "-14", "-8")},
        script{"a lone 0, then more", "0\n3661\n", {' ', key_backspace},
            prompt + result("0", "0", "0", "0") + prompt + result("3661", "1", "1", "1")},
        script{"-0, then more", "-0\n7", {' ', key_backspace},
            prompt + result("0", "0", "0", "0") + prompt + result("7", "0", "0", "7")},
        script{"08: 0, then 8", "08\n", {' ', ' '},
            prompt + result("0", "0", "0", "0") + prompt + result("8", "0", "0", "8") + prompt},
        script{"CR LF line ends", "5\r\n\r\n-7\r\n", {' ', ' '},
            prompt + result("5", "0", "0", "5") + prompt + result("-7", "0", "0", "-7") + prompt},
        script{"a rejected line ends at CR", "abc\r5\r7\n9\n", {' ', ' ', key_backspace},
            prompt + rejected + prompt + result("5", "0", "0", "5") + prompt + result("7", "0", "0", "7") + prompt +
                result("9", "0", "0", "9")},
        script{"a byte order mark at the very start is not part of the first total",
            "\xef\xbb\xbf"
            "3661\n",
            {key_backspace}, prompt + result("3661", "1", "1", "1")},
        script{"a byte order mark after the start is rejected",
            "5\n\xef\xbb\xbf"
            "6\n",
            {' '}, prompt + result("5", "0", "0", "5") + prompt + rejected + prompt},
        script{"a start that is only part of a byte order mark is rejected",
            "\xef\xbb"
            "5\n7\n",
            {key_backspace}, prompt + rejected + prompt + result("7", "0", "0", "7")},
        script{"control bytes are rejected", "\x1b[A\n\x01\n6\n", {key_backspace},
            prompt + rejected + prompt + rejected + prompt + result("6", "0", "0", "6")}),
    named_case());

// A text in UTF-16 is not read: the dialogue ends at its first prompt, and
// says so to its caller, which tells the user why.
TEST(Dialogue, AUtf16TextIsNotRead)
{
    for (const std::string& input : {std::string("\xff\xfe"
                                                 "5\0"
                                                 "\n\0",
                                         6),
             std::string("\xfe\xff\0"
                         "5\0\n",
                 6)}) {
        std::istringstream in(input);
        std::ostringstream out;
        EXPECT_FALSE(dialogue(in, out, [] { return key_backspace; })) << escaped(input);
        EXPECT_EQ(out.str(), prompt);
    }
    std::istringstream in("5\n");
    std::ostringstream out;
    EXPECT_TRUE(dialogue(in, out, [] { return key_backspace; }));
}

// Many totals over lent buffers, cut into reads of every size from 1 to 40
// characters: a total at a read's edge, a line end split from its number,
// results at the output buffer's edge. The results are those of the general
// reader over the whole input.
TEST(Dialogue, LentBuffersCutEverywhereGiveTheGeneralReadersResults)
{
    const std::string input = "3661\n-1 0x1F 2147483647\r\n-2147483648\n\n  86399\r\nabc\n12abc\n"
                              "017777777777 99999999999\n18446744073709551617\n+5\n-0\n010\n1000000000\n-999999999 7";
    const std::vector<int> keys(40, ' ');
    const session general = run(input, keys);
    ASSERT_EQ(general.keys_read, 14u);
    for (std::size_t size = 1; size <= 40; ++size) {
        std::vector<std::string> chunks;
        for (std::size_t at = 0; at < input.size(); at += size) {
            chunks.push_back(input.substr(at, size));
        }
        const session lent = run_lent(chunks, keys);
        const std::string other =
            first_other_result(general.output, lent.output, prompt, "general reader", "over lent buffers");
        ASSERT_TRUE(other.empty()) << "reads of " << size << ": " << other;
        ASSERT_EQ(lent.keys_read, general.keys_read) << "reads of " << size;
    }
}

// With no console, the plain decimal totals that the input's buffer holds
// are converted in a run, straight into the output's buffer: the results are
// those of the general reader, for totals of every size and sign, parts of
// every size, at every edge of both buffers, between totals of every other
// form (signs, bases, ranges) and rejected lines, which the run takes too
// where it can decide them.
TEST(Dialogue, PlainTotalsWithoutAConsoleGiveTheGeneralReadersResults)
{
    std::mt19937 gen(20261216);
    std::string input;
    const std::int64_t edges[] = {0, 1, 9, 10, 59, 60, 99, 100, 3599, 3600, 3601, 35999, 36000, 86399, 86400, 359999,
        360000, 3599999, 3600000, 35999999, 36000000, 359999999, 360000000, 999999999, 1000000000, 2147483647,
        2147483648};
    for (const std::int64_t v : edges) {
        input += std::to_string(v) + "\n-" + std::to_string(v) + "\n+" + std::to_string(v) + "\n";
    }
    // Every size from 1 to 10 digits, of either sign, one or several a line.
    for (int i = 0; i < 600; ++i) {
        std::uniform_int_distribution<std::int64_t> any(0, static_cast<std::int64_t>(std::pow(10, 1 + i % 10)) - 1);
        const std::int64_t v = std::min<std::int64_t>(any(gen), INT32_MAX);
        input += (i % 3 == 0 ? "-" : "") + std::to_string(v) + (i % 7 == 0 ? " " : "\n");
    }
    const char* const others[] = {"0x1F\n", "010\n", "0\n", "-0\n", "00012\n", "+-5\n", "abc 7\n", "12abc\n",
        "99999999999\n", "21474836470\n", "-2147483649\n", " \t 5 \r\n", "\n\n", "6\r7\r", "\x1b[A\n", "+0x7fffffff\n",
        "-0X80000000\n", "0x80000000\n", "0xAbCdEf 0XaBcDeF\n", "017777777777\n", "-020000000000\n", "020000000000\n",
        "0089\n", "0009 5\n", "+007\n", "123456789012345678901\n", "0xg\n", "-0x\n", "12x 5\n", "5 abc\r\n6\n",
        "+-0x1\n", "0x1\x1b[A\n", "36\x1bP>|Z\x1b\\61\n"};
    std::string mixed;
    for (std::size_t at = 0, k = 0; at < input.size(); at += 40, ++k) {
        mixed += input.substr(at, 40) + others[k % (sizeof others / sizeof others[0])];
    }
    mixed += "77";
    const session general = run(mixed, {no_console});
    ASSERT_GT(count(general.output, "Segundos:"), 700u);
    for (const std::size_t size : {1, 16, 17, 33, 97, 1000, 4096, 100000}) {
        std::vector<std::string> chunks;
        for (std::size_t at = 0; at < mixed.size(); at += size) {
            chunks.push_back(mixed.substr(at, size));
        }
        for (const std::size_t out_size : {300, 700, 5000}) {
            const session lent = run_lent(chunks, {no_console}, out_size);
            const std::string other =
                first_other_result(general.output, lent.output, prompt, "general reader", "quick way");
            ASSERT_TRUE(other.empty()) << "reads of " << size << ", output of " << out_size << ": " << other;
        }
    }
}

// Totals piped in pieces, each shorter than the one before: what is left of
// an earlier piece behind a later one is never read as part of a total.
TEST(Dialogue, TotalsInShorterPiecesTakeNothingOfEarlierOnes)
{
    const std::vector<std::string> pieces = {"123456\n123456\n123456\n", "7\n12", "34\n"};
    const std::vector<int> keys(5, ' ');
    const session s = run_lent(pieces, keys);
    EXPECT_EQ(s.output,
        prompt + result("123456", "34", "17", "36") + prompt + result("123456", "34", "17", "36") + prompt +
            result("123456", "34", "17", "36") + prompt + result("7", "0", "0", "7") + prompt +
            result("1234", "0", "20", "34") + prompt);
}

// `ahead` is called once for each total converted, after it is read and
// before its result is written; never for a rejected line nor at the end.
TEST(Dialogue, AheadComesOncePerResultBeforeIt)
{
    const std::string input = "1 x\n2\n3";
    const std::vector<int> keys(3, ' ');
    for (const bool lent : {false, true}) {
        lent_streams buffers({input});
        std::istringstream plain_in(input);
        std::ostringstream plain_out;
        std::istream lent_in(buffers.input.get());
        std::ostream lent_out(&buffers);
        std::istream& in = lent ? lent_in : plain_in;
        std::ostream& out = lent ? lent_out : plain_out;
        // What the output holds, written or still in its buffer.
        const auto so_far = [&] {
            if (!lent) {
                return plain_out.str();
            }
            return buffers.written + buffers.pending();
        };
        std::vector<std::string> seen;
        scripted_keys k{keys};
        dialogue(in, out, std::ref(k), false, [&] { seen.push_back(so_far()); });
        const std::string one = prompt + result("1", "0", "0", "1");
        const std::string two = one + prompt + rejected + prompt + result("2", "0", "0", "2");
        EXPECT_EQ(seen, (std::vector<std::string>{prompt, one + prompt + rejected + prompt, two + prompt}))
            << (lent ? "lent" : "plain");
        EXPECT_EQ(so_far(), two + prompt + result("3", "0", "0", "3") + prompt) << (lent ? "lent" : "plain");
    }
}

// Without a console no key read follows a result: `ahead` is not called
// once a key read has found none.
TEST(Dialogue, NoAheadOnceThereIsNoConsole)
{
    std::istringstream in("1\n2\n3\n");
    std::ostringstream out;
    int aheads = 0;
    int keys = 0;
    dialogue(
        in, out, [&] { return ++keys, no_console; }, false, [&] { ++aheads; });
    EXPECT_EQ(aheads, 1);
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(out.str(),
        prompt + result("1", "0", "0", "1") + prompt + result("2", "0", "0", "2") + prompt +
            result("3", "0", "0", "3") + prompt);
}

// Output that takes `room` characters, then fails every write.
struct full_output : std::streambuf {
    std::size_t room;
    std::string taken;
    explicit full_output(std::size_t n) : room(n) { }
    std::streamsize xsputn(const char* p, std::streamsize n) override
    {
        const auto k = std::min(static_cast<std::size_t>(n), room);
        taken.append(p, k);
        room -= k;
        return static_cast<std::streamsize>(k);
    }
    int_type overflow(int_type) override { return traits_type::eof(); }
};

class BrokenOutput : public testing::TestWithParam<bool> { };

// The first write that fails ends the dialogue: no key is asked for, and
// nothing more is written, wherever in a cycle the output breaks.
TEST_P(BrokenOutput, EndsItAtTheFirstFailedWrite)
{
    const bool unit = GetParam();
    const std::string whole = prompt + result("5", "0", "0", "5") + prompt;
    for (std::size_t room = 0; room < whole.size(); room += 7) {
        std::istringstream in("5\n6\n");
        full_output sink(room);
        std::ostream out(&sink);
        if (unit) {
            out.setf(std::ios::unitbuf);
        }
        std::size_t keys = 0;
        dialogue(in, out, [&] { return ++keys, 'x'; });
        ASSERT_TRUE(out.bad()) << room;
        ASSERT_EQ(keys, room < whole.size() - prompt.size() ? 0u : 1u) << room;
        ASSERT_EQ(sink.taken, whole.substr(0, room)) << room;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenOutput, testing::Bool(),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "unit_buffered" : "buffered"; });

// A lent output buffer that breaks: what went out before is whole, nothing
// goes out after, and the dialogue ends rather than go on unseen.
TEST(Dialogue, ABrokenLentOutputEndsIt)
{
    std::string input;
    for (int i = 1; i <= 20; ++i) {
        input += std::to_string(i * 1000) + "\n";
    }
    const session all = run(input, std::vector<int>(20, ' '));
    for (std::size_t room = 0; room < all.output.size(); room += 97) {
        lent_streams buffers({input}, room);
        std::istream in(buffers.input.get());
        std::ostream out(&buffers);
        in.tie(&out);
        std::size_t keys = 0;
        dialogue(in, out, [&] { return ++keys, 'x'; });
        ASSERT_TRUE(out.bad()) << room;
        // A failure shows when the buffer is flushed: the results in it then
        // (at most three of 300 characters) may have asked for their keys.
        const std::size_t converted = count(all.output.substr(0, room), key_prompt);
        ASSERT_LE(keys, converted + 3) << room;
        ASSERT_EQ(buffers.written, all.output.substr(0, room)) << room;
    }
}

} // namespace
