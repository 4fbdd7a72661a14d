#include "terminal.h"

#include <cerrno>
#include <unistd.h>

#include "keydecode.h"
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

} // namespace

const terminal_state& terminal()
{
    return state;
}

bool change(bool (*edit)(terminal_state&, int), int value)
{
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    const bool done = edit(state, value);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return done;
}

void put(int fd, const char* s, std::size_t n)
{
    while (n > 0) {
        const ssize_t k = write(fd, s, n);
        if (k < 0 && errno == EINTR) {
            continue;
        }
        if (k <= 0) {
            return;
        }
        s += k;
        n -= static_cast<std::size_t>(k);
    }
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
    tell_watcher(t);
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
        if (t.kitty_on != 0) {
            put(kitty_keys_off);
        }
        if (t.xterm_on != 0) {
            put(xterm_keys_off);
        }
        set_mode(t.fd, when, t.saved);
        t.kitty_on = 0;
        t.xterm_on = 0;
    }
    t.is_raw = 0;
    tell_watcher(t);
}
