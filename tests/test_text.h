// How tests show text: a case's name, and bytes in a failure message.
#pragma once

#include <cctype>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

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

// Lines of a failure message, one an entry, each on a line of its own.
inline std::string listed(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += "\n  " + line;
    }
    return text;
}

// How many times `what` stands in `text`.
inline std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The length of the UTF-8 sequence of a printable character that starts
// `text` at `at`, or 0: a control character (C1 too), a stray or cut byte.
inline std::size_t printable_utf8(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (lead < 0xC2 || lead > 0xF4 || at + n > text.size()) {
        return 0;
    }
    unsigned long code = lead & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    const unsigned long least[] = {0, 0, 0xA0, 0x800, 0x10000}; // no overlong form, no C1 control
    const bool fits = code >= least[n] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    return fits ? n : 0;
}

// The program's bytes as a failure message may show them: control bytes and
// bytes that are not UTF-8 written out, so that none of them acts on the
// developer's terminal.
inline std::string escaped(const std::string& bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const char c = bytes[at];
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
        } else if (u >= 0x20 && u < 0x7f) {
            out += c;
        } else if (const std::size_t n = u >= 0x80 ? printable_utf8(bytes, at) : 0) {
            out.append(bytes, at, n);
            at += n - 1;
        } else {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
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

// The results in a run's output: what follows each of its total prompts up
// to the next (a result and its key prompt, or a rejection's report), in
// order; what comes before the first prompt is left out.
inline std::vector<std::string> results_in(const std::string& output, const std::string& prompt)
{
    std::vector<std::string> results;
    std::size_t at = output.find(prompt);
    while (at != std::string::npos) {
        const std::size_t from = at + prompt.size();
        at = output.find(prompt, from);
        results.push_back(output.substr(from, at == std::string::npos ? std::string::npos : at - from));
    }
    return results;
}

// The first result that two runs over the same totals give otherwise, named
// by its place and by its total as the `reference` run shows it, with both
// results; empty when they give the same results.
inline std::string first_other_result(const std::string& reference, const std::string& run, const std::string& prompt,
    const std::string& reference_name, const std::string& run_name)
{
    const std::vector<std::string> expected = results_in(reference, prompt);
    const std::vector<std::string> got = results_in(run, prompt);
    std::size_t i = 0;
    while (i < expected.size() && i < got.size() && expected[i] == got[i]) {
        ++i;
    }
    if (i == expected.size() && i == got.size()) {
        return reference == run ? "" : "the same results, but the outputs differ before the first prompt";
    }
    const std::string& differing = i < expected.size() ? expected[i] : got[i];
    const std::size_t label = differing.find(" Segundos:");
    const std::string total = differing.size() > 1 && differing[0] == '\n' && label != std::string::npos
        ? "the total " + differing.substr(1, label - 1)
        : "a rejected total";
    const auto told = [i](const std::vector<std::string>& results) {
        return i < results.size() ? "\"" + escaped(results[i]) + "\"" : "none (its output ends)";
    };
    return "result " + std::to_string(i + 1) + ", of " + total + ":\n  " + reference_name + ": " + told(expected) +
        "\n  " + run_name + ": " + told(got);
}
