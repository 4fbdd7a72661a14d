#include "terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include "watcher.h"

namespace {

terminal_state state;

// Sets the terminal's mode with SIGTTOU held, so that no call can stop the
// process while it holds other signals. Safe in a signal handler. A failure
// changes nothing: the terminal has hung up (the read that follows fails, and
// the console is taken as gone) or is no terminal any more; it is not retried.
void set_mode(int fd, int when, const termios& mode)
{
    sigset_t ttou;
    sigset_t before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    tcsetattr(fd, when, &mode);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void tell(const terminal_state& t)
{
    tell_watcher({t.saved, t.raw, static_cast<unsigned char>(t.is_raw), static_cast<unsigned char>(t.kitty_on),
        static_cast<unsigned char>(t.xterm_on)});
}

} // namespace

const terminal_state& terminal()
{
    return state;
}

void change_by(void (*run)(void* edit, terminal_state& t), void* edit)
{
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    run(edit, state);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

int open_terminal(int flags)
{
    const int fd = open("/dev/tty", flags | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    const int above = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return above;
}

bool on_terminal(int fd)
{
    return isatty(fd) != 0 && tcgetsid(fd) == getsid(0);
}

bool foreground()
{
    return tcgetpgrp(state.fd) == getpgrp();
}

// Setting the mode again is harmless; each request goes out once, as the
// terminal keeps them on a stack. The watcher hears of a change before it is
// made.
void apply_raw(terminal_state& t)
{
    if (t.wanted == 0 || !foreground()) {
        return;
    }
    const bool kitty = t.can_kitty != 0 && t.kitty_on == 0;
    const bool xterm = t.can_xterm != 0 && t.xterm_on == 0;
    t.is_raw = 1;
    if (kitty) {
        t.kitty_on = 1;
    }
    if (xterm) {
        t.xterm_on = 1;
    }
    tell(t);
    set_mode(t.fd, TCSANOW, t.raw);
    if (kitty) {
        put(kitty_keys_on);
    }
    if (xterm) {
        put(xterm_keys_on);
    }
}

// The watcher hears of it once it is done.
void apply_saved(terminal_state& t, int when)
{
    if (t.is_raw != 0 && foreground()) {
        undo_requests(t.fd, t.kitty_on != 0, t.xterm_on != 0);
        set_mode(t.fd, when, t.saved);
        t.kitty_on = 0;
        t.xterm_on = 0;
    }
    t.is_raw = 0;
    tell(t);
}
