// How the program meets its terminal, and its start as the options say, in
// a child process whose terminal is already set up.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <grp.h>
#include <sys/resource.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "proc_view.h"
#include "query_answers.h"

struct run_options {
    cc_t erase = 0x7F;
    bool piped_output = false; // standard output into a pipe that the test reads
    // Standard output on another terminal that the test reads, its bytes as
    // written (no CR added), as `segundos > /dev/pts/N`.
    bool output_on_other_terminal = false;
    bool input_closed = false;    // no standard input at all, as `segundos <&-`
    const char* totals = nullptr; // standard input from a pipe holding these, not the terminal
    bool held_input = false;      // standard input from a pipe that the test feeds (`feed`)
    bool error_elsewhere = false; // standard error into /dev/null, not the terminal
    bool raw_terminal = false;    // the terminal in raw mode, as after `stty raw`
    cc_t min_bytes = 1;           // the bytes a read outside canonical mode waits for, as `stty min N` sets
    bool ignore_hangup = false;   // SIGHUP ignored, as under nohup
    bool ignore_pipe = false;     // SIGPIPE ignored
    bool as_job = false;          // a job of a shell, in a process group of its own
    bool in_background = false;   // that job started in the background
    bool ignore_ttou = false;     // the job ignores SIGTTOU
    bool shell_editing = false;   // the shell's line editor has the terminal meanwhile
    // The shell does not lead the session (a shell started from another
    // shell), so that its job lives on, orphaned, once it exits.
    bool nested_shell = false;
    // The output's pipe left non-blocking and nearly full, with room for
    // the first prompt alone; the test reads it only once it lets it drain
    // (`read_output`).
    bool nearly_full_output = false;
    // The program run as the unprivileged user nobody, with this many
    // processes to spare under its process limit (`ulimit -u`); -1 for
    // none of that.
    int spare_processes = -1;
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
    // A command that starts the program, the program's path put after it
    // (`unshare --pid --fork`); none, the program itself.
    std::vector<std::string> started_by;
};

// In the child: leaves the non-blocking pipe `fd` with 64 bytes of room.
inline void fill_but_64(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const std::string filler(static_cast<std::size_t>(fcntl(fd, F_GETPIPE_SZ) - 64), '.');
    for (std::size_t at = 0; at < filler.size();) {
        const ssize_t n = write(fd, filler.data() + at, filler.size() - at);
        if (n <= 0) {
            _exit(126);
        }
        at += static_cast<std::size_t>(n);
    }
}

// In the child, as root: the user nobody from now on, its process limit
// (which root is above) that many tasks beyond those it runs now, this one
// with them.
inline void as_nobody_with_spare(int spare)
{
    constexpr uid_t nobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
        _exit(125);
    }
    rlim_t running = 0;
    for (const pid_t pid : process_ids()) {
        const std::string uid = status_field(pid, "Uid");
        if (uid.substr(0, uid.find_first_of(" \t")) == std::to_string(nobody)) {
            running += std::strtoul(status_field(pid, "Threads").c_str(), nullptr, 10);
        }
    }
    const rlimit limit{running + static_cast<rlim_t>(spare), running + static_cast<rlim_t>(spare)};
    if (setrlimit(RLIMIT_NPROC, &limit) != 0) {
        _exit(125);
    }
    // Under AddressSanitizer, the leak check at the end needs a task of its
    // own, which the limit refuses.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
}

// In the child: the program itself, its input from `in_pipe` if any.
[[noreturn]] inline void exec_program(const run_options& o, const int (&in_pipe)[2])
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
    if (o.input_closed) {
        close(STDIN_FILENO);
    }
    if (o.spare_processes >= 0) {
        as_nobody_with_spare(o.spare_processes);
    }
    std::vector<char*> args;
    args.reserve(o.started_by.size() + 2);
    std::transform(o.started_by.begin(), o.started_by.end(), std::back_inserter(args),
        [](const std::string& a) { return const_cast<char*>(a.c_str()); });
    args.push_back(const_cast<char*>(SEGUNDOS_BIN));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}
