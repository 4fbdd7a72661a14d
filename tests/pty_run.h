// The real binary on a pseudo-terminal of its own, as a user meets it. Every
// wait has a time limit, and ends sooner when what it waits for can no longer
// come. Each helper that can fail says why, with a failure and false or with
// an unsuccessful assertion result: call it inside ASSERT_TRUE, so that the
// test ends there.
#pragma once

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vector>

#include <gtest/gtest.h>

#include "run_common.h"

const std::string tty_prompt = "\r\nDigite o total de segundos\r\n";
const std::string tty_key_prompt = "\r\n\r\nTecle BACKSPACE para sair ";

// What the program asks the terminal once per run, at its first key read:
// the kitty keyboard protocol's flags, XTVERSION, and the primary device
// attributes.
const std::string queries = "\x1b[s\x1b[?u\x1b[>0q\x1b[c";

// The key-report requests, on and off: kitty's keyboard protocol, for a
// terminal that answered its query, and xterm's modifyOtherKeys, for XTerm.
const std::string kitty_request = "\x1b[>1u";
const std::string kitty_undo = "\x1b[<u";
const std::string xterm_request = "\x1b[>4;2m";
const std::string xterm_undo = "\x1b[>4m";

inline bool same_mode(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
        std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// How the terminal answers the program's queries.
enum class answers {
    device, // the primary device attributes only, as nearly every terminal does
    none,   // nothing at all
    kitty,  // the kitty keyboard protocol's flags, then the device attributes
    xterm,  // XTVERSION naming XTerm, then the device attributes
};

// How the program meets its terminal.
struct run_options {
    cc_t erase = 0x7F;
    bool piped_output = false;    // standard output into a pipe that the test reads
    const char* totals = nullptr; // standard input from a pipe holding these, not the terminal
    bool held_input = false;      // standard input from a pipe that the test feeds (`feed`)
    bool error_elsewhere = false; // standard error into /dev/null, not the terminal
    bool raw_terminal = false;    // the terminal in raw mode, as after `stty raw`
    bool ignore_hangup = false;   // SIGHUP ignored, as under nohup
    bool ignore_pipe = false;     // SIGPIPE ignored
    bool as_job = false;          // a job of a shell, in a process group of its own
    bool in_background = false;   // that job started in the background
    bool ignore_ttou = false;     // the job ignores SIGTTOU
    bool shell_editing = false;   // the shell's line editor has the terminal meanwhile
    // The shell does not lead the session (a shell started from another
    // shell), so that its job lives on, orphaned, once it exits.
    bool nested_shell = false;
    answers answer = answers::device;
    int answer_delay_ms = 0; // how long the terminal takes to answer a query
    // A slow or cut answer: its bytes this far apart, and each answer longer
    // than `answer_split_at` bytes cut after that many with a pause between
    // the pieces; `typed_in_answer`, a key pressed while an answer arrives,
    // comes right after the first cut.
    int answer_ms_per_byte = 0;
    std::size_t answer_split_at = 0;
    int answer_split_pause_ms = 0;
    std::string typed_in_answer;
    std::string device_answer = "\x1b[?62;22c"; // the primary device attributes it answers
};

// The program's processor time, user and system, in milliseconds; -1 when
// it cannot be read.
inline long cpu_ms(pid_t pid)
{
    long ms = -1;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
        char line[1024] = {};
        const std::size_t n = std::fread(line, 1, sizeof line - 1, f);
        line[n] = '\0';
        const char* rest = std::strrchr(line, ')');
        unsigned long user = 0;
        unsigned long sys = 0;
        if (rest != nullptr &&
            std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &sys) == 2) {
            ms = static_cast<long>((user + sys) * 1000 / static_cast<unsigned long>(sysconf(_SC_CLK_TCK)));
        }
        std::fclose(f);
    }
    return ms;
}

// A process as the system shows it: its state ('S' asleep, 'T' stopped, 'Z'
// ended and not yet reaped, '?' gone), its process group, the system call it
// sleeps in (-1 for none) with that call's first three arguments, and how
// many times it has given up the processor: the count moves whenever it
// wakes.
struct process_view {
    char state = '?';
    pid_t group = -1;
    long call = -1;
    unsigned long args[3] = {};
    long switches = -1;
};

// The state and group of `pid` alone, which every process lets anyone read.
inline process_view state_of(pid_t pid)
{
    process_view v;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
        char line[1024] = {};
        line[std::fread(line, 1, sizeof line - 1, f)] = '\0';
        std::fclose(f);
        const char* rest = std::strrchr(line, ')');
        int group = -1;
        if (rest == nullptr || std::sscanf(rest + 1, " %c %*d %d", &v.state, &group) != 2) {
            v.state = '?';
        }
        v.group = group;
    }
    return v;
}

// All of it, for one of the test's own processes.
inline process_view look_at(pid_t pid)
{
    process_view v = state_of(pid);
    const std::string dir = "/proc/" + std::to_string(pid);
    if (FILE* f = std::fopen((dir + "/syscall").c_str(), "r")) {
        // "running", or the call's number and arguments in hexadecimal.
        if (std::fscanf(f, "%ld %lx %lx %lx", &v.call, &v.args[0], &v.args[1], &v.args[2]) != 4) {
            v.call = -1;
        }
        std::fclose(f);
    }
    if (FILE* f = std::fopen((dir + "/status").c_str(), "r")) {
        char key[64];
        long n = 0;
        while (std::fscanf(f, "%63s", key) == 1) {
            if (std::strcmp(key, "voluntary_ctxt_switches:") == 0 && std::fscanf(f, "%ld", &n) == 1) {
                v.switches = n;
            }
        }
        std::fclose(f);
    }
    return v;
}

// Whether the process sleeps in a call that only new input ends: a read, or
// a poll for input alone with no time limit (the key read's poll has one
// while an escape sequence or an answer may still come).
inline bool sleeps_for_input(pid_t pid, const process_view& v)
{
    if (v.state != 'S') {
        return false;
    }
    if (v.call == SYS_read) {
        return true;
    }
    bool no_limit = false;
#ifdef SYS_poll
    no_limit = no_limit || (v.call == SYS_poll && static_cast<int>(v.args[2]) < 0);
#endif
    no_limit = no_limit || (v.call == SYS_ppoll && v.args[2] == 0);
    pollfd fds[4];
    const std::size_t n = v.args[1];
    if (!no_limit || n == 0 || n > 4) {
        return false;
    }
    iovec here{fds, n * sizeof(pollfd)};
    iovec there{reinterpret_cast<void*>(v.args[0]), here.iov_len}; // NOLINT(performance-no-int-to-ptr)
    if (process_vm_readv(pid, &here, 1, &there, 1, 0) != static_cast<ssize_t>(here.iov_len)) {
        return false;
    }
    return std::all_of(fds, fds + n, [](const pollfd& p) { return (p.events & POLLOUT) == 0; });
}

// Whether a process of `group` has not ended yet: the program's watcher
// outlives it by a moment, and writes to the terminal then.
inline bool group_lives(pid_t group)
{
    DIR* d = opendir("/proc");
    if (d == nullptr) {
        return true;
    }
    bool lives = false;
    while (const dirent* e = readdir(d)) {
        if (std::isdigit(static_cast<unsigned char>(e->d_name[0])) != 0) {
            const process_view v = state_of(std::atoi(e->d_name));
            lives = lives || (v.group == group && v.state != 'Z' && v.state != 'X' && v.state != '?');
        }
    }
    closedir(d);
    return lives;
}

// The end of a long text, for a failure message.
inline std::string tail_of(const std::string& text, std::size_t most = 2000)
{
    if (text.size() <= most) {
        return text;
    }
    return "[" + std::to_string(text.size() - most) + " bytes before] " + text.substr(text.size() - most);
}

// The program on a pseudo-terminal of its own: its controlling terminal,
// standard input and, unless `piped_output`, standard output. The test plays
// the terminal: it keeps all that the program writes there and answers its
// queries as `answers` says.
//
// As a job, a "shell" leads the terminal's session and starts the program in
// a process group of its own; the test asks it to hand the terminal to the
// job (`to_job`) or take it back (`to_shell`), as `fg` and `bg` do.
struct terminal_run {
    int master = -1;
    int slave = -1;  // kept by the test, to read the terminal's mode
    int output = -1; // where the program's standard output is read
    int input = -1;  // where the test feeds standard input, when held
    pid_t pid = -1;
    pid_t shell = -1;
    int to_shell_fd = -1;
    int from_shell_fd = -1;
    std::string seen;     // the program's standard output
    std::size_t mark = 0; // in `seen`, where the last expectation matched
    std::string terminal; // all that the program wrote to the terminal
    std::size_t terminal_mark = 0;
    termios before{};
    bool hung_up = false;
    pid_t group = -1; // the program's process group, which its watcher shares

    // When the test last gave the program something (a byte, an end of
    // input); and since when the program has looked unable to write more.
    clock_type::time_point last_sent = clock_type::now();
    struct stillness {
        std::string why;
        process_view seen_then;
        std::size_t bytes; // all taken from the program by then
        clock_type::time_point since;
    };
    std::optional<stillness> still;

    answers answer = answers::device;
    std::chrono::milliseconds answer_delay{0};
    std::size_t scanned = 0; // in `terminal`, how far the queries are answered
    struct reply {
        clock_type::time_point due;
        std::string bytes;
    };
    std::vector<reply> replies; // answers not yet sent, by time due
    std::chrono::milliseconds per_byte{0};
    std::size_t split_at = 0;
    std::chrono::milliseconds split_pause{0};
    std::string typed_in_answer;
    std::string device;

    explicit terminal_run(const run_options& o = {})
        : answer(o.answer), answer_delay(o.answer_delay_ms), per_byte(o.answer_ms_per_byte),
          split_at(o.answer_split_at), split_pause(o.answer_split_pause_ms), typed_in_answer(o.typed_in_answer),
          device(o.device_answer)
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
            initial.c_cc[VMIN] = 1;
            initial.c_cc[VTIME] = 0;
        }
        tcsetattr(slave, TCSANOW, &initial);
        tcgetattr(slave, &before);
        int out_pipe[2] = {-1, -1};
        int in_pipe[2] = {-1, -1};
        int ctl[2] = {-1, -1};
        int info[2] = {-1, -1};
        const bool piped_input = o.totals != nullptr || o.held_input;
        if ((o.piped_output && pipe(out_pipe) != 0) || (piped_input && pipe(in_pipe) != 0) ||
            (o.as_job && (pipe(ctl) != 0 || pipe(info) != 0))) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            signal(SIGPIPE, o.ignore_pipe ? SIG_IGN : SIG_DFL);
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
                if (o.nested_shell) {
                    lead_session(o, in_pipe, ctl[0], info[1]);
                }
                run_shell(o, in_pipe, ctl[0], info[1]);
            }
            start(o, in_pipe);
        }
        for (const int fd : {out_pipe[1], in_pipe[0], ctl[0], info[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        if (piped_input) {
            if (o.totals != nullptr && !o.as_job) {
                write_or_let_go(in_pipe[1], o.totals, std::strlen(o.totals));
            }
            if (o.held_input && !o.as_job) {
                input = in_pipe[1];
            } else {
                close(in_pipe[1]);
            }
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
        group = pid;
    }

    // In the child: the program itself, its input from `in_pipe` if any.
    [[noreturn]] static void start(const run_options& o, const int (&in_pipe)[2])
    {
        if (o.totals != nullptr || o.held_input) {
            dup2(in_pipe[0], STDIN_FILENO);
            close(in_pipe[0]);
            close(in_pipe[1]);
        }
        if (o.error_elsewhere) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            close(null);
        }
        execl(SEGUNDOS_BIN, SEGUNDOS_BIN, static_cast<char*>(nullptr));
        _exit(127);
    }

    // In the child: a session leader that starts the shell in a process
    // group of its own, hands it the terminal, and then only waits.
    [[noreturn]] static void lead_session(const run_options& o, const int (&in_pipe)[2], int ctl, int info)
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
            signal(SIGTTOU, o.ignore_ttou ? SIG_IGN : SIG_DFL);
            close(ctl);
            close(info);
            start(o, in_pipe);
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

    // Asks the shell for `c` and waits until it is done.
    [[nodiscard]] bool ask_shell(char c)
    {
        last_sent = clock_type::now();
        char done = 0;
        if (write(to_shell_fd, &c, 1) != 1) {
            ADD_FAILURE() << "the shell cannot be asked for " << c << ": " << std::strerror(errno);
            return false;
        }
        if (c != 'w' && read(from_shell_fd, &done, 1) != 1) {
            ADD_FAILURE() << "the shell did not do " << c;
            return false;
        }
        return true;
    }

    // The terminal handed to the job, which is then continued: `fg`.
    [[nodiscard]] bool to_job()
    {
        const bool done = ask_shell('f');
        kill(pid, SIGCONT);
        return done;
    }

    // The terminal taken back by the shell, and the job continued: `bg`.
    [[nodiscard]] bool to_shell()
    {
        const bool done = ask_shell('b');
        kill(pid, SIGCONT);
        return done;
    }

    // The program's state as the system shows it ('T' for stopped, 'S' for
    // sleeping), or '?'.
    char process_state() const
    {
        char now = '?';
        if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
            if (std::fscanf(f, "%*d (%*[^)]) %c", &now) != 1) {
                now = '?';
            }
            std::fclose(f);
        }
        return now;
    }

    // Waits up to the time limit for the program to be in `wanted` state.
    [[nodiscard]] bool reaches(char wanted)
    {
        const auto limit = clock_type::now() + patience;
        for (;;) {
            const char now = process_state();
            if (now == wanted) {
                return true;
            }
            if (clock_type::now() > limit) {
                ADD_FAILURE() << "the program never reached state " << wanted << "; it is in " << now;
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
        for (const int fd : {master, slave, output, input, to_shell_fd, from_shell_fd}) {
            if (fd >= 0 && (fd != output || output != master)) {
                close(fd);
            }
        }
    }

    terminal_run(const terminal_run&) = delete;
    terminal_run& operator=(const terminal_run&) = delete;

    // Answers the queries written since the last look, as the terminal
    // played does.
    void answer_queries()
    {
        const std::string asked[] = {"\x1b[?u", "\x1b[>0q", "\x1b[c"};
        for (;;) {
            std::size_t at = std::string::npos;
            std::size_t which = 0;
            for (std::size_t i = 0; i < 3; ++i) {
                const std::size_t found = terminal.find(asked[i], scanned);
                if (found < at) {
                    at = found;
                    which = i;
                }
            }
            if (at == std::string::npos) {
                // A query cut in two by the reads is found whole later.
                scanned = std::max(scanned, terminal.size() < 5 ? 0 : terminal.size() - 5);
                return;
            }
            scanned = at + asked[which].size();
            std::string bytes;
            if (which == 0 && answer == answers::kitty) {
                bytes = "\x1b[?0u";
            } else if (which == 1 && answer == answers::xterm) {
                bytes = "\x1bP>|XTerm(379)\x1b\\";
            } else if (which == 2 && answer != answers::none) {
                bytes = device;
            }
            if (!bytes.empty()) {
                schedule(bytes);
            }
        }
    }

    // One answer, sent after the answers before it: whole, a byte at a time,
    // or cut in two.
    void schedule(const std::string& bytes)
    {
        auto due = clock_type::now() + answer_delay;
        if (!replies.empty()) {
            due = std::max(due, replies.back().due);
        }
        std::string piece;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            piece += bytes[i];
            const bool cut = i + 1 == split_at && bytes.size() > split_at;
            if (cut || per_byte.count() > 0 || i + 1 == bytes.size()) {
                replies.push_back({due, piece});
                piece.clear();
                due += per_byte;
            }
            if (cut) {
                if (!typed_in_answer.empty()) {
                    replies.push_back({due, typed_in_answer});
                    typed_in_answer.clear();
                }
                due += split_pause;
            }
        }
    }

    // Takes what the program wrote, waiting at most `ms` for something, and
    // sends the answers that are due.
    void pump(int ms)
    {
        long long wait = ms;
        if (!replies.empty()) {
            const auto left = replies.front().due - clock_type::now();
            wait = std::clamp<long long>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 0, wait);
        }
        pollfd p[2] = {{master, POLLIN, 0}, {output != master ? output : -1, POLLIN, 0}};
        if (poll(p, 2, static_cast<int>(wait)) > 0) {
            char buf[4096];
            if (p[0].revents != 0) {
                const ssize_t n = read(master, buf, sizeof buf);
                if (n > 0) {
                    terminal.append(buf, static_cast<std::size_t>(n));
                    if (output == master) {
                        seen.append(buf, static_cast<std::size_t>(n));
                    }
                    answer_queries();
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
        while (!replies.empty() && replies.front().due <= clock_type::now()) {
            if (master >= 0) {
                write_or_let_go(master, replies.front().bytes.data(), replies.front().bytes.size());
                last_sent = clock_type::now();
            }
            replies.erase(replies.begin());
        }
    }

    // Whether the program may still write. It may not once every process of
    // its group has ended, nor while it is stopped or sleeps in a read of
    // input, which only the test could change: then `why` says which. Either must hold, with
    // nothing taken from the program, nothing sent to it and the program not
    // woken, for `settle`: bytes written to a terminal reach the other side
    // a moment later, and a loaded machine makes that moment longer.
    bool may_write(std::string& why)
    {
        constexpr auto settle = std::chrono::milliseconds(300);
        const auto now = clock_type::now();
        const process_view v = pid > 0 ? look_at(pid) : process_view{};
        std::string cause;
        if (v.state == '?' || v.state == 'Z' || v.state == 'X') {
            cause = group_lives(group) ? "" : "the program has ended";
        } else if (v.state == 'T') {
            cause = "the program is stopped";
        } else if (sleeps_for_input(pid, v)) {
            cause = "the program waits for input that the test does not give";
        }
        const std::size_t bytes = terminal.size() + seen.size();
        if (cause.empty() || !still || still->why != cause || still->bytes != bytes ||
            still->seen_then.switches != v.switches || still->seen_then.call != v.call) {
            still = stillness{cause, v, bytes, now};
            return true;
        }
        if (now - still->since < settle || now - last_sent < settle || !replies.empty()) {
            return true;
        }
        why = cause;
        return false;
    }

    // Waits until `text` appears in `in` after `from`, and moves `from` past
    // it. It gives up when the text can no longer come, or after `patience`,
    // and then shows what was expected beside what came.
    [[nodiscard]] testing::AssertionResult await(
        const std::string& in, std::size_t& from, const std::string& text, const char* where)
    {
        const auto limit = clock_type::now() + patience;
        for (;;) {
            const std::size_t at = in.find(text, from);
            if (at != std::string::npos) {
                from = at + text.size();
                return testing::AssertionSuccess();
            }
            std::string why;
            if (!may_write(why) || clock_type::now() > limit) {
                return testing::AssertionFailure()
                    << "never saw the text " << where << " ("
                    << (why.empty() ? "waited " + std::to_string(patience.count()) + " s" : why) << ")\n"
                    << "  expected: \"" << escaped(text) << "\"\n"
                    << "  seen:     \"" << escaped(tail_of(in.substr(from))) << '"';
            }
            pump(50);
        }
    }

    // Waits until `text` appears on standard output after what earlier
    // expectations matched.
    [[nodiscard]] testing::AssertionResult expect(const std::string& text)
    {
        return await(seen, mark, text, "on standard output");
    }

    // The same, for all that reached the terminal.
    [[nodiscard]] testing::AssertionResult expect_on_terminal(const std::string& text)
    {
        return await(terminal, terminal_mark, text, "on the terminal");
    }

    termios mode() const
    {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }

    // Waits until the program reads single keys: the terminal out of
    // canonical mode.
    [[nodiscard]] testing::AssertionResult reads_single_keys()
    {
        const auto limit = clock_type::now() + patience;
        while ((mode().c_lflag & ICANON) != 0) {
            std::string why;
            if (!may_write(why) || clock_type::now() > limit) {
                return testing::AssertionFailure()
                    << "the terminal never left canonical mode" << (why.empty() ? "" : " (" + why + ")");
            }
            pump(10);
        }
        return testing::AssertionSuccess();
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

    // Takes what the program writes for `ms` milliseconds.
    void linger(int ms)
    {
        const auto until = clock_type::now() + std::chrono::milliseconds(ms);
        while (clock_type::now() < until) {
            pump(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - clock_type::now()).count()));
        }
    }

    // The key prompt is written, and the program waits for a key.
    [[nodiscard]] testing::AssertionResult at_key_prompt()
    {
        testing::AssertionResult prompted = expect(as_output(piped_key_prompt));
        return prompted ? reads_single_keys() : prompted;
    }

    [[nodiscard]] bool send(const std::string& bytes)
    {
        last_sent = clock_type::now();
        if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            ADD_FAILURE() << "the terminal did not take \"" << escaped(bytes) << "\": " << std::strerror(errno);
            return false;
        }
        return true;
    }

    // Standard input, when held: `bytes` more of it.
    [[nodiscard]] bool feed(const std::string& bytes)
    {
        last_sent = clock_type::now();
        if (write(input, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            ADD_FAILURE() << "standard input did not take \"" << escaped(bytes) << "\": " << std::strerror(errno);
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

    // A total typed at the prompt, its answer, and the key prompt after it.
    [[nodiscard]] testing::AssertionResult total(const std::string& digits)
    {
        testing::AssertionResult done = expect(as_output(piped_prompt));
        if (done && !send(digits + "\r")) {
            return testing::AssertionFailure() << "the total not sent";
        }
        if (done) {
            done = expect(as_output("\n" + digits + " Segundos:"));
        }
        return done ? at_key_prompt() : done;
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

    // Whether the program has ended, and how.
    bool ended(int& status)
    {
        if (shell < 0) {
            return waitpid(pid, &status, WNOHANG) == pid;
        }
        pollfd p{from_shell_fd, POLLIN, 0};
        return poll(&p, 1, 0) > 0 && read(from_shell_fd, &status, sizeof status) == static_cast<ssize_t>(sizeof status);
    }

    // Takes what the program wrote before it ended and the test has not read
    // yet: it is already there, so a short pause without any news ends it.
    void drain()
    {
        for (std::size_t had = 0; had != terminal.size() + seen.size();) {
            had = terminal.size() + seen.size();
            pump(20);
        }
    }

    // The wait status once the program ends, or -1 when it does not.
    int wait_exit()
    {
        const auto limit = clock_type::now() + patience;
        if (shell > 0 && !ask_shell('w')) { // the shell reaps its job and tells how it ended
            return -1;
        }
        for (;;) {
            int status = 0;
            if (ended(status)) {
                pid = -1;
                drain();
                return status;
            }
            std::string why;
            if ((!may_write(why) && why != "the program has ended") || clock_type::now() > limit) {
                return -1;
            }
            pump(10);
        }
    }

    // The program ends as `how` says (`what` in words), the terminal in the
    // mode it was found in (but a hung-up one, which has none left to read).
    [[nodiscard]] testing::AssertionResult ends(const std::function<bool(int)>& how, const std::string& what)
    {
        const int status = wait_exit();
        if (!how(status)) {
            return testing::AssertionFailure() << "the program should end with " << what << ", but its end is "
                                               << described(status) << "; it wrote: \"" << escaped(seen) << '"';
        }
        if (!hung_up && !same_mode(mode(), before)) {
            return testing::AssertionFailure() << "the program ended, but the terminal's mode is not put back";
        }
        return testing::AssertionSuccess();
    }

    // Ended cleanly: exit status 0, the terminal as it was found.
    [[nodiscard]] testing::AssertionResult ends_cleanly()
    {
        return ends([](int s) { return WIFEXITED(s) && WEXITSTATUS(s) == 0; }, "exit status 0");
    }

    [[nodiscard]] testing::AssertionResult exits_with(int code)
    {
        return ends(
            [code](int s) { return WIFEXITED(s) && WEXITSTATUS(s) == code; }, "exit status " + std::to_string(code));
    }

    [[nodiscard]] testing::AssertionResult ends_by(int sig)
    {
        return ends(
            [sig](int s) { return WIFSIGNALED(s) && WTERMSIG(s) == sig; }, std::string("signal ") + strsignal(sig));
    }

    // Ends a run that is at a total prompt with Ctrl+D, the end of input.
    [[nodiscard]] testing::AssertionResult end_input()
    {
        if (!send("\x04")) {
            return testing::AssertionFailure() << "Ctrl+D not sent";
        }
        return ends_cleanly();
    }
};
