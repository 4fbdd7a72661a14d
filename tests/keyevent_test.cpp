/*
 * Checks decide_key against sequences of Windows console key events, each given in order to one
 * call per event, turning the key presses it yields into a flat list of codes to compare with each
 * case's expected list. The variable `high` is shared by every call of one case, so that a
 * character split into two UTF-16 halves across events can be rejoined. Each entry of `cases` runs
 * as its own named test.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/keyevent.h"
#include "test_text.h"

namespace {

// Control key state bits and virtual keys of the Windows console.
constexpr unsigned long shift = 0x0010;
constexpr unsigned long right_ctrl = 0x0004;
constexpr unsigned long left_ctrl = 0x0008;
constexpr unsigned long left_alt = 0x0002;
constexpr unsigned long right_alt = 0x0001;
constexpr unsigned long caps = 0x0080;
constexpr unsigned long enhanced = 0x0100;
// AltGr arrives as Left Ctrl and Right Alt both set, so the cases below use the two bits together.
constexpr unsigned long altgr = left_ctrl | right_alt;

constexpr unsigned vk_back = 0x08;

// Builds a key-down event from its virtual key, character and control key state; only the held-key
// case writes a fifth field, so it spells out its event in full.
key_event down(unsigned vk, unsigned ch, unsigned long mods = 0)
{
    return {true, vk, ch, mods};
}

// The name is used to name the test through named_case.
struct event_case {
    const char* name;
    std::vector<key_event> events;
    std::vector<int> expected; // the codes of the key presses, in order
};

// A press with two codes is flattened into two entries, so two Alt+Backspace events give {0, 14,
// 0, 14}, and an empty list means no event gave a press.
const event_case cases[] = {
    {"Backspace", {down(vk_back, 8)}, {8}},
    {"Shift+Backspace", {down(vk_back, 8, shift)}, {8}},
    {"Ctrl+H", {down('H', 8, left_ctrl)}, {8}},
    {"Ctrl+Backspace", {down(vk_back, 127, left_ctrl)}, {127}},
    {"Alt+Backspace, with or without a character", {down(vk_back, 8, left_alt), down(vk_back, 0, left_alt)},
        {0, 14, 0, 14}},
    {"Right Alt+Backspace, Right Ctrl+Backspace", {down(vk_back, 8, right_alt), down(vk_back, 127, right_ctrl)},
        {0, 14, 127}},
    {"Right Ctrl with Left Alt is AltGr too", {down(vk_back, 8, right_ctrl | left_alt)}, {8}},
    {"a release is passed over", {{false, 'A', 'a', 0}, down('A', 'a')}, {'a'}},
    {"modifiers and Caps Lock alone are passed over",
        {down(0x10, 0, shift), down(0x11, 0, left_ctrl), down(0x12, 0, left_alt), down(0x14, 0, caps),
            down('Q', 'Q', caps)},
        {'Q'}},
    {"Shift with a letter", {down('A', 'A', shift)}, {'A'}},
    {"Enter, Escape, Ctrl+C, Ctrl+Z",
        {down(0x0D, 13), down(0x1B, 27), down('C', 3, left_ctrl), down('Z', 26, left_ctrl)}, {13, 27, 3, 26}},
    {"arrows", {down(0x26, 0, enhanced), down(0x28, 0, enhanced), down(0x25, 0, shift), down(0x27, 0, left_ctrl)},
        {0, 72, 0, 80, 0, 75, 0, 77}},
    {"Home, End, Page Up, Page Down, Insert, Delete",
        {down(0x24, 0), down(0x23, 0), down(0x21, 0), down(0x22, 0), down(0x2D, 0), down(0x2E, 0)},
        {0, 71, 0, 79, 0, 73, 0, 81, 0, 82, 0, 83}},
    {"F1, F10, F11, F12, F13, F20",
        {down(0x70, 0), down(0x79, 0), down(0x7A, 0), down(0x7B, 0), down(0x7C, 0), down(0x83, 0)},
        {0, 59, 0, 68, 0, 133, 0, 134, 0, 100, 0, 107}},
    {"the keypad's 5 without Num Lock", {down(0x0C, 0)}, {0, 76}},
    {"a Portuguese letter", {down(0xBA, 0xE7)}, {0xE7}},
    {"AltGr+2 is @", {down('2', '@', altgr)}, {'@'}},
    {"AltGr+Backspace goes by its character", {down(vk_back, 8, altgr)}, {8}},
    {"a character in two UTF-16 halves", {down(0, 0xD83D), down(0, 0xDE00)}, {0x1F600}},
    {"a second half alone", {down(0, 0xDE00)}, {0xFFFD}},
    {"a first half, another key, a second half alone", {down(0, 0xD83D), down('A', 'a'), down(0, 0xDE00)},
        {'a', 0xFFFD}},
    {"a first half, Alt+Backspace, a second half alone", {down(0, 0xD83D), down(vk_back, 8, left_alt), down(0, 0xDE00)},
        {0, 14, 0xFFFD}},
    {"a first half, an arrow, a second half alone", {down(0, 0xD83D), down(0x26, 0), down(0, 0xDE00)}, {0, 72, 0xFFFD}},
    {"a character typed with Alt+numpad: Alt's release carries it",
        {down(0x12, 0, left_alt), down(0x62, 0, left_alt), {false, 0x62, 0, left_alt}, down(0x63, 0, left_alt),
            {false, 0x63, 0, left_alt}, {false, 0x12, 0xE7, 0}},
        {0xE7}},
    {"a held key is one key press", {{true, 'A', 'a', 0, 5}}, {'a'}},
    {"an unknown key without a character", {down(0xFF, 0)}, {}},
};

struct DecideKey : testing::TestWithParam<event_case> { };

TEST_P(DecideKey, ConsoleEventsToCodes)
{
    // Holds a first UTF-16 half between calls; it starts at 0 for each case, and 0xD83D followed
    // by 0xDE00 yields 0x1F600.
    unsigned high = 0;
    std::vector<int> codes;
    for (const key_event& e : GetParam().events) {
        // An empty result means the event gives no key press, as for a release, a lone modifier or
        // an unknown key without a character.
        const std::optional<key_press> k = decide_key(e, high);
        if (!k) {
            continue;
        }
        codes.push_back(k->code);
        // A negative `next` marks a press with only one code.
        if (k->next >= 0) {
            codes.push_back(k->next);
        }
    }
    EXPECT_EQ(codes, GetParam().expected);
}

// Every entry of `cases` runs as a separate test.
INSTANTIATE_TEST_SUITE_P(Events, DecideKey, testing::ValuesIn(cases), named_case());

} // namespace
