#include "keyevent.h"

namespace {

// The console's own values, as its headers define them.
constexpr unsigned long right_alt = 0x0001;
constexpr unsigned long left_alt = 0x0002;
constexpr unsigned long right_ctrl = 0x0004;
constexpr unsigned long left_ctrl = 0x0008;

constexpr unsigned vk_back = 0x08;
constexpr unsigned vk_menu = 0x12;  // Alt
constexpr unsigned vk_clear = 0x0C; // the keypad's 5 without Num Lock
constexpr unsigned vk_prior = 0x21;
constexpr unsigned vk_next = 0x22;
constexpr unsigned vk_end = 0x23;
constexpr unsigned vk_home = 0x24;
constexpr unsigned vk_left = 0x25;
constexpr unsigned vk_up = 0x26;
constexpr unsigned vk_right = 0x27;
constexpr unsigned vk_down = 0x28;
constexpr unsigned vk_insert = 0x2D;
constexpr unsigned vk_delete = 0x2E;
constexpr unsigned vk_f1 = 0x70;
constexpr unsigned vk_f20 = 0x83;

// The second code of a key that types no character, or no_second_code for a
// key that has none: a modifier, Caps Lock and the like, which are passed
// over.
int second_code_of(unsigned vk)
{
    switch (vk) {
    case vk_up:
        return key_up;
    case vk_down:
        return key_down;
    case vk_left:
        return key_left;
    case vk_right:
        return key_right;
    case vk_home:
        return key_home;
    case vk_end:
        return key_end;
    case vk_prior:
        return key_page_up;
    case vk_next:
        return key_page_down;
    case vk_insert:
        return key_insert;
    case vk_delete:
        return key_delete;
    case vk_clear:
        return key_begin;
    default:
        if (vk >= vk_f1 && vk <= vk_f20) {
            return key_f(static_cast<int>(vk - vk_f1) + 1);
        }
        return no_second_code;
    }
}

} // namespace

bool is_press(const key_event& e)
{
    return e.down || (e.vk == vk_menu && e.ch != 0);
}

std::optional<key_press> decide_key(const key_event& e, unsigned& high)
{
    if (!is_press(e)) {
        return std::nullopt;
    }
    const bool alt = (e.mods & (left_alt | right_alt)) != 0;
    const bool ctrl = (e.mods & (left_ctrl | right_ctrl)) != 0;
    // Alt+Backspace; with Ctrl too it is AltGr, which goes by its character.
    if (e.vk == vk_back && alt && !ctrl) {
        high = 0;
        return two_codes(key_alt_backspace);
    }
    if (e.ch >= 0xD800 && e.ch <= 0xDBFF) {
        high = e.ch;
        return std::nullopt;
    }
    if (e.ch >= 0xDC00 && e.ch <= 0xDFFF) {
        const unsigned first = high;
        high = 0;
        if (first == 0) {
            return one_code(0xFFFD);
        }
        return one_code(static_cast<int>(0x10000 + ((first - 0xD800) << 10) + (e.ch - 0xDC00)));
    }
    high = 0;
    if (e.ch != 0) {
        return one_code(static_cast<int>(e.ch));
    }
    const int second = second_code_of(e.vk);
    if (second == no_second_code) {
        return std::nullopt;
    }
    return two_codes(second);
}
