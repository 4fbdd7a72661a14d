// The real binary as a job of a shell with job control: in the background,
// stopped and continued, brought to the foreground, orphaned.
#include <csignal>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pty_run.h"

namespace {

struct signal_case {
    const char* name;
    int sig;
};

class JobInTheBackground : public testing::TestWithParam<signal_case> { };

// A job outside the foreground never touches the terminal: it stops as
// terminal programs do, and ends at once by any ending signal, as under
// `timeout` or `kill %1`.
TEST_P(JobInTheBackground, StopsUntouchedAndEndsBySignal)
{
    const int sig = GetParam().sig;
    run_options o;
    o.as_job = true;
    o.in_background = true;
    o.totals = "5\n";
    terminal_run t(o);
    ASSERT_TRUE(t.expect(tty_key_prompt));
    ASSERT_TRUE(t.reaches('T'));
    EXPECT_TRUE(same_mode(t.mode(), t.before));
    kill(t.pid, sig);
    kill(t.pid, SIGCONT); // as shells and `timeout` do
    EXPECT_TRUE(t.ends_by(sig));
    EXPECT_EQ(t.terminal.find('\x1b'), std::string::npos) << "no query, no request: " << escaped(t.terminal);
}

INSTANTIATE_TEST_SUITE_P(Signals, JobInTheBackground,
    testing::Values(signal_case{"SIGTERM", SIGTERM}, signal_case{"SIGHUP", SIGHUP}, signal_case{"SIGINT", SIGINT},
        signal_case{"SIGQUIT", SIGQUIT}),
    named_case());

// The processor time that the job takes over about a second of its wait.
long busy_ms(terminal_run& t)
{
    const long from = cpu_ms(t.pid);
    t.linger(1000);
    const long to = cpu_ms(t.pid);
    return from < 0 || to < 0 ? -1 : to - from;
}

// Whether the program still waits, asleep, neither stopped nor ended: over
// a short window (a busy machine may find it running at any one look).
bool still_waiting(const terminal_run& t)
{
    for (int look = 0; look < 30; ++look) {
        const char now = t.process_state();
        if (now == 'S') {
            return true;
        }
        if (now != 'R') {
            ADD_FAILURE() << "the program is in state " << now;
            return false;
        }
        usleep(10000);
    }
    ADD_FAILURE() << "the program ran for 300 ms";
    return false;
}

// A job that waits at the key prompt without being able to take the
// terminal: asleep, its processor time still over a second, and the
// terminal untouched (since `from` in what it shows).
void expect_asleep_and_untouched(terminal_run& t, std::size_t from = 0)
{
    const long busy = busy_ms(t);
    EXPECT_GE(busy, 0);
    EXPECT_LE(busy, 50) << "ms of processor time in a second of waiting";
    EXPECT_TRUE(same_mode(t.mode(), t.before));
    EXPECT_EQ(t.terminal.find('\x1b', from), std::string::npos) << escaped(t.terminal);
}

// A background job that SIGTTOU cannot stop waits for the foreground at the
// key prompt, asleep: it takes no processor time, and leaves the terminal
// alone until `fg`, when the key read starts.
TEST(Job, InTheBackgroundWithSigttouIgnoredItWaitsAsleep)
{
    run_options o;
    o.as_job = true;
    o.in_background = true;
    o.ignore_ttou = true;
    o.totals = "5\n";
    terminal_run t(o);
    ASSERT_TRUE(t.expect(tty_key_prompt));
    ASSERT_TRUE(t.reaches('S'));
    expect_asleep_and_untouched(t);
    ASSERT_TRUE(t.to_job());
    ASSERT_TRUE(t.reads_single_keys());
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
}

// A background job whose shell exits (a shell that does not lead the
// session, SIGHUP ignored as under nohup): its process group is orphaned, so
// that SIGTTOU stops it no more. It waits at the key prompt, asleep, and
// leaves the terminal alone.
TEST(Job, OrphanedItWaitsAsleep)
{
    run_options o;
    o.as_job = true;
    o.in_background = true;
    o.nested_shell = true;
    o.ignore_hangup = true;
    o.totals = "5\n";
    terminal_run t(o);
    ASSERT_TRUE(t.expect(tty_key_prompt));
    ASSERT_TRUE(t.reaches('T'));
    ASSERT_TRUE(t.ask_shell('x'));
    ASSERT_TRUE(t.reaches('S')); // continued by the system once orphaned
    expect_asleep_and_untouched(t);
    EXPECT_TRUE(still_waiting(t));
}

// Waits until the program waits for nothing but a key: the answers to its
// queries sent and read, it sleeps in a wait for input with no time limit.
bool waits_for_the_key(terminal_run& t)
{
    std::string why;
    if (!wait_until([&] { return !t.may_write(why); }, [&] { t.pump(10); })) {
        ADD_FAILURE() << "the program never waited for the key alone";
        return false;
    }
    EXPECT_EQ(why, "the program waits for input that the test does not give");
    return true;
}

// SIGTTIN ignored from the test's start to its end, and so in the program
// it starts, which inherits it.
struct ignoring_sigttin {
    struct sigaction before { };
    ignoring_sigttin()
    {
        struct sigaction ignore { };
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGTTIN, &ignore, &before);
    }
    ~ignoring_sigttin() { sigaction(SIGTTIN, &before, nullptr); }
    ignoring_sigttin(const ignoring_sigttin&) = delete;
    ignoring_sigttin& operator=(const ignoring_sigttin&) = delete;
};

// The key wait loses the terminal without being stopped (the shell takes it
// back and continues the job, which ignores SIGTTIN), then a key comes: the
// terminal cannot be read any more, and is taken as gone. The program
// neither spins nor waits: the totals still in its input are converted, and
// it ends.
TEST(Job, LosingTheTerminalWithSigttinIgnoredItConvertsTheRestAndEnds)
{
    const ignoring_sigttin ignoring;
    run_options o;
    o.as_job = true;
    o.piped_output = true;
    o.totals = "5 6\n";
    terminal_run t(o);
    ASSERT_TRUE(t.at_key_prompt());
    ASSERT_TRUE(t.to_shell());
    ASSERT_TRUE(t.send("x"));
    const int status = t.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << described(status);
    EXPECT_NE(t.seen.find("6 Segundos"), std::string::npos) << escaped(t.seen);
}

// Stopped during the key wait, the shell takes the terminal back and exits
// (a shell that does not lead the session, SIGHUP ignored as under nohup):
// the job is orphaned, and the system continues it in the background, where
// nothing stops it any more. It waits for the terminal asleep, neither
// spinning nor touching the terminal, and ends at once by SIGTERM.
TEST(Job, StoppedThenOrphanedItWaitsAsleepAndStaysKillable)
{
    run_options o;
    o.as_job = true;
    o.nested_shell = true;
    o.ignore_hangup = true;
    o.totals = "5\n";
    terminal_run t(o);
    ASSERT_TRUE(t.at_key_prompt());
    ASSERT_TRUE(waits_for_the_key(t)); // the answers to its queries all in
    kill(t.pid, SIGTSTP);
    ASSERT_TRUE(t.reaches('T'));
    ASSERT_TRUE(t.ask_shell('b'));
    const std::size_t stopped_at = t.terminal.size();
    ASSERT_TRUE(t.ask_shell('x'));
    ASSERT_TRUE(t.reaches('S')); // continued by the system once orphaned
    expect_asleep_and_untouched(t, stopped_at);
    EXPECT_EQ(t.terminal.substr(stopped_at), "") << "written to a terminal that is not the program's";
    EXPECT_TRUE(still_waiting(t));
    // Its shell is gone, and cannot tell how it ended: it is gone too.
    kill(t.pid, SIGTERM);
    char now = '?';
    wait_until(
        [&] {
            now = t.process_state();
            return now == '?' || now == 'Z';
        },
        [&] { t.pump(10); });
    EXPECT_TRUE(now == '?' || now == 'Z') << "SIGTERM left it in state " << now;
    t.pid = -1;
}

// Started in the background with its output into a file (`segundos > out
// &`): it stops before its first total, as its read of the terminal would
// stop it, and shows the total prompt on the terminal once brought to the
// foreground (`fg`), once.
TEST(Job, StartedInTheBackgroundItShowsTheTotalPromptOnceInTheForeground)
{
    run_options o;
    o.as_job = true;
    o.in_background = true;
    o.piped_output = true;
    terminal_run t(o);
    ASSERT_TRUE(t.reaches('T'));
    t.linger(100);
    EXPECT_EQ(t.terminal, "") << "written from the background";
    ASSERT_TRUE(t.to_job());
    ASSERT_TRUE(t.expect_on_terminal(tty_prompt));
    ASSERT_TRUE(t.total("5"));
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
    EXPECT_EQ(count(t.terminal, "Digite"), 1u) << escaped(t.terminal);
}

// Started in the background, brought to the foreground: the mode it keeps
// and puts back is the one the terminal has then, not the shell's own mode
// of the time it was in the background.
TEST(Job, BroughtToTheForegroundItSavesTheModeOfThen)
{
    run_options o;
    o.as_job = true;
    o.in_background = true;
    o.totals = "5\n";
    o.shell_editing = true;
    terminal_run t(o);
    ASSERT_TRUE(t.reaches('T'));
    tcsetattr(t.slave, TCSANOW, &t.before); // `fg` puts the job's mode back
    ASSERT_TRUE(t.to_job());
    ASSERT_TRUE(t.reads_single_keys());
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
}

// Stopped from outside during the key wait, the terminal is put back; sent
// on in the background it stops again untouched and stays killable; brought
// back to the foreground, the wait goes on, a lone Escape still a key.
TEST(Job, StoppedDuringTheKeyWaitThenBackgroundThenForeground)
{
    run_options o;
    o.as_job = true;
    o.totals = "5 6\n";
    terminal_run t(o);
    ASSERT_TRUE(t.at_key_prompt());
    kill(t.pid, SIGTSTP);
    ASSERT_TRUE(t.reaches('T'));
    EXPECT_TRUE(same_mode(t.mode(), t.before));
    ASSERT_TRUE(t.to_shell());
    ASSERT_TRUE(t.reaches('T'));
    EXPECT_TRUE(same_mode(t.mode(), t.before));
    ASSERT_TRUE(t.to_job());
    ASSERT_TRUE(t.reads_single_keys());
    ASSERT_TRUE(t.send("\x1b"));
    ASSERT_TRUE(t.expect(tty_prompt));
    ASSERT_TRUE(t.expect("6 Segundos"));
    ASSERT_TRUE(t.at_key_prompt());
    kill(t.pid, SIGTSTP);
    ASSERT_TRUE(t.reaches('T'));
    ASSERT_TRUE(t.to_shell());
    ASSERT_TRUE(t.reaches('T'));
    kill(t.pid, SIGTERM);
    kill(t.pid, SIGCONT);
    EXPECT_TRUE(t.ends_by(SIGTERM));
}

// Stopped twice in one key wait (`kill -TSTP`, `fg`, again): each stop leaves
// the terminal as it was found, and each `fg` takes raw mode back.
TEST(Job, StoppedTwiceInOneKeyWaitTheTerminalIsPutBackEachTime)
{
    run_options o;
    o.as_job = true;
    o.totals = "5\n";
    terminal_run t(o);
    ASSERT_TRUE(t.at_key_prompt());
    for (int stop = 1; stop <= 2; ++stop) {
        kill(t.pid, SIGTSTP);
        ASSERT_TRUE(t.reaches('T')) << "stop " << stop;
        EXPECT_TRUE(same_mode(t.mode(), t.before)) << "the terminal left raw by stop " << stop;
        ASSERT_TRUE(t.to_job());
        ASSERT_TRUE(t.reads_single_keys()) << "after stop " << stop;
    }
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
}

// After a key read, the job-control keys work again at the total prompt:
// Ctrl+Z stops the program, and after `fg` the line is typed with echo and
// editing; Ctrl+C ends it.
TEST(Job, AfterAKeyReadCtrlZAndCtrlCWorkAtTheTotalPrompt)
{
    run_options o;
    o.as_job = true;
    terminal_run t(o);
    ASSERT_TRUE(t.total("5"));
    ASSERT_TRUE(t.send("x"));
    ASSERT_TRUE(t.expect(tty_prompt));
    ASSERT_TRUE(t.send("\x1a"));
    ASSERT_TRUE(t.reaches('T'));
    ASSERT_TRUE(t.to_job());
    ASSERT_TRUE(t.send("12\x7f"
                       "3\r"));
    ASSERT_TRUE(t.expect("12\b \b3\r\n\r\n13 Segundos:")); // echoed and edited
    ASSERT_TRUE(t.at_key_prompt());
    ASSERT_TRUE(t.send("x"));
    ASSERT_TRUE(t.expect(tty_prompt));
    ASSERT_TRUE(t.send("\x03"));
    EXPECT_TRUE(t.ends_by(SIGINT));
}

} // namespace
