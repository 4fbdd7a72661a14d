// The key read on POSIX terminals: the controlling terminal in raw mode from
// the moment a key read is readied to the end of the read, restored on every
// way out. The terminal is touched only while the program is in the
// foreground: a background job stops as terminal programs do, and stays
// killable at every moment. Here: the signal handlers, job control, the byte
// and key read and the public functions; the terminal's state in
// terminal.h, the watcher in watcher.h, the queries' answers in answers.h.
#include "getch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <poll.h>
#include <unistd.h>

#include "answers.h"
#include "keydecode.h"
#include "terminal.h"
#include "watcher.h"

namespace {

enum class console_state { unopened, open, gone };

console_state console = console_state::unopened;
struct sigaction old_actions[NSIG]; // the actions the handlers replace

// What the key read keeps from one key to the next.
pending_codes pending; // codes read and not handed out yet
key_backlog back;      // bytes read past the last key: the next key's first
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
    if (console == console_state::unopened) {
        change([](terminal_state& t) { t.fd = open_terminal(O_RDWR); });
        console = terminal().fd >= 0 ? console_state::open : console_state::gone;
    }
    return console == console_state::open;
}

// Ends the process by the same signal, the terminal as it was found.
extern "C" void on_ending(int sig)
{
    change([](terminal_state& t) { apply_saved(t, TCSANOW); });
    // SA_RESETHAND has put back the default action; the signal is delivered
    // again as soon as this handler returns.
    raise(sig);
}

// Ctrl+Z from outside: stop with the terminal restored, and take raw mode
// back when continued in the foreground.
extern "C" void on_tstp(int)
{
    const int e = errno;
    change([](terminal_state& t) { apply_saved(t, TCSANOW); });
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
    change(apply_raw);
    errno = e;
}

// Continued after a stop: the mode may have been changed meanwhile (after a
// SIGSTOP, which cannot be caught, the terminal was left raw and the shell
// put its own mode back).
extern "C" void on_cont(int)
{
    const int e = errno;
    change(apply_raw);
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
        const pid_t fg = tcgetpgrp(terminal().fd);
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

// The terminal's mode of now saved, the handlers on and raw mode with them,
// all with every signal held, so that no signal finds one without the other.
// False when the mode cannot be read.
bool to_key_read(terminal_state& t)
{
    if (tcgetattr(t.fd, &t.saved) != 0) {
        return false;
    }
    t.raw = t.saved;
    // Input: a break is no signal, CR stays CR (Enter is 13) and NL stays NL,
    // no CR is dropped, all 8 bits arrive, and Ctrl+S and Ctrl+Q are keys (no
    // flow control).
    t.raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
    // Local: no echo, no line editing, Ctrl+C, Ctrl+Z and Ctrl+\ are keys (no
    // signals), and Ctrl+V is a key (no extended input processing). Output
    // processing stays: a result's line ends still go out as CR LF.
    t.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    // A read returns as soon as one byte is there, with no timer.
    t.raw.c_cc[VMIN] = 1;
    t.raw.c_cc[VTIME] = 0;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (ends_process(sig)) {
            catch_signal(sig, on_ending, SA_RESETHAND);
        }
    }
    catch_signal(SIGTSTP, on_tstp, 0);
    catch_signal(SIGCONT, on_cont, 0);
    t.wanted = 1;
    apply_raw(t);
    return true;
}

// The terminal's mode put back and the handlers off; `flush` drops what was
// typed after the key, unread.
void from_key_read(terminal_state& t, bool flush)
{
    t.wanted = 0;
    apply_saved(t, flush ? TCSAFLUSH : TCSANOW);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (ends_process(sig)) {
            put_back_signal(sig);
        }
    }
    put_back_signal(SIGTSTP);
    put_back_signal(SIGCONT);
}

// The start of a key read, raw mode on; the first time, the watcher, then the
// queries. False when the terminal is gone.
bool begin_key_read()
{
    if (!wait_foreground()) {
        console = console_state::gone;
        return false;
    }
    start_watcher(terminal().fd);
    bool raw = false;
    change([&raw](terminal_state& t) { raw = to_key_read(t); });
    if (!raw) {
        console = console_state::gone;
        return false;
    }
    ask_terminal();
    return true;
}

void end_key_read(bool flush)
{
    change([flush](terminal_state& t) { from_key_read(t, flush); });
}

// The next byte from the terminal, waiting at most `timeout_ms` (for ever
// when negative), once the requests that the answers read so far allow have
// gone out. A job continued in the background waits until it has the
// terminal again.
int read_byte(int timeout_ms)
{
    note_answers();
    pollfd p{terminal().fd, POLLIN, 0};
    for (;;) {
        if (terminal().is_raw == 0) { // continued in the background, or the mode could not be set
            if (!wait_foreground()) {
                return byte_closed;
            }
            change(apply_raw);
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
        const ssize_t n = read(terminal().fd, &c, 1);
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
    const cc_t erase = terminal().saved.c_cc[VERASE];
    return erase == _POSIX_VDISABLE ? 0x7F : erase;
}

// One key from the terminal; the answers passed over on the way are noted.
key_press read_key()
{
    return decode_key(back, read_byte, erase_char(), &answers_heard());
}

} // namespace

void getch_ahead(void (*take_lines)())
{
    if (pending.count > 0 || terminal().wanted != 0 || !console_usable() || !foreground()) {
        return;
    }
    if (take_lines != nullptr && on_terminal(STDIN_FILENO)) {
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
        if (terminal().wanted != 0) {
            end_key_read(false);
        }
        return no_console;
    }
    if (terminal().wanted == 0 && !begin_key_read()) {
        return no_console;
    }
    if (!on_terminal(STDOUT_FILENO)) {
        put("\r");
        put(terminal().fd, prompt, std::strlen(prompt));
    }
    const key_press k = read_key();
    push(pending, k.next);
    // What the number read then takes from the terminal is what the user saw
    // echoed; keys typed ahead when the totals come from elsewhere stay, and
    // are the next keys.
    const bool typed_here = on_terminal(STDIN_FILENO);
    await_answers(!typed_here, back, read_byte, erase_char(), pending);
    end_key_read(typed_here);
    if (typed_here) {
        back = {};
    }
    if (k.code == no_console) {
        console = console_state::gone; // later reads do not try again
    }
    ended_on_backspace = k.code == key_backspace;
    return k.code;
}

void getch_end()
{
    if (terminal().wanted != 0) {
        end_key_read(false);
    }
    if (ended_on_backspace && console == console_state::open && foreground()) {
        put("\r\n");
    }
}
