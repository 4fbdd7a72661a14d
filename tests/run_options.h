// How the program meets its terminal, and its start as the options say, in
// a child process whose terminal is already set up.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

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
    // A command that starts the program, the program's path put after it
    // (`unshare --pid --fork`); none, the program itself.
    std::vector<std::string> started_by;
};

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
    std::vector<char*> args;
    args.reserve(o.started_by.size() + 2);
    std::transform(o.started_by.begin(), o.started_by.end(), std::back_inserter(args),
        [](const std::string& a) { return const_cast<char*>(a.c_str()); });
    args.push_back(const_cast<char*>(SEGUNDOS_BIN));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}
