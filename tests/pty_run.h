// The real binary on a pseudo-terminal of its own, as a user meets it. Every
// wait has a time limit.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

using clock_type = std::chrono::steady_clock;
constexpr auto patience = std::chrono::seconds(10);

const std::string prompt = "\r\nDigite o total de segundos\r\n";
const std::string key_prompt = "\r\n\r\nTecle BACKSPACE para sair ";

inline bool same_mode(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
        std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

inline std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// How the program meets its terminal.
struct run_options {
    cc_t erase = 0x7F;
    bool piped_output = false;    // standard output into a pipe that the test reads
    const char* totals = nullptr; // standard input from a pipe holding these, not the terminal
    bool raw_terminal = false;    // the terminal in raw mode, as after `stty raw`
    bool ignore_hangup = false;   // SIGHUP ignored, as under nohup
    bool as_job = false;          // a job of a shell, in a process group of its own
    bool in_background = false;   // that job started in the background
    bool shell_editing = false;   // the shell's line editor has the terminal meanwhile
};

// The program on a pseudo-terminal of its own: its controlling terminal,
// standard input and, unless `piped_output`, standard output.
//
// As a job, a "shell" leads the terminal's session and starts the program in
// a process group of its own; the test asks it to hand the terminal to the
// job (`to_job`) or take it back (`to_shell`), as `fg` and `bg` do.
struct terminal_run {
    int master = -1;
    int slave = -1;  // kept by the test, to read the terminal's mode
    int output = -1; // where the program's standard output is read
    pid_t pid = -1;
    pid_t shell = -1;
    int to_shell_fd = -1;
    int from_shell_fd = -1;
    std::string seen;
    std::size_t mark = 0;
    termios before{};

    explicit terminal_run(cc_t erase = 0x7F, bool piped_output = false) : terminal_run(run_options{erase, piped_output})
    {
    }

    explicit terminal_run(const run_options& o)
    {
        termios mode{};
        winsize size{24, 80, 0, 0};
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return;
        }
        tcgetattr(slave, &mode);
        mode.c_cc[VERASE] = o.erase;
        if (o.raw_terminal) {
            mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
            mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN);
            mode.c_cc[VMIN] = 1;
            mode.c_cc[VTIME] = 0;
        }
        tcsetattr(slave, TCSANOW, &mode);
        tcgetattr(slave, &before);
        int out_pipe[2] = {-1, -1};
        int in_pipe[2] = {-1, -1};
        int ctl[2] = {-1, -1};
        int info[2] = {-1, -1};
        if ((o.piped_output && pipe(out_pipe) != 0) || (o.totals != nullptr && pipe(in_pipe) != 0) ||
            (o.as_job && (pipe(ctl) != 0 || pipe(info) != 0))) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            signal(SIGPIPE, SIG_DFL);
            signal(SIGHUP, o.ignore_hangup ? SIG_IGN : SIG_DFL);
            close(master);
            login_tty(slave);
            if (o.piped_output) {
                dup2(out_pipe[1], STDOUT_FILENO);
                close(out_pipe[0]);
                close(out_pipe[1]);
            }
            if (o.as_job) {
                close(ctl[1]);
                close(info[0]);
                run_shell(o, in_pipe, ctl[0], info[1]);
            }
            start(o, in_pipe);
        }
        for (const int fd : {out_pipe[1], in_pipe[0], ctl[0], info[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        if (o.totals != nullptr) {
            if (!o.as_job) {
                (void)!write(in_pipe[1], o.totals, std::strlen(o.totals));
            }
            close(in_pipe[1]);
        }
        output = o.piped_output ? out_pipe[0] : master;
        if (o.as_job) {
            shell = child;
            to_shell_fd = ctl[1];
            from_shell_fd = info[0];
            if (read(from_shell_fd, &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid)) {
                ADD_FAILURE() << "the shell did not start the job";
            }
        } else {
            pid = child;
        }
    }

    // In the child: the program itself, its totals from `in_pipe` if any.
    [[noreturn]] static void start(const run_options& o, const int (&in_pipe)[2])
    {
        if (o.totals != nullptr) {
            dup2(in_pipe[0], STDIN_FILENO);
            close(in_pipe[0]);
            close(in_pipe[1]);
        }
        execl(SEGUNDOS_BIN, SEGUNDOS_BIN, static_cast<char*>(nullptr));
        _exit(127);
    }

    // In the child: a shell with job control, as far as the tests need one.
    [[noreturn]] static void run_shell(const run_options& o, const int (&in_pipe)[2], int ctl, int info)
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
            signal(SIGTTOU, SIG_DFL);
            close(ctl);
            close(info);
            start(o, in_pipe);
        }
        setpgid(job, job);
        if (!o.in_background) {
            tcsetpgrp(STDIN_FILENO, job);
        }
        if (o.totals != nullptr) {
            (void)!write(in_pipe[1], o.totals, std::strlen(o.totals));
            close(in_pipe[0]);
            close(in_pipe[1]);
        }
        (void)!write(info, &job, sizeof job);
        char c = 0;
        while (read(ctl, &c, 1) == 1) {
            if (c == 'f') {
                tcsetpgrp(STDIN_FILENO, job);
            } else if (c == 'b') {
                tcsetpgrp(STDIN_FILENO, getpgrp());
            } else if (c == 'w') {
                int status = 0;
                waitpid(job, &status, 0);
                (void)!write(info, &status, sizeof status);
            }
            (void)!write(info, &c, 1);
        }
        _exit(0);
    }

    // Asks the shell for `c` and waits until it is done.
    void ask_shell(char c)
    {
        char done = 0;
        ASSERT_EQ(write(to_shell_fd, &c, 1), 1);
        if (c != 'w') {
            ASSERT_EQ(read(from_shell_fd, &done, 1), 1);
        }
    }

    // The terminal handed to the job, which is then continued: `fg`.
    void to_job()
    {
        ask_shell('f');
        kill(pid, SIGCONT);
    }

    // The terminal taken back by the shell, and the job continued: `bg`.
    void to_shell()
    {
        ask_shell('b');
        kill(pid, SIGCONT);
    }

    // The job's state as the system shows it ('T' for stopped), waiting up
    // to the time limit for `state`.
    bool reaches(char state)
    {
        const auto limit = clock_type::now() + patience;
        for (;;) {
            char now = '?';
            if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
                if (std::fscanf(f, "%*d (%*[^)]) %c", &now) != 1) {
                    now = '?';
                }
                std::fclose(f);
            }
            if (now == state) {
                return true;
            }
            if (clock_type::now() > limit) {
                ADD_FAILURE() << "the program never reached state " << state << "; it is in " << now;
                return false;
            }
            pump(10);
        }
    }

    ~terminal_run()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            if (shell < 0) {
                waitpid(pid, nullptr, 0);
            }
        }
        if (shell > 0) {
            kill(shell, SIGKILL);
            waitpid(shell, nullptr, 0);
        }
        for (const int fd : {master, slave, output, to_shell_fd, from_shell_fd}) {
            if (fd >= 0 && (fd != output || output != master)) {
                close(fd);
            }
        }
    }

    terminal_run(const terminal_run&) = delete;
    terminal_run& operator=(const terminal_run&) = delete;

    // Takes what the program wrote, waiting at most `ms` for something.
    void pump(int ms)
    {
        pollfd p{output, POLLIN, 0};
        if (poll(&p, 1, ms) > 0) {
            char buf[4096];
            const ssize_t n = read(output, buf, sizeof buf);
            if (n > 0) {
                seen.append(buf, static_cast<std::size_t>(n));
            }
        }
    }

    // Waits until `text` appears after what earlier expectations matched.
    bool expect(const std::string& text)
    {
        const auto limit = clock_type::now() + patience;
        for (;;) {
            const std::size_t at = seen.find(text, mark);
            if (at != std::string::npos) {
                mark = at + text.size();
                return true;
            }
            if (clock_type::now() > limit) {
                ADD_FAILURE() << "never saw \"" << text << "\" after: \"" << seen.substr(mark) << '"';
                return false;
            }
            pump(50);
        }
    }

    termios mode() const
    {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }

    // Waits until the program reads single keys: the terminal out of
    // canonical mode.
    bool raw()
    {
        const auto limit = clock_type::now() + patience;
        while ((mode().c_lflag & ICANON) != 0) {
            if (clock_type::now() > limit) {
                ADD_FAILURE() << "the terminal never left canonical mode";
                return false;
            }
            pump(10);
        }
        return true;
    }

    // The key prompt is written, and the program waits for a key.
    bool at_key_prompt() { return expect(output == master ? key_prompt : "\n\nTecle BACKSPACE para sair ") && raw(); }

    void send(const std::string& bytes)
    {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // A total typed at the prompt, and the key prompt after its result.
    void total(const std::string& digits)
    {
        ASSERT_TRUE(expect(prompt));
        send(digits + "\r");
        ASSERT_TRUE(at_key_prompt());
    }

    // Whether the program has ended, and how.
    bool ended(int& status)
    {
        if (shell < 0) {
            return waitpid(pid, &status, WNOHANG) == pid;
        }
        pollfd p{from_shell_fd, POLLIN, 0};
        return poll(&p, 1, 0) > 0 && read(from_shell_fd, &status, sizeof status) == static_cast<ssize_t>(sizeof status);
    }

    // The wait status once the program ends, or -1 when it does not.
    int wait_exit()
    {
        const auto limit = clock_type::now() + patience;
        if (shell > 0) {
            ask_shell('w'); // the shell reaps its job and tells how it ended
        }
        for (;;) {
            int status = 0;
            if (ended(status)) {
                pid = -1;
                return status;
            }
            if (clock_type::now() > limit) {
                ADD_FAILURE() << "the program did not end; it wrote: \"" << seen << '"';
                return -1;
            }
            pump(10);
        }
    }

    // Ends a run that is at a total prompt with Ctrl+D, the end of input.
    void end_input()
    {
        send("\x04");
        const int status = wait_exit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(same_mode(mode(), before));
    }
};
