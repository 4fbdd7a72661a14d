#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialogue.h"

namespace {

const std::string prompt = "\nDigite o total de segundos\n";
const std::string key_prompt = "\n\nTecle BACKSPACE para sair ";
const std::string rejected = "\nValor rejeitado: digite um total inteiro de segundos.\n";
const std::string out_of_range = "\nValor fora do limite: use de -2147483648 a 2147483647.\n";

std::string result(const std::string& tt, const std::string& h, const std::string& m, const std::string& s)
{
    return "\n" + tt + " Segundos:  equivale a:\n\t" + h + "\thoras\n\t" + m + "\tminutos\n\t" + s + "\tsegundos!" +
        key_prompt;
}

struct session {
    std::string output;
    std::size_t keys_read;
};

// Runs the dialogue over `input`, answering its key reads from `keys`.
session run(const std::string& input, const std::vector<int>& keys)
{
    std::istringstream in(input);
    std::ostringstream out;
    std::size_t used = 0;
    dialogue(in, out, [&] {
        if (used == keys.size()) {
            ADD_FAILURE() << "a key read more than scripted";
            return 8;
        }
        return keys[used++];
    });
    return {out.str(), used};
}

TEST(Dialogue, ShowsOneTotalAndEndsOnBackspace)
{
    const session s = run("3661\n", {8});
    EXPECT_EQ(s.output,
        "\nDigite o total de segundos\n"
        "\n3661 Segundos:  equivale a:\n"
        "\t1\thoras\n"
        "\t1\tminutos\n"
        "\t1\tsegundos!\n"
        "\n"
        "Tecle BACKSPACE para sair ");
    EXPECT_EQ(s.keys_read, 1u);
}

struct script {
    const char* name;
    std::string input;
    std::vector<int> keys;
    std::string expected;
};

TEST(Dialogue, ScriptedSessions)
{
    const script cases[] = {
        {"any other key goes on", "3661\n86400\n", {'a', 8},
            prompt + result("3661", "1", "1", "1") + prompt + result("86400", "24", "0", "0")},
        {"other bases are echoed in decimal", "0x1F -0x10\n", {13, 8},
            prompt + result("31", "0", "0", "31") + prompt + result("-16", "0", "0", "-16")},
        {"a rejected line is reported and dropped, with no key wait", "abc 5\n-3661\n", {8},
            prompt + rejected + prompt + result("-3661", "-1", "-1", "-1")},
        {"an out-of-range total is not wrapped", "4294967296 5\n7\n", {8},
            prompt + out_of_range + prompt + result("7", "0", "0", "7")},
        {"12abc: 12, then abc is rejected", "12abc\n9\n", {3, 8},
            prompt + result("12", "0", "0", "12") + prompt + rejected + prompt + result("9", "0", "0", "9")},
        {"the end of input ends it", "5\n", {' '}, prompt + result("5", "0", "0", "5") + prompt},
        {"no input at all", "", {}, prompt},
        {"a rejected value at the very end", "+", {}, prompt + rejected + prompt},
        {"no console: every cycle goes on", "1 2\n", {-1, -1},
            prompt + result("1", "0", "0", "1") + prompt + result("2", "0", "0", "2") + prompt},
        {"the most negative total", "-2147483648", {8}, prompt + result("-2147483648", "-596523", "-14", "-8")},
        {"a lone 0, then more", "0\n3661\n", {' ', 8},
            prompt + result("0", "0", "0", "0") + prompt + result("3661", "1", "1", "1")},
        {"-0, then more", "-0\n7", {' ', 8}, prompt + result("0", "0", "0", "0") + prompt + result("7", "0", "0", "7")},
        {"08: 0, then 8", "08\n", {' ', ' '},
            prompt + result("0", "0", "0", "0") + prompt + result("8", "0", "0", "8") + prompt},
        {"a rejected line ends at CR", "abc\r5\r7\n9\n", {' ', ' ', 8},
            prompt + rejected + prompt + result("5", "0", "0", "5") + prompt + result("7", "0", "0", "7") + prompt +
                result("9", "0", "0", "9")},
    };
    for (const script& c : cases) {
        const session s = run(c.input, c.keys);
        EXPECT_EQ(s.output, c.expected) << c.name;
        EXPECT_EQ(s.keys_read, c.keys.size()) << c.name;
    }
}

// Output that takes `room` characters, then fails every write.
struct full_output : std::streambuf {
    std::size_t room;
    std::string taken;
    explicit full_output(std::size_t n) : room(n) { }
    std::streamsize xsputn(const char* p, std::streamsize n) override
    {
        const auto k = std::min(static_cast<std::size_t>(n), room);
        taken.append(p, k);
        room -= k;
        return static_cast<std::streamsize>(k);
    }
    int_type overflow(int_type) override { return traits_type::eof(); }
};

// The first write that fails ends the dialogue: no key is asked for, and
// nothing more is written, wherever in a cycle the output breaks.
TEST(Dialogue, ABrokenOutputEndsIt)
{
    const std::string whole = prompt + result("5", "0", "0", "5") + prompt;
    for (std::size_t room = 0; room < whole.size(); room += 7) {
        for (const bool unit : {false, true}) {
            std::istringstream in("5\n6\n");
            full_output sink(room);
            std::ostream out(&sink);
            if (unit) {
                out.setf(std::ios::unitbuf);
            }
            std::size_t keys = 0;
            dialogue(in, out, [&] { return ++keys, 'x'; });
            EXPECT_TRUE(out.bad()) << room;
            EXPECT_EQ(keys, room < whole.size() - prompt.size() ? 0u : 1u) << room;
            EXPECT_EQ(sink.taken, whole.substr(0, room)) << room;
        }
    }
}

} // namespace
