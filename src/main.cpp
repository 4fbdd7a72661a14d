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

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr char usage[] = "Uso: segundos [--help | --version]\n"
                         "\n"
                         "Converte um total de segundos em horas, minutos e segundos.\n"
                         "Digite um total inteiro (decimal, 0x hexadecimal, 0 octal, com sinal + ou -)\n"
                         "e tecle Enter: o programa mostra as horas, os minutos e os segundos e espera\n"
                         "uma tecla. BACKSPACE encerra; qualquer outra tecla pede o próximo total.\n"
                         "\n"
                         "Os totais também podem vir de um arquivo ou de um pipe:\n"
                         "  printf '3661\\n86400\\n' | segundos\n"
                         "Sem terminal de controle (sob setsid ou cron) nenhuma tecla é esperada.\n"
                         "\n"
                         "Status de saída: 0 ao teclar BACKSPACE ou no fim da entrada;\n"
                         "1 em erro de leitura ou de escrita.\n"
                         "\n"
                         "Mais informações: veja man segundos.\n";

constexpr char version[] = "segundos " SEGUNDOS_VERSION "\n";

// Shown on the console while the program waits for a key, when standard
// output does not reach the console.
constexpr char key_prompt[] = "Tecle BACKSPACE para sair ";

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

// The message for a failed read or write of a standard stream; status 1.
int failed(const char* what, int err)
{
    const char* why = cause(err);
    say(std::string("segundos: erro ao ") + what + ": " + (why != nullptr ? why : std::strerror(err)) + "\n");
    return 1;
}

// --help and --version answer, as every packaged tool does; any other
// argument is ignored. Returns the exit status when one answered.
int answer(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* text = std::strcmp(argv[i], "--help") == 0 ? usage
            : std::strcmp(argv[i], "--version") == 0           ? version
                                                               : nullptr;
        if (text != nullptr) {
            if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
                return failed("escrever na saída padrão", errno);
            }
            return 0;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const int answered = answer(argc, argv);
    if (answered >= 0) {
        return answered;
    }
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
        in, out, [&out] { return getch(out, key_prompt); }, isatty(0) != 0,
        [] { getch_ahead([] { in_buf.take_ready(); }); });
    getch_end();
    out.flush();
    if (out_buf.error() != 0) {
        return failed("escrever na saída padrão", out_buf.error());
    }
    if (in_buf.error() != 0) {
        return failed("ler a entrada padrão", in_buf.error());
    }
    return 0;
}
