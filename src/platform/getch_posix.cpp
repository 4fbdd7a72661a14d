// The key read on POSIX terminals: the controlling terminal in raw mode for
// the length of one key, restored on every way out of the wait. The terminal
// is touched only while the program is in the foreground: a background job
// stops as terminal programs do, and stays killable at every moment.
#include "getch.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <ostream>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "keydecode.h"

namespace {

// Shared with the signal handlers, which put the terminal back.
int tty = -2; // -2 until the console has been opened
termios saved;
termios raw;
volatile sig_atomic_t wanted = 0; // a key read is under way
volatile sig_atomic_t is_raw = 0; // the terminal is in raw mode, requests on

struct sigaction old_actions[NSIG];

// Signals whose default action stops the process, or does nothing; every
// other catchable signal ends it.
bool ends_process(int sig)
{
    switch (sig) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
#ifdef SIGINFO
    case SIGINFO:
#endif
        return false;
    default:
        return true;
    }
}

int console()
{
    if (tty == -2) {
        tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    return tty;
}

bool foreground()
{
    return tcgetpgrp(tty) == getpgrp();
}

void put(const char* s, std::size_t n)
{
    while (n > 0) {
        const ssize_t k = write(tty, s, n);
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

// Sets the terminal's mode with SIGTTOU held, so that no call can stop the
// process while it holds other signals. Safe in a signal handler.
void set_mode(int when, const termios& mode)
{
    sigset_t ttou;
    sigset_t before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    tcsetattr(tty, when, &mode);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Raw mode and the key-report requests, when a key read wants them and the
// terminal is ours. Setting the mode again is harmless; the requests go out
// once, as the terminal keeps them on a stack. Safe in a signal handler.
void to_raw()
{
    if (wanted != 0 && foreground()) {
        set_mode(TCSANOW, raw);
        if (is_raw == 0) {
            put(report_keys_on, sizeof report_keys_on - 1);
            is_raw = 1;
        }
    }
}

// The terminal as it was found. Safe in a signal handler.
void to_saved(int when)
{
    if (is_raw != 0 && foreground()) {
        put(report_keys_off, sizeof report_keys_off - 1);
        set_mode(when, saved);
    }
    is_raw = 0;
}

// Ends the process by the same signal, the terminal as it was found.
extern "C" void on_ending(int sig)
{
    to_saved(TCSANOW);
    // SA_RESETHAND has put back the default action; the signal is delivered
    // again as soon as this handler returns.
    raise(sig);
}

// Ctrl+Z from outside: stop with the terminal restored, and take raw mode
// back when continued in the foreground.
extern "C" void on_tstp(int)
{
    const int e = errno;
    to_saved(TCSANOW);
    struct sigaction dfl { };
    dfl.sa_handler = SIG_DFL;
    struct sigaction mine { };
    sigaction(SIGTSTP, &dfl, &mine);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP); // returns once continued
    // cppcheck-suppress unreachableCode
    sigprocmask(SIG_BLOCK, &set, nullptr);
    sigaction(SIGTSTP, &mine, nullptr);
    to_raw();
    errno = e;
}

// Continued after a stop: the mode may have been changed meanwhile (after a
// SIGSTOP, which cannot be caught, the terminal was left raw and the shell
// put its own mode back).
extern "C" void on_cont(int)
{
    const int e = errno;
    to_raw();
    errno = e;
}

void catch_signal(int sig, void (*handler)(int), int flags)
{
    struct sigaction sa { };
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigfillset(&sa.sa_mask); // one handler at a time
    if (sigaction(sig, nullptr, &old_actions[sig]) == 0 && old_actions[sig].sa_handler != SIG_IGN) {
        sigaction(sig, &sa, nullptr); // an ignored signal stays ignored
    }
}

void put_back_signal(int sig)
{
    if (old_actions[sig].sa_handler != SIG_IGN) {
        sigaction(sig, &old_actions[sig], nullptr);
    }
}

// Waits until the program's process group has the terminal. A background
// job stops, as it would on reading the terminal; where that does not stop
// it (SIGTTOU ignored, an orphaned group), it looks again now and then.
// False when the terminal is gone.
bool wait_foreground()
{
    for (;;) {
        const pid_t fg = tcgetpgrp(tty);
        if (fg < 0) {
            return false;
        }
        if (fg == getpgrp()) {
            return true;
        }
        struct sigaction ttou { };
        sigaction(SIGTTOU, nullptr, &ttou);
        if (ttou.sa_handler != SIG_IGN) {
            kill(0, SIGTTOU);
        }
        poll(nullptr, 0, 200);
    }
}

// Holds every signal, for a change that no handler may find half made, and
// gives the mask to put back.
sigset_t hold_all()
{
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    return before;
}

// The handlers go on, and raw mode with them, with every signal held
// meanwhile, so no signal finds one without the other.
void enter_raw()
{
    raw = saved;
    raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
    raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    const sigset_t before = hold_all();
    for (int sig = 1; sig < NSIG; ++sig) {
        if (ends_process(sig)) {
            catch_signal(sig, on_ending, SA_RESETHAND);
        }
    }
    catch_signal(SIGTSTP, on_tstp, 0);
    catch_signal(SIGCONT, on_cont, 0);
    wanted = 1;
    to_raw();
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// `flush` drops what was typed after the key, unread.
void leave_raw(bool flush)
{
    const sigset_t before = hold_all();
    wanted = 0;
    to_saved(flush ? TCSAFLUSH : TCSANOW);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (ends_process(sig)) {
            put_back_signal(sig);
        }
    }
    put_back_signal(SIGTSTP);
    put_back_signal(SIGCONT);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

int read_byte(int timeout_ms)
{
    pollfd p{tty, POLLIN, 0};
    for (;;) {
        if (is_raw == 0) { // continued in the background, or the mode could not be set
            if (!wait_foreground()) {
                return byte_closed;
            }
            to_raw();
        }
        const int r = poll(&p, 1, timeout_ms);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            return byte_closed;
        }
        if (r == 0) {
            return byte_timeout;
        }
        unsigned char c = 0;
        const ssize_t n = read(tty, &c, 1);
        if (n == 1) {
            return c;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        return byte_closed; // hang-up or read error
    }
}

// Whether the totals are typed on this same terminal.
bool totals_typed_here()
{
    return isatty(0) != 0 && tcgetsid(0) == getsid(0);
}

} // namespace

int getch(std::ostream& shown)
{
    static int pending = -1;
    static int back = -1;
    if (pending >= 0) {
        const int c = pending;
        pending = -1;
        return c;
    }
    if (console() < 0) {
        return -1;
    }
    // What the cycle wrote goes out before the terminal changes: a broken
    // output ends the program with the terminal as it was.
    if (!shown.flush()) {
        return -1;
    }
    if (!wait_foreground() || tcgetattr(tty, &saved) != 0) {
        return -1;
    }
    enter_raw();
    const int erase = saved.c_cc[VERASE] == _POSIX_VDISABLE ? -1 : saved.c_cc[VERASE];
    const key_press k = decode_key(back, read_byte, erase);
    // What the number read then takes from the terminal is what the user saw
    // echoed; keys typed ahead when the totals come from elsewhere stay, and
    // are the next keys.
    const bool typed_here = totals_typed_here();
    if (typed_here) {
        back = -1;
    }
    leave_raw(typed_here);
    if (k.code < 0) {
        tty = -1; // the console is gone: later reads do not try again
    }
    pending = k.next;
    return k.code;
}
