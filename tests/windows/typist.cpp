// A typist for the Windows console tests: starts a command in its own console
// and writes key events into that console's input at chosen moments, as a
// user's keyboard would, then waits for the command to end. The console of a
// terminal (Wine's, in a tmux pane) cannot type every key: Ctrl+Z is no end
// of input there, and keys sent from outside come at no moment one can choose
// against what the program does.
//
//   typist.exe COMMAND STEP...
//
// Each step, in order:
//   see:N:TEXT    wait until the screen shows TEXT at least N times
//   type:KEYS     write KEYS, each a press and a release, in one go
//   slow:MS:KEYS  write KEYS one every MS milliseconds
//   taken         wait until the console's input holds no key press: the
//                 line read has taken what was typed
//   wait:MS       wait MS milliseconds
// KEYS are characters, and {enter}, {bs}, {ctrl-z} for those keys.
// Exits with COMMAND's status, or 2 when a step cannot be done.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

constexpr DWORD wait_limit_ms = 30000;
constexpr DWORD poll_ms = 10;

HANDLE console(const wchar_t* name)
{
    return CreateFileW(
        name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

[[noreturn]] void give_up(const std::string& why)
{
    std::fprintf(stderr, "typist: %s\n", why.c_str());
    std::exit(2);
}

std::wstring wide(const std::string& s)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

INPUT_RECORD key(bool down, WORD vk, wchar_t ch, DWORD mods)
{
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    r.Event.KeyEvent.uChar.UnicodeChar = ch;
    r.Event.KeyEvent.dwControlKeyState = mods;
    return r;
}

// One key's events: Ctrl pressed around a control key, as a keyboard sends it.
std::vector<INPUT_RECORD> press(WORD vk, wchar_t ch, DWORD mods)
{
    std::vector<INPUT_RECORD> r;
    if (mods == LEFT_CTRL_PRESSED) {
        r.push_back(key(true, VK_CONTROL, 0, mods));
    }
    r.push_back(key(true, vk, ch, mods));
    r.push_back(key(false, vk, ch, mods));
    if (mods == LEFT_CTRL_PRESSED) {
        r.push_back(key(false, VK_CONTROL, 0, 0));
    }
    return r;
}

// KEYS as the events of each key, one list a key.
std::vector<std::vector<INPUT_RECORD>> keys_of(const std::string& text)
{
    struct named {
        const char* name;
        WORD vk;
        wchar_t ch;
        DWORD mods;
    };
    static const named names[] = {
        {"{enter}", VK_RETURN, L'\r', 0}, {"{bs}", VK_BACK, L'\b', 0}, {"{ctrl-z}", 'Z', 0x1A, LEFT_CTRL_PRESSED}};
    std::vector<std::vector<INPUT_RECORD>> keys;
    const std::wstring w = wide(text);
    for (std::size_t i = 0; i < w.size();) {
        bool found = false;
        for (const named& n : names) {
            const std::wstring name = wide(n.name);
            if (w.compare(i, name.size(), name) == 0) {
                keys.push_back(press(n.vk, n.ch, n.mods));
                i += name.size();
                found = true;
                break;
            }
        }
        if (!found) {
            const SHORT scan = VkKeyScanW(w[i]);
            const DWORD shift = (scan & 0x100) != 0 ? SHIFT_PRESSED : 0;
            keys.push_back(press(static_cast<WORD>(scan & 0xFF), w[i], shift));
            ++i;
        }
    }
    return keys;
}

void write_keys(HANDLE in, const std::vector<INPUT_RECORD>& records)
{
    DWORD written = 0;
    if (WriteConsoleInputW(in, records.data(), static_cast<DWORD>(records.size()), &written) == FALSE ||
        written != records.size()) {
        give_up("cannot write the console's input");
    }
}

// How many times the console's screen shows `text`.
int shown(const std::wstring& text)
{
    const HANDLE out = console(L"CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (out == INVALID_HANDLE_VALUE || GetConsoleScreenBufferInfo(out, &info) == FALSE) {
        give_up("cannot read the console's screen");
    }
    const DWORD size = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    std::wstring screen(size, L' ');
    DWORD got = 0;
    ReadConsoleOutputCharacterW(out, screen.data(), size, COORD{0, 0}, &got);
    CloseHandle(out);
    int count = 0;
    for (std::size_t at = screen.find(text); at != std::wstring::npos; at = screen.find(text, at + 1)) {
        ++count;
    }
    return count;
}

// How many key presses the console's input holds: the line read leaves the
// release of the Enter that ended its line.
DWORD presses_held(HANDLE in)
{
    DWORD n = 0;
    if (GetNumberOfConsoleInputEvents(in, &n) == FALSE) {
        give_up("cannot read the console's input");
    }
    if (n == 0) {
        return 0;
    }
    std::vector<INPUT_RECORD> held(n);
    if (PeekConsoleInputW(in, held.data(), n, &n) == FALSE) {
        give_up("cannot read the console's input");
    }
    DWORD presses = 0;
    for (DWORD i = 0; i < n; ++i) {
        presses += held[i].EventType == KEY_EVENT && held[i].Event.KeyEvent.bKeyDown != FALSE ? 1 : 0;
    }
    return presses;
}

template <class Done> void wait_until(const std::string& what, Done done)
{
    for (DWORD waited = 0; !done(); waited += poll_ms) {
        if (waited > wait_limit_ms) {
            give_up("timed out waiting for " + what);
        }
        Sleep(poll_ms);
    }
}

// The number before the first ':' of `s`, and the rest after it.
std::pair<int, std::string> number_then(const std::string& s)
{
    const std::size_t colon = s.find(':');
    if (colon == std::string::npos) {
        give_up("no number in " + s);
    }
    return {std::atoi(s.substr(0, colon).c_str()), s.substr(colon + 1)};
}

void step(HANDLE in, const std::string& s)
{
    if (s.rfind("see:", 0) == 0) {
        const auto [n, text] = number_then(s.substr(4));
        const std::wstring w = wide(text);
        wait_until("the screen to show " + text, [&] { return shown(w) >= n; });
    } else if (s.rfind("type:", 0) == 0) {
        std::vector<INPUT_RECORD> all;
        for (const auto& k : keys_of(s.substr(5))) {
            all.insert(all.end(), k.begin(), k.end());
        }
        write_keys(in, all);
    } else if (s.rfind("slow:", 0) == 0) {
        const auto [ms, text] = number_then(s.substr(5));
        for (const auto& k : keys_of(text)) {
            write_keys(in, k);
            Sleep(static_cast<DWORD>(ms));
        }
    } else if (s == "taken") {
        wait_until("the input to be read", [&] { return presses_held(in) == 0; });
    } else if (s.rfind("wait:", 0) == 0) {
        Sleep(static_cast<DWORD>(std::atoi(s.c_str() + 5)));
    } else {
        give_up("unknown step " + s);
    }
}

// A Ctrl+C typed is the command's, not the typist's. A handler rather than
// the flag that ignores it, which the command would inherit.
BOOL WINAPI ignore(DWORD)
{
    return TRUE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        give_up("usage: typist COMMAND STEP...");
    }
    SetConsoleCtrlHandler(ignore, TRUE);
    const HANDLE in = console(L"CONIN$");
    if (in == INVALID_HANDLE_VALUE) {
        give_up("no console");
    }
    std::wstring command = wide(argv[1]);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) == FALSE) {
        give_up("cannot start " + std::string(argv[1]));
    }
    for (int i = 2; i < argc; ++i) {
        step(in, argv[i]);
    }
    DWORD status = 0;
    if (WaitForSingleObject(pi.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        GetExitCodeProcess(pi.hProcess, &status) == FALSE) {
        give_up("cannot learn how the command ended");
    }
    return static_cast<int>(status);
}
