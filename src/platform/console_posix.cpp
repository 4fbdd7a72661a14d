// What the program shows on a POSIX terminal besides the key read: the total
// prompt where standard output does not reach the terminal, and its texts.
#include "getch.h"

#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "terminal.h"

namespace {

// Whether the totals are typed on the controlling terminal, and standard
// output goes elsewhere: then the terminal alone would show no prompt.
bool prompt_unseen(int tty)
{
    const pid_t session = getsid(0);
    const bool typed_here = isatty(0) != 0 && tcgetsid(0) == session;
    const bool output_here = isatty(1) != 0 && tcgetsid(1) == session;
    return typed_here && !output_here && tcgetpgrp(tty) == getpgrp();
}

} // namespace

bool put_text(std::FILE* to, const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), to) == text.size() && std::fflush(to) == 0;
}

// SIGINT ends the program at a total prompt, as the terminal sends it.
void console_begin() { }

void console_input_ended() { }

void console_prompt(const char* prompt)
{
    // Opened for each prompt, as the key read keeps its own descriptor of the
    // terminal: a prompt waits for a person, who is far slower.
    const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        return;
    }
    if (prompt_unseen(tty)) {
        put(tty, prompt, std::strlen(prompt));
    }
    close(tty);
}
