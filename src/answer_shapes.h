#pragma once

// The shapes of the terminal's answers to the program's queries, named once
// for all that meets them: the key decoder (answers that come during a key
// read and its hold) and the number reader (answers that come later and land
// in a typed line). Bytes in, what they are out; nothing is read here.
//
// Two answers, with their control characters in any of three spellings:
// 7-bit (ESC and the character 0x40 lower: "ESC [", "ESC P", "ESC \\"), 8-bit
// C1 bytes (0x9B, 0x90, 0x9C), or those C1 characters in UTF-8 (C2 9B, C2 90,
// C2 9C).
// - "CSI ? params final": the primary device attributes (final 'c', the last
//   answer) or the kitty keyboard protocol's flags (final 'u'); the params
//   are bytes 0x30 to 0x3F.
// - "DCS > text ST" (XTVERSION): the terminal's name and version. ST is
//   "ESC \\", C2 9C, BEL, or 0x9C after an 8-bit DCS (elsewhere 0x9C may be
//   part of a UTF-8 name). The text is any byte but a control character;
//   NUL, which some terminals leave after the name, is text too.

constexpr int esc = 0x1B;
constexpr int bel = 0x07;
constexpr int del = 0x7F;
constexpr int c1_dcs = 0x90;
constexpr int c1_st = 0x9C;
constexpr int c1_csi = 0x9B;
// The first byte of U+0080 to U+00BF in UTF-8, C1 controls among them.
constexpr int utf8_c1_lead = 0xC2;

// What follows ESC in a C1 control's 7-bit form: "ESC [" is CSI.
constexpr int seven_bit(int c1)
{
    return c1 - 0x40;
}

// A parameter byte of a control sequence, in a key's sequence or an
// answer's "CSI ? params" alike.
constexpr bool is_param(int c)
{
    return c >= 0x30 && c <= 0x3F;
}

// How long the bytes of an answer may lag behind each other once it has
// begun ("CSI ?" or "DCS >", which no key sends): a slow or busy link may cut
// an answer anywhere, and what is left of it must not be taken for keys.
constexpr int answer_gap_ms = 1000;

// Where a reading of an answer stands.
enum class answer_step {
    start,     // before its first byte
    escape,    // after ESC
    c1_lead,   // after C2
    csi,       // after CSI
    dcs,       // after DCS
    params,    // inside "CSI ? params"
    text,      // inside "DCS > text"
    text_esc,  // after ESC inside the text: ST's first byte, or a cut
    text_lead, // after C2 inside the text: ST's, or a character of the name
    flags,     // whole: the kitty keyboard protocol's flags
    device,    // whole: the primary device attributes
    version,   // whole: XTVERSION
    none,      // not an answer
};

struct answer_scan {
    answer_step at = answer_step::start;
    bool eight_bit = false; // opened by an 8-bit C1 byte: 0x9C is its ST
};

// What one byte is to the answer under way.
enum class fed {
    frame,   // a byte of its introducer, marker or terminator: more must come
    content, // a byte of its params or text
    whole,   // its last byte: the answer is complete
    // A byte that cannot be its own here, or a byte source's end (any
    // negative value).
    foreign,
};

// The reading of an answer after `control` (c1_csi or c1_dcs, in whatever
// spelling) and the byte after it: inside its params or text, or `none`.
answer_scan after_marker(int control, int marker, bool eight_bit);

// Takes the next byte of an answer read from its first byte on.
fed feed(answer_scan& s, int c);

// Whether the bytes fed so far are an answer under way, past its marker:
// what no key sends.
bool begun(const answer_scan& s);

// Whether the bytes from `p` to `end`, whose first may open an answer, may be
// one, begun or cut by `end`: a reader would look on past them. Else that
// first byte is a character like any other, such as the first of a no-break
// space (C2 A0) or of a degree sign (C2 B0). Out of line, so that the quick
// scans' byte lookups stay small where no such byte comes.
bool may_begin_answer(const char* p, const char* end);

// Whether a byte may be an answer's first: ESC, DCS, CSI or C2.
constexpr bool may_open(int c)
{
    return c == esc || c == c1_dcs || c == c1_csi || c == utf8_c1_lead;
}
