// The real binary without any console, as in a pipeline or under cron:
// totals converted to the end of input, hostile input, failed writes and
// reads, memory and write calls.
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "batch_run.h"

namespace {

const std::string& p = piped_prompt;

TEST(NoConsole, PipedTotalsAreConvertedAndTheEndOfInputEndsIt)
{
    const batch b = without_console("3661\n86400\n");
    EXPECT_EQ(b.output,
        "\nDigite o total de segundos\n"
        "\n3661 Segundos:  equivale a:\n\t1\thoras\n\t1\tminutos\n\t1\tsegundos!"
        "\n\nTecle BACKSPACE para sair "
        "\nDigite o total de segundos\n"
        "\n86400 Segundos:  equivale a:\n\t24\thoras\n\t0\tminutos\n\t0\tsegundos!"
        "\n\nTecle BACKSPACE para sair "
        "\nDigite o total de segundos\n");
    EXPECT_TRUE(ends_cleanly(b));
}

// Totals whose results take every road of the quick way: of either sign,
// with their hours below 100, past 99 and past 9999, at the range's edges
// and just past them, at each part's edges, in every form, several a line,
// with rejected lines between.
std::string every_road()
{
    std::string all;
    const std::int64_t edges[] = {0, 1, 59, 60, 61, 3599, 3600, 3661, 86399, 86400, 359999, 360000, 360059, 363599,
        3599999, 3600000, 35999999, 36000000, 99999999, 100000000, 999999999, 1000000000, 2147483646, 2147483647,
        2147483648, 2147483649};
    for (const std::int64_t v : edges) {
        std::ostringstream hex;
        hex << std::hex << v;
        all += std::to_string(v) + "\n-" + std::to_string(v) + "\n+" + std::to_string(v) + " 0x" + hex.str() + "\n";
    }
    all += "-0x80000000 -020000000000 0x7fffffff\nabc\n-2147483649 5\n00012 -0\n";
    // Every size of total, of either sign, many of them in runs.
    std::uint32_t x = 20261216;
    for (int i = 0; i < 3000; ++i) {
        x = x * 1664525 + 1013904223;
        const std::int64_t magnitude = x >> (i % 32);
        const std::int64_t v = i % 2 == 0 ? magnitude : -magnitude;
        all += std::to_string(v) + (i % 5 == 0 ? " " : "\n");
    }
    return all;
}

// The batch path (output into a pipe, converted by the quick way) gives the
// results of the general path (output on a terminal, where each text goes
// out by itself, written by the dialogue's cycle), total by total.
TEST(NoConsole, TheBatchPathGivesTheGeneralPathsResults)
{
    const std::string input = every_road();
    batch_options on_terminal;
    on_terminal.input = input;
    on_terminal.output = sink::terminal;
    const batch general = without_console(on_terminal);
    const batch quick = without_console(input);
    EXPECT_TRUE(ends_cleanly(general));
    EXPECT_TRUE(ends_cleanly(quick));
    ASSERT_GT(count(general.output, "Segundos:"), 3000u) << escaped(general.output.substr(0, 300));
    const std::string other = first_other_result(general.output, quick.output, p, "general path", "batch path");
    EXPECT_TRUE(other.empty()) << other;
}

struct hostile_case {
    const char* name;
    std::string input;
    std::string expected;
};

class NoConsoleHostileInput : public testing::TestWithParam<hostile_case> { };

TEST_P(NoConsoleHostileInput, GetsAClearResultAndNothingHangs)
{
    const hostile_case& c = GetParam();
    const batch b = without_console(c.input);
    EXPECT_EQ(b.output, c.expected);
    EXPECT_TRUE(ends_cleanly(b));
}

INSTANTIATE_TEST_SUITE_P(Inputs, NoConsoleHostileInput,
    testing::Values(hostile_case{"a line of 1 MiB of digits", std::string(1 << 20, '7') + "\n5\n",
                        p + too_big + p + shown("5", "0", "0", "5") + p},
        hostile_case{"NUL bytes", std::string("\0\0\0\n", 4) + "7\n", p + rejected + p + shown("7", "0", "0", "7") + p},
        hostile_case{"invalid UTF-8", "\xc3\xff\xfe\n8\n", p + rejected + p + shown("8", "0", "0", "8") + p},
        hostile_case{"a file that ends in the middle of a number", "1 12",
            p + shown("1", "0", "0", "1") + p + shown("12", "0", "0", "12") + p},
        hostile_case{"a file that ends after a sign", "-", p + rejected + p},
        hostile_case{"a byte order mark before the first total",
            "\xef\xbb\xbf"
            "61\n",
            p + shown("61", "0", "1", "1") + p},
        hostile_case{"carriage returns", "90\r\n\r\n", p + shown("90", "0", "1", "30") + p}),
    named_case());

// The end of a rejected line comes once the program has read its start and
// waits for more: what comes with that end is still the rejected line's, and
// the line after it is the total.
TEST(NoConsole, ARejectedLineWhoseEndComesLaterIsDroppedWhole)
{
    batch_options o;
    o.input = "abc 5\n7\n";
    o.cuts = {{3, 0}};
    const batch b = without_console(o);
    EXPECT_EQ(b.output, p + rejected + p + shown("7", "0", "0", "7") + p);
    EXPECT_TRUE(ends_cleanly(b));
}

TEST(NoConsole, MemoryStaysFlatAsTheInputGrows)
{
    std::string many;
    for (int i = 0; i < 200000; ++i) {
        many += std::to_string(i * 7919 - 500000) + (i % 5 == 0 ? "\n" : " ");
    }
    const batch small = without_console("1\n");
    const batch large = without_console(many);
    EXPECT_TRUE(ends_cleanly(large));
    EXPECT_EQ(count(large.output, "Segundos:"), 200000u);
    // The input is streamed, never held: 2 MB more of it costs no memory.
    EXPECT_LT(large.peak_kib - small.peak_kib, 512) << small.peak_kib << " KiB, then " << large.peak_kib << " KiB";
}

struct failure_case {
    const char* name;
    batch_options options;
    std::string message;
};

const std::string totals = numbers(1, 20000);
// "3661", CR LF, as Notepad saves it in "Unicode" and PowerShell 5's > writes it.
const std::string utf16_totals("\xff\xfe"
                               "3\0"
                               "6\0"
                               "6\0"
                               "1\0"
                               "\r\0"
                               "\n\0",
    14);
const std::string write_error = "segundos: erro ao escrever na sa\xc3\xad"
                                "da padr\xc3\xa3o: ";

class NoConsoleFailure : public testing::TestWithParam<failure_case> { };

// The first write that fails, or a read that fails, ends the run: a message
// with its cause, status 1, and nothing more on standard output.
TEST_P(NoConsoleFailure, EndsTheRunWithAMessage)
{
    const failure_case& c = GetParam();
    const batch b = without_console(c.options);
    EXPECT_TRUE(exits_with(b, 1));
    EXPECT_EQ(b.errors, c.message);
    if (c.options.output == sink::pipe) {
        EXPECT_EQ(b.output, p);
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, NoConsoleFailure,
    testing::Values(failure_case{"a full device", {totals, sink::dev_full, false, nullptr},
                        write_error + "n\xc3\xa3o h\xc3\xa1 espa\xc3\xa7o livre no dispositivo\n"},
        failure_case{"no standard output", {totals, sink::closed, false, nullptr},
            write_error + "descritor de arquivo inv\xc3\xa1lido (fechado, ou n\xc3\xa3o aberto para isso)\n"},
        failure_case{"a reader gone, SIGPIPE ignored", {totals, sink::gone_reader, false, nullptr},
            write_error +
                "pipe quebrado (quem lia a sa\xc3\xad"
                "da terminou)\n"},
        failure_case{"a directory for input", {"", sink::pipe, false, "/"},
            "segundos: erro ao ler a entrada padr\xc3\xa3o: \xc3\xa9 um diret\xc3\xb3rio\n"},
        failure_case{"text in UTF-16", {utf16_totals, sink::pipe, false, nullptr},
            "segundos: erro ao ler a entrada padr\xc3\xa3o: o texto est\xc3\xa1 em UTF-16 (\"Unicode\"),\n"
            "que o programa n\xc3\xa3o l\xc3\xaa; salve os totais em UTF-8 ou ANSI\n"}),
    named_case());

// Totals piped in pieces, each read shorter than the one before: no total
// takes a byte that an earlier read left behind in the input's buffer.
TEST(NoConsole, TotalsPipedInShorterPiecesAreReadWhole)
{
    batch_options o;
    o.input = "123456\n123456\n123456\n7\n1234\n";
    o.cuts = {{21, 3}, {25, 4}}; // after the third total, and after "7\n12"
    const batch b = without_console(o);
    const std::string day = shown("123456", "34", "17", "36");
    EXPECT_EQ(escaped(b.output),
        escaped(p + day + p + day + p + day + p + shown("7", "0", "0", "7") + p + shown("1234", "0", "20", "34") + p));
    EXPECT_TRUE(ends_cleanly(b));
}

// Lines coloured by `grep --color=always` (every line opens with a colour,
// which opens no terminal's answer) and a late answer with digits after it,
// through a pipe whose first read ends after each character in turn: the
// results are those of the input read whole, and no total comes from a
// colour's digits.
TEST(NoConsole, ColouredLinesGiveTheSameResultsWhereverAReadEnds)
{
    const std::string input = "\x1b[01;31m\x1b[K3661\x1b[m\x1b[K\n12\x1b[?62;c5\n7\n";
    const batch whole = without_console(input);
    ASSERT_TRUE(ends_cleanly(whole));
    EXPECT_EQ(escaped(whole.output),
        escaped(p + rejected + p + shown("125", "0", "2", "5") + p + shown("7", "0", "0", "7") + p));
    for (std::size_t cut = 1; cut < input.size(); ++cut) {
        batch_options o;
        o.input = input;
        o.cuts = {{cut, 0}};
        const batch b = without_console(o);
        ASSERT_EQ(escaped(b.output), escaped(whole.output)) << "the first read ends after " << cut;
    }
}

// Descriptors that the caller left non-blocking are waited on: a number
// split across two writes is read whole.
TEST(NoConsole, ANonBlockingInputLosesNothing)
{
    batch_options split;
    split.input = "1234\n";
    split.nonblocking_input = true;
    split.cuts = {{2, 0}};
    const batch b = without_console(split);
    EXPECT_TRUE(ends_cleanly(b));
    EXPECT_NE(b.output.find("\n1234 Segundos:"), std::string::npos) << escaped(b.output);
}

// A reader slower than the program, on a non-blocking output, loses nothing.
TEST(NoConsole, ANonBlockingOutputLosesNothing)
{
    const std::string input = numbers(1, 5000);
    batch_options slow;
    slow.input = input;
    slow.output = sink::slow_nonblocking_pipe;
    const batch s = without_console(slow);
    EXPECT_TRUE(ends_cleanly(s));
    EXPECT_EQ(s.output, without_console(slow.input).output);
}

// Output into a pipe leaves in large writes, and none of it is lost at the
// edges of the buffer.
TEST(NoConsole, OutputIsWholeAndLeavesInLargeWrites)
{
    const std::string thousand = numbers(1, 1000);
    const long writes = own_writes(thousand, 1000);
    EXPECT_GE(writes, 1);
    EXPECT_LE(writes, 4) << "for 117,153 bytes of output";
    const batch many = without_console(numbers(1, 100000));
    EXPECT_EQ(many.output.size(), 12019456u);
    EXPECT_EQ(count(many.output, "Segundos:"), 100000u);
}

} // namespace
