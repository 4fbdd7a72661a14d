// The terminal that the tests play: a pseudo-terminal whose far side the
// test holds. It keeps all that the program writes there (and to standard
// output, when that is a pipe of the test's), answers the program's queries
// when each answer is due, and sends what the user types.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "query_answers.h"
#include "run_common.h"
#include "run_options.h"

// The dialogue's texts as the terminal shows them.
const std::string tty_prompt = "\r\nDigite o total de segundos\r\n";
const std::string tty_key_prompt = "\r\n\r\nTecle BACKSPACE para sair ";

inline bool same_mode(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
        std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

struct played_terminal {
    int master = -1;
    int slave = -1;       // kept by the test, to read the terminal's mode
    int output = -1;      // where the program's standard output is read
    int input = -1;       // where the test feeds standard input, when held
    int held_output = -1; // standard output, not read until the test lets it drain
    std::string seen;     // the program's standard output
    std::size_t mark = 0; // in `seen`, where the last expectation matched
    std::string terminal; // all that the program wrote to the terminal
    std::size_t terminal_mark = 0;
    termios before{}; // the terminal's mode before the program
    bool hung_up = false;
    // When the test last gave the program something: a byte, an answer, an
    // end of input.
    clock_type::time_point last_sent = clock_type::now();
    query_answerer answerer;

    // The pseudo-terminal opened, in the mode that `o` asks for.
    explicit played_terminal(const run_options& o)
        : answerer{o.answer, std::chrono::milliseconds(o.answer_delay_ms),
              std::chrono::milliseconds(o.answer_ms_per_byte), o.answer_split_at,
              std::chrono::milliseconds(o.answer_split_pause_ms), o.typed_in_answer, o.device_answer, 0, {}}
    {
        termios initial{};
        winsize size{24, 80, 0, 0};
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return;
        }
        tcgetattr(slave, &initial);
        initial.c_cc[VERASE] = o.erase;
        if (o.raw_terminal) {
            initial.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
            initial.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN);
            initial.c_cc[VTIME] = 0;
        }
        initial.c_cc[VMIN] = o.min_bytes;
        tcsetattr(slave, TCSANOW, &initial);
        tcgetattr(slave, &before);
    }

    ~played_terminal()
    {
        for (const int fd : {master, slave, output, input, held_output}) {
            if (fd >= 0 && (fd != output || output != master)) {
                close(fd);
            }
        }
    }

    played_terminal(const played_terminal&) = delete;
    played_terminal& operator=(const played_terminal&) = delete;

    // Takes what the program wrote, waiting at most `ms` for something, and
    // sends the answers that are due.
    void pump(int ms)
    {
        pollfd p[2] = {{master, POLLIN, 0}, {output != master ? output : -1, POLLIN, 0}};
        if (poll(p, 2, until_due(answerer, ms)) > 0) {
            char buf[4096];
            if (p[0].revents != 0) {
                const ssize_t n = read(master, buf, sizeof buf);
                if (n > 0) {
                    terminal.append(buf, static_cast<std::size_t>(n));
                    if (output == master) {
                        seen.append(buf, static_cast<std::size_t>(n));
                    }
                    answer_queries(answerer, terminal);
                }
            }
            if (p[1].revents != 0) {
                const ssize_t n = read(output, buf, sizeof buf);
                if (n > 0) {
                    seen.append(buf, static_cast<std::size_t>(n));
                } else {
                    close(output); // its end: nothing more comes
                    output = -1;
                }
            }
        }
        for (std::string bytes; take_due(answerer, bytes);) {
            if (master >= 0) {
                write_or_let_go(master, bytes.data(), bytes.size());
                last_sent = clock_type::now();
            }
        }
    }

    // Takes what the program writes for `ms` milliseconds.
    void linger(int ms)
    {
        const auto until = clock_type::now() + std::chrono::milliseconds(ms);
        wait_until([] { return false; },
            [&] {
                pump(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - clock_type::now()).count()));
            },
            until);
    }

    // Standard output, held until now, read from here on.
    void read_output()
    {
        output = held_output;
        held_output = -1;
    }

    termios mode() const
    {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }

    bool output_on_terminal() const { return output == master; }

    // `text` as it reaches standard output: with CR LF line ends on the
    // terminal.
    std::string as_output(const std::string& text) const
    {
        if (!output_on_terminal()) {
            return text;
        }
        std::string out;
        for (const char c : text) {
            out += c == '\n' ? "\r\n" : std::string(1, c);
        }
        return out;
    }

    [[nodiscard]] bool send(const std::string& bytes) { return sent(master, bytes, "the terminal"); }

    // Standard input, when held: `bytes` more of it.
    [[nodiscard]] bool feed(const std::string& bytes) { return sent(input, bytes, "standard input"); }

    // `bytes` written whole to `fd`, `what` the program reads there.
    [[nodiscard]] bool sent(int fd, const std::string& bytes, const char* what)
    {
        last_sent = clock_type::now();
        if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            ADD_FAILURE() << what << " did not take \"" << escaped(bytes) << "\": " << std::strerror(errno);
            return false;
        }
        return true;
    }

    // The end of held standard input.
    void close_input()
    {
        last_sent = clock_type::now();
        close(input);
        input = -1;
    }

    // The terminal hangs up: the test lets its side go.
    void hang_up()
    {
        last_sent = clock_type::now();
        if (output == master) {
            output = -1;
        }
        close(master);
        master = -1;
        hung_up = true;
    }
};
