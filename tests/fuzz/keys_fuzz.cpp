// Hostile bytes for the key decoder. The first byte picks the erase
// character and whether the terminal's answers are awaited; after it every
// byte comes in a pair: a control byte whose low bit puts a pause before the
// key byte, then the key byte. Every code is in the documented range, 8 comes
// only from the erase character or ^H alone, from a key reported with its
// modifiers or from one inside a terminal's answer, and every byte belongs to
// exactly one key: none is lost, none is invented.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "answer_shapes.h"
#include "platform/keydecode.h"

namespace {

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

bool is_second(int c)
{
    switch (c) {
    case key_ctrl_space:
    case key_alt_backspace:
    case key_home:
    case key_up:
    case key_page_up:
    case key_left:
    case key_right:
    case key_end:
    case key_down:
    case key_page_down:
    case key_insert:
    case key_delete:
    case key_begin:
    case key_f11:
    case key_f12:
    case key_other:
        return true;
    default:
        return (c >= key_f1 && c <= key_f10) || (c >= key_f13 && c <= key_f20);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const int erases[] = {0x7F, 0x08, -1, 0x15};
    const int erase = erases[data[0] % 4];
    // Whether the terminal's answers are awaited, as in the first key reads.
    terminal_answers heard;
    terminal_answers* const awaiting = (data[0] & 4) != 0 ? &heard : nullptr;
    std::vector<int> bytes;
    std::vector<bool> pause_before;
    for (std::size_t i = 1; i + 1 < size; i += 2) {
        pause_before.push_back((data[i] & 1) != 0);
        bytes.push_back(data[i + 1]);
    }
    std::size_t pos = 0;
    bool paused = false; // the pause before bytes[pos] has been seen
    const byte_source source = [&](int timeout_ms) -> int {
        if (pos == bytes.size()) {
            return timeout_ms < 0 ? byte_closed : byte_timeout;
        }
        if (pause_before[pos] && !paused && timeout_ms >= 0) {
            paused = true;
            return byte_timeout;
        }
        paused = false;
        return bytes[pos++];
    };

    key_backlog back;
    for (;;) {
        const std::size_t before = pos - back.bytes.size();
        const key_press k = decode_key(back, source, erase, awaiting);
        const std::size_t after = pos - back.bytes.size();
        if (k.code == -1) {
            check(after == bytes.size() && back.bytes.empty() && k.next == -1);
            return 0;
        }
        check(after > before); // every key takes at least one byte
        check(k.code >= 0 && k.code <= 0x10FFFF);
        check((k.code == 0) == (k.next >= 0));
        check(k.next == -1 || is_second(k.next));
        if (k.code == 8) {
            // The last byte, after any reports passed over; or a report.
            const int last = bytes[after - 1];
            // Alone: the first byte of the call, or after anything but an
            // Escape that came in time (an answer may end in ESC alone).
            const bool alone = (last == 8 || last == erase) &&
                (after - before == 1 || bytes[after - 2] != 0x1B || pause_before[after - 1]);
            // Or pressed while an answer of the terminal's arrived: among
            // the bytes of what began with a byte that may open one.
            bool within = false;
            for (std::size_t i = before; i < after; ++i) {
                within = within || bytes[i] == 8 || bytes[i] == erase;
            }
            check(alone || last == 'u' || last == '~' || (within && may_open(bytes[before])));
        }
    }
}
