// The one write loop of what the program writes to the terminal for itself,
// cut by a handled signal. Over a pipe: a pipe takes part of a long write,
// where a terminal's room comes in pieces longer than any text the program
// writes there.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/requests.h"
#include "proc_view.h"
#include "run_common.h"

namespace {

extern "C" void on_signal(int) { }

// Writes into `fd`, non-blocking for now, until it takes no more.
void fill(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string page(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), '.');
    while (write(fd, page.data(), page.size()) > 0) { }
    fcntl(fd, F_SETFL, flags);
}

// Reads `n` bytes from `fd`, or what comes before its end or a time limit.
std::string read_some(int fd, std::size_t n)
{
    std::string got;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (got.size() < n && poll(&p, 1, static_cast<int>(patience / std::chrono::milliseconds(1))) > 0) {
        const ssize_t k = read(fd, buf, std::min(sizeof buf, n - got.size()));
        if (k <= 0) {
            break;
        }
        got.append(buf, static_cast<std::size_t>(k));
    }
    return got;
}

// Waits until `pid` sleeps in its write, for `settle`, woken since it had
// given up the processor `switches` times.
bool waits_again(pid_t pid, long switches)
{
    return wait_until([&] { return look_at(pid).switches != switches; }, [] { usleep(1000); }) &&
        comes_to_wait(pid, POLLOUT, std::chrono::milliseconds(50));
}

// Cuts the write that `pid` sleeps in with a handled signal; true once it
// waits in a write again.
bool cut(pid_t pid)
{
    const long switches = look_at(pid).switches;
    kill(pid, SIGUSR1);
    return waits_again(pid, switches);
}

// The writer in a full pipe, asleep in its write, is interrupted: before its
// first byte, then after a page of its text went in. Its write is made
// again, and goes on from where it stopped: the text comes whole, once.
TEST(Put, AWriteCutByASignalIsMadeAgainAndGoesOnFromWhereItStopped)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::string text(3 * page, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>('a' + i % 23);
    }
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    fill(p[1]);
    const auto filled = static_cast<std::size_t>(fcntl(p[1], F_GETPIPE_SZ));
    const pid_t writer = fork();
    if (writer == 0) {
        close(p[0]);
        struct sigaction sa { };
        sa.sa_handler = on_signal; // no SA_RESTART: the write is cut
        sigaction(SIGUSR1, &sa, nullptr);
        put(p[1], text.data(), text.size());
        _exit(0);
    }
    close(p[1]);
    ASSERT_TRUE(waits_again(writer, -1)) << "the writer never waits for room";
    ASSERT_TRUE(cut(writer)) << "cut before its first byte, the write is not made again";
    const long switches = look_at(writer).switches;
    const std::string first = read_some(p[0], page);
    int held = 0;
    wait_until(
        [&] {
            ioctl(p[0], FIONREAD, &held);
            return held >= static_cast<int>(filled);
        },
        [] { usleep(1000); });
    ASSERT_EQ(held, static_cast<int>(filled)) << "a page of the text never went in";
    ASSERT_TRUE(waits_again(writer, switches)) << "a page of the text in, the writer does not wait for more room";
    ASSERT_TRUE(cut(writer)) << "cut after a page, the write does not go on";
    const std::string rest = first + read_some(p[0], filled - page + text.size());
    close(p[0]);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << described(status);
    ASSERT_EQ(rest.size(), filled + text.size());
    EXPECT_EQ(rest.substr(0, filled), std::string(filled, '.'));
    EXPECT_TRUE(rest.compare(filled, std::string::npos, text) == 0) << "the text is not the one written, once";
}

} // namespace
