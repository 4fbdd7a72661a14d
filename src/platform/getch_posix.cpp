// The key read on POSIX terminals: the controlling terminal in raw mode from
// the moment a key read is readied to the end of the read, restored on every
// way out. The terminal is touched only while the program is in the
// foreground: a background job stops as terminal programs do, and stays
// killable at every moment. A watcher process puts the terminal back when
// the program dies by a signal that cannot be caught.
#include "getch.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "keydecode.h"

namespace {

using steady = std::chrono::steady_clock;

// How long the answers to the queries may take, from when the queries went
// out: a key read that ends sooner waits for them, in raw mode, so that an
// answer never reaches a total prompt. Only a terminal that answers nothing
// makes the program wait, once per run.
constexpr auto answer_wait = std::chrono::milliseconds(1000);

enum class console_state { unopened, open, gone };

// The terminal and what the program has done to it. The signal handlers read
// these to put the terminal back: they change only with every signal held
// (hold_all), or are sig_atomic_t.
console_state state = console_state::unopened;
int tty = -1;                        // the controlling terminal, kept open for the whole run
termios saved;                       // its mode when the key read began, put back at its end
termios raw;                         // its mode during a key read
volatile sig_atomic_t wanted = 0;    // a key read is readied or under way
volatile sig_atomic_t is_raw = 0;    // the terminal is in raw mode now
volatile sig_atomic_t can_kitty = 0; // the terminal said it has kitty's key reports
volatile sig_atomic_t can_xterm = 0; // ... or xterm's modifyOtherKeys
volatile sig_atomic_t kitty_on = 0;  // kitty's key reports are asked for now
volatile sig_atomic_t xterm_on = 0;  // xterm's modifyOtherKeys is asked for now
int watcher = -1;                    // the socket to the watcher process, or -1
struct sigaction old_actions[NSIG];  // the actions the handlers replace

// What the key read keeps from one key to the next.
terminal_answers heard; // what the terminal said of itself
bool asked = false;     // the queries went out (once per run)
steady::time_point asked_at;
pending_codes pending; // codes read and not handed out yet
int back = -1;         // a byte read past the last key: the next key's first
bool ended_on_backspace = false;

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

bool console_usable()
{
    if (state == console_state::unopened) {
        tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        state = tty >= 0 ? console_state::open : console_state::gone;
    }
    return state == console_state::open;
}

bool foreground()
{
    return tcgetpgrp(tty) == getpgrp();
}

// Writes all of `s` to the terminal, as far as it takes it. Safe in a signal
// handler.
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

template <std::size_t N> void put(const char (&text)[N])
{
    put(tty, text, N - 1);
}

bool same_mode(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
        std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// What the watcher needs to put the terminal back.
struct watch_note {
    termios saved;
    termios raw;
    unsigned char is_raw;
    unsigned char kitty_on;
    unsigned char xterm_on;
};

// Tells the watcher what is on now. Safe in a signal handler.
void tell_watcher()
{
    if (watcher < 0) {
        return;
    }
    const watch_note note{saved, raw, static_cast<unsigned char>(is_raw), static_cast<unsigned char>(kitty_on),
        static_cast<unsigned char>(xterm_on)};
    // A watcher that is gone is not missed.
    static_cast<void>(send(watcher, &note, sizeof note, MSG_NOSIGNAL | MSG_DONTWAIT));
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

// The watcher: a child that outlives the program by a moment. When the
// program ends, its socket closes; if the program could not put the terminal
// back itself (SIGKILL), the watcher does: the mode saved, unless someone
// (the shell) has changed the mode since, then the requests undone.
[[noreturn]] void watch(int from)
{
    for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE}) {
        signal(sig, SIG_IGN);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // No pipe or file of the program's stays open in here.
    const long most = sysconf(_SC_OPEN_MAX);
    for (int fd = 0; fd < (most > 0 && most < 4096 ? most : 4096); ++fd) {
        if (fd != tty && fd != from) {
            close(fd);
        }
    }
    watch_note last{};
    for (;;) {
        watch_note note{};
        const ssize_t n = recv(from, &note, sizeof note, MSG_WAITALL);
        if (n == static_cast<ssize_t>(sizeof note)) {
            last = note;
        } else if (n >= 0 || errno != EINTR) {
            break;
        }
    }
    termios now{};
    if (last.is_raw != 0 && tcgetattr(tty, &now) == 0 && same_mode(now, last.raw)) {
        tcsetattr(tty, TCSANOW, &last.saved);
    }
    if (last.kitty_on != 0) {
        put(kitty_keys_off);
    }
    if (last.xterm_on != 0) {
        put(xterm_keys_off);
    }
    _exit(0);
}

// Started once, before the first request can go out. Without it (no process
// to spare), everything but SIGKILL is still handled.
void start_watcher()
{
    static bool tried = false;
    if (tried) {
        return;
    }
    tried = true;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        return;
    }
    // The watcher starts with every signal held, until it ignores those that
    // would end it with the program (the hang-up sent when a session leader
    // ends).
    const sigset_t before = hold_all();
    const pid_t pid = fork();
    if (pid == 0) {
        close(pair[0]);
        watch(pair[1]);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    close(pair[1]);
    if (pid < 0) {
        close(pair[0]);
        return;
    }
    fcntl(pair[0], F_SETFD, FD_CLOEXEC);
    watcher = pair[0];
}

// Sets the terminal's mode with SIGTTOU held, so that no call can stop the
// process while it holds other signals. Safe in a signal handler. A failure
// changes nothing: the terminal has hung up (the read that follows fails, and
// the console is taken as gone) or is no terminal any more; it is not retried.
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

// Raw mode, and the key-report requests that the terminal said it can take,
// while a key read wants them and the terminal is ours. Setting the mode
// again is harmless; each request goes out once, as the terminal keeps them
// on a stack. The watcher hears of a change before it is made. Safe in a
// signal handler.
void apply_raw()
{
    if (wanted == 0 || !foreground()) {
        return;
    }
    const bool kitty = can_kitty != 0 && kitty_on == 0;
    const bool xterm = can_xterm != 0 && xterm_on == 0;
    is_raw = 1;
    if (kitty) {
        kitty_on = 1;
    }
    if (xterm) {
        xterm_on = 1;
    }
    tell_watcher();
    set_mode(TCSANOW, raw);
    if (kitty) {
        put(kitty_keys_on);
    }
    if (xterm) {
        put(xterm_keys_on);
    }
}

// The terminal as it was found; the watcher hears of it once it is done.
// Safe in a signal handler.
void apply_saved(int when)
{
    if (is_raw != 0 && foreground()) {
        if (kitty_on != 0) {
            put(kitty_keys_off);
        }
        if (xterm_on != 0) {
            put(xterm_keys_off);
        }
        set_mode(when, saved);
        kitty_on = 0;
        xterm_on = 0;
    }
    is_raw = 0;
    tell_watcher();
}

// Ends the process by the same signal, the terminal as it was found.
extern "C" void on_ending(int sig)
{
    apply_saved(TCSANOW);
    // SA_RESETHAND has put back the default action; the signal is delivered
    // again as soon as this handler returns.
    raise(sig);
}

// Ctrl+Z from outside: stop with the terminal restored, and take raw mode
// back when continued in the foreground.
extern "C" void on_tstp(int)
{
    const int e = errno;
    apply_saved(TCSANOW);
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
    apply_raw();
    errno = e;
}

// Continued after a stop: the mode may have been changed meanwhile (after a
// SIGSTOP, which cannot be caught, the terminal was left raw and the shell
// put its own mode back).
extern "C" void on_cont(int)
{
    const int e = errno;
    apply_raw();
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

// The start of a key read: the terminal's mode of now saved, the handlers
// on and raw mode with them, with every signal held meanwhile so that no
// signal finds one without the other; the first time, the watcher, then the
// queries. False when the terminal is gone.
bool begin_key_read()
{
    if (!wait_foreground() || tcgetattr(tty, &saved) != 0) {
        state = console_state::gone;
        return false;
    }
    start_watcher();
    raw = saved;
    // Input: a break is no signal, CR stays CR (Enter is 13) and NL stays NL,
    // no CR is dropped, all 8 bits arrive, and Ctrl+S and Ctrl+Q are keys (no
    // flow control).
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
    // Local: no echo, no line editing, Ctrl+C, Ctrl+Z and Ctrl+\ are keys (no
    // signals), and Ctrl+V is a key (no extended input processing). Output
    // processing stays: the answer's line ends still go out as CR LF.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    // A read returns as soon as one byte is there, with no timer.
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
    apply_raw();
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!asked && is_raw != 0) {
        put(terminal_queries);
        asked = true;
        asked_at = steady::now();
    }
    return true;
}

// The end of a key read: the terminal's mode put back and the handlers off.
// `flush` drops what was typed after the key, unread.
void end_key_read(bool flush)
{
    const sigset_t before = hold_all();
    wanted = 0;
    apply_saved(flush ? TCSAFLUSH : TCSANOW);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (ends_process(sig)) {
            put_back_signal(sig);
        }
    }
    put_back_signal(SIGTSTP);
    put_back_signal(SIGCONT);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// What the answers to the queries said, put where the handlers look: the
// requests go out at once if a key read is under way.
void note_answers()
{
    can_kitty = heard.kitty ? 1 : 0;
    can_xterm = heard.xterm ? 1 : 0;
    if (is_raw != 0 && ((can_kitty != 0 && kitty_on == 0) || (can_xterm != 0 && xterm_on == 0))) {
        const sigset_t before = hold_all();
        apply_raw();
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }
}

// The next byte from the terminal, waiting at most `timeout_ms` (for ever
// when negative), once the requests that the answers read so far allow have
// gone out. A job continued in the background waits until it has the
// terminal again.
int read_byte(int timeout_ms)
{
    note_answers();
    pollfd p{tty, POLLIN, 0};
    for (;;) {
        if (is_raw == 0) { // continued in the background, or the mode could not be set
            if (!wait_foreground()) {
                return byte_closed;
            }
            apply_raw();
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

// The terminal's erase character; where it has none (Emacs's shell), DEL,
// which nearly every terminal's Backspace sends.
int erase_char()
{
    return saved.c_cc[VERASE] == _POSIX_VDISABLE ? 0x7F : saved.c_cc[VERASE];
}

// One key from the terminal; the answers passed over on the way are noted.
key_press read_key()
{
    return decode_key(back, read_byte, erase_char(), &heard);
}

// Before raw mode ends: the answers that are still to come, read until the
// last of them is in or their time is up. Keys read meanwhile are kept when
// `keep`, as keys typed ahead.
void await_answers(bool keep)
{
    const byte_source source = [](int timeout_ms) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(asked_at + answer_wait - steady::now());
        if (heard.device || left.count() <= 0) {
            return static_cast<int>(byte_timeout);
        }
        const int wait = static_cast<int>(left.count());
        return read_byte(timeout_ms < 0 || timeout_ms > wait ? wait : timeout_ms);
    };
    while (asked && !heard.device && is_raw != 0) {
        const key_press k = decode_key(back, source, erase_char(), &heard);
        if (k.code == no_console) {
            return;
        }
        if (keep) {
            push(pending, k);
        }
    }
}

// Whether the totals are typed on this same terminal.
bool totals_typed_here()
{
    return isatty(0) != 0 && tcgetsid(0) == getsid(0);
}

// Whether standard output shows on this terminal: a terminal whose session
// is the program's own.
bool output_on_console()
{
    return isatty(1) != 0 && tcgetsid(1) == getsid(0);
}

} // namespace

void getch_ahead(void (*take_lines)())
{
    if (pending.count > 0 || wanted != 0 || !console_usable() || !foreground()) {
        return;
    }
    if (take_lines != nullptr && totals_typed_here()) {
        take_lines();
    }
    begin_key_read();
}

int getch(std::ostream& shown, const char* prompt)
{
    if (pending.count > 0) {
        return pop(pending);
    }
    if (!console_usable()) {
        return no_console;
    }
    // A broken output ends the program with the terminal as it was.
    if (!shown.flush()) {
        if (wanted != 0) {
            end_key_read(false);
        }
        return no_console;
    }
    if (wanted == 0 && !begin_key_read()) {
        return no_console;
    }
    if (!output_on_console()) {
        put("\r");
        put(tty, prompt, std::strlen(prompt));
    }
    const key_press k = read_key();
    push(pending, k.next);
    // What the number read then takes from the terminal is what the user saw
    // echoed; keys typed ahead when the totals come from elsewhere stay, and
    // are the next keys.
    const bool typed_here = totals_typed_here();
    await_answers(!typed_here);
    end_key_read(typed_here);
    if (typed_here) {
        back = -1;
    }
    if (k.code == no_console) {
        state = console_state::gone; // later reads do not try again
    }
    ended_on_backspace = k.code == key_backspace;
    return k.code;
}

void getch_end()
{
    if (wanted != 0) {
        end_key_read(false);
    }
    if (ended_on_backspace && state == console_state::open && foreground()) {
        put("\r\n");
    }
}
