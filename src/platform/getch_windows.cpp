// The key read on the Windows console: keyboard events from the console
// input device, with its input mode cleared for the length of one key. The
// console's own behaviour (Ctrl+C, text in UTF-16, the lines given back) is
// in console_windows.cpp.
#include "getch.h"

#include <ostream>

#include "console_windows.h"
#include "keyevent.h"
#include "typeahead.h"

namespace {

pending_codes pending; // a key's second code, not handed out yet
bool ended_on_backspace = false;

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
// that the next total is only what the user then sees echoed. Backspace
// ends the program: the lines typed ahead go with it, and what was typed after
// Backspace stays for whoever reads the console next.
key_press key_after_lines(HANDLE in)
{
    const typed_ahead t = split_typed_ahead(peek_queued(in));
    discard(in, t.taken);
    const key_press k = t.key ? *t.key : wait_key(in);
    if (k.code == key_backspace) {
        note_end_on_key();
        return k;
    }
    FlushConsoleInputBuffer(in);
    give_back(in, t.lines);
    return k;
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
    const HANDLE in = open_console(L"CONIN$");
    if (in == INVALID_HANDLE_VALUE) {
        return no_console;
    }
    if (!to_key_mode(in)) {
        CloseHandle(in);
        return no_console;
    }
    // A broken output ends the program, as where the console cannot be read.
    if (!shown.flush()) {
        from_key_mode(in);
        CloseHandle(in);
        return no_console;
    }
    if (!output_on_console()) {
        show("\r");
        show(prompt);
    }
    const key_press k = totals_typed_here() ? key_after_lines(in) : wait_key(in);
    from_key_mode(in);
    CloseHandle(in);
    push(pending, k.next);
    ended_on_backspace = k.code == key_backspace;
    return k.code;
}

void getch_end()
{
    drop_pending();
    if (ended_on_backspace) {
        show("\r\n");
    }
}
