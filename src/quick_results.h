// The quick way out: with no key to wait for, the results of the totals that
// the quick scans (quick_scan.h) take, written straight into the output's
// buffer from pieces made when compiling. Each result is byte for byte the
// one that the dialogue's general cycle writes (dialogue.cpp, with funseg):
// that cycle is the reference that the quick way is tested against.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fdbuf.h"

// The room that one step of the dialogue asks of the output buffer: the
// longest result or report with the next prompt, and what writing its
// numbers may overwrite past their end, fits in it (checked when compiling,
// here and in dialogue.cpp).
constexpr std::size_t room_asked = 256;

// The batch run: the results of the totals that the input's buffer holds
// whole (with the reports of those rejected, when `rejects`; unless
// `keyless`, no key read following a result, those reports alone, up to the
// first total to convert), each
// with the next prompt, written straight into the output's buffer while it
// has the room asked for. The dialogue's cycle goes on from the first total that only
// read_total can decide, or from where either buffer runs short: it reads the
// input again, or sends the output. True when it stopped with both buffers far
// from their end (the total there is read_total's, or a long run of white
// space, which read_total reads as well).
bool run_batch(open_buf& in, open_buf& out, bool rejects, bool keyless);

// The result of any total `tt` and the next prompt, written at `at` (which
// has room_asked characters) as a plain total's result is, its text made
// here; gives their end.
char* result_total(char* at, std::int32_t tt);
