#pragma once

// A key that types no character gives two codes: 0, then one of these. They
// are the conventional console codes, the same on every platform.
enum second_code : int {
    key_ctrl_space = 3, // Ctrl+Space (Ctrl+@), which sends NUL on a terminal
    key_alt_backspace = 14,
    key_f1 = 59, // F1 to F10 are 59 to 68
    key_f10 = 68,
    key_home = 71,
    key_up = 72,
    key_page_up = 73,
    key_left = 75,
    key_right = 77,
    key_end = 79,
    key_down = 80,
    key_page_down = 81,
    key_insert = 82,
    key_delete = 83,
    key_f11 = 133,
    key_f12 = 134,
};

// The second code of function key Fn, n from 1 to 12.
constexpr int key_f(int n)
{
    return n <= 10 ? key_f1 + n - 1 : key_f11 + n - 11;
}

// One key press: its code and, for a key that types no character, the
// second code that the next read returns at once (-1 for none).
struct key_press {
    int code;
    int next;
};

constexpr key_press two_codes(int second)
{
    return {0, second};
}
