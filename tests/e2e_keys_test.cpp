// Keys as real terminals send them, at the real binary's key prompt in a
// pseudo-terminal.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "pty_run.h"

namespace {

// Longer than the program waits for the rest of a key's bytes (50 ms).
constexpr int settle_ms = 150;

// Ends a run that waits at the key prompt with Backspace: it ends cleanly
// after `prompts` total prompts.
[[nodiscard]] testing::AssertionResult ends_with_backspace(terminal_run& t, std::size_t prompts)
{
    if (!t.send("\x7f")) {
        return testing::AssertionFailure() << "Backspace not sent";
    }
    const testing::AssertionResult ended = t.ends_cleanly();
    if (!ended) {
        return ended;
    }
    if (count(t.seen, tty_prompt) != prompts) {
        return testing::AssertionFailure()
            << count(t.seen, tty_prompt) << " total prompts, not " << prompts << ": \"" << escaped(t.seen) << '"';
    }
    return testing::AssertionSuccess();
}

struct report_case {
    const char* name;
    std::string bytes;
};

class TerminalReport : public testing::TestWithParam<report_case> { };

// What a terminal reports when another program left mouse, focus or paste
// reporting on is not a key: the wait goes on (the key-report request stays
// on), and the next key counts.
TEST_P(TerminalReport, AtTheKeyPromptStartsNothing)
{
    run_options o;
    o.answer = answers::kitty;
    terminal_run t(o);
    ASSERT_TRUE(t.total("1"));
    ASSERT_TRUE(t.expect_on_terminal(kitty_request));
    ASSERT_TRUE(t.send(GetParam().bytes));
    t.linger(settle_ms);
    EXPECT_EQ(count(t.seen, tty_prompt), 1u) << "a report started a cycle";
    EXPECT_EQ(t.terminal.find(kitty_undo, t.terminal_mark), std::string::npos) << "the key read ended";
    EXPECT_TRUE(ends_with_backspace(t, 1));
}

INSTANTIATE_TEST_SUITE_P(Reports, TerminalReport,
    testing::Values(report_case{"focus in", "\x1b[I"}, report_case{"focus out", "\x1b[O"},
        report_case{"X10 mouse press at the top left corner", "\x1b[M !!"},
        report_case{"SGR mouse press", "\x1b[<0;12;5M"}, report_case{"SGR mouse release", "\x1b[<0;12;5m"},
        report_case{"urxvt mouse", "\x1b[32;12;5M"}, report_case{"bracketed paste start", "\x1b[200~"},
        report_case{"kitty key release", "\x1b[104;5:3u"}, report_case{"kitty Shift alone", "\x1b[57441;2u"}),
    named_case());

struct key_case {
    const char* name;
    std::string key;
    int cycles; // how many cycles it starts: 0 when it ends the program
};

class TerminalKey : public testing::TestWithParam<key_case> { };

// A key that types no character starts two cycles, the first of them with no
// key wait; every other key starts one, but those that end the program. Keys
// in common forms, and in the forms of terminals that report modifiers
// (kitty's keyboard protocol, xterm's modifyOtherKeys) and of rxvt, st and
// xterm's 8-bit Meta.
TEST_P(TerminalKey, StartsItsCyclesOrEndsTheProgram)
{
    const key_case& c = GetParam();
    terminal_run t;
    ASSERT_TRUE(t.total("1"));
    ASSERT_TRUE(t.send(c.key));
    if (c.cycles == 0) {
        EXPECT_TRUE(t.ends_cleanly());
        return;
    }
    if (c.cycles == 2) {
        ASSERT_TRUE(t.expect(tty_prompt));
        ASSERT_TRUE(t.send("2\r"));
        ASSERT_TRUE(t.expect(tty_key_prompt)); // the second code: no key wait
    }
    ASSERT_TRUE(t.total("3"));
    EXPECT_TRUE(ends_with_backspace(t, static_cast<std::size_t>(c.cycles) + 1));
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalKey,
    testing::Values(key_case{"an arrow", "\x1b[A", 2}, key_case{"F5", "\x1b[15~", 2},
        key_case{"Alt+Backspace", "\x1b\x7f", 2}, key_case{"Escape", "\x1b", 1}, key_case{"c cedilla", "\xc3\xa7", 1},
        key_case{"a letter", "x", 1}, key_case{"Ctrl+H, kitty", "\x1b[104;5u", 0},
        key_case{"Ctrl+H, xterm", "\x1b[27;5;104~", 0}, key_case{"Shift+Backspace, xterm", "\x1b[27;2;127~", 0},
        key_case{"Ctrl+Backspace, kitty", "\x1b[127;5u", 1}, key_case{"Ctrl+Backspace, xterm", "\x1b[27;5;127~", 1},
        key_case{"Alt+Backspace, kitty", "\x1b[127;3u", 2}, key_case{"Alt+Backspace, 8-bit Meta", "\xc2\x88", 2},
        key_case{"Escape, kitty", "\x1b[27u", 1}, key_case{"Shift+Up, rxvt", "\x1b[a", 2},
        key_case{"Delete, st", "\x1b[P", 2}, key_case{"a sequence that names no known key", "\x1b[99X", 2},
        key_case{"masculine ordinal", "\xc2\xba", 1}),
    named_case());

// After a key that gives two codes, the totals that follow are typed on the
// terminal as it was found, echoed and with line editing: the second code
// needs no key read, and none is left under way.
TEST(TwoCodeKey, TheTotalsAfterItAreEchoed)
{
    terminal_run t;
    ASSERT_TRUE(t.total("1"));
    ASSERT_TRUE(t.send("\x1b[A"));
    for (const std::string tt : {"2", "3"}) {
        ASSERT_TRUE(t.expect(tty_prompt));
        EXPECT_TRUE(same_mode(t.mode(), t.before)) << "the terminal is not as it was at the prompt for " << tt;
        ASSERT_TRUE(t.send(tt + "4\x7f\r"));
        ASSERT_TRUE(t.expect(tt + "4\b \b\r\n")); // echoed and edited
        ASSERT_TRUE(t.expect("\r\n" + tt + " Segundos:"));
    }
    ASSERT_TRUE(t.at_key_prompt());
    EXPECT_TRUE(ends_with_backspace(t, 3));
}

} // namespace
