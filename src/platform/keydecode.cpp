#include "keydecode.h"

namespace {

constexpr int esc = 27;
constexpr int ctrl_h = 8;
constexpr int replacement = 0xFFFD;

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

key_press one(int code)
{
    return {code, -1};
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
        return one(lead);
    }
    for (int i = 0; i < need; ++i) {
        const int c = r.get(key_gap_ms);
        if (c < 0 || (c & 0xC0) != 0x80) {
            if (c >= 0) {
                r.unget(c);
            }
            // A lead byte alone is a character of a one-byte charset.
            return one(i == 0 ? lead : replacement);
        }
        cp = cp << 6 | (c & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return one(replacement);
    }
    return one(cp);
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

// The keys of "ESC [ n ~" (also "$", "^" and "@" on rxvt) by their number.
key_press tilde(int n)
{
    switch (n) {
    case 1:
    case 7:
        return two_codes(key_home);
    case 2:
        return two_codes(key_insert);
    case 3:
        return two_codes(key_delete);
    case 4:
    case 8:
        return two_codes(key_end);
    case 5:
        return two_codes(key_page_up);
    case 6:
        return two_codes(key_page_down);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return two_codes(key_f(n - 10));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return two_codes(key_f(n - 11));
    case 23:
    case 24:
        return two_codes(key_f(n - 12));
    default:
        return one(esc);
    }
}

// The keys whose sequence ends in a letter, in the "ESC [" and "ESC O" forms.
key_press letter(int final)
{
    switch (final) {
    case 'A':
        return two_codes(key_up);
    case 'B':
        return two_codes(key_down);
    case 'C':
        return two_codes(key_right);
    case 'D':
        return two_codes(key_left);
    case 'H':
        return two_codes(key_home);
    case 'F':
        return two_codes(key_end);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return two_codes(key_f(final - 'P' + 1));
    default:
        return one(esc);
    }
}

bool is_param(int c)
{
    return c >= 0x30 && c <= 0x3F;
}

// After "ESC [" (CSI) or "ESC O" (SS3): parameters, intermediates and a final
// byte. `alone` is the Alt key to report when nothing follows the introducer.
key_press sequence(reader& r, int alone)
{
    int c = r.get(key_gap_ms);
    if (c < 0) {
        return one(alone);
    }
    if (alone == '[' && c == '[') { // the Linux console's F1 to F5: ESC [ [ A..E
        c = r.get(key_gap_ms);
        if (c >= 'A' && c <= 'E') {
            return two_codes(key_f(c - 'A' + 1));
        }
        if (c >= 0 && (c < 0x40 || c > 0x7E)) {
            r.unget(c);
        }
        return one(esc);
    }
    int n = 0; // the first parameter: the key's number in "ESC [ n ~"
    bool first = true;
    for (; is_param(c); c = r.get(key_gap_ms)) {
        if (c == ';') {
            first = false;
        } else if (first && c >= '0' && c <= '9' && n < 1000) {
            n = n * 10 + (c - '0');
        }
    }
    if (c == '$' || c == '~' || c == '^' || c == '@') {
        return tilde(n);
    }
    for (; c >= 0x20 && c <= 0x2F; c = r.get(key_gap_ms)) { }
    if (c < 0) {
        return one(esc); // cut short
    }
    if (c > 0x7E || c < 0x40) {
        r.unget(c); // not part of the sequence: the next key's first byte
        return one(esc);
    }
    return letter(c);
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
    if (r.is_erase(c)) {
        return two_codes(key_alt_backspace);
    }
    return plain(r, c);
}

} // namespace

key_press decode_key(int& back, const byte_source& next, int erase)
{
    reader r{back, next, erase};
    const int b = r.get(-1);
    if (b < 0) {
        return {-1, -1};
    }
    return b == esc ? after_escape(r) : plain(r, b);
}
