// The terminal contract at its edges: kills that reach more than the program
// (its whole job, every process by its name), the watcher's own reach, and
// answers to the queries that come slowly, in pieces, with a key inside, or
// after the hold.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "proc_view.h"
#include "pty_run.h"
#include "run_common.h"

namespace {

// Standard output on another terminal (`segundos > /dev/pts/N`), the totals
// typed on this one: the dialogue goes there, and this terminal, where the
// keys are read, shows both prompts.
TEST(Edges, WithOutputOnAnotherTerminalThisOneShowsThePrompts)
{
    run_options o;
    o.output_on_other_terminal = true;
    terminal_run t(o);
    ASSERT_TRUE(t.expect_on_terminal(tty_prompt));
    ASSERT_TRUE(t.expect(piped_prompt));
    ASSERT_TRUE(t.send("5\r"));
    ASSERT_TRUE(t.expect(shown("5", "0", "0", "5")));
    ASSERT_TRUE(t.expect_on_terminal("\rTecle BACKSPACE para sair "));
    ASSERT_TRUE(t.reads_single_keys());
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
    EXPECT_EQ(t.terminal.find("Segundos:"), std::string::npos) << escaped(t.terminal);
}

// Started in a new PID namespace (`unshare --pid --fork segundos`, as
// sandboxes and containers start programs), where the terminal's process
// group is outside and reads as 0: the terminal is still the program's, the
// key read raw, and Backspace ends the run on a fresh line. Skipped where the
// system refuses the namespace.
TEST(Edges, InANewPidNamespaceTheTerminalIsStillTheProgramsOwn)
{
    run_options o;
    if (std::system("unshare --pid --fork true 2>/dev/null") == 0) {
        o.started_by = {"unshare", "--pid", "--fork"};
    } else if (std::system("unshare --user --map-root-user --pid --fork true 2>/dev/null") == 0) {
        o.started_by = {"unshare", "--user", "--map-root-user", "--pid", "--fork"};
    } else {
        GTEST_SKIP() << "unshare cannot make a PID namespace here";
    }
    terminal_run t(o);
    ASSERT_TRUE(t.expect_on_terminal(tty_prompt));
    ASSERT_TRUE(t.send("5\r"));
    ASSERT_TRUE(t.expect_on_terminal(tty_key_prompt));
    ASSERT_TRUE(t.reads_single_keys());
    const std::size_t before_key = t.terminal.size();
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
    EXPECT_EQ(escaped(t.terminal.substr(before_key)), escaped("\r\r\n")); // "\r\n", and "\n" written as "\r\n"
}

// Standard input closed, output into a pipe, on a terminal (`segundos <&- |
// cat`): the read fails at once, with the message and status 1. No total is
// typed on the terminal, so it shows no prompt of the program's own, and the
// terminal the program opens never stands in for the closed input.
TEST(Edges, WithStandardInputClosedItFailsWithTheMessageAndNoPromptOnTheTerminal)
{
    run_options o;
    o.input_closed = true;
    o.piped_output = true;
    terminal_run t(o);
    EXPECT_TRUE(t.exits_with(1));
    EXPECT_NE(t.terminal.find("segundos: erro ao ler a entrada padr\xc3\xa3o: descritor de arquivo inv\xc3\xa1lido"),
        std::string::npos)
        << escaped(t.terminal);
    EXPECT_EQ(t.terminal.find("Digite"), std::string::npos) << escaped(t.terminal);
    EXPECT_EQ(t.seen, piped_prompt);
}

// While it lives, the test adopts the processes orphaned below it, as the
// watcher is, so that it can find them; it reaps the watcher found at its end.
struct adopting {
    pid_t watcher = -1;
    adopting() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~adopting()
    {
        if (watcher > 0) {
            waitpid(watcher, nullptr, 0);
        }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    adopting(const adopting&) = delete;
    adopting& operator=(const adopting&) = delete;

    // The watchers adopted by the test, or left below the program: live
    // processes by the watcher's name. A watcher bears that name once it
    // holds nothing but the terminal and its socket.
    std::vector<pid_t> watchers(pid_t program)
    {
        std::vector<pid_t> found;
        const std::string parents[] = {std::to_string(getpid()), std::to_string(program)};
        for (const pid_t pid : process_ids()) {
            if (status_field(pid, "State").rfind('Z', 0) == 0 || proc_text(pid, "comm") != "vigia") {
                continue;
            }
            const std::string parent = status_field(pid, "PPid");
            if (parent == parents[0] || parent == parents[1]) {
                found.push_back(pid);
            }
        }
        return found;
    }

    // The watcher of `program`, waited for as it starts; -1, with a
    // failure, when there is none.
    pid_t watcher_of(pid_t program)
    {
        for (int tries = 0; tries < 200 && watcher < 0; ++tries) {
            const std::vector<pid_t> found = watchers(program);
            if (!found.empty()) {
                watcher = found.front();
            } else {
                usleep(10000);
            }
        }
        if (watcher < 0) {
            ADD_FAILURE() << "no watcher found";
        }
        return watcher;
    }

    // Whether the watcher found has ended, once it does; it is reaped.
    bool reaped()
    {
        const bool ended = watcher > 0 && waitpid(watcher, nullptr, 0) == watcher;
        watcher = -1;
        return ended;
    }
};

run_options answering(answers answer)
{
    run_options o;
    o.answer = answer;
    return o;
}

// `kill -9 %1` in a shell: SIGKILL to the job's whole process group, the
// program at its key prompt with a request on. The terminal is put back and
// the request undone.
TEST(Edges, AKillOfTheWholeJobLeavesTheTerminalAsItWas)
{
    adopting a;
    run_options o = answering(answers::xterm);
    o.as_job = true;
    terminal_run t(o);
    ASSERT_TRUE(t.total("5"));
    ASSERT_TRUE(t.expect_on_terminal(xterm_request));
    ASSERT_EQ(kill(-t.pid, SIGKILL), 0);
    ASSERT_TRUE(t.expect_on_terminal(xterm_undo));
    ASSERT_TRUE(t.ends_by(SIGKILL));
}

// `killall -9 segundos`, `pkill -9 segundos`: SIGKILL to every process with
// the program's name, by pid, the newest first. The watcher bears another
// name, lives on, and puts the terminal back.
TEST(Edges, AKillByTheProgramsNameSparesTheWatcher)
{
    adopting a;
    terminal_run t(answering(answers::kitty));
    ASSERT_TRUE(t.total("5"));
    ASSERT_TRUE(t.expect_on_terminal(kitty_request));
    const std::string name = proc_text(t.pid, "comm");
    const pid_t w = a.watcher_of(t.pid);
    ASSERT_GT(w, 0);
    for (const pid_t pid : {w, t.pid}) {
        if (proc_text(pid, "comm") == name) {
            kill(pid, SIGKILL);
        }
    }
    ASSERT_TRUE(t.expect_on_terminal(kitty_undo));
    ASSERT_TRUE(t.ends_by(SIGKILL));
}

// `kill -9` at the key prompt, and the shell puts back the mode that the
// terminal had before the program started before the watcher wakes (held
// here until then): the watcher leaves the shell's mode alone rather than
// put over it the mode that the program saved when its key read began, which
// was set later (at the total prompt, as `stty` from another terminal would).
TEST(Edges, AfterAKillTheShellsModeStaysOverTheModeSavedLater)
{
    adopting a;
    terminal_run t;
    termios later = t.before;
    later.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    ASSERT_FALSE(same_mode(later, t.before));
    ASSERT_EQ(tcsetattr(t.slave, TCSANOW, &later), 0);
    ASSERT_TRUE(t.total("5"));
    const pid_t w = a.watcher_of(t.pid);
    ASSERT_GT(w, 0);
    ASSERT_EQ(kill(w, SIGSTOP), 0);
    ASSERT_TRUE(wait_until([&] { return state_of(w).state == 'T'; }, [] { usleep(1000); }))
        << "the watcher never stopped";
    ASSERT_EQ(kill(t.pid, SIGKILL), 0);
    const int status = t.wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << described(status);
    ASSERT_EQ(tcsetattr(t.slave, TCSANOW, &t.before), 0); // the shell's own mode
    ASSERT_EQ(kill(w, SIGCONT), 0);
    ASSERT_TRUE(a.reaped());
    EXPECT_TRUE(same_mode(t.mode(), t.before)) << "the watcher put a mode over the shell's";
}

// The pids that a command lists (pidof, pgrep); none where it cannot run.
std::vector<pid_t> listed_by(const std::string& command)
{
    std::vector<pid_t> pids;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        int pid = 0;
        while (std::fscanf(p, "%d", &pid) == 1) {
            pids.push_back(pid);
        }
        pclose(p);
    }
    return pids;
}

bool listed(const std::vector<pid_t>& pids, pid_t pid)
{
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// `kill -9 $(pidof segundos)`: pidof looks for the program by its command
// line (or its process name, where the command line names none), pgrep -f
// and pkill -f by its whole command line; the watcher bears neither, so they
// name the program and never the watcher, and the kill of what pidof lists
// (of it, what is this test's: other runs may be under way) is the program's
// alone, the terminal put back and the request undone.
TEST(Edges, PidofAndPgrepNameTheProgramNeverTheWatcher)
{
    if (std::system("command -v pidof >/dev/null && command -v pgrep >/dev/null") != 0) {
        GTEST_SKIP() << "pidof or pgrep is not installed";
    }
    adopting a;
    terminal_run t(answering(answers::xterm));
    ASSERT_TRUE(t.total("5"));
    ASSERT_TRUE(t.expect_on_terminal(xterm_request));
    const pid_t w = a.watcher_of(t.pid);
    ASSERT_GT(w, 0);
    const std::string bin = SEGUNDOS_BIN;
    const std::string name = bin.substr(bin.rfind('/') + 1);
    const std::vector<pid_t> by_name = listed_by("pidof " + name);
    const std::vector<pid_t> first = listed_by("pidof -s " + name);
    const std::vector<pid_t> by_line = listed_by("pgrep -f " + name);
    EXPECT_TRUE(listed(by_name, t.pid));
    EXPECT_FALSE(listed(by_name, w)) << "pidof " << name << " lists the watcher";
    EXPECT_EQ(first.size(), 1u);
    EXPECT_FALSE(listed(first, w)) << "pidof -s " << name << " names the watcher";
    EXPECT_TRUE(listed(by_line, t.pid));
    EXPECT_FALSE(listed(by_line, w)) << "pgrep -f " << name << " lists the watcher";
    for (const pid_t pid : by_name) {
        if (pid == t.pid || pid == w) {
            kill(pid, SIGKILL);
        }
    }
    ASSERT_TRUE(t.expect_on_terminal(xterm_undo));
    ASSERT_TRUE(t.ends_by(SIGKILL));
}

struct spare_case {
    const char* name;
    int spare; // processes that the program may start
};

struct WithoutAWatcher : testing::TestWithParam<spare_case> { };

// The user's process limit reached (`ulimit -u`), the watcher cannot be
// started, whichever of its two processes the system refuses: the program
// still converts, takes its keys, and ends on Backspace with the terminal as
// it was found. Run as the user nobody, as root is above the limit.
TEST_P(WithoutAWatcher, TheProgramStillWorksAndEndsOnBackspace)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run the program as the user nobody under a process limit of its own";
    }
    adopting a;
    run_options o;
    o.spare_processes = GetParam().spare;
    terminal_run t(o);
    ASSERT_TRUE(t.total("5"));
    EXPECT_TRUE(a.watchers(t.pid).empty()) << "a watcher started";
    ASSERT_TRUE(t.send("x"));
    ASSERT_TRUE(t.total("6"));
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
}

INSTANTIATE_TEST_SUITE_P(Limits, WithoutAWatcher,
    testing::Values(spare_case{"none to spare", 0}, spare_case{"one to spare", 1}), named_case());

struct named_run {
    const char* name;
    const char* called; // the program's first argument, or its path for none
    bool without_proc;  // in a mount namespace where /proc is an empty tmpfs
};

const named_run named_runs[] = {
    {"without /proc", nullptr, true},
    {"called vi", "vi", false},
    {"called v", "v", false},
    {"called as the watcher", "vigia", false},
};

struct KilledByItsName : testing::TestWithParam<named_run> { };

// `kill -9 $(pidof NAME)` and `pkill -9 -f NAME`, NAME the one the program
// was started by: with /proc out of its sight (a chroot, a mount namespace
// without it), or started under a name shorter than the watcher's own
// (`exec -a vi segundos`) or under that very name, the watcher bears another
// command line, so that neither lists it; the program alone is killed (of
// what they list, what is this test's: other runs may be under way), and the
// terminal is put back.
TEST_P(KilledByItsName, LeavesTheTerminalAsItWas)
{
    if (std::system("command -v pidof >/dev/null && command -v pgrep >/dev/null && command -v bash >/dev/null") != 0) {
        GTEST_SKIP() << "pidof, pgrep or bash is not installed";
    }
    const named_run& r = GetParam();
    if (r.without_proc && geteuid() != 0) {
        GTEST_SKIP() << "needs root, to mount a file system over /proc in a mount namespace";
    }
    const std::string bin = SEGUNDOS_BIN;
    const std::string name = r.called != nullptr ? r.called : bin.substr(bin.rfind('/') + 1);
    run_options o;
    if (r.without_proc) {
        o.started_by = {
            "unshare", "--mount", "--propagation", "private", "sh", "-c", "mount -t tmpfs none /proc && exec \"$0\""};
    } else if (r.called != nullptr) {
        o.started_by = {"bash", "-c", std::string("exec -a ") + r.called + " \"$0\""};
    }
    adopting a;
    terminal_run l(o);
    ASSERT_TRUE(l.expect_on_terminal(tty_prompt));
    ASSERT_TRUE(l.send("5\r"));
    ASSERT_TRUE(l.expect_on_terminal(tty_key_prompt));
    ASSERT_TRUE(l.reads_single_keys());
    const pid_t watcher = a.watcher_of(l.pid);
    ASSERT_GT(watcher, 0);
    std::vector<pid_t> found = listed_by("pidof " + name);
    const std::vector<pid_t> by_line = listed_by("pgrep -f " + name);
    found.insert(found.end(), by_line.begin(), by_line.end());
    EXPECT_TRUE(listed(found, l.pid)) << "the program is not listed";
    for (const pid_t pid : found) {
        if (pid == l.pid || pid == watcher) {
            kill(pid, SIGKILL);
        }
    }
    const int status = l.wait_exit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << described(status);
    ASSERT_TRUE(a.reaped());
    EXPECT_TRUE(same_mode(l.mode(), l.before)) << "the terminal is left raw";
}

INSTANTIATE_TEST_SUITE_P(Names, KilledByItsName, testing::ValuesIn(named_runs), named_case());

// Many cycles with the totals typed on the terminal and the output in a
// pipe: the total prompt opens the terminal each time, and closes it. From
// the second key prompt on (the first opens the key read's terminal and
// starts the watcher), the program holds the same descriptors.
TEST(Edges, TheProgramHoldsTheSameDescriptorsFromKeyPromptToKeyPrompt)
{
    run_options o;
    o.piped_output = true;
    terminal_run t(o);
    std::vector<std::pair<int, std::string>> second;
    for (int cycle = 1; cycle <= 5; ++cycle) {
        ASSERT_TRUE(t.total(std::to_string(cycle))) << "cycle " << cycle;
        auto held = descriptors(t.pid);
        std::sort(held.begin(), held.end());
        if (cycle == 2) {
            second = held;
        } else if (cycle > 2) {
            EXPECT_EQ(held, second) << "at key prompt " << cycle;
        }
        ASSERT_TRUE(t.send("x"));
    }
    ASSERT_TRUE(t.expect(piped_prompt));
    ASSERT_TRUE(t.end_input());
}

// The watcher keeps nothing of the program's but the terminal (and its
// socket to the program), however high the descriptor the program was given;
// killed alone, it leaves no dead child behind in the program, which goes on.
TEST(Edges, TheWatcherHoldsOnlyTheTerminalAndDiesWithoutATrace)
{
    constexpr int high = 4500;
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(dup2(p[1], high), high) << "a descriptor above 4095 to hand down";
    close(p[0]);
    close(p[1]);
    adopting a;
    terminal_run t;
    close(high);
    ASSERT_TRUE(t.total("5"));
    const pid_t w = a.watcher_of(t.pid);
    ASSERT_GT(w, 0);
    const auto held = descriptors(w);
    EXPECT_EQ(held.size(), 2u);
    for (const auto& fd : held) {
        EXPECT_TRUE(fd.second == "/dev/tty" || fd.second.rfind("socket:", 0) == 0)
            << "the watcher holds " << fd.first << ": " << fd.second;
    }
    ASSERT_EQ(kill(w, SIGKILL), 0);
    t.linger(200);
    EXPECT_NE(status_field(w, "PPid"), std::to_string(t.pid)) << "the dead watcher waits on the program";
    ASSERT_TRUE(t.send("\x7f"));
    ASSERT_TRUE(t.ends_cleanly());
}

// The watcher is started once per run, however many keys are read, and
// holds none of the program's pipes.
TEST(Edges, OneWatcherForTheRunHoldingNoPipe)
{
    adopting a;
    run_options o;
    o.piped_output = true;
    o.totals = "1 2 3 4 5 6\n";
    terminal_run t(o);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(t.at_key_prompt());
        ASSERT_TRUE(t.send("x"));
    }
    ASSERT_TRUE(t.at_key_prompt());
    const pid_t w = a.watcher_of(t.pid);
    ASSERT_GT(w, 0);
    EXPECT_EQ(a.watchers(t.pid).size(), 1u) << "after six key reads";
    for (const auto& fd : descriptors(w)) {
        EXPECT_EQ(fd.second.rfind("pipe:", 0), std::string::npos)
            << "the watcher holds " << fd.first << ": " << fd.second;
    }
    ASSERT_TRUE(t.send("\x7f"));
    ASSERT_TRUE(t.ends_cleanly());
}

struct cut_case {
    const char* name;
    int pause_ms;
};

struct CutAnswer : testing::TestWithParam<cut_case> { };

// Answers cut in two, inside XTerm's name and version and inside the device
// attributes, with a pause far longer than the gap between a key's bytes:
// each is read to its end, no piece of it is a key, and XTerm is known.
TEST_P(CutAnswer, IsReadToItsEnd)
{
    run_options o = answering(answers::xterm);
    o.answer_split_at = 8; // "ESC P > | X T e r" and "ESC [ ? 6 2 ; 2 2"
    o.answer_split_pause_ms = GetParam().pause_ms;
    terminal_run t(o);
    ASSERT_TRUE(t.total("5"));
    t.linger(2 * GetParam().pause_ms + 200);
    EXPECT_EQ(t.seen.find("Digite", t.mark), std::string::npos) << "a piece of an answer was taken for a key";
    ASSERT_TRUE(t.expect_on_terminal(xterm_request));
    ASSERT_TRUE(t.send("\x7f"));
    ASSERT_TRUE(t.ends_cleanly());
    EXPECT_EQ(count(t.seen, "Digite"), 1u) << escaped(t.seen);
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, CutAnswer, testing::Values(cut_case{"pause_100ms", 100}, cut_case{"pause_300ms", 300}), named_case());

struct typed_case {
    const char* name;
    answers answer;
    std::string key;
    bool ends; // the key ends the program; otherwise it asks for the next total
};

struct KeyInASlowAnswer : testing::TestWithParam<typed_case> { };

// A key pressed while a slow answer (10 ms a byte) is still arriving, its
// byte among the answer's: it is kept, and is the key.
TEST_P(KeyInASlowAnswer, IsTheKey)
{
    run_options o = answering(GetParam().answer);
    o.answer_ms_per_byte = 10;
    o.answer_split_at = 6;
    o.typed_in_answer = GetParam().key;
    terminal_run t(o);
    ASSERT_TRUE(t.total("5"));
    if (GetParam().ends) {
        ASSERT_TRUE(t.ends_cleanly());
        return;
    }
    ASSERT_TRUE(t.expect(t.as_output(piped_prompt)));
    ASSERT_TRUE(t.end_input());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyInASlowAnswer,
    testing::Values(typed_case{"backspace_in_xterms_version", answers::xterm, "\x7f", true},
        typed_case{"space_in_the_device_attributes", answers::device, " ", false},
        typed_case{"enter_in_a_kitty_terminals_answers", answers::kitty, "\r", false}),
    named_case());

struct attributes_case {
    const char* name;
    std::string device;
};

struct TerminalByItsAttributes : testing::TestWithParam<attributes_case> { };

// mlterm and zutty do not tell their names, but take xterm's
// modifyOtherKeys: known by their device attributes, they get the request,
// undone at the key read's end.
TEST_P(TerminalByItsAttributes, GetsTheModifierRequest)
{
    run_options o = answering(answers::device);
    o.device_answer = GetParam().device;
    terminal_run t(o);
    ASSERT_TRUE(t.total("5"));
    ASSERT_TRUE(t.expect_on_terminal(xterm_request));
    ASSERT_TRUE(t.send("\x7f"));
    ASSERT_TRUE(t.ends_cleanly());
    EXPECT_EQ(count(t.terminal, xterm_undo), 1u) << escaped(t.terminal);
    EXPECT_EQ(count(t.terminal, kitty_request), 0u) << escaped(t.terminal);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalByItsAttributes,
    testing::Values(attributes_case{"mlterm", "\x1b[?63;1;2;3;4;6;7;15;18;22;29c"},
        attributes_case{"zutty", "\x1b[?64;1;9;15;21;22c"}),
    named_case());

// An answer that comes after the 1 s hold, once the key has ended the key
// read: it lands at the head of the next total's line, and the total typed
// after it is read as it is.
TEST(Edges, AnAnswerLaterThanTheHoldIsNoPartOfATotal)
{
    run_options o = answering(answers::device);
    o.answer_delay_ms = 1300;
    terminal_run t(o);
    ASSERT_TRUE(t.total("5"));
    ASSERT_TRUE(t.send(" "));
    ASSERT_TRUE(t.expect(t.as_output(piped_prompt)));
    t.linger(1500);
    ASSERT_TRUE(t.send("7\r"));
    ASSERT_TRUE(t.expect(t.as_output("\n7 Segundos:")));
    ASSERT_TRUE(t.at_key_prompt());
    EXPECT_EQ(t.seen.find(t.as_output(rejected)), std::string::npos) << escaped(t.seen);
    ASSERT_TRUE(t.send("\x7f"));
    ASSERT_TRUE(t.ends_cleanly());
}

struct late_case {
    const char* name;
    std::string device;
};

struct AnswerInsideATypedTotal : testing::TestWithParam<late_case> { };

// An answer that comes after the hold while the next total is being typed,
// between its digits: the total is read as typed.
TEST_P(AnswerInsideATypedTotal, IsNoPartOfIt)
{
    run_options o = answering(answers::device);
    o.device_answer = GetParam().device;
    o.answer_delay_ms = 1300;
    terminal_run t(o);
    ASSERT_TRUE(t.total("5"));
    ASSERT_TRUE(t.send(" "));
    ASSERT_TRUE(t.expect(t.as_output(piped_prompt)));
    ASSERT_TRUE(t.send("36"));
    t.linger(800);
    ASSERT_TRUE(t.answerer.replies.empty()) << "the answer has not come yet";
    ASSERT_TRUE(t.send("61\r"));
    ASSERT_TRUE(t.expect(t.as_output("\n3661 Segundos:")));
    ASSERT_TRUE(t.at_key_prompt());
    EXPECT_EQ(t.seen.find(t.as_output(rejected)), std::string::npos) << escaped(t.seen);
    ASSERT_TRUE(t.send("\x7f"));
    ASSERT_TRUE(t.ends_cleanly());
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerInsideATypedTotal,
    testing::Values(late_case{"seven_bit", "\x1b[?62;22c"}, late_case{"eight_bit", "\x9b?62;22c"}), named_case());

// The key `c` pressed while a slow answer (10 ms a byte) is inside its
// numbers, where the answer's own final byte would be: it is the key, and no
// byte of the answer reaches the next total.
TEST(Edges, AFinalByteTypedInsideASlowAnswerIsTheKey)
{
    run_options o = answering(answers::device);
    o.answer_ms_per_byte = 10;
    o.answer_split_at = 6; // "ESC [ ? 6 2 ;", the key, "2 2 c"
    o.typed_in_answer = "c";
    terminal_run t(o);
    ASSERT_TRUE(t.total("5"));
    ASSERT_TRUE(t.expect(t.as_output(piped_prompt)));
    t.linger(300);
    ASSERT_TRUE(t.send("7\r"));
    ASSERT_TRUE(t.expect(t.as_output("\n7 Segundos:")));
    ASSERT_TRUE(t.at_key_prompt());
    EXPECT_EQ(count(t.seen, "Segundos:"), 2u) << escaped(t.seen);
    EXPECT_EQ(t.seen.find(t.as_output(rejected)), std::string::npos) << escaped(t.seen);
    ASSERT_TRUE(t.send("\x7f"));
    ASSERT_TRUE(t.ends_cleanly());
}

// Keys typed fast once every answer is in and the second after the queries
// is over, that would open an answer: Alt+[ then `?`, Alt+P then `>` (then x
// and y, 0.3 s apart). Each is a key, and its cycle comes within a moment,
// not after an answer's patience.
TEST(Edges, KeysAfterTheAnswersAreKeys)
{
    run_options o = answering(answers::device);
    o.piped_output = true;
    o.totals = "1 2 3 4 5 6 7\n";
    terminal_run t(o);
    ASSERT_TRUE(t.at_key_prompt());
    t.linger(1200);
    const auto quick = [&t](const std::string& keys, const std::string& last) {
        const auto sent = std::chrono::steady_clock::now();
        if (!t.send(keys)) {
            return testing::AssertionFailure() << "not sent";
        }
        testing::AssertionResult seen = t.expect("\n" + last + " Segundos:");
        const auto took = std::chrono::steady_clock::now() - sent;
        if (seen && took > std::chrono::milliseconds(900)) {
            return testing::AssertionFailure()
                << escaped(keys) << " took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                << " ms";
        }
        return seen;
    };
    ASSERT_TRUE(quick("\x1b[?", "3"));
    ASSERT_TRUE(t.at_key_prompt());
    ASSERT_TRUE(quick("\x1bP>", "5"));
    ASSERT_TRUE(t.at_key_prompt());
    t.linger(300);
    ASSERT_TRUE(quick("x", "6"));
    ASSERT_TRUE(t.at_key_prompt());
    t.linger(300);
    ASSERT_TRUE(quick("y", "7"));
    ASSERT_TRUE(t.at_key_prompt());
    ASSERT_TRUE(t.send("\x7f"));
    ASSERT_TRUE(t.ends_cleanly());
}

struct twice_case {
    const char* name;
    answers answer;
    bool xterm; // XTerm's version among the answers
    std::string key;
};

struct AnswersTwice : testing::TestWithParam<twice_case> { };

// A terminal that answers the queries twice (two terminals on one program, as
// through dtach, both answer them, even mixed piece by piece), or sends its
// version after the device attributes: every answer that comes before the key is passed over, XTerm
// is known, and the key pressed after them is the cycle's one key:
// Backspace ends the program, Space asks for a total, read as typed.
TEST_P(AnswersTwice, AreNoKeyAndTheKeyIsTaken)
{
    const twice_case& c = GetParam();
    terminal_run t(answering(c.answer));
    ASSERT_TRUE(t.total("5"));
    if (c.xterm) {
        ASSERT_TRUE(t.expect_on_terminal(xterm_request));
    }
    ASSERT_TRUE(t.answered_and_waiting());
    t.drain();
    EXPECT_EQ(t.seen.find("Digite", t.mark), std::string::npos) << "an answer was taken for a key";
    ASSERT_TRUE(t.send(c.key));
    if (c.key == "\x7f") {
        ASSERT_TRUE(t.ends_cleanly());
        EXPECT_EQ(count(t.seen, "Digite"), 1u) << escaped(t.seen);
        return;
    }
    ASSERT_TRUE(t.total("62"));
    EXPECT_EQ(count(t.seen, "Digite"), 2u) << escaped(t.seen);
    EXPECT_EQ(t.seen.find(t.as_output(rejected)), std::string::npos) << escaped(t.seen);
    ASSERT_TRUE(t.send("\x7f"));
    ASSERT_TRUE(t.ends_cleanly());
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswersTwice,
    testing::Values(twice_case{"twice_in_one_write_then_backspace", answers::xterm_twice, true, "\x7f"},
        twice_case{"twice_in_one_write_then_space", answers::xterm_twice, true, " "},
        twice_case{"again_later_then_backspace", answers::xterm_again, true, "\x7f"},
        twice_case{"again_later_then_space", answers::xterm_again, true, " "},
        twice_case{"device_attributes_twice_then_backspace", answers::device_twice, false, "\x7f"},
        twice_case{"device_attributes_twice_then_space", answers::device_twice, false, " "},
        twice_case{"device_attributes_first_then_backspace", answers::device_first, true, "\x7f"},
        twice_case{"device_attributes_first_then_space", answers::device_first, true, " "},
        twice_case{"two_terminals_mixed_then_backspace", answers::two_mixed, false, "\x7f"},
        twice_case{"two_terminals_mixed_then_space", answers::two_mixed, false, " "}),
    named_case());

struct eight_bit_case {
    const char* name;
    std::string device;
    bool other_keys; // the attributes of a terminal that takes modifyOtherKeys
};

struct EightBitAnswer : testing::TestWithParam<eight_bit_case> { };

// A terminal that answers with 8-bit controls, or with C1 characters in
// UTF-8: the answer is an answer, never a key.
TEST_P(EightBitAnswer, IsNoKey)
{
    run_options o = answering(answers::device);
    o.device_answer = GetParam().device;
    terminal_run t(o);
    ASSERT_TRUE(t.total("5"));
    if (GetParam().other_keys) {
        ASSERT_TRUE(t.expect_on_terminal(xterm_request));
    }
    t.linger(300);
    EXPECT_EQ(t.seen.find("Digite", t.mark), std::string::npos) << "the answer was taken for a key";
    ASSERT_TRUE(t.send("\x7f"));
    ASSERT_TRUE(t.ends_cleanly());
    EXPECT_EQ(count(t.seen, "Digite"), 1u) << escaped(t.seen);
}

INSTANTIATE_TEST_SUITE_P(Answers, EightBitAnswer,
    testing::Values(eight_bit_case{"eight_bit", "\x9b?62;22c", false},
        eight_bit_case{"utf8_c1", "\xc2\x9b?62;22c", false},
        eight_bit_case{"mlterms_in_eight_bit", "\x9b?63;1;2;3;4;6;7;15;18;22;29c", true}),
    named_case());

} // namespace
