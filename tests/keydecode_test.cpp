#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "answer_cases.h"
#include "platform/keydecode.h"
#include "test_text.h"

namespace {

// Bytes as a terminal sends them: each burst arrives at once, and the next one
// `gap_ms` later. A bounded wait at the end of a burst times out when the gap
// is longer; an unbounded one takes the next burst.
struct terminal {
    std::vector<std::string> bursts;
    int gap_ms;
    std::size_t burst = 0;
    std::size_t pos = 0;

    int operator()(int timeout_ms)
    {
        while (burst < bursts.size()) {
            if (pos < bursts[burst].size()) {
                return static_cast<unsigned char>(bursts[burst][pos++]);
            }
            if (timeout_ms >= 0 && timeout_ms < gap_ms) {
                return byte_timeout;
            }
            ++burst;
            pos = 0;
        }
        return timeout_ms >= 0 ? byte_timeout : byte_closed;
    }
};

constexpr int pause_ms = 1000; // far longer than any key's own bytes lag

// Every code the key reads give, second codes included, until the console
// closes.
std::vector<int> codes(
    const std::vector<std::string>& bursts, int erase = 0x7F, int gap_ms = pause_ms, terminal_answers* heard = nullptr)
{
    terminal t{bursts, gap_ms};
    const byte_source source = [&t](int timeout_ms) { return t(timeout_ms); };
    std::vector<int> out;
    key_backlog back;
    for (int guard = 0; guard < 100; ++guard) {
        const key_press k = decode_key(back, source, erase, heard);
        if (k.code < 0) {
            return out;
        }
        out.push_back(k.code);
        if (k.next >= 0) {
            out.push_back(k.next);
        }
    }
    ADD_FAILURE() << "the keys never ran out";
    return out;
}

struct key_case {
    const char* name;
    std::vector<std::string> bursts;
    int erase;
    std::vector<int> expected;
};

const int del = 0x7F;
const int bs = 0x08;

struct DecodeKey : testing::TestWithParam<key_case> { };

TEST_P(DecodeKey, BytesToCodes)
{
    EXPECT_EQ(codes(GetParam().bursts, GetParam().erase), GetParam().expected);
}

const key_case bytes_to_codes[] = {
    {"erase ^? is Backspace", {"\x7f"}, del, {8}},
    {"^H is Backspace too", {"\x08"}, del, {8}},
    {"erase ^H", {"\x08"}, bs, {8}},
    {"^? is another key where erase is ^H", {"\x7f"}, bs, {127}},
    {"no erase character", {"\x7f\x08"}, -1, {127, 8}},
    {"letters, Enter, Ctrl+C", {"aZ\r\x03"}, del, {'a', 'Z', 13, 3}},
    {"Ctrl+Space", {std::string(1, '\0')}, del, {0, key_ctrl_space}},
    {"a lone Escape", {"\x1b"}, del, {27}},
    {"Escape, a pause, a letter", {"\x1b", "a"}, del, {27, 'a'}},
    {"arrows, CSI", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, del, {0, 72, 0, 80, 0, 77, 0, 75}},
    {"arrows, SS3", {"\x1bOA\x1bOB\x1bOC\x1bOD"}, del, {0, 72, 0, 80, 0, 77, 0, 75}},
    {"the keypad's Space, Tab and Enter in application mode, then a key", {"\x1bO \x1bOI\x1bOMa"}, del,
        {' ', 9, 13, 'a'}},
    {"modified arrows", {"\x1b[1;2A\x1b[1;5D\x1b[1;3C"}, del, {0, 72, 0, 75, 0, 77}},
    {"Home and End", {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~"}, del,
        {0, 71, 0, 79, 0, 71, 0, 79, 0, 71, 0, 79, 0, 71, 0, 79}},
    {"Insert, Delete, Page Up, Page Down", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[3;5~"}, del,
        {0, 82, 0, 83, 0, 73, 0, 81, 0, 83}},
    {"F1 to F4", {"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[1;2P"}, del, {0, 59, 0, 60, 0, 61, 0, 62, 0, 59}},
    {"F1 to F12 in the tilde form",
        {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"}, del,
        {0, 59, 0, 60, 0, 61, 0, 62, 0, 63, 0, 64, 0, 65, 0, 66, 0, 67, 0, 68, 0, 133, 0, 134}},
    {"F13 to F20", {"\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~"}, del,
        {0, 100, 0, 101, 0, 102, 0, 103, 0, 104, 0, 105, 0, 106, 0, 107}},
    {"the keypad's 5", {"\x1b[E\x1bOE\x1b[G"}, del, {0, 76, 0, 76, 0, 76}},
    {"the Linux console's F1 and F5", {"\x1b[[A\x1b[[E"}, del, {0, 59, 0, 63}},
    {"Shift+Tab is Tab", {"\x1b[Z"}, del, {9}},
    {"Alt with a letter",
        {"\x1b"
         "a"},
        del, {'a'}},
    {"Alt+Backspace", {"\x1b\x7f\x1b\x08"}, del, {0, 14, 0, 14}},
    {"Alt+Backspace where erase is ^H", {"\x1b\x08"}, bs, {0, 14}},
    {"Alt with an arrow", {"\x1b\x1b[A"}, del, {0, 72}},
    {"Alt+Escape", {"\x1b\x1b"}, del, {27}},
    {"Alt with [ and O", {"\x1b[", "\x1bO"}, del, {'[', 'O'}},
    {"UTF-8 of two, three and four bytes", {"\xc3\xa7\xe2\x82\xac\xf0\x9f\x98\x80"}, del, {0xE7, 0x20AC, 0x1F600}},
    {"U+0080 to U+00BF: \xc2\xba \xc2\xaa \xc2\xa7 \xc2\xb0 \xc2\xa3 \xc2\xab \xc2\xbb \xc2\xbf \xc2\xa1",
        {"\xc2\xba\xc2\xaa\xc2\xa7\xc2\xb0\xc2\xa3\xc2\xab\xc2\xbb\xc2\xbf\xc2\xa1"}, del,
        {0xBA, 0xAA, 0xA7, 0xB0, 0xA3, 0xAB, 0xBB, 0xBF, 0xA1}},
    {"Alt with a UTF-8 character", {"\x1b\xc3\xa3"}, del, {0xE3}},
    {"a lone byte of a one-byte charset", {"\xe7", "a"}, del, {0xE7, 'a'}},
    {"a lead byte before a non-continuation",
        {"\xe7"
         "a"},
        del, {0xE7, 'a'}},
    {"a character cut short", {"\xe2\x82", "a"}, del, {0xFFFD, 'a'}},
    {"overlong and surrogate forms", {"\xe0\x80\x80\xed\xa0\x80"}, del, {0xFFFD, 0xFFFD}},
    {"bytes that start nothing", {"\xc0\xff"}, del, {0xC0, 0xFF}},
    {"a sequence cut short", {"\x1b[1;5", "x"}, del, {27, 'x'}},
    {"a byte that breaks a sequence is the next key", {"\x1b[1\x7f\x1b[\x1b[A"}, del, {27, 8, 27, 0, 72}},
    {"a broken Linux console key", {"\x1b[[\x7f"}, del, {27, 8}},
    {"nothing before the console closes", {}, del, {}},
};
INSTANTIATE_TEST_SUITE_P(BytesToCodes, DecodeKey, testing::ValuesIn(bytes_to_codes), named_case());

// The forms of rxvt and st that are not in their terminfo entries, as they
// send them in normal cursor and keypad mode.
const key_case rxvt_and_st_forms[] = {
    {"rxvt: Shift+Up, Shift+Left", {"\x1b[a\x1b[d"}, del, {0, 72, 0, 75}},
    {"rxvt: Ctrl+Up, Ctrl+Right", {"\x1bOa\x1bOc"}, del, {0, 72, 0, 77}},
    {"rxvt: Shift+F3, Shift+F5, Shift+F10 (F13, F15, F20)", {"\x1b[25~\x1b[28~\x1b[34~"}, del,
        {0, 100, 0, 102, 0, 107}},
    {"rxvt: Shift, Ctrl and both with Home, End, Delete", {"\x1b[7$\x1b[8^\x1b[3@"}, del, {0, 71, 0, 79, 0, 83}},
    {"rxvt's final bytes never make a modifyOtherKeys report", {"\x1b[27;5;104^\x1b[27;2;127$"}, del, {0, 255, 0, 255}},
    {"st: Insert", {"\x1b[4h"}, del, {0, 82}},
    {"st: Shift+Home, Ctrl+End", {"\x1b[2J\x1b[J"}, del, {0, 71, 0, 79}},
    {"st: Shift+Delete, Shift+End", {"\x1b[2K\x1b[K"}, del, {0, 83, 0, 79}},
    {"st: Ctrl+Insert", {"\x1b[L"}, del, {0, 82}},
    {"st: Ctrl+Delete, alone or followed at once by a key", {"\x1b[M", "\x1b[M\x1b[A"}, del, {0, 83, 0, 83, 0, 72}},
    {"st: Delete, not F1", {"\x1b[P\x1b[1;5P"}, del, {0, 83, 0, 59}},
};
INSTANTIATE_TEST_SUITE_P(RxvtAndStForms, DecodeKey, testing::ValuesIn(rxvt_and_st_forms), named_case());

// A well-formed sequence names a key, known or not; only a broken one is 27.
const key_case unknown_sequences_are_keys_without_a_character[] = {
    {"CSI with parameters, intermediates, a private marker", {"\x1b[99X\x1b[9~\x1b[1 q\x1b[>1;2c"}, del,
        {0, 255, 0, 255, 0, 255, 0, 255}},
    {"SS3, and a Linux console key", {"\x1bO5z\x1b[[Z"}, del, {0, 255, 0, 255}},
    {"then the next key",
        {"\x1b[99X"
         "a"},
        del, {0, 255, 'a'}},
    {"cut off, or broken by a control byte", {"\x1b[99", "\x1b[9\x1b[A"}, del, {27, 27, 0, 72}},
};
INSTANTIATE_TEST_SUITE_P(UnknownSequencesAreKeysWithoutACharacter, DecodeKey,
    testing::ValuesIn(unknown_sequences_are_keys_without_a_character), named_case());

// Reports that are not key presses are passed over: the read goes on to the
// next key, however long it takes to come.
const key_case reports_that_are_not_keys_are_passed_over[] = {
    {"focus in and out", {"\x1b[I\x1b[O", "a"}, del, {'a'}},
    {"an X10 mouse report", {"\x1b[M !!", "b"}, del, {'b'}},
    {"an X10 mouse report far right", {"\x1b[M#\xff\xc0", "b"}, del, {'b'}},
    {"an X10 mouse report cut short", {"\x1b[M !", "b"}, del, {27, 'b'}},
    {"SGR mouse press and release", {"\x1b[<0;12;5M\x1b[<0;12;5m", "c"}, del, {'c'}},
    {"urxvt mouse", {"\x1b[32;12;5M", "d"}, del, {'d'}},
    {"bracketed paste markers", {"\x1b[200~x\x1b[201~"}, del, {'x'}},
    {"a key release and a lone modifier (kitty)", {"\x1b[104;5:3u\x1b[57441;2u\x1b[57358u", "e"}, del, {'e'}},
    {"a key repeat counts", {"\x1b[104;5:2u"}, del, {8}},
    {"then Backspace", {"\x1b[I", "\x7f"}, del, {8}},
};
INSTANTIATE_TEST_SUITE_P(ReportsThatAreNotKeysArePassedOver, DecodeKey,
    testing::ValuesIn(reports_that_are_not_keys_are_passed_over), named_case());

// 8-bit Meta: Alt sets the top bit, and a control character becomes a C1
// control, U+0080 to U+009F (in UTF-8, or as a byte of a one-byte charset).
const key_case c1_controls_are_alt_with_a_control_character[] = {
    {"Alt+Backspace where erase is ^H", {"\xc2\x88"}, bs, {0, 14}},
    {"Alt+^H where erase is ^?", {"\xc2\x88"}, del, {0, 14}},
    {"Alt+Escape, Alt+Ctrl+A, Alt+Ctrl+Space", {"\xc2\x9b\xc2\x81\xc2\x80"}, del, {27, 1, 0, 3}},
    {"a byte of a one-byte charset", {"\x88"}, bs, {0, 14}},
};
INSTANTIATE_TEST_SUITE_P(C1ControlsAreAltWithAControlCharacter, DecodeKey,
    testing::ValuesIn(c1_controls_are_alt_with_a_control_character), named_case());

// Keys reported with their modifiers: kitty's "CSI code ; modifiers u" and
// xterm's modifyOtherKeys "CSI 27 ; modifiers ; code ~". Modifiers: 2 Shift,
// 3 Alt, 5 Ctrl, 6 Ctrl+Shift, 7 Ctrl+Alt; 64 more for Caps Lock.
const key_case keys_reported_with_modifiers[] = {
    {"kitty: Ctrl+H, Ctrl+Shift+H, Ctrl+H with Caps Lock", {"\x1b[104;5u\x1b[104;6u\x1b[104;69u"}, del, {8, 8, 8}},
    {"kitty: Backspace, Shift, Ctrl, Alt", {"\x1b[127u\x1b[127;2u\x1b[127;5u\x1b[127;3u"}, del, {8, 8, 127, 0, 14}},
    {"kitty: Escape, at once",
        {"\x1b[27u"
         "a"},
        del, {27, 'a'}},
    {"kitty: Ctrl+C, Ctrl+Space, Alt+a, Alt+Shift+a", {"\x1b[99;5u\x1b[32;5u\x1b[97;3u\x1b[97;4u"}, del,
        {3, 0, 3, 'a', 'A'}},
    {"kitty: Enter, Tab, \xc3\xa7", {"\x1b[13u\x1b[9;2u\x1b[231u"}, del, {13, 9, 0xE7}},
    {"kitty: keypad 0, Enter, Left, 5", {"\x1b[57399u\x1b[57414u\x1b[57417u\x1b[57427u"}, del, {'0', 13, 0, 75, 0, 76}},
    {"kitty: F13, F20, Print Screen", {"\x1b[57376u\x1b[57383u\x1b[57361u"}, del, {0, 100, 0, 107, 0, 255}},
    {"xterm: Ctrl+H, Ctrl+Shift+H, Ctrl+I", {"\x1b[27;5;104~\x1b[27;6;72~\x1b[27;5;105~"}, del, {8, 8, 9}},
    {"xterm: Backspace with Shift, Ctrl, Alt", {"\x1b[27;2;127~\x1b[27;5;127~\x1b[27;3;127~"}, del, {8, 127, 0, 14}},
    {"xterm: Ctrl+Backspace where Backspace is ^H", {"\x1b[27;5;8~"}, bs, {127}},
    {"xterm: Ctrl+Enter, Ctrl+[, Alt+Escape, Ctrl+Space", {"\x1b[27;5;13~\x1b[27;5;91~\x1b[27;3;27~\x1b[27;5;32~"}, del,
        {13, 27, 27, 0, 3}},
    {"kitty: Ctrl+1, Ctrl+2, Ctrl+3, Ctrl+7, Ctrl+8: the edges of the digits that type a control character",
        {"\x1b[49;5u\x1b[50;5u\x1b[51;5u\x1b[55;5u\x1b[56;5u"}, del, {'1', 0, 3, 27, 31, '8'}},
    {"a code past Unicode", {"\x1b[1114112u"}, del, {0, 255}},
};
INSTANTIATE_TEST_SUITE_P(
    KeysReportedWithModifiers, DecodeKey, testing::ValuesIn(keys_reported_with_modifiers), named_case());

// The bytes of one key may come some milliseconds apart (ssh, a slow link);
// a longer gap than the key gap ends the key.
struct spread_case {
    const char* name;
    std::vector<std::string> bursts;
    int gap_ms;
    std::vector<int> expected;
};

const spread_case spread_cases[] = {
    {"an arrow, ESC then [A 10 ms later", {"\x1b", "[A"}, 10, {0, 72}},
    {"an arrow a byte at a time", {"\x1b", "[", "1", ";", "5", "A"}, 10, {0, 72}},
    {"a character in two parts", {"\xc3", "\xa7"}, 10, {0xE7}},
    {"Alt+Backspace", {"\x1b", "\x7f"}, 10, {0, 14}},
    {"an arrow, ESC then [A after the key gap", {"\x1b", "[A"}, key_gap_ms + 10, {27, '[', 'A'}},
    {"Alt+P, then > after the key gap", {"\x1bP", ">"}, key_gap_ms + 10, {'P', '>'}},
};

struct BytesSpreadInTime : testing::TestWithParam<spread_case> { };

TEST_P(BytesSpreadInTime, EndAKeyOnlyAfterTheKeyGap)
{
    EXPECT_EQ(codes(GetParam().bursts, del, GetParam().gap_ms), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Keys, BytesSpreadInTime, testing::ValuesIn(spread_cases), named_case());

// The terminal's answers to the queries are not keys: they are passed over,
// and what they say is kept. Each case: its bytes in bursts `gap_ms` apart,
// the keys among them, and what the decoder learns.
struct answer_case {
    const char* name;
    std::vector<std::string> bursts;
    int gap_ms;
    std::vector<int> expected;
    bool kitty;
    bool other_keys;
    bool device;
};

const std::string da1 = "\x1b[?62;22c";
const std::string xtversion = "\x1bP>|XTerm(379)\x1b\\";
constexpr int slow_link_ms = 300; // a pause far longer than the key gap: a slow or busy link

const answer_case own_answer_cases[] = {
    // Answers in one burst.
    {"kitty's flags, then the device attributes", {"\x1b[?0u\x1b[?62;22c"}, pause_ms, {}, true, false, true},
    {"the device attributes alone, as most terminals", {"\x1b[?62;22cx"}, pause_ms, {'x'}, false, false, true},
    {"the Linux console's device attributes", {"\x1b[?6c\x7f"}, pause_ms, {8}, false, false, true},
    {"xterm's version", {"\x1bP>|XTerm(379)\x1b\\\x1b[?64;1;2c"}, pause_ms, {}, false, true, true},
    {"another terminal's version, ended by BEL, a key right after",
        {"\x1bP>|kitty(0.26.5)\x07"
         "a"},
        pause_ms, {'a'}, false, false, false},
    {"a version cut short by Alt+Backspace", {"\x1bP>|XTerm(379)\x1b\x7f"}, pause_ms, {0, 14}, false, true, false},
    {"a key between the answers", {"\x1b[?0u\x7f\x1b[?62c"}, pause_ms, {8}, true, false, true},
    // A key pressed while an answer arrives: its byte among the answer's.
    {"Backspace inside xterm's version", {"\x1bP>|XTe\x7frm(379)\x1b\\"}, pause_ms, {8}, false, true, false},
    {"Alt+x inside xterm's version", {"\x1bP>|XTe\x1bxrm(379)\x1b\\\x1b[?64;1;2c"}, pause_ms, {'x'}, false, false,
        true},
    {"Alt+Backspace inside xterm's version", {"\x1bP>|XTe\x1b\x7frm(379)\x1b\\"}, pause_ms, {0, 14}, false, true,
        false},
    {"Enter inside the device attributes", {"\x1b[?62;\r22c"}, pause_ms, {13}, false, false, true},
    {"Ctrl+C inside kitty's flags",
        {"\x1b[?\x03"
         "0u"},
        pause_ms, {3}, true, false, false},
    {"an arrow cuts the device attributes short", {"\x1b[?62\x1b[A"}, pause_ms, {0, 72}, false, false, false},
    // Terminals that take modifyOtherKeys and do not tell their names.
    {"mlterm's device attributes", {"\x1b[?63;1;2;3;4;6;7;15;18;22;29c"}, pause_ms, {}, false, true, true},
    {"zutty's device attributes", {"\x1b[?64;1;9;15;21;22c"}, pause_ms, {}, false, true, true},
    {"zutty's with one more feature", {"\x1b[?64;1;9;15;21;22;28c"}, pause_ms, {}, false, false, true},
    {"zutty's features as kitty's flags", {"\x1b[?64;1;9;15;21;22u"}, pause_ms, {}, true, false, false},
    // An answer cut by a pause far longer than the key gap, once it has
    // begun ("ESC [ ?", "ESC P >"): read to its end, nothing of it a key.
    {"xterm's version cut inside its name", {"\x1bP>|XTe", "rm(379)\x1b\\"}, slow_link_ms, {}, false, true, false},
    {"xterm's version cut before its end", {"\x1bP>|XTerm(379)\x1b", "\\"}, slow_link_ms, {}, false, true, false},
    {"the device attributes cut in their parameters", {"\x1b[?62;2", "2c"}, slow_link_ms, {}, false, false, true},
    {"kitty's flags cut after the marker", {"\x1b[?", "0u"}, slow_link_ms, {}, true, false, false},
    {"every byte apart after the marker", {"\x1b[?", "6", "2", "c"}, slow_link_ms, {}, false, false, true},
    {"two terminals' device attributes mixed, then cut", {"\x1b[?6\x1b[?6", "2c2c"}, slow_link_ms, {}, false, false,
        true},
    // Once the device attributes are in, no answer is owed, but one may come
    // again (a second terminal on the same program answers too) or late (a
    // terminal that sends its version after them): whole, it is passed over
    // and kept, however many times and in whatever order. Bytes that would
    // open one and do not go on at a key's pace are keys, and so are those
    // after them.
    {"the answers twice in one write", {xtversion + da1 + xtversion + da1, "x"}, pause_ms, {'x'}, false, true, true},
    {"the answers again later", {xtversion + da1, xtversion + da1, "x"}, 200, {'x'}, false, true, true},
    {"the device attributes twice", {da1 + da1, "x"}, pause_ms, {'x'}, false, false, true},
    {"the device attributes before the version", {da1 + xtversion, "x"}, pause_ms, {'x'}, false, true, true},
    {"the device attributes before kitty's flags", {da1 + "\x1b[?0u", "x"}, pause_ms, {'x'}, true, false, true},
    {"the answers again in 8-bit", {da1, "\x90>|XTerm(379)\x9c\x9b?62c", "x"}, pause_ms, {'x'}, false, true, true},
    {"the answers again in UTF-8 C1", {da1, "\xc2\x9b?62c", "x"}, pause_ms, {'x'}, false, false, true},
    {"a key between two sets", {da1, "a", da1, "x"}, pause_ms, {'a', 'x'}, false, false, true},
    {"Backspace after the second set", {da1, da1, "\x7f"}, 200, {8}, false, false, true},
    {"Alt+[ then a question mark", {da1, "\x1b[?"}, pause_ms, {'[', '?'}, false, false, true},
    {"Alt+P then greater-than, then x, y, z", {da1, "\x1bP>", "x", "y", "z"}, slow_link_ms, {'P', '>', 'x', 'y', 'z'},
        false, false, true},
    {"Alt+[ then less-than", {da1, "\x1b[<"}, pause_ms, {'[', '<'}, false, false, true},
    {"8-bit Meta's Alt+Escape then a question mark", {da1, "\x9b?"}, pause_ms, {27, '?'}, false, false, true},
    {"Alt+Ctrl+P in UTF-8 then greater-than", {da1, "\xc2\x90>"}, pause_ms, {0x10, '>'}, false, false, true},
    {"a second answer cut by a pause", {da1, "\x1b[?62", "c"}, slow_link_ms, {27, 'c'}, false, false, true},
};

// The cases above, and the answers in every shape and spelling shared with
// the number reader's tests, each while one is awaited, then a pause longer
// than an answer's patience and a key: a whole answer is passed over and
// kept, a cut one is passed over, a byte typed inside one is the key.
std::vector<answer_case> answer_cases()
{
    std::vector<answer_case> all(std::begin(own_answer_cases), std::end(own_answer_cases));
    std::transform(
        std::begin(answer_shapes), std::end(answer_shapes), std::back_inserter(all), [](const answer_shape& s) {
            return answer_case{s.name, {s.input, "x"}, answer_gap_ms + 500, s.keys, s.kitty, s.other_keys, s.device};
        });
    return all;
}

struct TerminalAnswers : testing::TestWithParam<answer_case> { };

TEST_P(TerminalAnswers, ArePassedOverAndKept)
{
    const answer_case& c = GetParam();
    terminal_answers heard;
    EXPECT_EQ(codes(c.bursts, del, c.gap_ms, &heard), c.expected);
    EXPECT_EQ(heard.kitty, c.kitty);
    EXPECT_EQ(heard.other_keys, c.other_keys);
    EXPECT_EQ(heard.device, c.device);
}

INSTANTIATE_TEST_SUITE_P(Queries, TerminalAnswers, testing::ValuesIn(answer_cases()), named_case());

// Two terminals' answers mixed piece by piece, as a program shared through
// dtach gets them: each terminal writes its answers at once, which pass in
// pieces of 8 bytes, one terminal's piece after the other's. For versions of
// every length (so that a piece ends at every byte of the next answer), and
// the second terminal's pieces starting at each of the first's, with the same
// terminal twice or two others: the answers are passed over, the device
// attributes known, and the key after them is the only one.
TEST(MixedAnswers, AreNoKeys)
{
    constexpr std::size_t piece = 8;
    int failures = 0;
    for (std::size_t digits = 1; digits <= piece; ++digits) {
        const std::string xterm =
            "\x1bP>|XTerm(" + std::string(digits, '9') + ")\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
        const std::string kitty = "\x1b[?0u\x1bP>|kitty(0." + std::string(digits, '2') + ")\x1b\\\x1b[?62;22c";
        for (const std::string& second : {xterm, kitty}) {
            for (std::size_t lead = 0; lead * piece < xterm.size(); ++lead) {
                std::string mixed = xterm.substr(0, lead * piece);
                for (std::size_t i = lead * piece, j = 0; i < xterm.size() || j < second.size();
                     i += piece, j += piece) {
                    mixed += j < second.size() ? second.substr(j, piece) : "";
                    mixed += i < xterm.size() ? xterm.substr(i, piece) : "";
                }
                terminal_answers heard;
                const std::vector<int> keys = codes({mixed, "x"}, del, pause_ms, &heard);
                if ((keys != std::vector<int>{'x'} || !heard.device) && ++failures <= 3) {
                    ADD_FAILURE() << "the second after " << lead << " pieces: \"" << escaped(mixed) << "\" gives "
                                  << testing::PrintToString(keys);
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// A key typed while a slow answer (10 ms a byte) is inside its numbers, its
// byte the answer's own final byte: the numbers that go on right after it
// tell it for the key, and no byte of the answer is one.
TEST(SlowAnswer, AFinalByteTypedInsideIsTheKey)
{
    terminal_answers heard;
    const std::vector<std::string> bytes = {"\x1b[?", "6", "2", ";", "c", "2", "2", "c"};
    EXPECT_EQ(codes(bytes, del, 10, &heard), std::vector<int>{'c'});
    EXPECT_TRUE(heard.device);
    EXPECT_FALSE(heard.kitty);
}

// The key capabilities of real terminals' terminfo entries (terminfo_keys.sh).
struct terminfo_key {
    const char* term;
    const char* cap;
    const char* bytes;
};

const terminfo_key terminfo_keys[] = {
#include "terminfo_keys.inc"
};

// The key a capability names, as it decodes: most are keys without a
// character; `ch` is the code of those that type one.
struct named {
    const char* cap;
    int second;
    int ch;
};

const named names[] = {
    {"kcuu1", key_up, 0}, {"kri", key_up, 0}, {"kUP", key_up, 0}, {"kcud1", key_down, 0}, {"kind", key_down, 0},
    {"kDN", key_down, 0}, {"kcub1", key_left, 0}, {"kLFT", key_left, 0}, {"kcuf1", key_right, 0},
    {"kRIT", key_right, 0}, {"khome", key_home, 0}, {"kHOM", key_home, 0}, {"kfnd", key_home, 0}, // Find, where Home is
    {"kFND", key_home, 0}, {"kend", key_end, 0}, {"kEND", key_end, 0}, {"kslt", key_end, 0}, // Select, where End is
    {"kel", key_end, 0},                                                       // st's Shift+End, rxvt's Ctrl+End
    {"ked", key_end, 0},                                                       // st's Ctrl+End
    {"kich1", key_insert, 0}, {"kIC", key_insert, 0}, {"kil1", key_insert, 0}, // st's Ctrl+Insert
    {"krmir", key_insert, 0},                                                  // st's Shift+Insert
    {"kdch1", key_delete, 0}, {"kDC", key_delete, 0}, {"kdl1", key_delete, 0}, // st's Shift+Delete
    {"kclr", key_delete, 0},                                                   // st's Ctrl+Delete
    {"kpp", key_page_up, 0}, {"kPRV", key_page_up, 0}, {"knp", key_page_down, 0}, {"kNXT", key_page_down, 0},
    {"kbeg", key_begin, 0}, {"kBEG", key_begin, 0}, {"kb2", key_begin, 0}, {"kp5", key_begin, 0},
    {"ka1", key_home, 0}, // the keypad's corners and middles, without Num Lock
    {"ka2", key_up, 0}, {"ka3", key_page_up, 0}, {"kb1", key_left, 0}, {"kb3", key_right, 0}, {"kc1", key_end, 0},
    {"kc2", key_down, 0}, {"kc3", key_page_down, 0}, {"kpZRO", key_insert, 0}, {"kpDOT", key_delete, 0},
    {"khlp", key_f(15), 0}, // Help and Do, where F15 and F16 are
    {"krdo", key_f(16), 0}, {"kpADD", -1, '+'}, {"kpSUB", -1, '-'}, {"kpMUL", -1, '*'}, {"kpDIV", -1, '/'},
    {"kpCMA", -1, ','}, {"kent", -1, '\r'}, {"kcbt", -1, '\t'}, // Shift+Tab
    {"kcbt2", -1, '\t'}, {"kbs", -1, 8}, {"kspd", -1, 26},      // Ctrl+Z
};

// Function key kfN: F1 to F12, then the same with modifiers, twelve at a time,
// where the modifier is a parameter; else in the VT220's numbering F13 to F20,
// then rxvt's Shift+F11 and Shift+F12, then the first 22 again with Ctrl.
int function_key(int n, const std::string& bytes)
{
    const bool modified =
        bytes.find(';') != std::string::npos || (bytes[1] == 'O' && bytes[2] >= '0' && bytes[2] <= '9');
    if (n <= 12 || modified) {
        return key_f((n - 1) % 12 + 1);
    }
    n = (n - 1) % 22 + 1;
    return n <= 20 ? key_f(n) : key_f(n - 10);
}

// The expected codes of a capability, or nothing for one without a rule.
std::vector<int> expected_codes(const std::string& cap, const std::string& bytes)
{
    if (cap.size() > 2 && cap.compare(0, 2, "kf") == 0 && cap.find_first_not_of("0123456789", 2) == std::string::npos) {
        return {0, function_key(std::stoi(cap.substr(2)), bytes)};
    }
    for (const named& n : names) {
        // "kUP5" is kUP with a modifier.
        const std::size_t len = std::strlen(n.cap);
        const bool modified = std::isupper(static_cast<unsigned char>(n.cap[1])) != 0 && cap.size() == len + 1 &&
            cap[len] >= '2' && cap[len] <= '9';
        if (cap.compare(0, len, n.cap) == 0 && (cap.size() == len || modified)) {
            return n.ch != 0 ? std::vector<int>{n.ch} : std::vector<int>{0, n.second};
        }
    }
    return {};
}

// One test for each terminal: every key capability of its entry.
struct TerminfoEntry : testing::TestWithParam<std::string> { };

TEST_P(TerminfoEntry, EveryKeyDecodesAsItsCapabilityNamesIt)
{
    std::size_t n = 0;
    for (const terminfo_key& k : terminfo_keys) {
        if (k.term != GetParam()) {
            continue;
        }
        const std::vector<int> expected = expected_codes(k.cap, k.bytes);
        EXPECT_FALSE(expected.empty()) << "no rule for " << k.cap;
        EXPECT_EQ(codes({k.bytes}), expected) << k.cap;
        ++n;
    }
    EXPECT_GE(n, 20u); // the whole entry, not a few keys of it
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminfoEntry,
    testing::Values("alacritty", "kitty", "konsole", "linux", "rxvt", "rxvt-unicode", "screen", "st-256color", "tmux",
        "vt220", "vte-256color", "xterm"),
    [](const testing::TestParamInfo<std::string>& info) { return test_name(info.param); });

// No terminal of the list is left out of the tests above.
TEST(TerminfoKeys, EveryTerminalIsTested)
{
    const std::string tested = " alacritty kitty konsole linux rxvt rxvt-unicode screen st-256color tmux vt220 "
                               "vte-256color xterm ";
    for (const terminfo_key& k : terminfo_keys) {
        EXPECT_NE(tested.find(std::string(" ") + k.term + " "), std::string::npos) << k.term;
    }
}

// Kitty's codes for keys without a character, at each end of each range the
// decoder looks them up in, and just outside it: "CSI code u".
struct kitty_code_case {
    const char* name;
    int code;
    std::vector<int> expected; // empty: passed over, not a key
};

const kitty_code_case kitty_code_cases[] = {
    {"the first private-use code", 0xE000, {0, 255}},
    {"the last private-use code", 0xF8FF, {0, 255}},
    {"past the private-use area, a character", 0xF900, {0xF900}},
    {"before Caps Lock", 57357, {0, 255}},
    {"Caps Lock, the first lock key", 57358, {}},
    {"Num Lock, the last lock key", 57360, {}},
    {"after Num Lock", 57361, {0, 255}},
    {"before F13", 57375, {0, 255}},
    {"F13, the first function key", 57376, {0, 100}},
    {"F20, the last function key", 57383, {0, 107}},
    {"after F20", 57384, {0, 255}},
    {"before the keypad's 0", 57398, {0, 255}},
    {"the keypad's 0", 57399, {'0'}},
    {"the keypad's 9", 57408, {'9'}},
    {"the keypad's decimal point, the first of its signs", 57409, {'.'}},
    {"the keypad's separator, the last of its signs", 57416, {','}},
    {"the keypad's Left, the first of its moves", 57417, {0, 75}},
    {"the keypad's Begin, the last of its moves", 57427, {0, 76}},
    {"after the keypad's moves", 57428, {0, 255}},
    {"before the modifiers", 57440, {0, 255}},
    {"left Shift, the first modifier", 57441, {}},
    {"ISO level 5 Shift, the last modifier", 57454, {}},
    {"after the modifiers", 57455, {0, 255}},
};

struct KittyCode : testing::TestWithParam<kitty_code_case> { };

TEST_P(KittyCode, AtEachEndOfItsRange)
{
    EXPECT_EQ(codes({"\x1b[" + std::to_string(GetParam().code) + "u"}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Edges, KittyCode, testing::ValuesIn(kitty_code_cases), named_case());

} // namespace
