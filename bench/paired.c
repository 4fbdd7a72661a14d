/* Runs commands in rounds, one run of each a round, and prints for every run
 * its round, its command's name, its wall-clock time in seconds and its peak
 * resident memory in KiB. The order of the commands turns round every other
 * round, so that a slow spell of the machine falls on all alike. Each command
 * reads its input file on standard input, writes to /dev/null, and runs in a
 * session of its own, with no controlling terminal: no key is waited for. No
 * shell stands between: the time is the command's own, start-up included.
 * A first round, not shown, warms the caches.
 *
 *   paired ROUNDS NAME INPUT PROGRAM [ARG...] [-- NAME INPUT PROGRAM [ARG...]]...
 *
 * A command that cannot start, or ends otherwise than with status 0, ends
 * the whole with status 1. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define MOST 32

struct command {
    const char* name;
    const char* input;
    char** argv;
};

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void run(int round, const struct command* c)
{
    const double start = now();
    const pid_t pid = fork();
    if (pid < 0) {
        perror("paired: fork");
        exit(1);
    }
    if (pid == 0) {
        const int in = open(c->input, O_RDONLY);
        const int out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || setsid() < 0)
            _exit(126);
        close(in);
        close(out);
        execv(c->argv[0], c->argv);
        _exit(127);
    }
    int status = 0;
    struct rusage use;
    if (wait4(pid, &status, 0, &use) != pid) {
        perror("paired: wait4");
        exit(1);
    }
    const double seconds = now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "paired: %s on %s ended with status %d\n", c->name, c->input, status);
        exit(1);
    }
    if (round > 0)
        printf("%d %s %.9f %ld\n", round, c->name, seconds, use.ru_maxrss);
}

int main(int argc, char** argv)
{
    struct command commands[MOST];
    int n = 0;
    const int rounds = argc > 1 ? atoi(argv[1]) : 0;
    for (int i = 2; i < argc;) {
        if (n == MOST || argc - i < 3) {
            fprintf(stderr, "paired: each command needs a name, an input and a program\n");
            return 1;
        }
        commands[n].name = argv[i];
        commands[n].input = argv[i + 1];
        commands[n].argv = argv + i + 2;
        int j = i + 2;
        while (j < argc && strcmp(argv[j], "--") != 0)
            ++j;
        if (j < argc)
            argv[j] = NULL;
        ++n;
        i = j + 1;
    }
    if (rounds < 1 || n == 0) {
        fprintf(stderr, "usage: paired ROUNDS NAME INPUT PROGRAM [ARG...] [-- NAME INPUT PROGRAM [ARG...]]...\n");
        return 1;
    }
    /* Round 0 warms the caches up, and is not shown. */
    for (int round = 0; round <= rounds; ++round) {
        for (int k = 0; k < n; ++k)
            run(round, &commands[round % 2 == 1 ? k : n - 1 - k]);
    }
    return 0;
}
