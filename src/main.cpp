// segundos: turns a total of seconds into hours, minutes and seconds.
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#include "dialogue.h"
#include "fdbuf.h"
#include "platform/getch.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Writes a message, UTF-8 text, to standard error. A Windows console is
// written in UTF-16, so that its accents show whatever its code page.
void say(const std::string& text)
{
#ifdef _WIN32
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (err != INVALID_HANDLE_VALUE && GetConsoleMode(err, &mode) != FALSE) {
        const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
        DWORD written = 0;
        WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
#endif
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace

int main()
{
    static fd_buf in_buf(0);
    static fd_buf out_buf(1);
    std::istream in(&in_buf);
    std::ostream out(&out_buf);
    // Output waiting in the buffer leaves before the program waits for input.
    in.tie(&out);
    // A terminal sees every write at once; elsewhere output is buffered and
    // leaves before the program waits, when the buffer fills and at the end.
    if (isatty(1) != 0) {
        out.setf(std::ios::unitbuf);
    }
    dialogue(
        in, out, [&out] { return getch(out); }, isatty(0) != 0);
    out.flush();
    if (out_buf.error() != 0) {
        say(std::string("segundos: erro ao escrever na saída padrão: ") + std::strerror(out_buf.error()) + "\n");
        return 1;
    }
    if (in_buf.error() != 0) {
        say(std::string("segundos: erro ao ler a entrada padrão: ") + std::strerror(in_buf.error()) + "\n");
        return 1;
    }
    return 0;
}
