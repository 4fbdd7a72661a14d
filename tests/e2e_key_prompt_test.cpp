// The key prompt as a fast user, a script or a slow link meets it: a key sent
// the moment the prompt shows, lines pasted ahead, the terminal's answers to
// the queries, a kill that cannot be caught, and output that does not reach
// the terminal.
#include <chrono>
#include <csignal>
#include <poll.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "pty_run.h"
#include "run_common.h"

namespace {

constexpr int rounds = 200;

run_options answering(answers answer, int delay_ms = 0)
{
    run_options o;
    o.answer = answer;
    o.answer_delay_ms = delay_ms;
    return o;
}

// What the terminal shows after the last key prompt.
std::string after_key_prompt(const terminal_run& t)
{
    const std::size_t at = t.terminal.rfind("sair ");
    return at == std::string::npos ? t.terminal : t.terminal.substr(at + 5);
}

// Backspace sent as soon as the key prompt is read ends the program, every
// time: the terminal is raw before the prompt shows, so line editing never
// takes the key.
TEST(KeyPrompt, BackspaceSentTheMomentThePromptShowsEndsIt)
{
    for (int i = 0; i < rounds; ++i) {
        terminal_run t;
        ASSERT_TRUE(t.total("5")) << "round " << i;
        ASSERT_TRUE(t.send("\x7f")) << "round " << i;
        ASSERT_TRUE(t.ends_cleanly()) << "round " << i;
    }
}

struct quick_key {
    const char* name;
    std::string key;
};

struct QuickKey : testing::TestWithParam<quick_key> { };

// Any other key sent as soon as the prompt is read is that key: the next
// total prompt, never a signal and never an echo.
TEST_P(QuickKey, IsAKeyNeverASignalNorAnEcho)
{
    terminal_run t;
    for (int i = 0; i < rounds; ++i) {
        ASSERT_TRUE(t.total(std::to_string(i))) << "round " << i;
        ASSERT_TRUE(t.send(GetParam().key)) << "round " << i;
    }
    ASSERT_TRUE(t.expect(t.as_output(piped_prompt)));
    ASSERT_TRUE(t.end_input());
    EXPECT_EQ(count(t.terminal, "sair \r\nDigite o total de segundos\r\n"), static_cast<std::size_t>(rounds))
        << escaped(t.terminal.substr(t.terminal.size() - 200));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QuickKey, testing::Values(quick_key{"CtrlC", "\x03"}, quick_key{"x", "x"}), named_case());

// Three totals pasted at once at the total prompt: each is converted, with a
// key read after each.
TEST(KeyPrompt, APasteOfThreeTotalsIsThreeTotals)
{
    terminal_run t;
    ASSERT_TRUE(t.expect(t.as_output(piped_prompt)));
    ASSERT_TRUE(t.send("100\r200\r300\r"));
    for (const char* tt : {"100", "200", "300"}) {
        ASSERT_TRUE(t.expect(t.as_output(std::string("\n") + tt + " Segundos:")));
        ASSERT_TRUE(t.at_key_prompt());
        ASSERT_TRUE(t.send(" "));
    }
    ASSERT_TRUE(t.expect(t.as_output(piped_prompt)));
    ASSERT_TRUE(t.end_input());
}

// What the terminal gets besides the dialogue, by how it answers the queries.
struct answer_case {
    const char* name;
    answers answer;
    std::string on;  // the request it gets, empty for none
    std::string off; // and its undoing
};

const answer_case answer_cases[] = {
    {"nothing", answers::none, "", ""},
    {"device_attributes_only", answers::device, "", ""},
    {"kitty", answers::kitty, kitty_request, kitty_undo},
    {"xterm", answers::xterm, xterm_request, xterm_undo},
};

struct Answers : testing::TestWithParam<answer_case> { };

// The queries go out once per run; a request only to a terminal that said it
// takes it, undone at each key read's end; nothing else, so a terminal that
// understands no sequence shows nothing of them.
TEST_P(Answers, DecideTheRequests)
{
    terminal_run t(answering(GetParam().answer));
    for (const char* tt : {"1", "2", "3"}) {
        ASSERT_TRUE(t.total(tt));
        ASSERT_TRUE(t.send(" "));
    }
    ASSERT_TRUE(t.expect(t.as_output(piped_prompt)));
    ASSERT_TRUE(t.end_input());
    EXPECT_EQ(count(t.terminal, "\x1b[c"), 1u) << escaped(t.terminal);
    const std::size_t requests = GetParam().on.empty() ? 0u : 3u;
    for (const std::string& request : {kitty_request, xterm_request}) {
        EXPECT_EQ(count(t.terminal, request), request == GetParam().on ? requests : 0u) << escaped(t.terminal);
    }
    for (const std::string& undo : {kitty_undo, xterm_undo}) {
        EXPECT_EQ(count(t.terminal, undo), undo == GetParam().off ? requests : 0u) << escaped(t.terminal);
    }
    EXPECT_EQ(t.terminal.find("\x1b"
                              "7"),
        std::string::npos)
        << escaped(t.terminal);
}

INSTANTIATE_TEST_SUITE_P(Terminals, Answers, testing::ValuesIn(answer_cases), named_case());

// An answer that comes late, after the key: taken in raw mode, so it is
// neither echoed at the next prompt nor read as a total.
TEST(KeyPrompt, ALateAnswerReachesNoTotal)
{
    terminal_run t(answering(answers::kitty, 300));
    ASSERT_TRUE(t.total("5"));
    ASSERT_TRUE(t.send(" "));
    ASSERT_TRUE(t.expect(t.as_output(piped_prompt)));
    t.linger(400);
    ASSERT_TRUE(t.send("7\r"));
    ASSERT_TRUE(t.expect(t.as_output("\n7 Segundos:")));
    ASSERT_TRUE(t.at_key_prompt());
    EXPECT_EQ(t.seen.find("62;22c"), std::string::npos) << escaped(t.seen);
    EXPECT_EQ(t.seen.find(rejected), std::string::npos) << escaped(t.seen);
    ASSERT_TRUE(t.send("\x7f"));
    ASSERT_TRUE(t.ends_cleanly());
}

// A terminal that answers nothing: the first key read waits for the answers
// a while. Keys typed together meanwhile, the totals coming from elsewhere,
// are the next keys: x goes on, and Backspace ends the program at the next
// key prompt.
TEST(KeyPrompt, KeysTypedWhileTheAnswersAreAwaitedAreTheNextKeys)
{
    run_options o = answering(answers::none);
    o.totals = "1 2 3\n";
    terminal_run t(o);
    ASSERT_TRUE(t.at_key_prompt());
    ASSERT_TRUE(t.send("x\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
    EXPECT_EQ(count(t.seen, "Segundos:"), 2u) << escaped(t.seen);
}

struct Killed : testing::TestWithParam<answer_case> { };

// Killed by a signal it cannot catch while it waits for a key, the program
// leaves the terminal as it was found: the watcher puts the mode back and
// undoes the request it had made.
TEST_P(Killed, BySigkillTheTerminalIsPutBack)
{
    terminal_run t(answering(GetParam().answer));
    ASSERT_TRUE(t.total("5"));
    ASSERT_TRUE(t.expect_on_terminal(GetParam().on));
    ASSERT_TRUE(t.answered_and_waiting());
    const std::size_t killed_at = t.terminal_mark; // the request is the last the program writes
    const termios raw_mode = t.mode();
    ASSERT_FALSE(same_mode(raw_mode, t.before));
    kill(t.pid, SIGKILL);
    // The watcher puts the mode back, then undoes the request: those bytes
    // alone.
    ASSERT_TRUE(t.expect_on_terminal(GetParam().off));
    ASSERT_TRUE(t.ends_by(SIGKILL));
    t.linger(100);
    EXPECT_EQ(escaped(t.terminal.substr(killed_at)), escaped(GetParam().off));
}

INSTANTIATE_TEST_SUITE_P(Terminals, Killed, testing::Values(answer_cases[2], answer_cases[3]), named_case());

// Totals from a pipe, output into a file: the terminal still shows that the
// program waits for a key, standard output holds the dialogue alone, and the
// end leaves the terminal's cursor on a fresh line.
TEST(KeyPrompt, WithOutputElsewhereTheTerminalShowsTheWait)
{
    run_options o;
    o.piped_output = true;
    o.totals = "3661\n";
    terminal_run t(o);
    ASSERT_TRUE(t.at_key_prompt());
    ASSERT_TRUE(t.expect_on_terminal("Tecle BACKSPACE para sair "));
    ASSERT_TRUE(t.send("\x7f"));
    ASSERT_TRUE(t.ends_cleanly());
    t.linger(50);
    EXPECT_EQ(t.seen, piped_prompt + shown("3661", "1", "1", "1")) << escaped(t.seen);
    EXPECT_EQ(after_key_prompt(t), "\r\r\n") << escaped(t.terminal);
}

// Standard error elsewhere (`2>/dev/null`), standard output on the terminal:
// the key prompt is shown once, with the result.
TEST(KeyPrompt, WithStandardErrorElsewhereThePromptIsShownOnce)
{
    run_options o;
    o.error_elsewhere = true;
    terminal_run t(o);
    ASSERT_TRUE(t.total("5"));
    ASSERT_TRUE(t.send("\x7f"));
    ASSERT_TRUE(t.expect_on_terminal("sair \r\r\n")); // the program's last words
    EXPECT_TRUE(t.ends_cleanly());
    EXPECT_EQ(count(t.terminal, "Tecle BACKSPACE para sair"), 1u) << escaped(t.terminal);
}

// Totals typed on the terminal, output into a file: the terminal shows each
// total prompt too, before anything is typed, and standard output holds the
// dialogue alone.
TEST(KeyPrompt, WithOutputElsewhereTheTerminalShowsTheTotalPrompt)
{
    run_options o;
    o.piped_output = true;
    terminal_run t(o);
    ASSERT_TRUE(t.expect_on_terminal("\r\nDigite o total de segundos\r\n"));
    ASSERT_TRUE(t.send("3661\r"));
    ASSERT_TRUE(t.at_key_prompt());
    ASSERT_TRUE(t.send("x"));
    ASSERT_TRUE(t.expect_on_terminal("Tecle BACKSPACE para sair \r\nDigite o total de segundos\r\n"));
    ASSERT_TRUE(t.send("5\r"));
    ASSERT_TRUE(t.at_key_prompt());
    ASSERT_TRUE(t.send("\x7f"));
    ASSERT_TRUE(t.ends_cleanly());
    t.linger(50);
    EXPECT_EQ(t.seen, piped_prompt + shown("3661", "1", "1", "1") + piped_prompt + shown("5", "0", "0", "5"))
        << escaped(t.seen);
}

// Ended by Backspace on a terminal, the shell's prompt comes on a line of its
// own.
TEST(KeyPrompt, BackspaceLeavesTheCursorOnAFreshLine)
{
    terminal_run t;
    ASSERT_TRUE(t.total("5"));
    ASSERT_TRUE(t.send("\x7f"));
    ASSERT_TRUE(t.ends_cleanly());
    t.linger(50);
    EXPECT_EQ(after_key_prompt(t), "\r\r\n") << escaped(t.terminal);
}

// A terminal set with `stty min 4` before the program starts: one key press
// is still one key, and the terminal keeps its own setting once the program
// ends.
TEST(KeyPrompt, OnATerminalSetToWaitFor4BytesOneKeyPressIsOneKey)
{
    run_options o;
    o.min_bytes = 4;
    terminal_run t(o);
    ASSERT_TRUE(t.total("5"));
    ASSERT_TRUE(t.send("x"));
    ASSERT_TRUE(t.total("6"));
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
    EXPECT_EQ(t.mode().c_cc[VMIN], 4);
}

// Output into a pipe, so that the queries and the key prompt are the
// program's own writes to the terminal; the terminal's output suspended as
// they go out (Ctrl+S, as a user pauses a scrolling screen), and the program
// stopped and continued meanwhile: its write, cut before its first byte, is
// made again, and all of it shows, once, when the output resumes.
TEST(KeyPrompt, AWriteToTheTerminalCutByAStopBeforeItsFirstByteIsMadeAgain)
{
    run_options o;
    o.piped_output = true;
    terminal_run t(o);
    ASSERT_TRUE(t.expect_on_terminal(tty_prompt));
    ASSERT_EQ(tcflow(t.slave, TCOOFF), 0);
    ASSERT_TRUE(t.send("5\r"));
    ASSERT_TRUE(t.stopped_and_continued(POLLOUT));
    ASSERT_EQ(tcflow(t.slave, TCOON), 0);
    ASSERT_TRUE(t.expect_on_terminal(queries));
    ASSERT_TRUE(t.expect_on_terminal("\rTecle BACKSPACE para sair "));
    ASSERT_TRUE(t.send("\x7f"));
    EXPECT_TRUE(t.ends_cleanly());
    EXPECT_EQ(count(t.terminal, "Tecle"), 1u) << escaped(t.terminal);
}

// The command line: --help and --version print their text; any other argument is
// ignored.
struct command_case {
    const char* name;
    std::string command; // after the program's path
    std::string expected;
};

const command_case command_cases[] = {
    {"help", " --help",
        "Uso: segundos [--help | --version]\n"
        "\n"
        "Converte um total de segundos em horas, minutos e segundos.\n"
        "Digite um total inteiro (decimal, 0x hexadecimal, 0 octal, com sinal + ou -)\n"
        "e tecle Enter: o programa mostra as horas, os minutos e os segundos e espera\n"
        "uma tecla. BACKSPACE encerra; qualquer outra tecla pede o pr\xc3\xb3ximo total.\n"
        "\n"
        "Os totais tamb\xc3\xa9m podem vir de um arquivo ou de um pipe:\n"
        "  printf '3661\\n86400\\n' | segundos\n"
        "Sem terminal de controle (sob setsid ou cron) nenhuma tecla \xc3\xa9 esperada.\n"
        "\n"
        "Status de sa\xc3\xad"
        "da: 0 ao teclar BACKSPACE ou no fim da entrada;\n"
        "1 em erro de leitura ou de escrita.\n"
        "\n"
        "Mais informa\xc3\xa7\xc3\xb5"
        "es: veja man segundos.\n"},
    {"version", " --version", "segundos " SEGUNDOS_VERSION "\n"},
    {"the first of the two", " --version --help", "segundos " SEGUNDOS_VERSION "\n"},
    {"other arguments are ignored", " -x foo 3 < /dev/null", piped_prompt},
};

struct CommandLine : testing::TestWithParam<command_case> { };

// Runs the program with no console, `arguments` and redirections after its
// path on a shell's command line; gives what it wrote to the pipe that the
// shell's standard output is, and its wait status.
int run_command(const std::string& arguments, std::string& out)
{
    const std::string command = "setsid -w " SEGUNDOS_BIN + arguments;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        ADD_FAILURE() << "popen: " << command;
        return -1;
    }
    char buf[4096];
    for (std::size_t n = 0; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) {
        out.append(buf, n);
    }
    return pclose(p);
}

TEST_P(CommandLine, TakesHelpAndVersionOnly)
{
    std::string out;
    const int status = run_command(GetParam().command, out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << described(status);
    EXPECT_EQ(out, GetParam().expected) << escaped(out);
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLine, testing::ValuesIn(command_cases), named_case());

struct CommandLineIntoAFullDevice : testing::TestWithParam<command_case> { };

// The text of --help or --version cannot be written: the write error is
// said on standard error, and the status is 1.
TEST_P(CommandLineIntoAFullDevice, SaysTheWriteErrorWithStatus1)
{
    std::string errors;
    const int status = run_command(GetParam().command + " 2>&1 >/dev/full", errors);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << described(status);
    EXPECT_EQ(escaped(errors),
        escaped("segundos: erro ao escrever na sa\xc3\xad"
                "da padr\xc3\xa3o: n\xc3\xa3o h\xc3\xa1 espa\xc3\xa7o livre no dispositivo\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineIntoAFullDevice, testing::Values(command_cases[0], command_cases[1]), named_case());

} // namespace
