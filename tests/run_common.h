// What the end-to-end harnesses share: the time limit and the one wait, the
// dialogue's texts, counting, the program's output and wait statuses made fit
// for a failure message, the names of parameterised tests' cases, and a
// pseudo-terminal for standard output.
#pragma once

#include <chrono>
#include <cstring>
#include <functional>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "test_text.h"

using clock_type = std::chrono::steady_clock;
constexpr auto patience = std::chrono::seconds(10);

// Every wait of the harness: `step` (taking what the program writes, or a
// short sleep) until `done` holds, or until `limit`. Whether `done` held;
// `done` also ends the wait when what is awaited can no longer come, and its
// caller then tells which.
inline bool wait_until(const std::function<bool()>& done, const std::function<void()>& step,
    clock_type::time_point limit = clock_type::now() + patience)
{
    for (;;) {
        if (done()) {
            return true;
        }
        if (clock_type::now() > limit) {
            return false;
        }
        step();
    }
}

// The dialogue's texts as written into a pipe (a terminal shows CR LF for
// each LF).
const std::string piped_prompt = "\nDigite o total de segundos\n";
const std::string piped_key_prompt = "\n\nTecle BACKSPACE para sair ";
const std::string rejected = "\nValor rejeitado: digite um total inteiro de segundos.\n";
const std::string too_big = "\nValor fora do limite: use de -2147483648 a 2147483647.\n";

// One result and the key prompt after it.
inline std::string shown(const std::string& tt, const std::string& h, const std::string& m, const std::string& s)
{
    return "\n" + tt + " Segundos:  equivale a:\n\t" + h + "\thoras\n\t" + m + "\tminutos\n\t" + s + "\tsegundos!" +
        piped_key_prompt;
}

// A wait status in words.
inline std::string described(int status)
{
    if (status == -1) {
        return "still running";
    }
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("ended by signal ") + strsignal(WTERMSIG(status));
    }
    return "wait status " + std::to_string(status);
}

// A write whose failure the harness has nothing to do about: to a process
// that may have ended already, whose end the test then sees.
inline void write_or_let_go(int fd, const void* bytes, std::size_t n)
{
    const ssize_t written = write(fd, bytes, n);
    static_cast<void>(written);
}

// Another pseudo-terminal, for standard output: its two sides in `sides`,
// what the program writes reaching the test as written.
inline bool other_terminal(int (&sides)[2])
{
    if (openpty(&sides[0], &sides[1], nullptr, nullptr, nullptr) != 0) {
        return false;
    }
    termios mode{};
    tcgetattr(sides[1], &mode);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(sides[1], TCSANOW, &mode);
    return true;
}
