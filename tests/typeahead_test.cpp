#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/typeahead.h"
#include "test_text.h"

namespace {

constexpr unsigned long left_alt = 0x0002;
constexpr unsigned long left_ctrl = 0x0008;
constexpr unsigned long shift = 0x0010;

// The events of `text` typed on the console, a key press and its release for
// each character: CR is Enter, LF Ctrl+Enter (as a paste gives it), 8
// Backspace.
std::vector<key_event> typed(const std::string& text)
{
    std::vector<key_event> events;
    for (const char c : text) {
        const auto ch = static_cast<unsigned>(static_cast<unsigned char>(c));
        const unsigned vk = c == '\r' || c == '\n' ? vk_return : c == '\b' ? 0x08U : ch;
        const unsigned long mods = c == '\n' ? left_ctrl : 0;
        events.push_back({true, vk, ch, mods});
        events.push_back({false, vk, ch, mods});
    }
    return events;
}

// `ch` typed as Alt+numpad: Alt held, its code's digits on the keypad (Num
// Lock on: VK_NUMPAD0 to 9, no character), and Alt's release carrying `ch`.
std::vector<key_event> alt_numpad(unsigned ch, const std::string& digits)
{
    constexpr unsigned vk_menu = 0x12;
    constexpr unsigned vk_numpad0 = 0x60;
    std::vector<key_event> events{{true, vk_menu, 0, left_alt}};
    for (const char d : digits) {
        const unsigned vk = vk_numpad0 + static_cast<unsigned>(d - '0');
        events.push_back({true, vk, 0, left_alt});
        events.push_back({false, vk, 0, left_alt});
    }
    events.push_back({false, vk_menu, ch, 0});
    return events;
}

// A key held down: one event with its repeat count, then its release.
std::vector<key_event> held(char c, unsigned repeat)
{
    const auto ch = static_cast<unsigned>(static_cast<unsigned char>(c));
    const unsigned vk = c == '\r' ? vk_return : ch;
    return {{true, vk, ch, 0, repeat}, {false, vk, ch, 0}};
}

std::vector<key_event> operator+(std::vector<key_event> a, const std::vector<key_event>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr int no_key = -1;
constexpr std::size_t all = SIZE_MAX; // every event: there is no key

struct ahead_case {
    const char* name;
    std::vector<key_event> events; // what the line read left, oldest first
    std::string lines;             // the characters of the lines, each ended by CR
    int key;                       // the key's code, or no_key
    int next;                      // its second code, or no_key
    std::size_t taken = all;       // the events that the lines and the key take
};

const ahead_case cases[] = {
    {"nothing typed ahead: wait for the key", {}, "", no_key, no_key},
    {"a burst of lines typed ahead", typed("86400\r7200\r"), "86400\r7200\r", no_key, no_key},
    {"a paste with CR LF, its first LF left by the line read", typed("\n86400\r\n7200\r\n"), "86400\r7200\r", no_key,
        no_key},
    {"a paste with LF", typed("86400\n7200\n"), "86400\r7200\r", no_key, no_key},
    {"a line without its Enter: its first character is the key", typed("567"), "", '5', no_key, 1},
    {"a key after the lines", typed("86400\r7200\rx"), "86400\r7200\r", 'x', no_key, 23},
    {"a line without its Enter after the lines", typed("86400\r\n72"), "86400\r", '7', no_key, 15},
    {"empty lines are no totals", typed("\r\n\r\n\n"), "", no_key, no_key},
    {"Backspace typed ahead alone is the key", typed("\b"), "", 8, no_key, 1},
    {"a line's editing stays in it", typed("12\b3\r"), "12\b3\r", no_key, no_key},
    {"a modifier alone is not the key", std::vector<key_event>{{true, 0x10, 0, shift}} + typed("A"), "", 'A', no_key,
        2},
    {"an arrow after a line: two codes", typed("5\r") + std::vector<key_event>{{true, 0x26, 0, 0}}, "5\r", 0, 72, 5},
    {"releases alone: wait for the key", std::vector<key_event>{{false, vk_return, '\r', 0}}, "", no_key, no_key},
    {"a character typed with Alt+numpad stays in its line", typed("12") + alt_numpad(0xE7, "0231") + typed("\r"),
        "12\xE7\r", no_key, no_key},
    {"a character typed with Alt+numpad after the lines is the key", typed("5\r") + alt_numpad(0xE7, "0231"), "5\r",
        0xE7, no_key},
    {"a held key's repeats are its characters", typed("1") + held('7', 3) + typed("\r"), "1777\r", no_key, no_key},
    {"a held key's presses, one event each",
        std::vector<key_event>{{true, '5', '5', 0}, {true, '5', '5', 0}, {true, '5', '5', 0}, {false, '5', '5', 0}} +
            typed("\r"),
        "555\r", no_key, no_key},
    {"a repeat count of 0 is one press", typed("1") + held('7', 0) + typed("\r"), "17\r", no_key, no_key},
    {"a held Enter after a line: one line", typed("5") + held('\r', 3), "5\r", no_key, no_key},
    {"what follows Backspace after the lines is not taken", typed("5\r\becho"), "5\r", 8, no_key, 5},
    {"a key held after the lines is one key", typed("5\r") + held('x', 4), "5\r", 'x', no_key, 5},
};

class typed_ahead_test : public testing::TestWithParam<ahead_case> { };

TEST_P(typed_ahead_test, splits_lines_from_the_key)
{
    const ahead_case& c = GetParam();
    const typed_ahead t = split_typed_ahead(c.events);
    std::string lines;
    for (const key_event& e : t.lines) {
        EXPECT_TRUE(e.down);
        lines += static_cast<char>(e.ch);
        if (e.ch == '\r') {
            EXPECT_EQ(e.vk, vk_return);
        }
    }
    EXPECT_EQ(escaped(lines), escaped(c.lines));
    EXPECT_EQ(t.key ? t.key->code : no_key, c.key);
    EXPECT_EQ(t.key ? t.key->next : no_key, c.next);
    EXPECT_EQ(t.taken, c.taken == all ? c.events.size() : c.taken);
}

INSTANTIATE_TEST_SUITE_P(console, typed_ahead_test, testing::ValuesIn(cases), named_case{});

} // namespace
