// The played terminal's side of the queries: what the program asks, and the
// answers a terminal gives, each sent when it is due: at once, late, a byte
// at a time, or cut in two with a key pressed between the pieces.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "run_common.h"

// What the program asks the terminal once per run, at its first key read:
// the kitty keyboard protocol's flags, XTVERSION, and the primary device
// attributes.
const std::string queries = "\x1b[s\x1b[?u\x1b[>0q\x1b[c";

// The key-report requests, on and off: kitty's keyboard protocol, for a
// terminal that answered its query, and xterm's modifyOtherKeys, for XTerm.
const std::string kitty_request = "\x1b[>1u";
const std::string kitty_undo = "\x1b[<u";
const std::string xterm_request = "\x1b[>4;2m";
const std::string xterm_undo = "\x1b[>4m";

// How the terminal answers the program's queries.
enum class answers {
    device, // the primary device attributes only, as nearly every terminal does
    none,   // nothing at all
    kitty,  // the kitty keyboard protocol's flags, then the device attributes
    xterm,  // XTVERSION naming XTerm, then the device attributes
    // As a terminal that answers twice, or out of order (two terminals on one
    // program, as dtach gives; a terminal that sends its version last):
    xterm_twice,  // XTerm's answers, and the same again in one write
    xterm_again,  // XTerm's answers, and the same again `again_ms` later
    device_twice, // the device attributes twice
    device_first, // the device attributes, then XTVERSION naming XTerm
    // Two XTerms' answers mixed as dtach passes them: each terminal's bytes in
    // pieces of 8, one terminal's piece after the other's.
    two_mixed,
};

// How long after the first a second set of answers comes.
constexpr int again_ms = 200;

// The answers that the terminal owes, and how it gives them.
struct query_answerer {
    answers answer = answers::device;
    std::chrono::milliseconds delay{0}; // from the query to its answer
    std::chrono::milliseconds per_byte{0};
    std::size_t split_at = 0;
    std::chrono::milliseconds split_pause{0};
    std::string typed_in_answer;
    std::string device;      // the primary device attributes
    std::size_t scanned = 0; // in what the program wrote, how far the queries are answered
    struct reply {
        clock_type::time_point due;
        std::string bytes;
    };
    std::vector<reply> replies; // answers not yet sent, by time due
};

// One answer, sent after the answers before it, and `later` after its
// delay: whole, a byte at a time, or cut in two.
inline void schedule(query_answerer& a, const std::string& bytes, std::chrono::milliseconds later = {})
{
    auto due = clock_type::now() + a.delay + later;
    if (!a.replies.empty()) {
        due = std::max(due, a.replies.back().due);
    }
    std::string piece;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        piece += bytes[i];
        const bool cut = i + 1 == a.split_at && bytes.size() > a.split_at;
        if (cut || a.per_byte.count() > 0 || i + 1 == bytes.size()) {
            a.replies.push_back({due, piece});
            piece.clear();
            due += a.per_byte;
        }
        if (cut) {
            if (!a.typed_in_answer.empty()) {
                a.replies.push_back({due, a.typed_in_answer});
                a.typed_in_answer.clear();
            }
            due += a.split_pause;
        }
    }
}

// Plans the answers to the queries that the program wrote to the terminal
// (`written`, all of it) since the last look.
inline void answer_queries(query_answerer& a, const std::string& written)
{
    const std::string asked[] = {"\x1b[?u", "\x1b[>0q", "\x1b[c"};
    for (;;) {
        std::size_t at = std::string::npos;
        std::size_t which = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t found = written.find(asked[i], a.scanned);
            if (found < at) {
                at = found;
                which = i;
            }
        }
        if (at == std::string::npos) {
            // A query cut in two by the reads is found whole later.
            a.scanned = std::max(a.scanned, written.size() < 5 ? 0 : written.size() - 5);
            return;
        }
        a.scanned = at + asked[which].size();
        const std::string version = "\x1bP>|XTerm(379)\x1b\\";
        const bool xterm =
            a.answer == answers::xterm || a.answer == answers::xterm_twice || a.answer == answers::xterm_again;
        std::string bytes;
        if (which == 0 && a.answer == answers::kitty) {
            bytes = "\x1b[?0u";
        } else if (which == 1 && xterm) {
            bytes = version;
        } else if (which == 2 && a.answer == answers::xterm_twice) {
            bytes = a.device + version + a.device;
        } else if (which == 2 && a.answer == answers::device_twice) {
            bytes = a.device + a.device;
        } else if (which == 2 && a.answer == answers::two_mixed) {
            const std::string one = version + "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
            for (std::size_t i = 0; i < one.size(); i += 8) {
                bytes += one.substr(i, 8) + one.substr(i, 8);
            }
        } else if (which == 2 && a.answer == answers::device_first) {
            bytes = a.device + version;
        } else if (which == 2 && a.answer != answers::none) {
            bytes = a.device;
        }
        if (!bytes.empty()) {
            schedule(a, bytes);
        }
        if (which == 2 && a.answer == answers::xterm_again) {
            schedule(a, version + a.device, std::chrono::milliseconds(again_ms));
        }
    }
}

// How long, of `most` milliseconds, the terminal may wait before its next
// answer is due.
inline int until_due(const query_answerer& a, int most)
{
    if (a.replies.empty()) {
        return most;
    }
    const auto left = a.replies.front().due - clock_type::now();
    return static_cast<int>(std::clamp<long long>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 0, most));
}

// Takes the next answer into `bytes` when it is due.
inline bool take_due(query_answerer& a, std::string& bytes)
{
    if (a.replies.empty() || a.replies.front().due > clock_type::now()) {
        return false;
    }
    bytes = a.replies.front().bytes;
    a.replies.erase(a.replies.begin());
    return true;
}
