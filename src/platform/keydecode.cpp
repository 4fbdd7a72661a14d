#include "keydecode.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int esc = 27;
constexpr int ctrl_h = 8;
constexpr int del = 127;
constexpr int replacement = 0xFFFD;

// What a sequence can stand for besides a key press: something that is not a
// key (a mouse or focus report, a paste marker), passed over; and "ESC [ M",
// which is st's Ctrl+Delete alone and an X10 mouse report with three bytes
// after it.
constexpr int passed = -2;
constexpr int x10_or_delete = -3;

struct reader {
    int& back;
    const byte_source& source;
    int erase;

    // The next byte of the key under way, or a timeout / closed code.
    int get(int timeout_ms)
    {
        if (back >= 0) {
            const int b = back;
            back = -1;
            return b;
        }
        return source(timeout_ms);
    }

    // A byte that belongs to the next key.
    void unget(int b) { back = b; }

    bool is_erase(int b) const { return b == erase || b == ctrl_h; }
};

constexpr key_press one(int code)
{
    return {code, -1};
}

// A control character typed with Alt: the key itself, except Alt+Backspace.
key_press with_alt(const reader& r, int c)
{
    if (r.is_erase(c)) {
        return two_codes(key_alt_backspace);
    }
    return c == 0 ? two_codes(key_ctrl_space) : one(c);
}

// A character that has been read whole. The C1 controls, U+0080 to U+009F,
// are what 8-bit Meta (xterm's Alt) makes of a control character: Alt with
// the character 0x80 lower.
key_press character(const reader& r, int cp)
{
    return cp >= 0x80 && cp <= 0x9F ? with_alt(r, cp - 0x80) : one(cp);
}

// The rest of a UTF-8 character whose first byte is `lead`.
key_press utf8(reader& r, int lead)
{
    int need = 0;
    int cp = 0;
    int least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3, cp = lead & 0x07, least = 0x10000;
    } else {
        return character(r, lead);
    }
    for (int i = 0; i < need; ++i) {
        const int c = r.get(key_gap_ms);
        if (c < 0 || (c & 0xC0) != 0x80) {
            if (c >= 0) {
                r.unget(c);
            }
            // A lead byte alone is a character of a one-byte charset.
            return i == 0 ? character(r, lead) : one(replacement);
        }
        cp = cp << 6 | (c & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return one(replacement);
    }
    return character(r, cp);
}

// A key that is not an escape sequence, starting with byte `b`.
key_press plain(reader& r, int b)
{
    if (r.is_erase(b)) {
        return one(8);
    }
    if (b == 0) {
        return two_codes(key_ctrl_space);
    }
    if (b >= 0x80) {
        return utf8(r, b);
    }
    return one(b);
}

// An escape sequence as read: "ESC [" (CSI) or "ESC O" (SS3), a private
// marker, parameters, and a final byte.
struct seq {
    int intro = 0;
    int marker = 0;    // '<', '=', '>', '?', or '[' (the Linux console's F1 to F5)
    int count = 0;     // how many parameters, empty ones included
    int param[3] = {}; // the first value of each of the first three, 0 if empty
    int event = 0;     // a key report's event: 1 (or none) press, 2 repeat, 3 release
    int final = 0;
};

constexpr int any = -1;
constexpr int csi = '[';
constexpr int ss3 = 'O';
constexpr int both = 0;

// A key sequence: introducer, marker, first parameter (0 when there is none,
// `any` for any value) and final byte, and what it stands for. The first entry
// that matches counts. Modifiers are dropped: they travel in the other
// parameters ("ESC [ 1 ; 5 A" is Ctrl+Up) or, on rxvt, in the final byte.
struct form {
    int intro;
    int marker;
    int number;
    int final;
    key_press press;
};

constexpr form forms[] = {
    // Arrows, Home, End and the keypad's 5: xterm, VT220, VTE, konsole, kitty,
    // alacritty, st, screen, tmux; "ESC O" in application cursor mode.
    {both, 0, any, 'A', two_codes(key_up)},
    {both, 0, any, 'B', two_codes(key_down)},
    {both, 0, any, 'C', two_codes(key_right)},
    {both, 0, any, 'D', two_codes(key_left)},
    {both, 0, any, 'H', two_codes(key_home)},
    {both, 0, any, 'F', two_codes(key_end)},
    {both, 0, any, 'E', two_codes(key_begin)},
    {csi, 0, any, 'G', two_codes(key_begin)}, // the Linux console
    // F1 to F4; st's Delete is "ESC [ P" with no parameter.
    {csi, 0, 0, 'P', two_codes(key_delete)},
    {both, 0, any, 'P', two_codes(key_f(1))},
    {both, 0, any, 'Q', two_codes(key_f(2))},
    {both, 0, any, 'R', two_codes(key_f(3))},
    {both, 0, any, 'S', two_codes(key_f(4))},
    {csi, '[', any, 'A', two_codes(key_f(1))}, // the Linux console: ESC [ [ A to E
    {csi, '[', any, 'B', two_codes(key_f(2))},
    {csi, '[', any, 'C', two_codes(key_f(3))},
    {csi, '[', any, 'D', two_codes(key_f(4))},
    {csi, '[', any, 'E', two_codes(key_f(5))},
    {csi, 0, any, 'Z', one('\t')}, // Shift+Tab: Tab
    // rxvt: Shift+arrows "ESC [ a" to "d", Ctrl+arrows "ESC O a" to "d".
    {both, 0, any, 'a', two_codes(key_up)},
    {both, 0, any, 'b', two_codes(key_down)},
    {both, 0, any, 'c', two_codes(key_right)},
    {both, 0, any, 'd', two_codes(key_left)},
    // st's editing keys with Shift or Ctrl, and its Insert.
    {csi, 0, 4, 'h', two_codes(key_insert)},
    {csi, 0, 0, 'J', two_codes(key_end)},
    {csi, 0, 2, 'J', two_codes(key_home)},
    {csi, 0, 0, 'K', two_codes(key_end)},
    {csi, 0, 2, 'K', two_codes(key_delete)},
    {csi, 0, 0, 'L', two_codes(key_insert)},
    {csi, 0, 0, 'M', {x10_or_delete, -1}},
    // "ESC [ n ~" (rxvt: "$" with Shift, "^" with Ctrl, "@" with both).
    {csi, 0, 1, '~', two_codes(key_home)}, // Find, where Home is
    {csi, 0, 2, '~', two_codes(key_insert)},
    {csi, 0, 3, '~', two_codes(key_delete)},
    {csi, 0, 4, '~', two_codes(key_end)}, // Select, where End is
    {csi, 0, 5, '~', two_codes(key_page_up)},
    {csi, 0, 6, '~', two_codes(key_page_down)},
    {csi, 0, 7, '~', two_codes(key_home)},
    {csi, 0, 8, '~', two_codes(key_end)},
    {csi, 0, 11, '~', two_codes(key_f(1))},
    {csi, 0, 12, '~', two_codes(key_f(2))},
    {csi, 0, 13, '~', two_codes(key_f(3))},
    {csi, 0, 14, '~', two_codes(key_f(4))},
    {csi, 0, 15, '~', two_codes(key_f(5))},
    {csi, 0, 17, '~', two_codes(key_f(6))},
    {csi, 0, 18, '~', two_codes(key_f(7))},
    {csi, 0, 19, '~', two_codes(key_f(8))},
    {csi, 0, 20, '~', two_codes(key_f(9))},
    {csi, 0, 21, '~', two_codes(key_f(10))},
    {csi, 0, 23, '~', two_codes(key_f(11))},
    {csi, 0, 24, '~', two_codes(key_f(12))},
    {csi, 0, 25, '~', two_codes(key_f(13))}, // F13 to F20, also rxvt's and the
    {csi, 0, 26, '~', two_codes(key_f(14))}, // Linux console's Shift+F3 to F10
    {csi, 0, 28, '~', two_codes(key_f(15))}, // Help
    {csi, 0, 29, '~', two_codes(key_f(16))}, // Do
    {csi, 0, 31, '~', two_codes(key_f(17))},
    {csi, 0, 32, '~', two_codes(key_f(18))},
    {csi, 0, 33, '~', two_codes(key_f(19))},
    {csi, 0, 34, '~', two_codes(key_f(20))},
    // The keypad in application mode: its digits and point as the keys they
    // are without Num Lock, the others as the characters they type.
    {ss3, 0, any, 'p', two_codes(key_insert)},
    {ss3, 0, any, 'q', two_codes(key_end)},
    {ss3, 0, any, 'r', two_codes(key_down)},
    {ss3, 0, any, 's', two_codes(key_page_down)},
    {ss3, 0, any, 't', two_codes(key_left)},
    {ss3, 0, any, 'u', two_codes(key_begin)},
    {ss3, 0, any, 'v', two_codes(key_right)},
    {ss3, 0, any, 'w', two_codes(key_home)},
    {ss3, 0, any, 'x', two_codes(key_up)},
    {ss3, 0, any, 'y', two_codes(key_page_up)},
    {ss3, 0, any, 'n', two_codes(key_delete)},
    {ss3, 0, any, 'j', one('*')},
    {ss3, 0, any, 'k', one('+')},
    {ss3, 0, any, 'l', one(',')},
    {ss3, 0, any, 'm', one('-')},
    {ss3, 0, any, 'o', one('/')},
    {ss3, 0, any, 'X', one('=')},
    {ss3, 0, any, 'M', one('\r')},
    {ss3, 0, any, 'I', one('\t')},
    {ss3, 0, any, ' ', one(' ')},
    // Not keys: what a terminal reports when a program left its mouse, focus
    // or bracketed-paste reporting on (urxvt's and SGR mouse reports, focus in
    // and out, the start and end of a paste).
    {csi, 0, any, 'M', {passed, -1}},
    {csi, '<', any, 'M', {passed, -1}},
    {csi, '<', any, 'm', {passed, -1}},
    {csi, 0, 0, 'I', {passed, -1}},
    {csi, 0, 0, 'O', {passed, -1}},
    {csi, 0, 200, '~', {passed, -1}},
    {csi, 0, 201, '~', {passed, -1}},
};

bool matches(const form& f, const seq& s)
{
    return (f.intro == both || f.intro == s.intro) && f.marker == s.marker &&
        (f.number == any || f.number == s.param[0]) && f.final == s.final;
}

// Kitty's codes, in Unicode's private use area, for keys without a character.
constexpr int kitty_first = 57344;
constexpr int kitty_caps_lock = 57358;
constexpr int kitty_num_lock = 57360;
constexpr int kitty_f13 = 57376;
constexpr int kitty_kp_0 = 57399;
constexpr int kitty_kp_left = 57417;
constexpr int kitty_left_shift = 57441;
constexpr int kitty_iso_level5_shift = 57454;

// A key reported with its modifiers: "ESC [ code ; modifiers u" (kitty's
// keyboard protocol, xterm's formatOtherKeys) or "ESC [ 27 ; modifiers ; code
// ~" (xterm's modifyOtherKeys). A character key returns what it returns when
// it is not so reported.
key_press reported(int code, int modifiers, int event)
{
    const int mods = modifiers > 0 ? modifiers - 1 : 0;
    const bool shift = (mods & 1) != 0;
    const bool alt = (mods & 2) != 0;
    const bool ctrl = (mods & 4) != 0;
    if (event == 3) {
        return one(passed); // a key release
    }
    if (code == 0) {
        return two_codes(key_ctrl_space);
    }
    if (code == ctrl_h || code == del) { // Backspace
        if (ctrl) {
            return one(del);
        }
        return alt ? two_codes(key_alt_backspace) : one(8);
    }
    if (code >= kitty_first && code <= 63743) {
        // Lone modifiers and lock keys are passed over, as on the console.
        if ((code >= kitty_left_shift && code <= kitty_iso_level5_shift) ||
            (code >= kitty_caps_lock && code <= kitty_num_lock)) {
            return one(passed);
        }
        if (code >= kitty_f13 && code < kitty_f13 + 8) {
            return two_codes(key_f(code - kitty_f13 + 13));
        }
        if (code >= kitty_kp_0 && code <= kitty_kp_0 + 9) {
            return one('0' + code - kitty_kp_0);
        }
        constexpr int keypad[] = {'.', '/', '*', '-', '+', '\r', '=', ','};
        if (code > kitty_kp_0 + 9 && code < kitty_kp_left) {
            return one(keypad[code - kitty_kp_0 - 10]);
        }
        constexpr int moves[] = {key_left, key_right, key_up, key_down, key_page_up, key_page_down, key_home, key_end,
            key_insert, key_delete, key_begin};
        if (code >= kitty_kp_left && code < kitty_kp_left + 11) {
            return two_codes(moves[code - kitty_kp_left]);
        }
        return two_codes(key_other);
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return two_codes(key_other);
    }
    if (ctrl) {
        // The control characters these keys send when not so reported.
        int c = code;
        if (code >= 0x40 && code < del) {
            c = code & 0x1F;
        } else if (code == ' ' || code == '2') {
            c = 0;
        } else if (code >= '3' && code <= '7') {
            c = code - '3' + esc;
        } else if (code == '/') {
            c = 0x1F;
        }
        return c == 0 ? two_codes(key_ctrl_space) : one(c);
    }
    if (shift && code >= 'a' && code <= 'z') {
        return one(code - 'a' + 'A');
    }
    return one(code);
}

bool is_param(int c)
{
    return c >= 0x30 && c <= 0x3F;
}

// Adds one digit to a parameter, which saturates past any code point.
int add_digit(int n, int c)
{
    return n > 0x10FFFF ? n : n * 10 + (c - '0');
}

// A mouse report's button, column and row are each one byte from 32 up.
bool is_x10_byte(int c)
{
    return c >= 0x20 && c != del;
}

key_press x10_mouse_or_delete(reader& r)
{
    for (int i = 0; i < 3; ++i) {
        const int c = r.get(key_gap_ms);
        if (!is_x10_byte(c)) {
            if (c >= 0) {
                r.unget(c);
            }
            return i == 0 ? two_codes(key_delete) : one(esc); // or a report cut short
        }
    }
    return one(passed);
}

// After "ESC [" (CSI) or "ESC O" (SS3): a marker, parameters, intermediates
// and a final byte. `alone` is the Alt key to report when nothing follows the
// introducer.
key_press sequence(reader& r, int alone)
{
    seq s;
    s.intro = alone;
    int c = r.get(key_gap_ms);
    if (c < 0) {
        return one(alone);
    }
    if (s.intro == csi && (c == '[' || (c >= '<' && c <= '?'))) {
        s.marker = c;
        c = r.get(key_gap_ms);
    }
    int sub = 0; // which value of the current parameter, after ':'
    for (; is_param(c); c = r.get(key_gap_ms)) {
        if (s.count == 0) {
            s.count = 1;
        }
        if (c == ';') {
            ++s.count, sub = 0;
        } else if (c == ':') {
            ++sub;
        } else if (c <= '9' && s.count <= 3 && sub == 0) {
            s.param[s.count - 1] = add_digit(s.param[s.count - 1], c);
        } else if (c <= '9' && s.count == 2 && sub == 1) {
            s.event = add_digit(s.event, c);
        }
    }
    // rxvt's editing and function keys with modifiers end in these.
    const bool rxvt = s.intro == csi && s.marker == 0 && s.count > 0 && (c == '$' || c == '^' || c == '@');
    const int lowest_final = s.intro == ss3 ? 0x20 : 0x40;
    for (; !rxvt && s.intro == csi && c >= 0x20 && c <= 0x2F; c = r.get(key_gap_ms)) { }
    if (c < 0) {
        return one(esc); // cut short
    }
    if (!rxvt && (c < lowest_final || c > 0x7E)) {
        r.unget(c); // not part of the sequence: the next key's first byte
        return one(esc);
    }
    s.final = rxvt ? '~' : c;
    if (s.intro == csi && s.marker == 0 && c == 'u' && s.count > 0) {
        return reported(s.param[0], s.param[1], s.event);
    }
    if (s.intro == csi && s.marker == 0 && c == '~' && s.param[0] == 27 && s.count >= 3) {
        return reported(s.param[2], s.param[1], 0);
    }
    const form* const f =
        std::find_if(std::begin(forms), std::end(forms), [&s](const form& x) { return matches(x, s); });
    if (f == std::end(forms)) {
        return two_codes(key_other);
    }
    return f->press.code == x10_or_delete ? x10_mouse_or_delete(r) : f->press;
}

// What follows an Escape byte: nothing (the Escape key), a sequence, or a key
// pressed with Alt.
key_press after_escape(reader& r)
{
    int c = r.get(key_gap_ms);
    if (c < 0) {
        return one(esc);
    }
    if (c == esc) { // Alt with a key that sends a sequence, or Alt+Escape
        c = r.get(key_gap_ms);
        if (c != '[' && c != 'O') {
            if (c >= 0) {
                r.unget(c);
            }
            return one(esc);
        }
    }
    if (c == '[' || c == 'O') {
        return sequence(r, c);
    }
    return c < 0x20 || c == del ? with_alt(r, c) : plain(r, c);
}

} // namespace

key_press decode_key(int& back, const byte_source& next, int erase)
{
    reader r{back, next, erase};
    for (;;) {
        const int b = r.get(-1);
        if (b < 0) {
            return {-1, -1};
        }
        const key_press k = b == esc ? after_escape(r) : plain(r, b);
        if (k.code != passed) {
            return k;
        }
    }
}
