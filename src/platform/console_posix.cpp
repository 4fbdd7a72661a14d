// What the program shows on a POSIX terminal besides the key read: the total
// prompt where standard output does not reach the terminal, and its texts.
#include "getch.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "terminal.h"
#include "watcher.h"

namespace {

// Waits until the program's process group has the terminal, where the totals
// are typed: in the background it stops, as its read of the terminal would
// stop it, and looks again once continued. False where the system does not
// stop it (SIGTTIN ignored or held, or an orphaned group): there the read
// fails instead.
bool wait_turn()
{
    sigset_t cont;
    sigset_t before;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    sigprocmask(SIG_BLOCK, &cont, &before);
    bool ours = false;
    for (;;) {
        const pid_t fg = tcgetpgrp(STDIN_FILENO);
        ours = fg == getpgrp();
        struct sigaction ttin { };
        sigaction(SIGTTIN, nullptr, &ttin);
        if (ours || fg < 0 || ttin.sa_handler == SIG_IGN || sigismember(&before, SIGTTIN) != 0) {
            break;
        }
        kill(0, SIGTTIN);
        // A stop ends with SIGCONT, held here: none pending, no stop.
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGCONT) == 0) {
            break;
        }
        int sig = 0;
        sigwait(&cont, &sig);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return ours;
}

} // namespace

bool put_text(std::FILE* to, const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), to) == text.size() && std::fflush(to) == 0;
}

// SIGINT ends the program at a total prompt, as the terminal sends it.
void console_begin(int argc, char** argv)
{
    note_arguments(argc, argv);
}

void console_input_ended() { }

// Shown when the totals are typed on the controlling terminal and standard
// output goes elsewhere, once the program has the terminal: a job started in
// the background shows it when brought to the foreground.
void console_prompt(const char* prompt)
{
    if (!on_terminal(STDIN_FILENO) || on_terminal(STDOUT_FILENO) || !wait_turn()) {
        return;
    }
    // Opened for each prompt, as the key read keeps its own descriptor of the
    // terminal: a prompt waits for a person, who is far slower.
    const int tty = open_terminal(O_WRONLY);
    if (tty >= 0) {
        put(tty, prompt, std::strlen(prompt));
        close(tty);
    }
}
