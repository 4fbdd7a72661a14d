// The key read on the Windows console: keyboard events from the console
// input device, with its input mode cleared for the length of one key.
#include "getch.h"

#include <ostream>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "keyevent.h"

int getch(std::ostream& shown)
{
    static int pending = -1;
    static unsigned high = 0;
    if (pending >= 0) {
        const int c = pending;
        pending = -1;
        return c;
    }
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        return -1;
    }
    DWORD saved = 0;
    if (GetConsoleMode(in, &saved) == FALSE) {
        CloseHandle(in);
        return -1;
    }
    // No line input, no echo, and Ctrl+C an ordinary key.
    SetConsoleMode(in, 0);
    shown.flush();
    key_press k{-1, -1};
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
        const key_press p = decide_key(
            {e.bKeyDown != FALSE, e.wVirtualKeyCode, e.wVirtualScanCode, e.uChar.UnicodeChar, e.dwControlKeyState},
            high);
        if (p.code != no_key) {
            k = p;
            break;
        }
    }
    SetConsoleMode(in, saved);
    CloseHandle(in);
    pending = k.next;
    return k.code;
}
