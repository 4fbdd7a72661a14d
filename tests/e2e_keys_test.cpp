// Keys as real terminals send them, at the real binary's key prompt in a
// pseudo-terminal that answers nothing to the key-report requests.
#include <csignal>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "platform/keydecode.h"
#include "pty_run.h"

namespace {

// Ends a run that waits at the key prompt with Backspace, and checks that it
// ended well, the terminal as it was found, after `prompts` total prompts.
void end_with_backspace(terminal_run& t, std::size_t prompts)
{
    t.send("\x7f");
    const int status = t.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(same_mode(t.mode(), t.before));
    EXPECT_EQ(count(t.seen, prompt), prompts);
}

// What a terminal reports when another program left mouse, focus or paste
// reporting on is not a key: the wait goes on, and the next key counts.
TEST(TerminalKeys, ReportsAtTheKeyPromptStartNothing)
{
    const char* const reports[] = {
        "\x1b[I",        // focus in
        "\x1b[O",        // focus out
        "\x1b[M !!",     // X10 mouse: press at the top left corner
        "\x1b[<0;12;5M", // SGR mouse press
        "\x1b[<0;12;5m", // and release
        "\x1b[32;12;5M", // urxvt mouse
        "\x1b[200~",     // bracketed paste start
        "\x1b[104;5:3u", // a key release (kitty)
        "\x1b[57441;2u", // Shift alone (kitty)
    };
    for (const char* report : reports) {
        SCOPED_TRACE(report + 1);
        terminal_run t;
        t.total("1");
        ASSERT_TRUE(t.expect(report_keys_on));
        t.send(report);
        t.pump(key_gap_ms * 3);
        EXPECT_EQ(count(t.seen, prompt), 1u) << "a report started a cycle";
        EXPECT_EQ(t.seen.find(report_keys_off, t.mark), std::string::npos) << "the key read ended";
        end_with_backspace(t, 1);
    }
}

struct key_case {
    const char* name;
    std::string key;
    int cycles; // how many cycles it starts: 0 when it ends the program
};

// A key that types no character starts two cycles, the first of them with no
// key wait; every other key starts one, but those that end the program. Keys
// in common forms, and in the forms of terminals that report modifiers
// (kitty's keyboard protocol, xterm's modifyOtherKeys) and of rxvt, st and
// xterm's 8-bit Meta.
TEST(TerminalKeys, WhatEachKeyDoes)
{
    const key_case cases[] = {
        {"an arrow", "\x1b[A", 2},
        {"F5", "\x1b[15~", 2},
        {"Alt+Backspace", "\x1b\x7f", 2},
        {"Escape", "\x1b", 1},
        {"\xc3\xa7", "\xc3\xa7", 1},
        {"a letter", "x", 1},
        {"Ctrl+H, kitty", "\x1b[104;5u", 0},
        {"Ctrl+H, xterm", "\x1b[27;5;104~", 0},
        {"Shift+Backspace, xterm", "\x1b[27;2;127~", 0},
        {"Ctrl+Backspace, kitty", "\x1b[127;5u", 1},
        {"Ctrl+Backspace, xterm", "\x1b[27;5;127~", 1},
        {"Alt+Backspace, kitty", "\x1b[127;3u", 2},
        {"Alt+Backspace, 8-bit Meta", "\xc2\x88", 2},
        {"Escape, kitty", "\x1b[27u", 1},
        {"Shift+Up, rxvt", "\x1b[a", 2},
        {"Delete, st", "\x1b[P", 2},
        {"a sequence that names no known key", "\x1b[99X", 2},
        {"\xc2\xba", "\xc2\xba", 1},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        terminal_run t;
        t.total("1");
        t.send(c.key);
        if (c.cycles == 0) {
            const int status = t.wait_exit();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_TRUE(same_mode(t.mode(), t.before));
            continue;
        }
        if (c.cycles == 2) {
            ASSERT_TRUE(t.expect(prompt));
            t.send("2\r");
            ASSERT_TRUE(t.expect(key_prompt)); // the second code: no key wait
        }
        t.total("3");
        end_with_backspace(t, static_cast<std::size_t>(c.cycles) + 1);
    }
}

} // namespace
