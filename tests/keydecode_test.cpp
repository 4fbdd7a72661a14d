#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/keydecode.h"

namespace {

// Bytes as a terminal sends them: each burst arrives at once, and a bounded
// wait at the end of a burst times out before the next burst comes.
struct terminal {
    std::vector<std::string> bursts;
    std::size_t burst = 0;
    std::size_t pos = 0;

    int operator()(int timeout_ms)
    {
        while (burst < bursts.size()) {
            if (pos < bursts[burst].size()) {
                return static_cast<unsigned char>(bursts[burst][pos++]);
            }
            if (timeout_ms >= 0) {
                return byte_timeout;
            }
            ++burst;
            pos = 0;
        }
        return timeout_ms >= 0 ? byte_timeout : byte_closed;
    }
};

// Every code the key reads give, second codes included, until the console
// closes.
std::vector<int> codes(const std::vector<std::string>& bursts, int erase = 0x7F)
{
    terminal t{bursts};
    const byte_source source = [&t](int timeout_ms) { return t(timeout_ms); };
    std::vector<int> out;
    int back = -1;
    for (int guard = 0; guard < 100; ++guard) {
        const key_press k = decode_key(back, source, erase);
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

TEST(DecodeKey, BytesToCodes)
{
    const int del = 0x7F;
    const int bs = 0x08;
    const key_case cases[] = {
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
        {"modified arrows", {"\x1b[1;2A\x1b[1;5D\x1b[1;3C"}, del, {0, 72, 0, 75, 0, 77}},
        {"Home and End", {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~"}, del,
            {0, 71, 0, 79, 0, 71, 0, 79, 0, 71, 0, 79, 0, 71, 0, 79}},
        {"Insert, Delete, Page Up, Page Down", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[3;5~"}, del,
            {0, 82, 0, 83, 0, 73, 0, 81, 0, 83}},
        {"F1 to F4", {"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[1;2P"}, del, {0, 59, 0, 60, 0, 61, 0, 62, 0, 59}},
        {"F1 to F12 in the tilde form",
            {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"}, del,
            {0, 59, 0, 60, 0, 61, 0, 62, 0, 63, 0, 64, 0, 65, 0, 66, 0, 67, 0, 68, 0, 133, 0, 134}},
        {"the Linux console's F1 and F5", {"\x1b[[A\x1b[[E"}, del, {0, 59, 0, 63}},
        {"rxvt's modified keys", {"\x1b[2$\x1b[3^\x1b[5@"}, del, {0, 82, 0, 83, 0, 73}},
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
        {"Alt with a UTF-8 character", {"\x1b\xc3\xa3"}, del, {0xE3}},
        {"a lone byte of a one-byte charset", {"\xe7", "a"}, del, {0xE7, 'a'}},
        {"a lead byte before a non-continuation",
            {"\xe7"
             "a"},
            del, {0xE7, 'a'}},
        {"a character cut short", {"\xe2\x82", "a"}, del, {0xFFFD, 'a'}},
        {"overlong and surrogate forms", {"\xe0\x80\x80\xed\xa0\x80"}, del, {0xFFFD, 0xFFFD}},
        {"bytes that start nothing", {"\x80\xc0\xff"}, del, {0x80, 0xC0, 0xFF}},
        {"unknown sequences are consumed whole",
            {"\x1b[200~\x1b[<0;12;5M\x1b[99X\x1bOx"
             "a"},
            del, {27, 27, 27, 27, 'a'}},
        {"a sequence cut short", {"\x1b[1;5", "x"}, del, {27, 'x'}},
        {"a byte that breaks a sequence is the next key", {"\x1b[1\x7f\x1b[\x1b[A"}, del, {27, 8, 27, 0, 72}},
        {"a broken Linux console key", {"\x1b[[Z\x1b[[\x7f"}, del, {27, 27, 8}},
        {"nothing before the console closes", {}, del, {}},
    };
    for (const key_case& c : cases) {
        EXPECT_EQ(codes(c.bursts, c.erase), c.expected) << c.name;
    }
}

} // namespace
