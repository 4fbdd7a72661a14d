// The real binary, driven in a real pseudo-terminal as a user meets it, and
// run without any console as in a pipeline. Every wait has a time limit.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utmp.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/keydecode.h"
#include "pty_run.h"

namespace {

TEST(Terminal, ShowsTheSessionOf3661ExactlyAndEndsOnBackspace)
{
    terminal_run t;
    t.total("3661");
    ASSERT_TRUE(t.expect(report_keys_on));
    EXPECT_EQ(t.seen,
        "\r\nDigite o total de segundos\r\n"
        "3661\r\n"
        "\r\n3661 Segundos:  equivale a:\r\n"
        "\t1\thoras\r\n"
        "\t1\tminutos\r\n"
        "\t1\tsegundos!\r\n"
        "\r\n"
        "Tecle BACKSPACE para sair " +
            std::string(report_keys_on));
    t.send("\x7f");
    const int status = t.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(same_mode(t.mode(), t.before));
    t.pump(100);
    EXPECT_EQ(t.seen.substr(t.mark), report_keys_off) << "the key is not echoed, and the requests are undone";
}

struct key_case {
    const char* name;
    cc_t erase;
    std::string key;
    bool ends;
};

TEST(Terminal, WhichKeysEndTheProgram)
{
    const key_case cases[] = {
        {"Backspace", 0x7F, "\x7f", true},
        {"Ctrl+H", 0x7F, "\x08", true},
        {"Backspace where erase is ^H", 0x08, "\x08", true},
        {"^? where erase is ^H", 0x08, "\x7f", false},
        {"Enter", 0x7F, "\r", false},
        {"a letter", 0x7F, "q", false},
        {"Ctrl+C", 0x7F, "\x03", false},
        {"Ctrl+Z", 0x7F, "\x1a", false},
        {"Ctrl+\\", 0x7F, "\x1c", false},
        {"Alt+Backspace", 0x7F, "\x1b\x7f", false},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        terminal_run t(c.erase);
        t.total("42");
        t.send(c.key);
        if (c.ends) {
            const int status = t.wait_exit();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_TRUE(same_mode(t.mode(), t.before));
        } else {
            ASSERT_TRUE(t.expect(prompt));
            t.end_input();
        }
    }
}

// Totals from a pipe, and the output into another that the test reads.
run_options piped(const char* totals)
{
    run_options o;
    o.piped_output = true;
    o.totals = totals;
    return o;
}

// Every signal that ends a process by default, sent during the key wait:
// the terminal's mode and its key reporting are put back first.
TEST(Terminal, ASignalDuringTheKeyWaitRestoresTheModeAndEndsByThatSignal)
{
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF,
             SIGXCPU, SIGXFSZ, SIGRTMIN}) {
        SCOPED_TRACE(strsignal(sig));
        terminal_run t;
        t.total("5");
        ASSERT_TRUE(t.expect(report_keys_on));
        ASSERT_FALSE(same_mode(t.mode(), t.before));
        kill(t.pid, sig);
        const int status = t.wait_exit();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_TRUE(same_mode(t.mode(), t.before));
        t.pump(50);
        EXPECT_EQ(t.seen.substr(t.mark), report_keys_off);
    }
}

// A shell's pipeline whose reader has gone: the program dies of SIGPIPE when
// it shows the next result, before the terminal goes raw.
TEST(Terminal, ABrokenPipeEndsItWithTheTerminalAsItWas)
{
    terminal_run t(piped("1 2 3\n"));
    ASSERT_TRUE(t.at_key_prompt());
    close(t.output);
    t.output = -1;
    t.send("x");
    const int status = t.wait_exit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    EXPECT_TRUE(same_mode(t.mode(), t.before));
}

// A job outside the foreground never touches the terminal: it stops as
// terminal programs do, and ends at once by any ending signal, as under
// `timeout` or `kill %1`.
TEST(Job, InTheBackgroundItStopsUntouchedAndEndsBySignal)
{
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        run_options o;
        o.as_job = true;
        o.in_background = true;
        o.totals = "5\n";
        terminal_run t(o);
        ASSERT_TRUE(t.expect(key_prompt));
        ASSERT_TRUE(t.reaches('T'));
        EXPECT_TRUE(same_mode(t.mode(), t.before));
        kill(t.pid, sig);
        kill(t.pid, SIGCONT); // as shells and `timeout` do
        const int status = t.wait_exit();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_TRUE(same_mode(t.mode(), t.before));
        EXPECT_EQ(t.seen.find(report_keys_on), std::string::npos);
    }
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
    t.to_job();
    ASSERT_TRUE(t.raw());
    t.send("\x7f");
    const int status = t.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(same_mode(t.mode(), t.before));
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
    t.to_shell();
    ASSERT_TRUE(t.reaches('T'));
    EXPECT_TRUE(same_mode(t.mode(), t.before));
    t.to_job();
    ASSERT_TRUE(t.raw());
    t.send("\x1b");
    ASSERT_TRUE(t.expect(prompt));
    ASSERT_TRUE(t.expect("6 Segundos"));
    ASSERT_TRUE(t.at_key_prompt());
    kill(t.pid, SIGTSTP);
    ASSERT_TRUE(t.reaches('T'));
    t.to_shell();
    ASSERT_TRUE(t.reaches('T'));
    kill(t.pid, SIGTERM);
    kill(t.pid, SIGCONT);
    const int status = t.wait_exit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(same_mode(t.mode(), t.before));
}

// After a key read, the job-control keys work again at the total prompt:
// Ctrl+Z stops the program, and after `fg` the line is typed with echo and
// editing; Ctrl+C ends it.
TEST(Job, AfterAKeyReadCtrlZAndCtrlCWorkAtTheTotalPrompt)
{
    run_options o;
    o.as_job = true;
    terminal_run t(o);
    t.total("5");
    t.send("x");
    ASSERT_TRUE(t.expect(prompt));
    t.send("\x1a");
    ASSERT_TRUE(t.reaches('T'));
    t.to_job();
    t.send("12\x7f"
           "3\r");
    ASSERT_TRUE(t.expect("12\b \b3\r\n\r\n13 Segundos:")); // echoed and edited
    ASSERT_TRUE(t.at_key_prompt());
    t.send("x");
    ASSERT_TRUE(t.expect(prompt));
    t.send("\x03");
    const int status = t.wait_exit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_TRUE(same_mode(t.mode(), t.before));
}

TEST(Terminal, StoppedAndContinuedTheWaitGoesOnInRawMode)
{
    terminal_run t;
    t.total("5");
    kill(t.pid, SIGSTOP);
    int status = 0;
    ASSERT_EQ(waitpid(t.pid, &status, WUNTRACED), t.pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    // Meanwhile a shell puts its own mode back, as shells do.
    tcsetattr(t.slave, TCSANOW, &t.before);
    kill(t.pid, SIGCONT);
    ASSERT_TRUE(t.raw());
    t.send("\x7f");
    status = t.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(same_mode(t.mode(), t.before));
}

TEST(Terminal, PipedOutputIsOutBeforeEveryWait)
{
    terminal_run t(0x7F, true);
    ASSERT_TRUE(t.expect("\nDigite o total de segundos\n")); // before the total is typed
    t.send("3661\r");
    ASSERT_TRUE(t.expect("\t1\tsegundos!\n\nTecle BACKSPACE para sair ")); // before the key
    ASSERT_TRUE(t.raw());
    t.send("\x7f");
    const int status = t.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Terminal, ARejectedTotalIsReportedAndTheNextOneWorks)
{
    terminal_run t;
    ASSERT_TRUE(t.expect(prompt));
    t.send("abc\r");
    ASSERT_TRUE(t.expect("\r\nValor rejeitado: digite um total inteiro de segundos.\r\n" + prompt));
    t.send("4294967296\r");
    ASSERT_TRUE(t.expect("\r\nValor fora do limite: use de -2147483648 a 2147483647.\r\n"));
    t.total("-3661");
    EXPECT_NE(t.seen.find("\r\n-3661 Segundos:  equivale a:\r\n\t-1\thoras\r\n\t-1\tminutos\r\n\t-1\tsegundos!"),
        std::string::npos);
    t.send("\x7f");
    EXPECT_EQ(t.wait_exit(), 0);
}

// Keys typed at the key prompt. With the totals typed on the same terminal,
// what the next read takes is what the user saw echoed: what came after the
// key goes. With the totals from elsewhere, those keys are the next keys.
TEST(Terminal, WhatIsTypedAfterTheKey)
{
    {
        SCOPED_TRACE("a paste at the key prompt, then a total");
        terminal_run t;
        t.total("1");
        t.send("12345");
        ASSERT_TRUE(t.expect(prompt));
        t.send("7\r");
        ASSERT_TRUE(t.expect("7\r\n\r\n7 Segundos:"));
        ASSERT_TRUE(t.at_key_prompt());
        t.send("\x7f");
        EXPECT_EQ(t.wait_exit(), 0);
    }
    {
        SCOPED_TRACE("totals from a file, three keys typed at once");
        run_options o;
        o.totals = "1 2 3 4\n";
        terminal_run t(o);
        ASSERT_TRUE(t.at_key_prompt());
        t.send("abc");
        ASSERT_TRUE(t.expect("4 Segundos:"));
        ASSERT_TRUE(t.at_key_prompt());
        t.send("\x7f");
        EXPECT_EQ(t.wait_exit(), 0);
        EXPECT_EQ(count(t.seen, key_prompt), 4u);
    }
}

// A rejected line is dropped up to its end, CR or LF, and never takes a line
// typed after the rejection was shown.
TEST(Terminal, ARejectedLineTakesNothingTypedAfterIt)
{
    {
        SCOPED_TRACE("a line sent with Ctrl+D, not Enter");
        terminal_run t;
        ASSERT_TRUE(t.expect(prompt));
        t.send("abc\x04");
        ASSERT_TRUE(t.expect("Valor rejeitado"));
        t.total("3661");
        t.send("\x7f");
        EXPECT_EQ(t.wait_exit(), 0);
    }
    {
        SCOPED_TRACE("a terminal in raw mode: lines end at CR");
        run_options o;
        o.raw_terminal = true;
        terminal_run t(o);
        ASSERT_TRUE(t.expect(prompt));
        t.send("abc\r5\r");
        ASSERT_TRUE(t.expect("Valor rejeitado"));
        ASSERT_TRUE(t.expect("5 Segundos:"));
        ASSERT_TRUE(t.expect(key_prompt));
        t.pump(100);
        t.send("\x7f");
        EXPECT_EQ(t.wait_exit(), 0);
        EXPECT_TRUE(same_mode(t.mode(), t.before));
    }
}

// The terminal hangs up during the key wait while SIGHUP is ignored (as
// under nohup): the key read reports the console gone, and the totals from
// elsewhere go on without a key wait, to the end of input.
TEST(Terminal, AHangUpWithSighupIgnored)
{
    run_options o = piped("1 2 3\n");
    o.ignore_hangup = true;
    terminal_run t(o);
    ASSERT_TRUE(t.at_key_prompt());
    close(t.master);
    t.master = -1;
    const int status = t.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(t.seen.find("\n3 Segundos:"), std::string::npos) << t.seen;
}

// Where the program's standard output goes.
enum class sink {
    pipe,                  // a pipe, read at once
    slow_nonblocking_pipe, // a pipe left non-blocking, read only after a while
    dev_full,              // a device that is always full
    closed,                // no standard output at all
    gone_reader,           // a pipe whose reader has gone, SIGPIPE ignored
};

struct batch_options {
    std::string_view input; // not a copy: the test's own memory stays as it is
    sink output = sink::pipe;
    bool nonblocking_input = false;   // left non-blocking, its two halves 300 ms apart
    const char* input_file = nullptr; // standard input from this file instead
    // When not negative, the input stays open until this many results are
    // out and the program waits for more: its write calls are counted then.
    int held_until = -1;
};

struct batch {
    std::string output;
    std::string errors; // what it wrote on standard error
    int status;
    long peak_kib; // peak resident memory
    long writes;   // its write calls, when held
};

// All that a descriptor gives until its end or the time limit, or until
// what it gave is `enough`.
std::string drain(int fd, clock_type::time_point limit, const std::function<bool(const std::string&)>& enough = nullptr)
{
    std::string all;
    pollfd p{fd, POLLIN, 0};
    while (fd >= 0 && clock_type::now() < limit && !(enough && enough(all)) && poll(&p, 1, 100) >= 0) {
        char buf[65536];
        if ((p.revents & (POLLIN | POLLHUP)) == 0) {
            continue;
        }
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        all.append(buf, static_cast<std::size_t>(n));
    }
    return all;
}

// The write calls that the running process `pid` has made.
long write_calls(pid_t pid)
{
    long n = -1;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/io").c_str(), "r")) {
        char key[32];
        long v = 0;
        while (std::fscanf(f, "%31s %ld", key, &v) == 2) {
            if (std::string(key) == "syscw:") {
                n = v;
            }
        }
        std::fclose(f);
    }
    return n;
}

// Runs the program with no console at all (a new session, as under setsid).
batch without_console(const batch_options& o)
{
    signal(SIGPIPE, SIG_IGN); // the feeder may outlive the program's input
    int in[2];
    int out[2];
    int err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
        ADD_FAILURE() << "pipe";
        return {"", "", -1, 0, 0};
    }
    if (o.nonblocking_input) {
        fcntl(in[0], F_SETFL, fcntl(in[0], F_GETFL) | O_NONBLOCK);
    }
    if (o.output == sink::slow_nonblocking_pipe) {
        fcntl(out[1], F_SETFL, fcntl(out[1], F_GETFL) | O_NONBLOCK);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        signal(SIGPIPE, o.output == sink::gone_reader ? SIG_IGN : SIG_DFL);
        dup2(o.input_file != nullptr ? open(o.input_file, O_RDONLY) : in[0], STDIN_FILENO);
        if (o.output == sink::dev_full) {
            dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
        } else {
            dup2(out[1], STDOUT_FILENO);
        }
        dup2(err[1], STDERR_FILENO);
        for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            close(fd);
        }
        if (o.output == sink::closed) {
            close(STDOUT_FILENO);
        }
        execl(SEGUNDOS_BIN, SEGUNDOS_BIN, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (o.output != sink::pipe && o.output != sink::slow_nonblocking_pipe) {
        close(out[0]);
        out[0] = -1;
    }
    std::thread feeder([&] {
        const std::size_t half = o.nonblocking_input ? o.input.size() / 2 : o.input.size();
        (void)!write(in[1], o.input.data(), half);
        if (half < o.input.size()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            (void)!write(in[1], o.input.data() + half, o.input.size() - half);
        }
        if (o.held_until < 0) {
            close(in[1]);
        }
    });
    if (o.output == sink::slow_nonblocking_pipe) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the pipe fills meanwhile
    }
    const auto limit = clock_type::now() + patience;
    batch b{"", "", -1, 0, -1};
    if (o.held_until >= 0) {
        const std::string prompt_out = "\nDigite o total de segundos\n";
        b.output = drain(out[0], limit, [&](const std::string& all) {
            return count(all, "Segundos:") >= static_cast<std::size_t>(o.held_until) &&
                all.size() >= prompt_out.size() &&
                all.compare(all.size() - prompt_out.size(), prompt_out.size(), prompt_out) == 0;
        });
        feeder.join();
        b.writes = write_calls(pid);
        close(in[1]);
    }
    b.output += drain(out[0], limit);
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != pid &&
        clock_type::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (info.si_pid != pid) {
        ADD_FAILURE() << "the program did not end";
        kill(pid, SIGKILL);
    }
    b.errors = drain(err[0], limit);
    if (feeder.joinable()) {
        feeder.join();
    }
    for (const int fd : {out[0], err[0]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    rusage usage{};
    wait4(pid, &b.status, 0, &usage);
    b.peak_kib = usage.ru_maxrss;
    return b;
}

batch without_console(std::string_view input)
{
    batch_options o;
    o.input = input;
    return without_console(o);
}

// The write calls of `input`'s run up to its last result and the prompt
// after it, less those of a run that writes only the first prompt: a
// sanitizer's runtime makes some of its own.
long own_writes(std::string_view input, int results)
{
    batch_options o;
    o.input = input;
    o.held_until = results;
    const batch b = without_console(o);
    EXPECT_EQ(count(b.output, "Segundos:"), static_cast<std::size_t>(results));
    o.input = "";
    o.held_until = 0;
    return b.writes - (without_console(o).writes - 1);
}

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
    EXPECT_TRUE(WIFEXITED(b.status) && WEXITSTATUS(b.status) == 0) << b.status;
}

std::string shown(const std::string& tt, const std::string& h, const std::string& m, const std::string& s)
{
    return "\n" + tt + " Segundos:  equivale a:\n\t" + h + "\thoras\n\t" + m + "\tminutos\n\t" + s +
        "\tsegundos!\n\nTecle BACKSPACE para sair ";
}

struct hostile_case {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(NoConsole, HostileInputGetsAClearAnswerAndNothingHangs)
{
    const std::string p = "\nDigite o total de segundos\n";
    const std::string rejected = "\nValor rejeitado: digite um total inteiro de segundos.\n";
    const std::string too_big = "\nValor fora do limite: use de -2147483648 a 2147483647.\n";
    const hostile_case cases[] = {
        {"a line of 1 MiB of digits", std::string(1 << 20, '7') + "\n5\n",
            p + too_big + p + shown("5", "0", "0", "5") + p},
        {"NUL bytes", std::string("\0\0\0\n", 4) + "7\n", p + rejected + p + shown("7", "0", "0", "7") + p},
        {"invalid UTF-8", "\xff\xfe\xc3\n8\n", p + rejected + p + shown("8", "0", "0", "8") + p},
        {"a file that ends in the middle of a number", "1 12",
            p + shown("1", "0", "0", "1") + p + shown("12", "0", "0", "12") + p},
        {"a file that ends after a sign", "-", p + rejected + p},
        {"carriage returns", "90\r\n\r\n", p + shown("90", "0", "1", "30") + p},
    };
    for (const hostile_case& c : cases) {
        const batch b = without_console(c.input);
        EXPECT_EQ(b.output, c.expected) << c.name;
        EXPECT_TRUE(WIFEXITED(b.status) && WEXITSTATUS(b.status) == 0) << c.name;
    }
}

TEST(NoConsole, MemoryStaysFlatAsTheInputGrows)
{
    std::string many;
    for (int i = 0; i < 200000; ++i) {
        many += std::to_string(i * 7919 - 500000) + (i % 5 == 0 ? "\n" : " ");
    }
    const batch small = without_console("1\n");
    const batch large = without_console(many);
    EXPECT_TRUE(WIFEXITED(large.status) && WEXITSTATUS(large.status) == 0);
    EXPECT_EQ(count(large.output, "Segundos:"), 200000u);
    // The input is streamed, never held: 2 MB more of it costs no memory.
    EXPECT_LT(large.peak_kib - small.peak_kib, 512) << small.peak_kib << " KiB, then " << large.peak_kib << " KiB";
}

std::string numbers(int from, int to)
{
    std::string all;
    for (int i = from; i <= to; ++i) {
        all += std::to_string(i) + "\n";
    }
    return all;
}

struct failure_case {
    const char* name;
    batch_options options;
    std::string message;
};

// The first write that fails, or a read that fails, ends the run: a message
// with its cause, status 1, and nothing more on standard output.
TEST(NoConsole, AFailedWriteOrReadEndsTheRunWithAMessage)
{
    const std::string totals = numbers(1, 20000);
    const std::string write_error = "segundos: erro ao escrever na sa\xc3\xad"
                                    "da padr\xc3\xa3o: ";
    const failure_case cases[] = {
        {"a full device", {totals, sink::dev_full, false, nullptr}, write_error + std::strerror(ENOSPC) + "\n"},
        {"no standard output", {totals, sink::closed, false, nullptr}, write_error + std::strerror(EBADF) + "\n"},
        {"a reader gone, SIGPIPE ignored", {totals, sink::gone_reader, false, nullptr},
            write_error + std::strerror(EPIPE) + "\n"},
        {"a directory for input", {"", sink::pipe, false, "/"},
            "segundos: erro ao ler a entrada padr\xc3\xa3o: " + std::string(std::strerror(EISDIR)) + "\n"},
    };
    for (const failure_case& c : cases) {
        const batch b = without_console(c.options);
        EXPECT_TRUE(WIFEXITED(b.status) && WEXITSTATUS(b.status) == 1) << c.name << ": " << b.status;
        EXPECT_EQ(b.errors, c.message) << c.name;
        if (c.options.output == sink::pipe) {
            EXPECT_EQ(b.output, "\nDigite o total de segundos\n") << c.name;
        }
    }
}

// Descriptors that the caller left non-blocking are waited on: a number
// split across two writes is read whole, and a slow reader loses nothing.
TEST(NoConsole, NonBlockingDescriptorsLoseNothing)
{
    batch_options split;
    split.input = "1234\n";
    split.nonblocking_input = true;
    const batch b = without_console(split);
    EXPECT_TRUE(WIFEXITED(b.status) && WEXITSTATUS(b.status) == 0) << b.status << b.errors;
    EXPECT_NE(b.output.find("\n1234 Segundos:"), std::string::npos) << b.output;

    const std::string totals = numbers(1, 5000);
    batch_options slow;
    slow.input = totals;
    slow.output = sink::slow_nonblocking_pipe;
    const batch s = without_console(slow);
    EXPECT_TRUE(WIFEXITED(s.status) && WEXITSTATUS(s.status) == 0) << s.status << s.errors;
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
