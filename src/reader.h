#pragma once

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

// What the reader takes as white space: a space, or one of \t \n \v \f \r,
// which follow each other in ASCII. The quick ways (quick_scan.h) share it.
constexpr bool is_space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The digit's value in `base`, or -1 when `c` is no digit of it, as the
// reader and its quick ways read it.
constexpr int digit(int c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    }
    return v < base ? v : -1;
}

// Consumes what is left of the current line, its line end (CR, LF, or the CR
// of CR LF) included. Without `wait` it takes only what has already arrived:
// a terminal gives whole lines, so what comes later was typed after the line
// was dropped.
void drop_line(std::istream& in, bool wait = true);
