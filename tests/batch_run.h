// The real binary without any console, as in a pipeline or under cron: its
// standard input, output and error are pipes or files that the test holds.
// Every wait has a time limit.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "proc_view.h"
#include "run_common.h"

// How long the program must stay asleep, not woken, before the test takes
// it to wait for what only the test can give: a pipe has nothing in flight,
// so a few looks at it suffice.
constexpr auto asleep_for = std::chrono::milliseconds(20);

// Where the program's standard output goes.
enum class sink {
    pipe,                  // a pipe, read at once
    slow_nonblocking_pipe, // a pipe left non-blocking, read only after a while
    dev_full,              // a device that is always full
    closed,                // no standard output at all
    gone_reader,           // a pipe whose reader has gone, SIGPIPE ignored
    // A pseudo-terminal in raw mode (its bytes as written), which is not the
    // program's controlling terminal: every text goes out by itself, through
    // the dialogue's general cycle, never its quick results.
    terminal,
};

struct batch_options {
    std::string_view input; // not a copy: the test's own memory stays as it is
    sink output = sink::pipe;
    bool nonblocking_input = false;   // left non-blocking
    const char* input_file = nullptr; // standard input from this file instead
    // When not negative, the input stays open until this many results are
    // out and the program waits for more: its write calls are counted then.
    int held_until = -1;
    // The input in pieces, each a read of its own: it stops before each
    // cut, until the program has read all before it and waits, asleep, for
    // more, with at least `results` results out by then.
    struct cut {
        std::size_t at;
        std::size_t results;
    };
    std::vector<cut> cuts;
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
inline std::string drain(
    int fd, clock_type::time_point limit, const std::function<bool(const std::string&)>& enough = nullptr)
{
    std::string all;
    bool over = fd < 0;
    wait_until([&] { return over || (enough && enough(all)); },
        [&] {
            pollfd p{fd, POLLIN, 0};
            char buf[65536];
            if (poll(&p, 1, 100) < 0) {
                over = true;
            } else if ((p.revents & (POLLIN | POLLHUP)) != 0) {
                const ssize_t n = read(fd, buf, sizeof buf);
                over = n <= 0;
                all.append(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
            }
        },
        limit);
    return all;
}

// Runs the program with no console at all (a new session, as under setsid).
inline batch without_console(const batch_options& o)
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
    if (o.output == sink::terminal) {
        close(out[0]);
        close(out[1]);
        if (!other_terminal(out)) {
            ADD_FAILURE() << "openpty";
            return {"", "", -1, 0, 0};
        }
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
    if (o.output != sink::pipe && o.output != sink::slow_nonblocking_pipe && o.output != sink::terminal) {
        close(out[0]);
        out[0] = -1;
    }
    batch b{"", "", -1, 0, -1};
    // The results out so far, for the cuts: what the main thread has read,
    // and `more` read since.
    std::atomic<std::size_t> results_out{0};
    const auto counted = [&](const std::string& more) {
        if (!o.cuts.empty()) {
            results_out = count(b.output + more, "Segundos:");
        }
        return false;
    };
    std::string unpaused; // the cuts where the program did not wait
    std::thread feeder([&] {
        std::size_t from = 0;
        for (const batch_options::cut& c : o.cuts) {
            write_or_let_go(in[1], o.input.data() + from, c.at - from);
            from = c.at;
            // After a cut that the program did not wait at, the rest goes at once.
            if (!unpaused.empty() ||
                !wait_until([&] { return results_out >= c.results; },
                    [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }) ||
                !comes_to_wait(pid, POLLIN, asleep_for)) {
                unpaused += " " + std::to_string(c.at) + " (" + std::to_string(c.results) + " results due)";
            }
        }
        write_or_let_go(in[1], o.input.data() + from, o.input.size() - from);
        if (o.held_until < 0) {
            close(in[1]);
        }
    });
    // The pipe fills, and the program waits for room in it.
    if (o.output == sink::slow_nonblocking_pipe && !comes_to_wait(pid, POLLOUT, asleep_for)) {
        ADD_FAILURE() << "the program never waited, asleep, for room in its output";
    }
    const auto limit = clock_type::now() + patience;
    if (o.held_until >= 0) {
        const std::string prompt_out = "\nDigite o total de segundos\n";
        b.output = drain(out[0], limit, [&](const std::string& all) {
            counted(all);
            return count(all, "Segundos:") >= static_cast<std::size_t>(o.held_until) &&
                all.size() >= prompt_out.size() &&
                all.compare(all.size() - prompt_out.size(), prompt_out.size(), prompt_out) == 0;
        });
        feeder.join();
        b.writes = write_calls(pid);
        close(in[1]);
    }
    b.output += drain(out[0], limit, counted);
    siginfo_t info{};
    wait_until(
        [&] {
            return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
        },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }, limit);
    if (info.si_pid != pid) {
        ADD_FAILURE() << "the program did not end; it wrote: \"" << escaped(b.output) << '"';
        kill(pid, SIGKILL);
    }
    b.errors = drain(err[0], limit);
    if (feeder.joinable()) {
        feeder.join();
    }
    if (!unpaused.empty()) {
        ADD_FAILURE() << "the program never waited, asleep, with its results out, for the input after byte" << unpaused
                      << "; it wrote: \"" << escaped(b.output) << '"';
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

inline batch without_console(std::string_view input)
{
    batch_options o;
    o.input = input;
    return without_console(o);
}

// The write calls of `input`'s run up to its last result and the prompt
// after it, less those of a run that writes only the first prompt: a
// sanitizer's runtime makes some of its own.
inline long own_writes(std::string_view input, int results)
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

// One number a line, from `from` to `to`.
inline std::string numbers(int from, int to)
{
    std::string all;
    for (int i = from; i <= to; ++i) {
        all += std::to_string(i) + "\n";
    }
    return all;
}

// The run ended with exit status `code`.
[[nodiscard]] inline testing::AssertionResult exits_with(const batch& b, int code)
{
    if (WIFEXITED(b.status) && WEXITSTATUS(b.status) == code) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the program should end with exit status " << code << ", but its end is "
                                       << described(b.status) << "; on standard error: \"" << escaped(b.errors) << '"';
}

// Ended cleanly: exit status 0.
[[nodiscard]] inline testing::AssertionResult ends_cleanly(const batch& b)
{
    return exits_with(b, 0);
}
