// Hostile input for the number reader. For every read: a value comes with
// exactly the characters of its number consumed (after white space, and with
// the late terminal answers among them passed over), and a failure with its
// documented kind; nothing past what a read reports is taken. The quick way
// over the same text takes nothing, or what the read took, and so does its
// way over many totals. And the reads are the same through standard input's
// own buffer, its reads ending where the input's own bytes choose.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "answer_shapes.h"
#include "pieces.h"
#include "quick_scan.h"
#include "reader.h"

namespace {

bool space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Where the terminal's answer to the key read's queries that starts at `i`
// ends, as answer_shapes.h names their shapes: past its last byte when it is
// whole, npos otherwise. `stop` is where the shape stopped fitting, and
// `begun` whether an answer had begun by then: the reader rejects the line of
// one begun and not whole, and passes over one that is.
std::size_t answer_end(const std::string& s, std::size_t i, std::size_t& stop, bool& begun_here)
{
    const auto at = [&s](std::size_t j) { return j < s.size() ? static_cast<unsigned char>(s[j]) : -1; };
    answer_scan a;
    for (std::size_t j = i;; ++j) {
        const answer_scan before = a;
        const fed f = feed(a, at(j));
        if (f == fed::whole && a.at != answer_step::version) {
            // Parameters and a final byte right after it: the final byte was
            // a key typed into the answer, which is not whole.
            answer_scan on = before;
            std::size_t k = j + 1;
            fed g = feed(on, at(k));
            for (; g == fed::content; g = feed(on, at(k))) {
                ++k;
            }
            if (g == fed::whole) {
                stop = k;
                begun_here = true;
                return std::string::npos;
            }
        }
        if (f == fed::whole) {
            return j + 1;
        }
        if (f == fed::foreign) {
            stop = j;
            begun_here = begun(a);
            return std::string::npos;
        }
    }
}

std::size_t answer_end(const std::string& s, std::size_t i)
{
    std::size_t stop = 0;
    bool begun_here = false;
    return answer_end(s, i, stop, begun_here);
}

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

// The input in pieces whose sizes its own bytes give in turn, 1 to 16 each.
std::vector<std::string> pieces_of(const std::string& input)
{
    std::vector<std::string> pieces;
    for (std::size_t at = 0, i = 0; at < input.size(); ++i) {
        const std::size_t n = 1 + static_cast<unsigned char>(input[i]) % 16;
        pieces.push_back(input.substr(at, n));
        at += n;
    }
    return pieces;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream whole(input);
        check(reads_of(whole) == reads_in_pieces(pieces_of(input)));
    }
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
            plain_total plain{12345, 0, nullptr, reading::ok, {}};
            if (scan_plain(p, input.data() + cut, &plain, 1) == 1) {
                check(r == reading::ok && plain.tt == tt && p == input.data() + after);
                check(plain.text + plain.size == p &&
                    (plain.text[0] == '-' || (plain.text[0] >= '1' && plain.text[0] <= '9')));
            } else {
                check(p == input.data() + at);
            }
            // The quick way for every form: the read's result and end, and
            // after a rejection the end of what drop_line drops.
            plain_total any{12345, 0, nullptr, reading::end, {}};
            if (const char* const q = scan_any(input.data() + at, input.data() + cut, any, true)) {
                std::istringstream again(input.substr(at));
                std::int32_t v = 12345;
                const reading w = read_total(again, v);
                if (w != reading::ok) {
                    again.clear();
                    drop_line(again);
                }
                again.clear();
                const auto stop = again.tellg();
                check(w == r && any.why == r &&
                    (r == reading::ok ? any.tt == tt && any.text == any.made &&
                                std::string(any.text, any.size) == std::to_string(tt)
                                      : any.text == nullptr));
                check(stop >= 0 && q == input.data() + at + static_cast<std::size_t>(stop));
            } else {
                check(any.tt == 12345 && any.why == reading::end);
            }
        }

        std::size_t start = at; // the number's first character
        for (std::size_t past = 0; start < size && past != std::string::npos;) {
            past = space(input[start]) ? start + 1 : answer_end(input, start);
            start = past != std::string::npos ? past : start;
        }
        // What was consumed from there, whole answers left out; and where an
        // answer begun and not whole starts, if one does.
        std::string token;
        std::size_t broken_at = std::string::npos;
        std::size_t broken_stop = 0;
        for (std::size_t i = start; i < after;) {
            bool begun_here = false;
            const std::size_t end = answer_end(input, i, broken_stop, begun_here);
            if (end != std::string::npos && end <= after) {
                i = end;
            } else if (begun_here) {
                broken_at = i;
                break;
            } else {
                token += input[i++];
            }
        }
        if (broken_at == std::string::npos && after < size) {
            // What stays unread is no answer: a whole one would have been
            // passed over, one begun and not whole would have been rejected.
            bool begun_here = false;
            std::size_t stop = 0;
            check(answer_end(input, after, stop, begun_here) == std::string::npos && !begun_here);
        }
        if (r == reading::end) {
            check(start == size && after == size && tt == 12345);
            return 0;
        }
        if (r == reading::ok || r == reading::out_of_range) {
            // The consumed token is a whole C integer that strtoll reads to
            // its end, and the character after it could not go on it.
            check(broken_at == std::string::npos);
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
                const std::string longer = token + input[after];
                char* end2 = nullptr;
                std::strtoll(longer.c_str(), &end2, 0);
                check(end2 == longer.c_str() + token.size()); // the extra character is not taken
            }
        } else {
            // No number: nothing after the sign or prefix is a digit of it,
            // and nothing beyond the sign and prefix was taken; or an answer
            // that began and is not whole was taken up to where it stopped
            // fitting its shape.
            check(tt == 12345);
            check(broken_at == std::string::npos ? token.size() <= 3 : broken_stop == after);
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
