#pragma once

// The codes of the key read, in one place for both platforms.

// Backspace, Shift+Backspace and Ctrl+H: the key that ends the dialogue.
constexpr int key_backspace = 8;

// What a key read returns when there is no console, or it cannot be read.
constexpr int no_console = -1;

// A key that types no character gives two codes: 0, then one of these. They
// are the conventional console codes (the keyboard's scan codes for most), the
// same on every platform. A modifier held with the key does not change them.
enum second_code : int {
    key_ctrl_space = 3, // Ctrl+Space (Ctrl+@), which sends NUL on a terminal
    key_alt_backspace = 14,
    key_f1 = 59, // F1 to F10 are 59 to 68
    key_f10 = 68,
    key_home = 71,
    key_up = 72,
    key_page_up = 73,
    key_left = 75,
    key_begin = 76, // the keypad's 5 without Num Lock (Begin, Clear)
    key_right = 77,
    key_end = 79,
    key_down = 80,
    key_page_down = 81,
    key_insert = 82,
    key_delete = 83,
    key_f13 = 100, // F13 to F20 are 100 to 107, their scan codes: they have no
    key_f20 = 107, // console code of their own
    key_f11 = 133,
    key_f12 = 134,
    // Any other key that types no character: a well-formed escape sequence
    // that names no key known here, or a key such as Print Screen or Pause.
    key_other = 255,
};

// The second code of function key Fn, n from 1 to 20.
constexpr int key_f(int n)
{
    if (n <= 10) {
        return key_f1 + n - 1;
    }
    return n <= 12 ? key_f11 + n - 11 : key_f13 + n - 13;
}

// What a key press holds as its second code when it has none.
constexpr int no_second_code = -1;

// One key press: its code and, for a key that types no character, the
// second code that the next read returns at once (no_second_code for none).
struct key_press {
    int code;
    int next;
};

constexpr key_press one_code(int code)
{
    return {code, no_second_code};
}

constexpr key_press two_codes(int second)
{
    return {0, second};
}

// Codes read but not handed out yet, first in first out: a key's second
// code, or keys that came while the program waited for something else. Full,
// it drops what comes: a key read holds one or two codes.
struct pending_codes {
    int code[16];
    int count = 0;
};

inline void push(pending_codes& q, int code)
{
    if (code >= 0 && q.count < static_cast<int>(sizeof q.code / sizeof q.code[0])) {
        q.code[q.count++] = code;
    }
}

inline void push(pending_codes& q, const key_press& k)
{
    push(q, k.code);
    push(q, k.next);
}

// The first code, which the caller knows is there (count > 0).
inline int pop(pending_codes& q)
{
    const int c = q.code[0];
    --q.count;
    for (int i = 0; i < q.count; ++i) {
        q.code[i] = q.code[i + 1];
    }
    return c;
}
