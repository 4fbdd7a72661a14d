// The Windows console's own behaviour besides the key read: Ctrl+C and
// Ctrl+Break, text written in UTF-16, the total prompt where standard output
// does not reach the console, the input mode of a key read, and the lines
// typed ahead given back to the console's input and dropped at the end.
#include "console_windows.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "getch.h"

namespace {

// How long the end of input typed on the console waits for a Ctrl+C that may
// have caused it (console_input_ended).
constexpr DWORD interrupt_wait_ms = 100;

// Whether a key read has the console's input mode cleared, and the mode it
// found, for on_break, which runs on a thread of the console's: atomic, so
// that the handler reads each whole at any moment. The handler opens the
// console's input itself, so it never uses a handle that the key read closes.
std::atomic<bool> key_mode{false};
std::atomic<DWORD> saved_mode{0};

// How many events of the console's input were the program's when it decided
// to end (note_end), taken once by drop_pending; unknown before: on the
// console's thread too, in on_break.
constexpr long end_unknown = -1;
std::atomic<long> held_at_end{end_unknown};

void note_held(long n)
{
    long unknown = end_unknown;
    held_at_end.compare_exchange_strong(unknown, n);
}

bool is_console(HANDLE h)
{
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != FALSE;
}

// Writes `text`, UTF-8, to a console in UTF-16, so that its accents show
// whatever the console's code page.
bool put_wide(HANDLE console, const char* text, std::size_t size)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), wide.data(), n);
    DWORD written = 0;
    return WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != FALSE &&
        written == wide.size();
}

// The console's Ctrl+C (outside a key read, where it is a key) or
// Ctrl+Break: the program ends as an interrupted console program ends, with
// the status that cmd reports for it, and the console's mode as it was found.
// Windows' own handler gives that status too; Wine's gives 0.
BOOL WINAPI on_break(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    if (key_mode.load()) {
        const HANDLE in = open_console(L"CONIN$");
        SetConsoleMode(in, saved_mode.load());
        CloseHandle(in);
    }
    drop_pending();
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

} // namespace

bool output_on_console()
{
    return is_console(GetStdHandle(STD_OUTPUT_HANDLE));
}

bool totals_typed_here()
{
    return is_console(GetStdHandle(STD_INPUT_HANDLE));
}

HANDLE open_console(const wchar_t* name)
{
    return CreateFileW(
        name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

void show(const char* text)
{
    const HANDLE out = open_console(L"CONOUT$");
    if (out != INVALID_HANDLE_VALUE) {
        put_wide(out, text, std::strlen(text));
        CloseHandle(out);
    }
}

key_event event_of(const KEY_EVENT_RECORD& e)
{
    return {e.bKeyDown != FALSE, e.wVirtualKeyCode, e.uChar.UnicodeChar, e.dwControlKeyState, e.wRepeatCount};
}

bool to_key_mode(HANDLE in)
{
    DWORD mode = 0;
    if (GetConsoleMode(in, &mode) == FALSE) {
        return false;
    }
    saved_mode.store(mode);
    key_mode.store(true);
    SetConsoleMode(in, 0);
    return true;
}

void from_key_mode(HANDLE in)
{
    SetConsoleMode(in, saved_mode.load());
    key_mode.store(false);
}

std::vector<key_event> peek_queued(HANDLE in)
{
    std::vector<key_event> events;
    DWORD n = 0;
    if (GetNumberOfConsoleInputEvents(in, &n) == FALSE || n == 0) {
        return events;
    }
    std::vector<INPUT_RECORD> records(n);
    if (PeekConsoleInputW(in, records.data(), n, &n) == FALSE) {
        return events;
    }
    for (DWORD i = 0; i < n; ++i) {
        events.push_back(
            records[i].EventType == KEY_EVENT ? event_of(records[i].Event.KeyEvent) : key_event{false, 0, 0, 0});
    }
    return events;
}

void discard(HANDLE in, std::size_t n)
{
    std::vector<INPUT_RECORD> records(n);
    DWORD held = 0;
    while (n > 0 && GetNumberOfConsoleInputEvents(in, &held) != FALSE && held > 0) {
        DWORD got = 0;
        if (ReadConsoleInputW(in, records.data(), std::min(static_cast<DWORD>(n), held), &got) == FALSE) {
            return;
        }
        n -= got;
    }
}

void give_back(HANDLE in, const std::vector<key_event>& lines)
{
    std::vector<INPUT_RECORD> records;
    for (const key_event& e : lines) {
        INPUT_RECORD r{};
        r.EventType = KEY_EVENT;
        r.Event.KeyEvent.bKeyDown = TRUE;
        r.Event.KeyEvent.wRepeatCount = 1;
        r.Event.KeyEvent.wVirtualKeyCode = static_cast<WORD>(e.vk);
        r.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(e.ch);
        r.Event.KeyEvent.dwControlKeyState = static_cast<DWORD>(e.mods);
        records.push_back(r);
    }
    DWORD written = 0;
    if (!records.empty()) {
        WriteConsoleInputW(in, records.data(), static_cast<DWORD>(records.size()), &written);
    }
}

void note_end()
{
    if (!totals_typed_here()) {
        return; // keys pressed after the last key read are the next program's
    }
    const HANDLE in = open_console(L"CONIN$");
    DWORD n = 0;
    if (in != INVALID_HANDLE_VALUE) {
        GetNumberOfConsoleInputEvents(in, &n);
        CloseHandle(in);
    }
    note_held(static_cast<long>(n));
}

void note_end_on_key()
{
    note_held(0);
}

void drop_pending()
{
    note_end();
    const long n = held_at_end.exchange(0);
    if (n <= 0) {
        return;
    }
    // Opened anew: reading needs read access, which standard input's handle
    // may lack.
    const HANDLE in = open_console(L"CONIN$");
    if (in != INVALID_HANDLE_VALUE) {
        discard(in, static_cast<std::size_t>(n));
        CloseHandle(in);
    }
}

bool put_text(std::FILE* to, const std::string& text)
{
    const HANDLE h = GetStdHandle(to == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (is_console(h)) {
        if (!put_wide(h, text.data(), text.size())) {
            errno = EIO;
            return false;
        }
        return true;
    }
    return std::fwrite(text.data(), 1, text.size(), to) == text.size() && std::fflush(to) == 0;
}

void console_begin(int, char**)
{
    SetConsoleCtrlHandler(on_break, TRUE);
}

void console_prompt(const char* prompt)
{
    if (!output_on_console() && totals_typed_here()) {
        show(prompt);
    }
}

void console_input_ended()
{
    // A line read that Ctrl+C or Ctrl+Break breaks ends with nothing read,
    // as at the end of input, while the console runs on_break in a thread of
    // its own: it is given the time to end the program. The end of input
    // typed on the console (Ctrl+Z) waits as long, unseen; what is typed
    // meanwhile is not the program's.
    if (totals_typed_here()) {
        note_end();
        Sleep(interrupt_wait_ms);
    }
}
