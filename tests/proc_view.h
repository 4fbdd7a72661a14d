// The test's processes as the system shows them in /proc: their state and
// group, the call each sleeps in and what it waits for there, their counters,
// descriptors and parents. A file of /proc is read by `proc_file` alone, a
// directory listed by `names_in` alone.
#pragma once

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "run_common.h"

// "/proc/PID/what".
inline std::string proc_path(pid_t pid, const std::string& what)
{
    return "/proc/" + std::to_string(pid) + "/" + what;
}

// The whole of /proc/PID/what, or "" once the process is gone.
inline std::string proc_file(pid_t pid, const std::string& what)
{
    std::string text;
    if (FILE* f = std::fopen(proc_path(pid, what).c_str(), "r")) {
        char buf[4096];
        for (std::size_t n = 0; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
            text.append(buf, n);
        }
        std::fclose(f);
    }
    return text;
}

// The names in a directory of /proc.
inline std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            names.emplace_back(e->d_name);
        }
        closedir(d);
    }
    return names;
}

// Every process of the system, by its pid.
inline std::vector<pid_t> process_ids()
{
    std::vector<pid_t> ids;
    for (const std::string& name : names_in("/proc")) {
        if (std::isdigit(static_cast<unsigned char>(name[0])) != 0) {
            ids.push_back(std::atoi(name.c_str()));
        }
    }
    return ids;
}

// The first line of /proc/PID/what ("comm": the process's name), or "".
inline std::string proc_text(pid_t pid, const char* what)
{
    const std::string text = proc_file(pid, what);
    return text.substr(0, text.find('\n'));
}

// The value of a "name: value" line of a /proc file, or "".
inline std::string field_of(const std::string& text, const std::string& name)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + ":", 0) == 0) {
            const std::size_t at = line.find_first_not_of(" \t", name.size() + 1);
            return at == std::string::npos ? "" : line.substr(at);
        }
    }
    return "";
}

// A field of /proc/PID/status ("PPid", "State"), or "".
inline std::string status_field(pid_t pid, const std::string& field)
{
    return field_of(proc_file(pid, "status"), field);
}

// The write calls that the running process `pid` has made; -1 when they
// cannot be read.
inline long write_calls(pid_t pid)
{
    const std::string n = field_of(proc_file(pid, "io"), "syscw");
    return n.empty() ? -1 : std::atol(n.c_str());
}

// Where each open descriptor of `pid` leads, by number.
inline std::vector<std::pair<int, std::string>> descriptors(pid_t pid)
{
    std::vector<std::pair<int, std::string>> found;
    for (const std::string& name : names_in(proc_path(pid, "fd"))) {
        char target[256] = {};
        const ssize_t n = readlink(proc_path(pid, "fd/" + name).c_str(), target, sizeof target - 1);
        if (n > 0) {
            found.emplace_back(std::atoi(name.c_str()), std::string(target, static_cast<std::size_t>(n)));
        }
    }
    return found;
}

// The fields of /proc/PID/stat after the process's name, which may hold
// spaces: its state first, its parent, its group... ; none once it is gone.
inline std::vector<std::string> stat_fields(pid_t pid)
{
    const std::string text = proc_file(pid, "stat");
    std::vector<std::string> fields;
    const std::size_t name_end = text.rfind(')');
    if (name_end != std::string::npos) {
        std::istringstream rest(text.substr(name_end + 1));
        for (std::string field; rest >> field;) {
            fields.push_back(field);
        }
    }
    return fields;
}

// The program's processor time, user and system, in milliseconds; -1 when
// it cannot be read.
inline long cpu_ms(pid_t pid)
{
    const std::vector<std::string> f = stat_fields(pid);
    if (f.size() < 13) {
        return -1;
    }
    const unsigned long ticks = std::strtoul(f[11].c_str(), nullptr, 10) + std::strtoul(f[12].c_str(), nullptr, 10);
    return static_cast<long>(ticks * 1000 / static_cast<unsigned long>(sysconf(_SC_CLK_TCK)));
}

// A process as the system shows it: its state ('S' asleep, 'T' stopped, 'Z'
// ended and not yet reaped, '?' gone), its process group, the system call it
// sleeps in (-1 for none) with that call's first three arguments, and how
// many times it has given up the processor: the count moves whenever it
// wakes.
struct process_view {
    char state = '?';
    pid_t group = -1;
    long call = -1;
    unsigned long args[3] = {};
    long switches = -1;
};

// The state and group of `pid` alone, which every process lets anyone read.
inline process_view state_of(pid_t pid)
{
    process_view v;
    const std::vector<std::string> f = stat_fields(pid);
    if (f.size() >= 3 && f[0].size() == 1) {
        v.state = f[0][0];
        v.group = std::atoi(f[2].c_str());
    }
    return v;
}

// All of it, for one of the test's own processes.
inline process_view look_at(pid_t pid)
{
    process_view v = state_of(pid);
    // "running", or the call's number and arguments in hexadecimal.
    if (std::sscanf(
            proc_file(pid, "syscall").c_str(), "%ld %lx %lx %lx", &v.call, &v.args[0], &v.args[1], &v.args[2]) != 4) {
        v.call = -1;
    }
    const std::string switches = status_field(pid, "voluntary_ctxt_switches");
    if (!switches.empty()) {
        v.switches = std::atol(switches.c_str());
    }
    return v;
}

// Whether the process sleeps in a call that only its descriptors' other side
// ends: for `events` POLLIN, a read, or a poll for input alone with no time
// limit (the key read's poll has one while an escape sequence or an answer
// may still come); for POLLOUT, a write, or a poll for room to write alone.
inline bool sleeps_waiting(pid_t pid, const process_view& v, short events)
{
    if (v.state != 'S') {
        return false;
    }
    if (v.call == (events == POLLIN ? SYS_read : SYS_write)) {
        return true;
    }
    bool no_limit = false;
#ifdef SYS_poll
    no_limit = no_limit || (v.call == SYS_poll && static_cast<int>(v.args[2]) < 0);
#endif
    no_limit = no_limit || (v.call == SYS_ppoll && v.args[2] == 0);
    pollfd fds[4];
    const std::size_t n = v.args[1];
    if (!no_limit || n == 0 || n > 4) {
        return false;
    }
    iovec here{fds, n * sizeof(pollfd)};
    iovec there{reinterpret_cast<void*>(v.args[0]), here.iov_len}; // NOLINT(performance-no-int-to-ptr)
    if (process_vm_readv(pid, &here, 1, &there, 1, 0) != static_cast<ssize_t>(here.iov_len)) {
        return false;
    }
    const short other = events == POLLIN ? POLLOUT : POLLIN;
    return std::all_of(fds, fds + n, [other](const pollfd& p) { return (p.events & other) == 0; });
}

// Whether the process sleeps in a read of its input, which only new input
// ends.
inline bool sleeps_for_input(pid_t pid, const process_view& v)
{
    return sleeps_waiting(pid, v, POLLIN);
}

// Whether a process of `group` has not ended yet: the program's watcher
// outlives it by a moment, and writes to the terminal then.
inline bool group_lives(pid_t group)
{
    const std::vector<pid_t> ids = process_ids();
    return ids.empty() || std::any_of(ids.begin(), ids.end(), [group](pid_t id) {
        const process_view v = state_of(id);
        return v.group == group && v.state != 'Z' && v.state != 'X' && v.state != '?';
    });
}

// What has held a process since when: `why` in words, as it was seen then,
// with `bytes` taken from it by then.
struct stillness {
    std::string why;
    process_view seen_then;
    std::size_t bytes;
    clock_type::time_point since;
};

// How long the process, seen as `v`, has been held by `why` ("" for nothing),
// not woken and with no more than `bytes` taken from it; zero when any of
// that changed since `still`, which then starts again from now.
inline clock_type::duration held_for(
    std::optional<stillness>& still, const std::string& why, const process_view& v, std::size_t bytes)
{
    const auto now = clock_type::now();
    if (why.empty() || !still || still->why != why || still->bytes != bytes ||
        still->seen_then.switches != v.switches || still->seen_then.call != v.call) {
        still = stillness{why, v, bytes, now};
        return clock_type::duration::zero();
    }
    return now - still->since;
}

// Waits until the process sleeps waiting for `events` (see `sleeps_waiting`),
// not woken, for `settle`; false when it ends first or never does within the
// time limit.
inline bool comes_to_wait(pid_t pid, short events, std::chrono::milliseconds settle)
{
    std::optional<stillness> still;
    bool waits = false;
    wait_until(
        [&] {
            const process_view v = look_at(pid);
            if (v.state == '?' || v.state == 'Z' || v.state == 'X') {
                return true;
            }
            waits = held_for(still, sleeps_waiting(pid, v, events) ? "asleep" : "", v, 0) >= settle;
            return waits;
        },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    return waits;
}
