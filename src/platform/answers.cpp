#include "answers.h"

#include <chrono>

#include "answer_shapes.h"
#include "terminal.h"

namespace {

using steady = std::chrono::steady_clock;

// The hold: how long the answers to the queries may take, from when the
// queries went out. A key read that ends sooner waits for them, in raw mode,
// so that an answer never reaches a total prompt; only a terminal that
// answers nothing makes the program wait, once per run. A second, as long as
// an answer's bytes may lag behind each other (answer_gap_ms): a link slow
// enough for that is as slow with the first byte.
constexpr auto hold = std::chrono::seconds(1);

terminal_answers heard;
bool asked = false; // the queries went out (once per run)
steady::time_point asked_at;

} // namespace

void ask_terminal()
{
    if (!asked && terminal().is_raw != 0) {
        put(terminal_queries);
        asked = true;
        asked_at = steady::now();
        heard.patient_until = asked_at + hold;
    }
}

terminal_answers& answers_heard()
{
    return heard;
}

void note_answers()
{
    const terminal_state& t = terminal();
    if (heard.kitty == (t.can_kitty != 0) && heard.other_keys == (t.can_xterm != 0)) {
        return;
    }
    change([](terminal_state& s) {
        s.can_kitty = heard.kitty ? 1 : 0;
        s.can_xterm = heard.other_keys ? 1 : 0;
        if (s.is_raw != 0) {
            apply_raw(s);
        }
    });
}

void await_answers(bool keep, key_backlog& back, const byte_source& read, int erase, pending_codes& pending)
{
    // The hold ends the wait for an answer's (or a key's) first byte; an
    // answer or a key under way is read to its end, with its own patience
    // (answer_gap_ms, key_gap_ms).
    const byte_source source = [&read](int timeout_ms) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(asked_at + hold - steady::now());
        if (timeout_ms >= 0) {
            return read(timeout_ms);
        }
        return heard.device || left.count() <= 0 ? static_cast<int>(byte_timeout)
                                                 : read(static_cast<int>(left.count()));
    };
    while (asked && !heard.device && terminal().is_raw != 0) {
        const key_press k = decode_key(back, source, erase, &heard);
        if (k.code == no_console) {
            return;
        }
        if (keep) {
            push(pending, k);
        }
    }
}
