// The real binary on a pseudo-terminal of its own, as a user meets it. Every
// wait has a time limit, and ends sooner when what it waits for can no longer
// come. Each helper that can fail says why, with a failure and false or with
// an unsuccessful assertion result: call it inside ASSERT_TRUE, so that the
// test ends there.
//
// The parts, by role: the terminal played (`played_terminal.h`) and its
// answers to the program's queries (`query_answers.h`), the options of a run
// and the program's start (`run_options.h`), the shell of a job
// (`job_control.h`), and what the system shows of the program's processes
// (`proc_view.h`). Here: the run that ties them, and its waits.
#pragma once

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include "job_control.h"
#include "played_terminal.h"
#include "proc_view.h"
#include "query_answers.h"
#include "run_common.h"
#include "run_options.h"

// The end of a long text, for a failure message.
inline std::string tail_of(const std::string& text, std::size_t most = 2000)
{
    if (text.size() <= most) {
        return text;
    }
    return "[" + std::to_string(text.size() - most) + " bytes before] " + text.substr(text.size() - most);
}

// The program on a pseudo-terminal of its own: its controlling terminal,
// standard input and, unless the options put them elsewhere, standard output. The test plays
// the terminal: it keeps all that the program writes there and answers its
// queries as `answers` says.
//
// As a job, a "shell" leads the terminal's session and starts the program in
// a process group of its own; the test asks it to hand the terminal to the
// job (`to_job`) or take it back (`to_shell`), as `fg` and `bg` do.
struct terminal_run : played_terminal {
    pid_t pid = -1;
    pid_t group = -1; // the program's process group, which its watcher shares
    job_shell shell;
    // Since when the program has looked unable to write more.
    std::optional<stillness> still;

    explicit terminal_run(const run_options& o = {}) : played_terminal(o)
    {
        if (master < 0) {
            return;
        }
        int out_pipe[2] = {-1, -1}; // or the other terminal's sides

        int in_pipe[2] = {-1, -1};
        int ctl[2] = {-1, -1};
        int info[2] = {-1, -1};
        const bool piped_input = o.totals != nullptr || o.held_input;
        const bool own_output = o.piped_output || o.output_on_other_terminal;
        if ((o.piped_output && pipe(out_pipe) != 0) || (o.output_on_other_terminal && !other_terminal(out_pipe)) ||
            (piped_input && pipe(in_pipe) != 0) || (o.as_job && (pipe(ctl) != 0 || pipe(info) != 0))) {
            ADD_FAILURE() << "pipe or pseudo-terminal: " << std::strerror(errno);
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
            if (own_output) {
                dup2(out_pipe[1], STDOUT_FILENO);
                close(out_pipe[0]);
                close(out_pipe[1]);
                if (o.nearly_full_output) {
                    fill_but_64(STDOUT_FILENO);
                }
            }
            if (o.as_job) {
                close(ctl[1]);
                close(info[0]);
                if (o.nested_shell) {
                    lead_session(o, in_pipe, ctl[0], info[1]);
                }
                run_shell(o, in_pipe, ctl[0], info[1]);
            }
            exec_program(o, in_pipe);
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
        output = own_output ? out_pipe[0] : master;
        if (o.nearly_full_output) {
            held_output = output;
            output = -1;
        }
        if (o.as_job) {
            shell = {child, ctl[1], info[0]};
            pid = job_started(shell);
        } else {
            pid = child;
        }
        group = pid;
    }

    ~terminal_run()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            if (shell.pid < 0) {
                waitpid(pid, nullptr, 0);
            }
        }
        end_shell(shell);
    }

    terminal_run(const terminal_run&) = delete;
    terminal_run& operator=(const terminal_run&) = delete;

    // Asks the shell for `c` and waits until it is done.
    [[nodiscard]] bool ask_shell(char c)
    {
        last_sent = clock_type::now();
        return ask(shell, c);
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
    char process_state() const { return state_of(pid).state; }

    // Waits up to the time limit for the program to be in `wanted` state.
    [[nodiscard]] bool reaches(char wanted)
    {
        char now = '?';
        if (wait_until(
                [&] {
                    now = process_state();
                    return now == wanted;
                },
                [&] { pump(10); })) {
            return true;
        }
        ADD_FAILURE() << "the program never reached state " << wanted << "; it is in " << now;
        return false;
    }

    // Whether the program may still write. It may not once every process of
    // its group has ended, nor while it is stopped or sleeps in a read of
    // input, which only the test could change: then `why` says which. Either
    // must hold, with nothing taken from the program, nothing sent to it and
    // the program not woken, for `settle`: bytes written to a terminal reach
    // the other side a moment later, and a loaded machine makes that moment
    // longer.
    bool may_write(std::string& why)
    {
        constexpr auto settle = std::chrono::milliseconds(300);
        const process_view v = pid > 0 ? look_at(pid) : process_view{};
        std::string cause;
        if (v.state == '?' || v.state == 'Z' || v.state == 'X') {
            cause = group_lives(group) ? "" : "the program has ended";
        } else if (v.state == 'T') {
            cause = "the program is stopped";
        } else if (sleeps_for_input(pid, v)) {
            cause = "the program waits for input that the test does not give";
        }
        const auto held = held_for(still, cause, v, terminal.size() + seen.size());
        if (cause.empty() || held < settle || clock_type::now() - last_sent < settle || !answerer.replies.empty()) {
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
        std::size_t at = std::string::npos;
        std::string why;
        wait_until(
            [&] {
                at = in.find(text, from);
                return at != std::string::npos || !may_write(why);
            },
            [&] { pump(50); });
        if (at != std::string::npos) {
            from = at + text.size();
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
            << "never saw the text " << where << " ("
            << (why.empty() ? "waited " + std::to_string(patience.count()) + " s" : why) << ")\n"
            << "  expected: \"" << escaped(text) << "\"\n"
            << "  seen:     \"" << escaped(tail_of(in.substr(from))) << '"';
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

    // Waits until the program reads single keys: the terminal out of
    // canonical mode.
    [[nodiscard]] testing::AssertionResult reads_single_keys()
    {
        std::string why;
        if (wait_until([&] { return (mode().c_lflag & ICANON) == 0 || !may_write(why); }, [&] { pump(10); }) &&
            why.empty()) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
            << "the terminal never left canonical mode" << (why.empty() ? "" : " (" + why + ")");
    }

    // The key prompt is written, and the program waits for a key.
    [[nodiscard]] testing::AssertionResult at_key_prompt()
    {
        testing::AssertionResult prompted = expect(as_output(piped_key_prompt));
        return prompted ? reads_single_keys() : prompted;
    }

    // The terminal has sent every answer it owes, and the program, having
    // taken them all, sleeps in its key wait. A signal sent sooner may find an
    // answer still on its way through the terminal, which then echoes it once
    // the program has put the mode back: a loaded machine delays those bytes
    // past the moment the test sent them.
    [[nodiscard]] testing::AssertionResult answered_and_waiting()
    {
        if (!wait_until([&] { return answerer.replies.empty(); }, [&] { pump(10); })) {
            return testing::AssertionFailure() << "the terminal's answers were never all sent";
        }
        if (!comes_to_wait(pid, POLLIN, std::chrono::milliseconds(100))) {
            return testing::AssertionFailure() << "the program never came to sleep in its key wait";
        }
        return testing::AssertionSuccess();
    }

    // Stopped from outside and continued, and waits for it, `waiting_for`
    // POLLIN or POLLOUT: the program asleep in the wait, not woken for
    // nothing, before and after.
    [[nodiscard]] testing::AssertionResult stopped_and_continued(short waiting_for)
    {
        constexpr auto settle = std::chrono::milliseconds(300);
        if (!comes_to_wait(pid, waiting_for, settle)) {
            return testing::AssertionFailure() << "the program never came to sleep in the wait";
        }
        kill(pid, SIGSTOP);
        int status = 0;
        if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) {
            return testing::AssertionFailure() << "the program did not stop: " << described(status);
        }
        kill(pid, SIGCONT);
        if (!comes_to_wait(pid, waiting_for, settle)) {
            return testing::AssertionFailure() << "continued, the program never came back to sleep in the wait";
        }
        return testing::AssertionSuccess();
    }

    // A total typed at the prompt, its result, and the key prompt after it.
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

    // Whether the program has ended, and how.
    bool ended(int& status)
    {
        if (shell.pid < 0) {
            return waitpid(pid, &status, WNOHANG) == pid;
        }
        return job_ended(shell, status);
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
        if (shell.pid > 0 && !ask_shell('w')) { // the shell reaps its job and tells how it ended
            return -1;
        }
        int status = 0;
        bool over = false;
        std::string why;
        wait_until(
            [&] {
                over = ended(status);
                return over || (!may_write(why) && why != "the program has ended");
            },
            [&] { pump(10); });
        if (!over) {
            return -1;
        }
        pid = -1;
        drain();
        return status;
    }

    // The program ends as `how` says (`what` in words), the terminal in the
    // mode it was found in (but a hung-up one, which has none left to read).
    [[nodiscard]] testing::AssertionResult ends(const std::function<bool(int)>& how, const std::string& what)
    {
        const int status = wait_exit();
        if (!how(status)) {
            return testing::AssertionFailure()
                << "the program should end with " << what << ", but its end is " << described(status)
                << "; it wrote: \"" << escaped(tail_of(seen)) << '"';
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
