#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>

// How a read of one total ended.
enum class reading {
    ok,           // a value in range was stored
    no_number,    // no digit where the number should start or go on
    out_of_range, // a number outside -2147483648..2147483647
    end,          // the end of input (or a read error) came before any number
    utf16,        // the input is text in UTF-16, which is not read (read_first_total)
};

// Reads one whole number from `in`: white space (line ends included) is
// skipped, then an optional sign, then digits whose base follows from the
// prefix as in C ("0x" hexadecimal, "0" octal, otherwise decimal). The first
// character that cannot go on the number stays unread. A terminal's answer to
// the key read's queries that came too late for it (answer_shapes.h) and
// landed in the line, at its head or among the number's characters, is
// passed over whole; one that began and cannot be told whole (cut, or with a
// byte that cannot be its own) makes the read fail as no number.
//
// To tell an answer from a key typed into it, the read may look up to
// look_most (fdbuf.h) characters past the answer's end, taking them from the
// stream's buffer and giving them back (sungetc): the buffer must be able to
// give back that many, whatever the sizes of its reads (fd_buf keeps them,
// and a string's buffer holds everything). A line with more than that to
// look at cannot be told, and fails as no number.
//
// Only `ok` stores into `tt`. Every other result leaves `tt` alone and puts
// `in` into the failed state; a stream that is already failed or at its end
// is not read at all. Output tied to `in` is flushed only right before the
// read could wait for more input.
reading read_total(std::istream& in, std::int32_t& tt);

// The first total of an input: as read_total, after a UTF-8 byte order mark
// at the very start, which an editor (Notepad) may write there. A start that
// is only part of one is rejected as no number, and so is any other start
// that is no text (FF or FE). A UTF-16 byte order mark there (Notepad's
// "Unicode", PowerShell 5's `>`) gives `utf16`: the text is not read, as
// each of its totals would be rejected.
reading read_first_total(std::istream& in, std::int32_t& tt);

// The quick way for the commonest total, over text in memory: white space,
// an optional sign and a decimal number in range, followed by a character
// that cannot go on it nor open a terminal's answer. Stores the number and returns where it ends, as
// read_total would. Anything else (another base, a rejection, a number that
// may go on past `end`) stores nothing and returns nullptr: read_total
// decides then.
const char* scan_total(const char* p, const char* end, std::int32_t& tt);

// A plain decimal total as the input holds it: its value, and its text there
// (the "-" and the digits, without a "+"), which is already the decimal that
// its answer shows.
// scan_totals gives totals of other forms too: their text then the decimal
// of their value, made in `made`, as their answer shows it; or rejected (`why`
// no_number or out_of_range, and no text), their line dropped.
struct plain_total {
    std::int32_t tt;
    std::uint32_t size;
    const char* text;
    reading why = reading::ok;
    char made[24] = {}; // 11 characters, and what writing them and copying 16 may touch past them
};

// The quick way over many totals at once: from `p`, while each next total is
// plain (white space, an optional sign, a first digit from 1 to 9, in range,
// then no byte that may open a terminal's answer, which read_total would
// pass over) and at least 16 characters before `end` follow its sign, takes
// up to `most` of them into `t`, moves `p` past them and returns how many.
// What follows the last (a total that is not plain, or too near `end`) is
// left to scan_any, scan_total and read_total. The text of each stays valid
// while the text from `p` does.
std::size_t scan_plain(const char*& p, const char* end, plain_total* t, std::size_t most);

// The quick way for one total of any form, over text in memory: what
// read_total takes from `p` (then, for a rejected total when `rejects`, what
// drop_line takes after it), decided exactly as read_total does, stored into
// `t` with its decimal made there, and where it ends. Where it cannot decide for certain
// (the text ends before the character after the number, or before the
// rejected line's end; a byte that may open a terminal's answer; a rejection
// and not `rejects`) it stores nothing and returns nullptr.
const char* scan_any(const char* p, const char* end, plain_total& t, bool rejects);

// The quick way over totals of every form: scan_plain's runs, and between
// them one total at a time by scan_any, up to `most` totals into `t`, while
// either takes one. Moves `p` past them and returns how many.
std::size_t scan_totals(const char*& p, const char* end, plain_total* t, std::size_t most, bool rejects);

// Consumes what is left of the current line, its line end (CR, LF, or the CR
// of CR LF) included. Without `wait` it takes only what has already arrived:
// a terminal gives whole lines, so what comes later was typed after the line
// was dropped.
void drop_line(std::istream& in, bool wait = true);
