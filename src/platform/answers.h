#pragma once

#include "keydecode.h"

// The terminal's answers to the queries (keydecode.h), asked once per run at
// the first key read: what they said decides the key-report requests.

// Sends the queries, the first time it is called while the terminal is raw.
void ask_terminal();

// What the answers read so far said, for decode_key() to fill in.
terminal_answers& answers_heard();

// What the answers said, put where the signal handlers look: the requests go
// out at once if a key read is under way.
void note_answers();

// Before raw mode ends: the answers still to come, read from `read` until the
// last of them is in or their time is up. Keys read meanwhile go into
// `pending` when `keep`, as keys typed ahead.
void await_answers(bool keep, key_backlog& back, const byte_source& read, int erase, pending_codes& pending);
