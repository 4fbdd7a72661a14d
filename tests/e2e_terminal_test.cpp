// The real binary in a real pseudo-terminal, as a user meets it at a shell's
// prompt: the dialogue, the keys that end it, signals, broken outputs and a
// terminal that hangs up.
#include <chrono>
#include <csignal>
#include <poll.h>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pty_run.h"

namespace {

run_options answering(answers a)
{
    run_options o;
    o.answer = a;
    return o;
}

// Totals from a pipe, and the output into another that the test reads.
run_options piped(const char* totals)
{
    run_options o;
    o.piped_output = true;
    o.totals = totals;
    return o;
}

struct session_case {
    const char* name;
    answers answer;
    std::string on;  // the key-report request that the answer calls for
    std::string off; // and what undoes it
};

class TerminalSession : public testing::TestWithParam<session_case> { };

// The whole session of one total, byte for byte: the queries go out as the
// terminal goes raw, once the total is read; the request that the terminal's
// answer calls for (if any) after the key prompt. Backspace is not echoed;
// it undoes the request, then ends the line.
TEST_P(TerminalSession, ShowsTheSessionOf3661ExactlyAndEndsOnBackspace)
{
    const session_case& c = GetParam();
    terminal_run t(answering(c.answer));
    ASSERT_TRUE(t.total("3661"));
    ASSERT_TRUE(t.expect(c.on));
    EXPECT_EQ(t.seen,
        "\r\nDigite o total de segundos\r\n"
        "3661\r\n" +
            queries +
            "\r\n3661 Segundos:  equivale a:\r\n"
            "\t1\thoras\r\n"
            "\t1\tminutos\r\n"
            "\t1\tsegundos!\r\n"
            "\r\n"
            "Tecle BACKSPACE para sair " +
            c.on);
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
    t.linger(100);
    const std::string after = t.seen.substr(t.mark);
    // The line end is CR LF, so that a terminal left raw by the user starts
    // a fresh line too; the line discipline adds its own CR.
    EXPECT_EQ(escaped(after), escaped(c.off + "\r\r\n"))
        << "after Backspace: the key is not echoed, the request is undone, and the line ends";
}

INSTANTIATE_TEST_SUITE_P(Answers, TerminalSession,
    testing::Values(session_case{"device attributes", answers::device, "", ""},
        session_case{"nothing", answers::none, "", ""},
        session_case{"kitty", answers::kitty, kitty_request, kitty_undo},
        session_case{"XTerm", answers::xterm, xterm_request, xterm_undo}),
    named_case());

struct key_case {
    const char* name;
    cc_t erase;
    std::string key;
    bool ends;
};

class TerminalKeyThatEnds : public testing::TestWithParam<key_case> { };

TEST_P(TerminalKeyThatEnds, EndsTheProgramOrAsksForTheNextTotal)
{
    const key_case& c = GetParam();
    run_options o;
    o.erase = c.erase;
    terminal_run t(o);
    ASSERT_TRUE(t.total("42"));
    ASSERT_TRUE(t.send(c.key));
    if (c.ends) {
        EXPECT_TRUE(t.ends_cleanly());
    } else {
        ASSERT_TRUE(t.expect(tty_prompt));
        EXPECT_TRUE(t.end_input());
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalKeyThatEnds,
    testing::Values(key_case{"Backspace", 0x7F, "\x7f", true}, key_case{"Ctrl+H", 0x7F, "\x08", true},
        key_case{"Backspace where erase is ^H", 0x08, "\x08", true},
        key_case{"DEL where erase is ^H", 0x08, "\x7f", false},
        key_case{"Backspace where the terminal has no erase character", _POSIX_VDISABLE, "\x7f", true},
        key_case{"Enter", 0x7F, "\r", false}, key_case{"a letter", 0x7F, "q", false},
        key_case{"Ctrl+C", 0x7F, "\x03", false}, key_case{"Ctrl+Z", 0x7F, "\x1a", false},
        key_case{"Ctrl+backslash", 0x7F, "\x1c", false}, key_case{"Alt+Backspace", 0x7F, "\x1b\x7f", false}),
    named_case());

struct signal_case {
    const char* name;
    int sig;
};

std::string signal_name(const testing::TestParamInfo<signal_case>& i)
{
    return i.param.name;
}

class TerminalSignal : public testing::TestWithParam<signal_case> { };

// Every signal that ends a process by default, sent during the key wait:
// the terminal's mode and its key reporting are put back first.
TEST_P(TerminalSignal, DuringTheKeyWaitRestoresTheModeAndEndsByThatSignal)
{
    const int sig = GetParam().sig;
    terminal_run t(answering(answers::kitty));
    ASSERT_TRUE(t.total("5"));
    ASSERT_TRUE(t.expect_on_terminal(kitty_request));
    ASSERT_TRUE(t.answered_and_waiting());
    ASSERT_FALSE(same_mode(t.mode(), t.before));
    kill(t.pid, sig);
    EXPECT_TRUE(t.ends_by(sig));
    t.linger(50);
    EXPECT_EQ(escaped(t.terminal.substr(t.terminal_mark)), escaped(kitty_undo));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignal,
    testing::Values(signal_case{"SIGTERM", SIGTERM}, signal_case{"SIGHUP", SIGHUP}, signal_case{"SIGINT", SIGINT},
        signal_case{"SIGQUIT", SIGQUIT}, signal_case{"SIGUSR1", SIGUSR1}, signal_case{"SIGUSR2", SIGUSR2},
        signal_case{"SIGALRM", SIGALRM}, signal_case{"SIGPIPE", SIGPIPE}, signal_case{"SIGVTALRM", SIGVTALRM},
        signal_case{"SIGPROF", SIGPROF}, signal_case{"SIGXCPU", SIGXCPU}, signal_case{"SIGXFSZ", SIGXFSZ},
        signal_case{"SIGRTMIN", SIGRTMIN}),
    signal_name);

// A shell's pipeline whose reader has gone: the program dies of SIGPIPE when
// it shows the next result, the terminal as it was.
TEST(Terminal, ABrokenPipeEndsItWithTheTerminalAsItWas)
{
    terminal_run t(piped("1 2 3\n"));
    ASSERT_TRUE(t.at_key_prompt());
    close(t.output);
    t.output = -1;
    ASSERT_TRUE(t.send("x"));
    EXPECT_TRUE(t.ends_by(SIGPIPE));
}

// The same with SIGPIPE ignored, the reader gone before the answer is
// written: the write error ends the program at once, with its message and
// status 1, the terminal's mode put back, no key waited for.
TEST(Terminal, AGoneReaderWithSigpipeIgnoredEndsItWithoutAKeyWait)
{
    run_options o;
    o.piped_output = true;
    o.ignore_pipe = true;
    terminal_run t(o);
    ASSERT_TRUE(t.expect(piped_prompt));
    close(t.output);
    t.output = -1;
    ASSERT_TRUE(t.send("5\r"));
    ASSERT_TRUE(t.exits_with(1));
    ASSERT_TRUE(t.expect_on_terminal("segundos: erro ao escrever na sa\xc3\xad"
                                     "da padr\xc3\xa3o: pipe quebrado (quem lia a sa\xc3\xad"
                                     "da terminou)\r\n"));
    EXPECT_EQ(t.terminal.find("Tecle"), std::string::npos) << escaped(t.terminal);
}

TEST(Terminal, StoppedAndContinuedTheWaitGoesOnInRawMode)
{
    terminal_run t;
    ASSERT_TRUE(t.total("5"));
    kill(t.pid, SIGSTOP);
    int status = 0;
    ASSERT_EQ(waitpid(t.pid, &status, WUNTRACED), t.pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << described(status);
    // Meanwhile a shell puts its own mode back, as shells do.
    tcsetattr(t.slave, TCSANOW, &t.before);
    kill(t.pid, SIGCONT);
    ASSERT_TRUE(t.reads_single_keys());
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
}

// Stopped and continued while it waits for a key on a terminal that takes
// kitty's key reports: the signal cuts the wait short, and the request and
// its undoing still go out once each key read.
TEST(Terminal, StoppedAndContinuedTheRequestsGoOutOnceEachKeyRead)
{
    terminal_run t(answering(answers::kitty));
    ASSERT_TRUE(t.total("5"));
    ASSERT_TRUE(t.expect_on_terminal(kitty_request));
    ASSERT_TRUE(t.send("x"));
    // At the second key read, the answers are in: the program makes the
    // request, shows the key prompt and waits, asleep, for nothing else.
    ASSERT_TRUE(t.total("6"));
    ASSERT_TRUE(t.expect_on_terminal(kitty_request));
    ASSERT_TRUE(t.reaches('S'));
    kill(t.pid, SIGSTOP);
    int status = 0;
    ASSERT_EQ(waitpid(t.pid, &status, WUNTRACED), t.pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << described(status);
    kill(t.pid, SIGCONT);
    ASSERT_TRUE(t.reads_single_keys());
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
    t.linger(50);
    EXPECT_EQ(count(t.terminal, kitty_request), 2u);
    EXPECT_EQ(count(t.terminal, kitty_undo), 2u);
}

// Totals typed on the terminal, standard output a non-blocking pipe that
// fills: the program, stopped and continued while it waits for room there,
// waits on asleep; the result comes whole once the pipe drains. Stopped and
// continued again at the key prompt, it still takes the key.
TEST(Terminal, StoppedAndContinuedWhileOutputIsFullItWaitsAsleep)
{
    run_options o;
    o.piped_output = true;
    o.nearly_full_output = true;
    terminal_run t(o);
    ASSERT_TRUE(t.expect_on_terminal(tty_prompt));
    ASSERT_TRUE(t.send("5\r"));
    ASSERT_TRUE(t.stopped_and_continued(POLLOUT));
    t.read_output();
    ASSERT_TRUE(t.expect(piped_prompt + shown("5", "0", "0", "5")));
    ASSERT_TRUE(t.reads_single_keys());
    ASSERT_TRUE(t.stopped_and_continued(POLLIN));
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
}

TEST(Terminal, PipedOutputIsOutBeforeEveryWait)
{
    run_options o;
    o.piped_output = true;
    terminal_run t(o);
    ASSERT_TRUE(t.expect(piped_prompt)); // before the total is typed
    ASSERT_TRUE(t.send("3661\r"));
    ASSERT_TRUE(t.expect("\t1\tsegundos!" + piped_key_prompt)); // before the key
    ASSERT_TRUE(t.reads_single_keys());
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
}

TEST(Terminal, ARejectedTotalIsReportedAndTheNextOneWorks)
{
    terminal_run t;
    ASSERT_TRUE(t.expect(tty_prompt));
    ASSERT_TRUE(t.send("abc\r"));
    ASSERT_TRUE(t.expect("\r\nValor rejeitado: digite um total inteiro de segundos.\r\n" + tty_prompt));
    ASSERT_TRUE(t.send("4294967296\r"));
    ASSERT_TRUE(t.expect("\r\nValor fora do limite: use de -2147483648 a 2147483647.\r\n"));
    ASSERT_TRUE(t.total("-3661"));
    EXPECT_NE(t.seen.find("\r\n-3661 Segundos:  equivale a:\r\n\t-1\thoras\r\n\t-1\tminutos\r\n\t-1\tsegundos!"),
        std::string::npos)
        << escaped(t.seen);
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
}

// Where standard output goes, the totals typed on the terminal or coming
// from elsewhere: it is standard input that decides how what is typed ahead
// and the rest of a rejected line are taken.
struct output_case {
    const char* name;
    bool piped_output;
};

class TerminalWithOutput : public testing::TestWithParam<output_case> {
protected:
    run_options options() const
    {
        run_options o;
        o.piped_output = GetParam().piped_output;
        return o;
    }
};

// Totals typed on the terminal: what is pasted at the key prompt without an
// Enter is the key, its first character, and the rest of it goes; the next
// line typed is the next total, whole.
TEST_P(TerminalWithOutput, APasteAtTheKeyPromptIsOneKeyThenTheNextTotalIsWhole)
{
    terminal_run t(options());
    ASSERT_TRUE(t.total("1"));
    ASSERT_TRUE(t.send("12345"));
    ASSERT_TRUE(t.expect(t.as_output(piped_prompt)));
    ASSERT_TRUE(t.send("7\r"));
    ASSERT_TRUE(t.expect(t.as_output(shown("7", "0", "0", "7"))));
    ASSERT_TRUE(t.reads_single_keys());
    EXPECT_EQ(count(t.seen, "Segundos:"), 2u) << escaped(t.seen);
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
}

// Totals typed on the terminal: a rejected line sent with Ctrl+D, not Enter,
// is dropped as it is, and takes nothing typed after the rejection was shown.
TEST_P(TerminalWithOutput, ARejectedLineSentWithCtrlDTakesNothingTypedAfterIt)
{
    terminal_run t(options());
    ASSERT_TRUE(t.expect(t.as_output(piped_prompt)));
    ASSERT_TRUE(t.send("abc\x04"));
    ASSERT_TRUE(t.expect(t.as_output(rejected + piped_prompt)));
    ASSERT_TRUE(t.send("3661\r"));
    ASSERT_TRUE(t.expect(t.as_output(shown("3661", "1", "1", "1"))));
    ASSERT_TRUE(t.reads_single_keys());
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
}

// Totals typed on the terminal: Esc (which may open a terminal's answer, so
// the reader looks at what follows it) or a letter sent with Ctrl+D, then
// Ctrl+D on the empty line: the line is rejected and the end of input, met
// by the look or not, ends the program.
TEST_P(TerminalWithOutput, ALineSentWithCtrlDThenCtrlDEndsAfterItsRejection)
{
    for (const char* head : {"x", "\x1b"}) {
        terminal_run t(options());
        ASSERT_TRUE(t.expect(t.as_output(piped_prompt)));
        ASSERT_TRUE(t.send(std::string(head) + "\x04\x04"));
        ASSERT_TRUE(t.expect(t.as_output(rejected + piped_prompt))) << escaped(head);
        EXPECT_TRUE(t.ends_cleanly()) << escaped(head);
    }
}

// Totals from elsewhere: keys typed at once at the key prompt are the next
// keys, one a cycle.
TEST_P(TerminalWithOutput, WithTotalsFromElsewhereKeysTypedAtOnceAreTheNextKeys)
{
    run_options o = options();
    o.totals = "1 2 3 4\n";
    terminal_run t(o);
    ASSERT_TRUE(t.at_key_prompt());
    ASSERT_TRUE(t.send("abc"));
    ASSERT_TRUE(t.expect(t.as_output(shown("4", "0", "0", "4"))));
    ASSERT_TRUE(t.reads_single_keys());
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
    EXPECT_EQ(count(t.seen, t.as_output(piped_key_prompt)), 4u) << escaped(t.seen);
}

// Totals from elsewhere: the end of a rejected line comes 300 ms after its
// start, and what comes with it is still the rejected line's; the line
// after it is the total.
TEST_P(TerminalWithOutput, WithTotalsFromElsewhereARejectedLineIsDroppedToItsEnd)
{
    run_options o = options();
    o.held_input = true;
    terminal_run t(o);
    ASSERT_TRUE(t.expect(t.as_output(piped_prompt)));
    ASSERT_TRUE(t.feed("abc"));
    t.linger(300);
    ASSERT_TRUE(t.feed(" 5\n7\n"));
    t.close_input();
    ASSERT_TRUE(t.expect(t.as_output(rejected + piped_prompt)));
    ASSERT_TRUE(t.expect(t.as_output(shown("7", "0", "0", "7"))));
    ASSERT_TRUE(t.reads_single_keys());
    EXPECT_EQ(count(t.seen, "Segundos:"), 1u) << escaped(t.seen);
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
}

// Totals typed on the terminal: two lines typed in one go, before the first
// is answered, are two totals, and the end of input after them is no error.
TEST_P(TerminalWithOutput, TwoLinesTypedInOneGoAreTwoTotals)
{
    terminal_run t(options());
    ASSERT_TRUE(t.expect(t.as_output(piped_prompt)));
    ASSERT_TRUE(t.send("61\r7\r"));
    ASSERT_TRUE(t.expect(t.as_output(shown("61", "0", "1", "1"))));
    ASSERT_TRUE(t.reads_single_keys());
    ASSERT_TRUE(t.send("x"));
    ASSERT_TRUE(t.expect(t.as_output(piped_prompt + shown("7", "0", "0", "7"))));
    ASSERT_TRUE(t.reads_single_keys());
    ASSERT_TRUE(t.send("x"));
    ASSERT_TRUE(t.expect(t.as_output(piped_prompt)));
    EXPECT_TRUE(t.end_input());
    EXPECT_EQ(t.terminal.find("segundos: erro"), std::string::npos) << escaped(t.terminal);
}

// Totals typed on the terminal: a total and Ctrl+D on the empty line after
// it, typed in one go: the end of input, taken ahead with the total before
// the key read, is no read error; the key then ends the program.
TEST_P(TerminalWithOutput, ATotalAndCtrlDTypedInOneGoEndAfterItsKey)
{
    terminal_run t(options());
    ASSERT_TRUE(t.expect(t.as_output(piped_prompt)));
    ASSERT_TRUE(t.send("5\r\x04"));
    ASSERT_TRUE(t.expect(t.as_output(shown("5", "0", "0", "5"))));
    ASSERT_TRUE(t.reads_single_keys());
    ASSERT_TRUE(t.send("x"));
    EXPECT_TRUE(t.ends_cleanly());
    EXPECT_EQ(t.terminal.find("segundos: erro"), std::string::npos) << escaped(t.terminal);
}

// Totals typed on the terminal: a line, then a one-character line sent with
// Ctrl+D, typed in one go: the second is the next total, whose end the next
// Ctrl+D (the end of input) makes.
TEST_P(TerminalWithOutput, AOneCharacterLineSentWithCtrlDAfterALineIsTheNextTotal)
{
    terminal_run t(options());
    ASSERT_TRUE(t.expect(t.as_output(piped_prompt)));
    ASSERT_TRUE(t.send("61\r5\x04"));
    ASSERT_TRUE(t.expect(t.as_output(shown("61", "0", "1", "1"))));
    ASSERT_TRUE(t.reads_single_keys());
    ASSERT_TRUE(t.send("x"));
    ASSERT_TRUE(t.expect(t.as_output(piped_prompt)));
    ASSERT_TRUE(t.send("\x04"));
    ASSERT_TRUE(t.expect(t.as_output(shown("5", "0", "0", "5"))));
    ASSERT_TRUE(t.reads_single_keys());
    ASSERT_TRUE(t.send("x"));
    EXPECT_TRUE(t.ends_cleanly());
}

INSTANTIATE_TEST_SUITE_P(Outputs, TerminalWithOutput,
    testing::Values(output_case{"output on the terminal", false}, output_case{"output piped", true}), named_case());

// Typed on a terminal left in raw mode, lines end at CR; a rejected line
// goes up to its CR.
TEST(Terminal, OnARawTerminalLinesEndAtCR)
{
    run_options o;
    o.raw_terminal = true;
    terminal_run t(o);
    ASSERT_TRUE(t.expect(tty_prompt));
    ASSERT_TRUE(t.send("abc\r5\r"));
    ASSERT_TRUE(t.expect("Valor rejeitado"));
    ASSERT_TRUE(t.expect("5 Segundos:"));
    ASSERT_TRUE(t.expect(tty_key_prompt));
    t.linger(100);
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
}

// A number ended by Ctrl+D, then Ctrl+D again on the empty line: the end of
// input comes after that number's cycle, whose key then ends the program.
TEST(Terminal, ANumberThenTheEndOfInputEndsAfterItsKey)
{
    terminal_run t;
    ASSERT_TRUE(t.expect(tty_prompt));
    ASSERT_TRUE(t.send("12\x04\x04"));
    ASSERT_TRUE(t.expect("\r\n12 Segundos:"));
    ASSERT_TRUE(t.at_key_prompt());
    ASSERT_TRUE(t.send("x"));
    EXPECT_TRUE(t.ends_cleanly());
}

// The terminal hangs up during the key wait while SIGHUP is ignored (as
// under nohup): the key read reports the console gone, and the totals from
// elsewhere go on without a key wait, to the end of input.
TEST(Terminal, AHangUpDuringTheKeyWaitWithSighupIgnored)
{
    run_options o = piped("1 2 3\n");
    o.ignore_hangup = true;
    terminal_run t(o);
    ASSERT_TRUE(t.at_key_prompt());
    t.hang_up();
    EXPECT_TRUE(t.ends_cleanly());
    EXPECT_NE(t.seen.find("\n3 Segundos:"), std::string::npos) << escaped(t.seen);
}

struct hang_up_case {
    const char* name;
    int keys_before; // key reads done before the hang-up
};

class TerminalHangUp : public testing::TestWithParam<hang_up_case> { };

// The terminal hangs up while no key read is under way, SIGHUP ignored: the
// totals that come after are all converted, none waits for a key, and the end
// of input ends the program.
TEST_P(TerminalHangUp, BetweenKeyReadsWithSighupIgnored)
{
    run_options o;
    o.held_input = true;
    o.piped_output = true;
    o.ignore_hangup = true;
    terminal_run t(o);
    for (int i = 0; i < GetParam().keys_before; ++i) {
        ASSERT_TRUE(t.feed("1\n"));
        ASSERT_TRUE(t.at_key_prompt());
        ASSERT_TRUE(t.send("x"));
    }
    ASSERT_TRUE(t.expect(piped_prompt));
    t.hang_up();
    ASSERT_TRUE(t.feed("2\n3\n"));
    ASSERT_TRUE(t.expect("\n2 Segundos:"));
    ASSERT_TRUE(t.expect("\n3 Segundos:"));
    ASSERT_TRUE(t.expect(piped_prompt));
    t.close_input();
    EXPECT_TRUE(t.ends_cleanly());
}

INSTANTIATE_TEST_SUITE_P(When, TerminalHangUp,
    testing::Values(hang_up_case{"before the first key read", 0}, hang_up_case{"after a key read", 1}), named_case());

} // namespace
