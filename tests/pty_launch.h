// The real binary started by the test's own hand on a pseudo-terminal of its
// own, for the runs that the terminal harness (pty_run.h) does not make:
// standard input or output set up by the test itself (closed, another
// terminal), or a command that starts the program (unshare). The test plays
// the terminal, answers the program's query for its device attributes, and
// waits with a time limit.
#pragma once

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vector>

#include <gtest/gtest.h>

#include "run_common.h"

struct launched {
    int master = -1;      // the controlling terminal's other side
    int slave = -1;       // kept by the test, to read the terminal's mode
    int output = -1;      // where the test reads what the program writes elsewhere, when it does
    pid_t pid = -1;       // the process started
    int status = -1;      // its wait status, once it has ended
    std::string terminal; // all that reached the terminal
    std::string seen;     // all read from `output`
    bool answered = false;

    // Starts `argv` with the terminal as its controlling terminal and its
    // standard input, output and error; `in_child` then changes what it
    // needs, in the child, before the exec.
    launched(const std::vector<std::string>& argv, const std::function<void()>& in_child)
    {
        winsize size{24, 80, 0, 0};
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return;
        }
        pid = fork();
        if (pid == 0) {
            close(master);
            login_tty(dup(slave));
            close(slave);
            in_child();
            std::vector<char*> args;
            args.reserve(argv.size() + 1);
            std::transform(argv.begin(), argv.end(), std::back_inserter(args),
                [](const std::string& a) { return const_cast<char*>(a.c_str()); });
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }

    ~launched()
    {
        if (pid > 0 && status == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (const int fd : {master, slave, output}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    launched(const launched&) = delete;
    launched& operator=(const launched&) = delete;

    // Takes what came, waiting at most `ms` for it, answers the query for
    // the device attributes, and notes the end of the process.
    void pump(int ms)
    {
        pollfd p[2] = {{master, POLLIN, 0}, {output, POLLIN, 0}};
        if (poll(p, 2, ms) > 0) {
            char buf[4096];
            for (int i = 0; i < 2; ++i) {
                const ssize_t n = p[i].revents != 0 ? read(p[i].fd, buf, sizeof buf) : 0;
                if (n > 0) {
                    (i == 0 ? terminal : seen).append(buf, static_cast<std::size_t>(n));
                } else if (i == 1 && p[i].revents != 0) {
                    close(output); // its end: nothing more comes
                    output = -1;
                }
            }
        }
        if (!answered && terminal.find("\x1b[c") != std::string::npos) {
            answered = true;
            send("\x1b[?62;22c");
        }
        if (status == -1 && pid > 0 && waitpid(pid, &status, WNOHANG) != pid) {
            status = -1;
        }
    }

    // Waits until `text` is in `in`, or the process has ended without it.
    [[nodiscard]] testing::AssertionResult shows(const std::string& in, const std::string& text)
    {
        const auto limit = clock_type::now() + patience;
        while (in.find(text) == std::string::npos) {
            if (clock_type::now() > limit || status != -1) {
                pump(50); // what it wrote before its end
                if (in.find(text) != std::string::npos) {
                    break;
                }
                return testing::AssertionFailure()
                    << "never saw \"" << escaped(text) << "\" (" << (status != -1 ? described(status) : "still running")
                    << "); seen: \"" << escaped(in) << '"';
            }
            pump(20);
        }
        return testing::AssertionSuccess();
    }

    [[nodiscard]] testing::AssertionResult on_terminal(const std::string& text) { return shows(terminal, text); }

    [[nodiscard]] testing::AssertionResult on_output(const std::string& text) { return shows(seen, text); }

    void send(const std::string& bytes) { write_or_let_go(master, bytes.data(), bytes.size()); }

    // Whether the terminal is out of canonical mode: single keys are read.
    bool raw() const
    {
        termios t{};
        return tcgetattr(slave, &t) == 0 && (t.c_lflag & ICANON) == 0;
    }

    // Waits until the terminal reads single keys.
    [[nodiscard]] bool reads_single_keys()
    {
        const auto limit = clock_type::now() + patience;
        while (!raw() && status == -1 && clock_type::now() < limit) {
            pump(10);
        }
        return raw();
    }

    // The wait status once the process ends, or -1 when it does not.
    int wait_exit()
    {
        const auto limit = clock_type::now() + patience;
        while (status == -1 && clock_type::now() < limit) {
            pump(10);
        }
        pump(20);
        return status;
    }
};
