// The program as a job of a shell with job control: the shell, in the child,
// starts it in a process group of its own and hands it the terminal or takes
// the terminal back when the test asks, as `fg` and `bg` do; and a session
// leader above the shell, for a shell that does not lead its session.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run_common.h"
#include "run_options.h"

// The shell as the test sees it: its pid, and the pipes to ask it and to
// hear from it.
struct job_shell {
    pid_t pid = -1;
    int to = -1;
    int from = -1;
};

// In the child: a shell with job control, as far as the tests need one.
[[noreturn]] inline void run_shell(const run_options& o, const int (&in_pipe)[2], int ctl, int info)
{
    signal(SIGTTOU, SIG_IGN); // a shell changes the foreground from the background
    if (o.shell_editing) {
        termios editing{};
        tcgetattr(STDIN_FILENO, &editing);
        editing.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &editing);
    }
    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        signal(SIGTTOU, o.ignore_ttou ? SIG_IGN : SIG_DFL);
        close(ctl);
        close(info);
        exec_program(o, in_pipe);
    }
    setpgid(job, job);
    if (!o.in_background) {
        tcsetpgrp(STDIN_FILENO, job);
    }
    if (o.totals != nullptr) {
        write_or_let_go(in_pipe[1], o.totals, std::strlen(o.totals));
        close(in_pipe[0]);
        close(in_pipe[1]);
    }
    write_or_let_go(info, &job, sizeof job);
    char c = 0;
    while (read(ctl, &c, 1) == 1) {
        if (c == 'f') {
            tcsetpgrp(STDIN_FILENO, job);
        } else if (c == 'b') {
            tcsetpgrp(STDIN_FILENO, getpgrp());
        } else if (c == 'w') {
            int status = 0;
            waitpid(job, &status, 0);
            write_or_let_go(info, &status, sizeof status);
        }
        write_or_let_go(info, &c, 1);
        if (c == 'x') {
            break; // the shell exits, and its job stays
        }
    }
    _exit(0);
}

// In the child: a session leader that starts the shell in a process group
// of its own, hands it the terminal, and then only waits.
[[noreturn]] inline void lead_session(const run_options& o, const int (&in_pipe)[2], int ctl, int info)
{
    signal(SIGTTOU, SIG_IGN);
    const pid_t inner = fork();
    if (inner == 0) {
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpgrp());
        run_shell(o, in_pipe, ctl, info);
    }
    for (const int fd : {in_pipe[0], in_pipe[1], ctl, info}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    while (wait(nullptr) > 0 || errno == EINTR) { }
    for (;;) {
        pause();
    }
}

// In the parent: the job's pid, as the shell tells it once the job starts;
// -1, with a failure, when it does not.
inline pid_t job_started(const job_shell& shell)
{
    pid_t job = -1;
    if (read(shell.from, &job, sizeof job) != static_cast<ssize_t>(sizeof job)) {
        ADD_FAILURE() << "the shell did not start the job";
        return -1;
    }
    return job;
}

// Asks the shell for `c` ('f' the terminal to the job, 'b' back to the
// shell, 'x' exit, 'w' reap the job) and, but for 'w', waits until it is
// done.
[[nodiscard]] inline bool ask(const job_shell& shell, char c)
{
    char done = 0;
    if (write(shell.to, &c, 1) != 1) {
        ADD_FAILURE() << "the shell cannot be asked for " << c << ": " << std::strerror(errno);
        return false;
    }
    if (c != 'w' && read(shell.from, &done, 1) != 1) {
        ADD_FAILURE() << "the shell did not do " << c;
        return false;
    }
    return true;
}

// Whether the shell has told how its job ended, asked with 'w'.
inline bool job_ended(const job_shell& shell, int& status)
{
    pollfd p{shell.from, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && read(shell.from, &status, sizeof status) == static_cast<ssize_t>(sizeof status);
}

// The shell killed and reaped, its pipes closed.
inline void end_shell(job_shell& shell)
{
    if (shell.pid > 0) {
        kill(shell.pid, SIGKILL);
        waitpid(shell.pid, nullptr, 0);
    }
    for (const int fd : {shell.to, shell.from}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    shell = job_shell{};
}
