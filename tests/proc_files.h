// What /proc tells of one process by its files: a line, a field of its
// status, its open descriptors.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

// The first line of /proc/<pid>/<what>, or "".
inline std::string proc_text(pid_t pid, const char* what)
{
    std::string text;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/" + what).c_str(), "r")) {
        char line[512] = {};
        if (std::fgets(line, sizeof line, f) != nullptr) {
            text = line;
        }
        std::fclose(f);
    }
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// Where each open descriptor of `pid` leads, by number.
inline std::vector<std::pair<int, std::string>> descriptors(pid_t pid)
{
    std::vector<std::pair<int, std::string>> found;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            char target[256] = {};
            const ssize_t n = readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
            if (n > 0) {
                found.emplace_back(std::atoi(e->d_name), std::string(target, static_cast<std::size_t>(n)));
            }
        }
        closedir(d);
    }
    return found;
}

// A field of /proc/<pid>/status ("PPid", "State"), or "".
inline std::string status_field(pid_t pid, const std::string& field)
{
    std::string value;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            const std::string l = line;
            if (l.rfind(field + ":\t", 0) == 0) {
                value = l.substr(field.size() + 2);
                value.erase(value.find_last_not_of('\n') + 1);
            }
        }
        std::fclose(f);
    }
    return value;
}
