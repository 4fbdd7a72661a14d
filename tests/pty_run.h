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

// The program on a pseudo-terminal of its own: its controlling terminal,
// standard input and, unless `piped_output`, standard output.
struct terminal_run {
    int master = -1;
    int slave = -1;  // kept by the test, to read the terminal's mode
    int output = -1; // where the program's standard output is read
    pid_t pid = -1;
    std::string seen;
    std::size_t mark = 0;
    termios before{};

    explicit terminal_run(cc_t erase = 0x7F, bool piped_output = false)
    {
        termios mode{};
        winsize size{24, 80, 0, 0};
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return;
        }
        tcgetattr(slave, &mode);
        mode.c_cc[VERASE] = erase;
        tcsetattr(slave, TCSANOW, &mode);
        tcgetattr(slave, &before);
        int pipe_fds[2] = {-1, -1};
        if (piped_output && pipe(pipe_fds) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        pid = fork();
        if (pid == 0) {
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            close(master);
            login_tty(slave);
            if (piped_output) {
                dup2(pipe_fds[1], STDOUT_FILENO);
                close(pipe_fds[0]);
                close(pipe_fds[1]);
            }
            execl(SEGUNDOS_BIN, SEGUNDOS_BIN, static_cast<char*>(nullptr));
            _exit(127);
        }
        if (piped_output) {
            close(pipe_fds[1]);
            output = pipe_fds[0];
        } else {
            output = master;
        }
    }

    ~terminal_run()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (const int fd : {master, slave, output}) {
            if (fd >= 0) {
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
    bool at_key_prompt() { return expect(key_prompt) && raw(); }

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

    // The wait status once the program ends, or -1 when it does not.
    int wait_exit()
    {
        const auto limit = clock_type::now() + patience;
        for (;;) {
            int status = 0;
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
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
