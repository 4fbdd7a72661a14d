// segundos: turns a total of seconds into hours, minutes and seconds.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#include "cause.h"
#include "dialogue.h"
#include "fdbuf.h"
#include "platform/getch.h"
#include "texts.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

namespace {

constexpr char version[] = "segundos " SEGUNDOS_VERSION "\n";

// The message for a failed read or write of a standard stream; status 1.
int failed(const char* what, int err)
{
    const char* why = cause(err);
    put_text(stderr, std::string(failure_head) + what + ": " + (why != nullptr ? why : std::strerror(err)) + "\n");
    return 1;
}

// --help and --version print their text, as every packaged tool does; any
// other argument is ignored. Returns the exit status when one was given.
int help_or_version(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const bool help = std::strcmp(argv[i], "--help") == 0;
        if (help || std::strcmp(argv[i], "--version") == 0) {
            if (!put_text(stdout, help ? std::string(usage_head) + usage_rest : version)) {
                return failed(writing_output, errno);
            }
            return 0;
        }
    }
    return -1;
}

// The standard streams, in static storage: getch_ahead takes a plain
// function pointer (take_typed_lines), which can reach in_buf only there,
// and each buffer's 128 KiB stays off the stack.
fd_buf in_buf(0);
fd_buf out_buf(1);
std::istream in(&in_buf);
std::ostream out(&out_buf);

// The dialogue's key: one key press from the console, the dialogue's output
// on screen first. The key prompt is shown on the console too when standard
// output does not reach it (as is the total prompt when the totals are typed
// there).
int read_key()
{
    return getch(out, key_prompt);
}

// Whole lines typed ahead, taken into standard input's buffer while they can
// still be told from the key: they are the next totals.
void take_typed_lines()
{
    in_buf.take_ready();
}

// A total has been read: the console is readied for the key read that
// follows its result.
void ready_key()
{
    getch_ahead(take_typed_lines);
}

} // namespace

int main(int argc, char** argv)
{
    const int given = help_or_version(argc, argv);
    if (given >= 0) {
        return given;
    }
    console_begin(argc, argv);
    // Output waiting in the buffer leaves before the program waits for input.
    in.tie(&out);
    // A terminal sees every write at once; elsewhere output is buffered and
    // leaves before the program waits, when the buffer fills and at the end.
    if (isatty(1) != 0) {
        out.setf(std::ios::unitbuf);
    }
    // The total prompt is shown on the console only when the totals are
    // typed there: from a file or a pipe no prompt is looked for it (a line
    // rejected there would otherwise cost a look at the console each).
    const bool typed = isatty(0) != 0;
    const bool read = dialogue(in, out, read_key, typed, ready_key, typed ? console_prompt : nullptr);
    if (in.eof()) {
        console_input_ended();
    }
    getch_end();
    out.flush();
    if (out_buf.error() != 0) {
        return failed(writing_output, out_buf.error());
    }
    if (in_buf.error() != 0) {
        return failed(reading_input, in_buf.error());
    }
    if (!read) {
        put_text(stderr, std::string(failure_head) + reading_input + ": " + utf16_text);
        return 1;
    }
    return 0;
}
