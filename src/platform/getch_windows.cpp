// The key read on the Windows console: keyboard events from the console
// input device, with its input mode cleared for the length of one key.
#include "getch.h"

#include <cstring>
#include <ostream>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "keyevent.h"

namespace {

pending_codes pending; // a key's second code, not handed out yet

// Whether standard output shows on the console.
bool output_on_console()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != FALSE;
}

// Writes `text` on the console's screen, whatever standard output is.
void show(const char* text)
{
    const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, 0, nullptr);
    if (out != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteConsoleA(out, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
        CloseHandle(out);
    }
}

} // namespace

// The console keeps key events apart from lines of input, and a key pressed
// before the read is still read as a key event: nothing to ready.
void getch_ahead(void (*)()) { }

int getch(std::ostream& shown, const char* prompt)
{
    if (pending.count > 0) {
        return pop(pending);
    }
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        return no_console;
    }
    DWORD saved = 0;
    if (GetConsoleMode(in, &saved) == FALSE) {
        CloseHandle(in);
        return no_console;
    }
    // No line input, no echo, and Ctrl+C an ordinary key.
    SetConsoleMode(in, 0);
    shown.flush();
    if (!output_on_console()) {
        show("\r");
        show(prompt);
    }
    key_press k = one_code(no_console);
    unsigned high = 0;
    for (;;) {
        INPUT_RECORD r;
        DWORD n = 0;
        if (ReadConsoleInputW(in, &r, 1, &n) == FALSE || n != 1) {
            break;
        }
        if (r.EventType != KEY_EVENT) {
            continue;
        }
        const KEY_EVENT_RECORD& e = r.Event.KeyEvent;
        const std::optional<key_press> p = decide_key(
            {e.bKeyDown != FALSE, e.wVirtualKeyCode, e.wVirtualScanCode, e.uChar.UnicodeChar, e.dwControlKeyState},
            high);
        if (p) {
            k = *p;
            break;
        }
    }
    SetConsoleMode(in, saved);
    CloseHandle(in);
    push(pending, k.next);
    return k.code;
}

void getch_end() { }
