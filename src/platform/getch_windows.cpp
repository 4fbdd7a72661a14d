// The key read on the Windows console: keyboard events from the console
// input device, with its input mode cleared for the length of one key.
#include "getch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "keyevent.h"
#include "typeahead.h"

namespace {

// How long the end of input typed on the console waits for a Ctrl+C that may
// have caused it (console_input_ended).
constexpr DWORD interrupt_wait_ms = 100;

pending_codes pending; // a key's second code, not handed out yet
bool ended_on_backspace = false;
// The console's input during a key read, and its mode before, for on_break.
HANDLE key_input = INVALID_HANDLE_VALUE;
DWORD saved_mode = 0;

bool is_console(HANDLE h)
{
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != FALSE;
}

// Whether standard output shows on the console.
bool output_on_console()
{
    return is_console(GetStdHandle(STD_OUTPUT_HANDLE));
}

// Whether the totals are typed on the console: standard input is the console.
bool totals_typed_here()
{
    return is_console(GetStdHandle(STD_INPUT_HANDLE));
}

HANDLE open_console(const wchar_t* name)
{
    return CreateFileW(
        name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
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

// Writes `text` on the console's screen, whatever standard output is.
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
    return {e.bKeyDown != FALSE, e.wVirtualKeyCode, e.uChar.UnicodeChar, e.dwControlKeyState};
}

// Takes every event the console holds now, without waiting.
std::vector<key_event> take_queued(HANDLE in)
{
    std::vector<key_event> events;
    DWORD n = 0;
    if (GetNumberOfConsoleInputEvents(in, &n) == FALSE || n == 0) {
        return events;
    }
    std::vector<INPUT_RECORD> records(n);
    if (ReadConsoleInputW(in, records.data(), n, &n) == FALSE) {
        return events;
    }
    for (DWORD i = 0; i < n; ++i) {
        if (records[i].EventType == KEY_EVENT) {
            events.push_back(event_of(records[i].Event.KeyEvent));
        }
    }
    return events;
}

// Puts lines typed ahead back on the console, where the next total reads
// take them, echoed as the user typed them.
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

// The next key pressed, or no_console when the console cannot be read.
key_press wait_key(HANDLE in)
{
    unsigned high = 0;
    for (;;) {
        INPUT_RECORD r;
        DWORD n = 0;
        if (ReadConsoleInputW(in, &r, 1, &n) == FALSE || n != 1) {
            return one_code(no_console);
        }
        if (r.EventType == KEY_EVENT) {
            if (const std::optional<key_press> p = decide_key(event_of(r.Event.KeyEvent), high)) {
                return *p;
            }
        }
    }
}

// The key of a read while the totals are typed on the console: whole lines
// typed ahead are the next totals and go back to the console's queue, the
// first key after them is the key, and what is typed after the key goes, so
// that the next total is only what the user then sees echoed.
key_press key_after_lines(HANDLE in)
{
    const typed_ahead t = split_typed_ahead(take_queued(in));
    const key_press k = t.key ? *t.key : wait_key(in);
    FlushConsoleInputBuffer(in);
    give_back(in, t.lines);
    return k;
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
    if (key_input != INVALID_HANDLE_VALUE) {
        SetConsoleMode(key_input, saved_mode);
    }
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

} // namespace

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

void console_begin()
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
    // typed on the console (Ctrl+Z) waits as long, unseen.
    if (totals_typed_here()) {
        Sleep(interrupt_wait_ms);
    }
}

// The console keeps key events apart from lines of input, and a key pressed
// before the read is still read as a key event: nothing to ready.
void getch_ahead(void (*)()) { }

int getch(std::ostream& shown, const char* prompt)
{
    if (pending.count > 0) {
        return pop(pending);
    }
    const HANDLE in = open_console(L"CONIN$");
    if (in == INVALID_HANDLE_VALUE) {
        return no_console;
    }
    if (GetConsoleMode(in, &saved_mode) == FALSE) {
        CloseHandle(in);
        return no_console;
    }
    // No line input, no echo, and Ctrl+C an ordinary key.
    key_input = in;
    SetConsoleMode(in, 0);
    // A broken output ends the program, as where the console cannot be read.
    if (!shown.flush()) {
        SetConsoleMode(in, saved_mode);
        key_input = INVALID_HANDLE_VALUE;
        CloseHandle(in);
        return no_console;
    }
    if (!output_on_console()) {
        show("\r");
        show(prompt);
    }
    const key_press k = totals_typed_here() ? key_after_lines(in) : wait_key(in);
    SetConsoleMode(in, saved_mode);
    key_input = INVALID_HANDLE_VALUE;
    CloseHandle(in);
    push(pending, k.next);
    ended_on_backspace = k.code == key_backspace;
    return k.code;
}

void getch_end()
{
    if (ended_on_backspace) {
        show("\r\n");
    }
}
