#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fdbuf.h"
#include "reader.h"

// Standard input's buffer fed from a text in pieces, each read of it given
// the next piece (or as much of it as the read asks for), as the reads of a
// pipe end wherever its writer's writes did; an empty piece is an end of
// input, as a terminal gives for Ctrl+D on an empty line. Nothing of a piece
// is kept here once it is given: what can be given back after the next read
// is only what the program's own buffer keeps.
struct fed_buf : fd_buf {
    std::vector<std::string> pieces;
    std::size_t next = 0;
    std::size_t given = 0; // of the piece at `next`

    explicit fed_buf(std::vector<std::string> text) : fd_buf(-1), pieces(std::move(text)) { }

    long read_in(char* p, std::size_t n) override
    {
        if (next == pieces.size()) {
            return 0;
        }
        const std::string& piece = pieces[next];
        const std::size_t k = std::min(n, piece.size() - given);
        std::copy_n(piece.data() + given, k, p);
        given += k;
        if (given == piece.size()) {
            ++next;
            given = 0;
        }
        return static_cast<long>(k);
    }
};

// `text` cut in two after its first `cut` characters (whole when the cut is
// at either end: an empty piece would be an end of input).
inline std::vector<std::string> cut_in_two(const std::string& text, std::size_t cut)
{
    if (cut == 0 || cut >= text.size()) {
        return {text};
    }
    return {text.substr(0, cut), text.substr(cut)};
}

// `text` in pieces of one character.
inline std::vector<std::string> one_by_one(const std::string& text)
{
    std::vector<std::string> pieces(text.size());
    std::transform(text.begin(), text.end(), pieces.begin(), [](char c) { return std::string(1, c); });
    return pieces;
}

// The reads that the dialogue makes of `in`, one line each: the total, or
// why there is none; the line of a rejected total dropped, as the dialogue
// drops it (from a terminal, only what has arrived).
inline std::string reads_of(std::istream& in, bool from_terminal = false)
{
    std::string shown;
    for (;;) {
        std::int32_t tt = 777;
        const reading r = read_total(in, tt);
        shown += r == reading::ok        ? std::to_string(tt)
            : r == reading::no_number    ? "rejected"
            : r == reading::out_of_range ? "out of range"
                                         : "end";
        shown += '\n';
        if (r == reading::end) {
            return shown;
        }
        if (r != reading::ok) {
            in.clear(in.rdstate() & std::ios::eofbit);
            drop_line(in, !from_terminal);
        }
    }
}

// The reads of `pieces`, each a read of standard input's buffer.
inline std::string reads_in_pieces(std::vector<std::string> pieces, bool from_terminal = false)
{
    const auto buf = std::make_unique<fed_buf>(std::move(pieces)); // its arrays are too large for the stack
    std::istream in(buf.get());
    return reads_of(in, from_terminal);
}
