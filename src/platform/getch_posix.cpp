// The key read on POSIX terminals: the controlling terminal in raw mode for
// the length of one key, restored on every way out of the wait.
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

constexpr int ending[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
struct sigaction old_ending[sizeof ending / sizeof ending[0]];
struct sigaction old_tstp;
struct sigaction old_cont;

int console()
{
    if (tty == -2) {
        tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    return tty;
}

// Ends the process by the same signal, the terminal as it was found.
extern "C" void on_ending(int sig)
{
    tcsetattr(tty, TCSANOW, &saved);
    // SA_RESETHAND has put back the default action; the signal is delivered
    // again as soon as this handler returns.
    raise(sig);
}

// Ctrl+Z from outside: stop with the terminal restored, and take the raw mode
// back when continued.
extern "C" void on_tstp(int)
{
    const int e = errno;
    tcsetattr(tty, TCSANOW, &saved);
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
    tcsetattr(tty, TCSANOW, &raw);
    errno = e;
}

// Continued after a stop that could not be caught (SIGSTOP): whoever ran
// meanwhile may have changed the mode.
extern "C" void on_cont(int)
{
    const int e = errno;
    tcsetattr(tty, TCSANOW, &raw);
    errno = e;
}

void catch_signal(int sig, void (*handler)(int), int flags, struct sigaction& old)
{
    struct sigaction sa { };
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    for (const int s : ending) {
        sigaddset(&sa.sa_mask, s);
    }
    sigaction(sig, nullptr, &old);
    if (old.sa_handler != SIG_IGN) { // an ignored signal stays ignored
        sigaction(sig, &sa, nullptr);
    }
}

sigset_t handled()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int s : ending) {
        sigaddset(&set, s);
    }
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    return set;
}

// Raw mode and the handlers go on together, and off together, with the
// signals held meanwhile, so no signal finds one without the other.
bool enter_raw()
{
    raw = saved;
    raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
    raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    const sigset_t set = handled();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &set, &before);
    for (std::size_t i = 0; i < sizeof ending / sizeof ending[0]; ++i) {
        catch_signal(ending[i], on_ending, SA_RESETHAND, old_ending[i]);
    }
    catch_signal(SIGTSTP, on_tstp, 0, old_tstp);
    catch_signal(SIGCONT, on_cont, 0, old_cont);
    const bool ok = tcsetattr(tty, TCSANOW, &raw) == 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return ok;
}

void leave_raw()
{
    const sigset_t set = handled();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &set, &before);
    tcsetattr(tty, TCSANOW, &saved);
    for (std::size_t i = 0; i < sizeof ending / sizeof ending[0]; ++i) {
        sigaction(ending[i], &old_ending[i], nullptr);
    }
    sigaction(SIGTSTP, &old_tstp, nullptr);
    sigaction(SIGCONT, &old_cont, nullptr);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

int read_byte(int timeout_ms)
{
    pollfd p{tty, POLLIN, 0};
    for (;;) {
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
    if (console() < 0 || tcgetattr(tty, &saved) != 0) {
        return -1;
    }
    if (!enter_raw()) {
        leave_raw();
        return -1;
    }
    shown.flush();
    const int erase = saved.c_cc[VERASE] == _POSIX_VDISABLE ? -1 : saved.c_cc[VERASE];
    const key_press k = decode_key(back, read_byte, erase);
    leave_raw();
    pending = k.next;
    return k.code;
}
