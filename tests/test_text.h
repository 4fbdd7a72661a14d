// How tests show text: a case's name, and bytes in a failure message.
#pragma once

#include <cctype>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

// A GoogleTest name made of a case's description: letters and digits kept,
// every other run of characters one underscore.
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

// The name of a case of a value-parameterised test, made of its `name`.
struct named_case {
    template <class Info> std::string operator()(const Info& info) const { return test_name(info.param.name); }
};

// How many times `what` stands in `text`.
inline std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The program's bytes as a failure message may show them: control bytes
// written out, so that none of them acts on the developer's terminal.
inline std::string escaped(const std::string& bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\x1b') {
            out += "\\e";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (u < 0x20 || u == 0x7f) {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// How a failure message shows a case of a table: its name, and the start of
// its input when it has one. GoogleTest looks for it in the case's own
// namespace, the unnamed one that every test file keeps its cases in: this
// one, in the same translation unit.
namespace {
template <class Case, class = void> struct has_input : std::false_type {
};
template <class Case>
struct has_input<Case, std::void_t<decltype(std::declval<const Case&>().input)>> : std::true_type {
};

template <class Case> auto operator<<(std::ostream& os, const Case& c) -> decltype(c.name, os)
{
    os << c.name;
    if constexpr (has_input<Case>::value) {
        const std::string input(c.input);
        os << ": " << escaped(input.substr(0, 80)) << (input.size() > 80 ? "..." : "");
    }
    return os;
}
} // namespace
