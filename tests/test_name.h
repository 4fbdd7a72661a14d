// A GoogleTest name made of a case's description: letters and digits kept,
// every other run of characters one underscore.
#pragma once

#include <cctype>
#include <string>

inline std::string test_name(const std::string& text)
{
    std::string name;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    return name.empty() ? "case" : name;
}
