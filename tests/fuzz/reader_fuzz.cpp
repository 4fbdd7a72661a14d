// Hostile input for the number reader. For every read: a value comes with
// exactly the characters of its number consumed (after white space and late
// terminal answers), and a failure with its documented kind; nothing past
// what a read reports is taken. The quick way over the same text takes
// nothing, or what the read took, and so does its way over many totals.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "reader.h"

namespace {

bool space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Where a complete answer of the terminal to the key read's queries that
// starts at `i` ends ("ESC [ ? params c|u", "ESC P > text BEL|ESC \\"), or
// npos: the reader passes over such an answer that came late.
std::size_t answer_end(const std::string& s, std::size_t i)
{
    if (s.compare(i, 3, "\x1b[?") == 0) {
        std::size_t j = i + 3;
        while (j < s.size() && s[j] >= 0x30 && s[j] <= 0x3F) {
            ++j;
        }
        return j < s.size() && (s[j] == 'c' || s[j] == 'u') ? j + 1 : std::string::npos;
    }
    if (s.compare(i, 3, "\x1bP>") == 0) {
        const std::size_t j = s.find_first_of("\a\x1b\n", i + 3);
        if (j != std::string::npos && s[j] == '\a') {
            return j + 1;
        }
        return j != std::string::npos && s[j] == '\x1b' && s.compare(j, 2, "\x1b\\") == 0 ? j + 2 : std::string::npos;
    }
    return std::string::npos;
}

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::istringstream in(input);
    std::size_t at = 0; // what earlier reads consumed
    for (int reads = 0; reads < 64; ++reads) {
        std::int32_t tt = 12345;
        const reading r = read_total(in, tt);
        in.clear();
        const auto pos = in.tellg();
        const std::size_t after = pos < 0 ? size : static_cast<std::size_t>(pos);
        check(after >= at && after <= size);
        // The text given to the quick way may end anywhere, as a buffer does.
        for (const std::size_t cut : {after - 1, after, after + 1, size}) {
            if (cut < at || cut > size) {
                continue;
            }
            std::int32_t quick = 12345;
            const char* const end = scan_total(input.data() + at, input.data() + cut, quick);
            check(end == nullptr ? quick == 12345 : r == reading::ok && quick == tt && end == input.data() + after);
            // The quick way over many totals, one asked for: the same, its
            // text the "-" and the digits that the read took.
            const char* p = input.data() + at;
            plain_total plain{12345, 0, nullptr};
            if (scan_plain(p, input.data() + cut, &plain, 1) == 1) {
                check(r == reading::ok && plain.tt == tt && p == input.data() + after);
                check(plain.text + plain.size == p &&
                    (plain.text[0] == '-' || (plain.text[0] >= '1' && plain.text[0] <= '9')));
            } else {
                check(p == input.data() + at);
            }
        }

        std::size_t start = at; // the number's first character
        for (std::size_t past = 0; start < size && past != std::string::npos;) {
            past = space(input[start]) ? start + 1 : answer_end(input, start);
            start = past != std::string::npos ? past : start;
        }
        const std::string token = input.substr(start, after - start);
        if (r == reading::end) {
            check(start == size && after == size && tt == 12345);
            return 0;
        }
        if (r == reading::ok || r == reading::out_of_range) {
            // The consumed token is a whole C integer that strtoll reads to
            // its end, and the character after it could not go on it.
            check(!token.empty() && token.find('\0') == std::string::npos);
            errno = 0;
            char* end = nullptr;
            const long long v = std::strtoll(token.c_str(), &end, 0);
            check(end == token.c_str() + token.size());
            const bool in_range = errno == 0 && v >= INT32_MIN && v <= INT32_MAX;
            check(in_range == (r == reading::ok));
            check(r != reading::ok || v == tt);
            check(r == reading::ok || tt == 12345);
            if (after < size) {
                const std::string longer = input.substr(start, after - start + 1);
                char* end2 = nullptr;
                std::strtoll(longer.c_str(), &end2, 0);
                check(end2 == longer.c_str() + token.size()); // the extra character is not taken
            }
        } else {
            // No number: nothing after the sign or prefix is a digit of it,
            // and nothing beyond the sign and prefix was taken.
            check(tt == 12345);
            check(token.size() <= 3);
            // The rejected line goes up to its first CR or LF, that included.
            drop_line(in);
            in.clear();
            const auto dropped = in.tellg();
            at = dropped < 0 ? size : static_cast<std::size_t>(dropped);
            const std::size_t line_end = input.find_first_of("\r\n", start);
            check(at == (line_end == std::string::npos ? size : line_end + 1));
            continue;
        }
        at = after;
    }
    return 0;
}
