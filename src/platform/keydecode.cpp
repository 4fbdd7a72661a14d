#include "keydecode.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "answer_shapes.h"

namespace {

constexpr int replacement = 0xFFFD;

// The bytes of the key under way, and what the decoder knows of the terminal.
struct key_bytes {
    key_backlog& back;
    const byte_source& source;
    int erase;
    terminal_answers* heard;
    std::string taken;     // the bytes of the step under way
    bool replayed = false; // the last byte read is one read again
    bool within = false;   // a key typed among answers is read: none opens inside it

    // The next byte of the key under way, or a byte_end.
    int get(int timeout_ms)
    {
        if (back.bytes.empty()) {
            const int b = source(timeout_ms);
            if (b >= 0) {
                replayed = false;
                taken += static_cast<char>(b);
            }
            return b;
        }
        const int b = static_cast<unsigned char>(back.bytes.front());
        back.bytes.erase(0, 1);
        replayed = back.replayed > 0;
        back.replayed -= replayed ? 1 : 0;
        taken += static_cast<char>(b);
        return b;
    }

    // The last byte read belongs to the next key.
    void unget(int b)
    {
        back.bytes.insert(back.bytes.begin(), static_cast<char>(b));
        back.replayed += replayed ? 1 : 0;
        taken.pop_back();
    }

    // The bytes of the step under way read again as keys, `last` (the byte
    // that showed them no answer, or a byte_end) after them as it came, and
    // then the bytes given back, which came after it.
    void read_again(int last)
    {
        if (last >= 0) {
            taken.pop_back();
            back.bytes.insert(back.bytes.begin(), static_cast<char>(last));
        }
        back.bytes.insert(0, taken);
        back.replayed = taken.size();
        taken.clear();
    }

    // `bytes`, read before the last byte read, belong to the next key.
    void give_back(const std::string& bytes) { back.bytes.insert(0, bytes); }

    // The terminal's erase character, or ^H: both are Backspace.
    bool is_erase(int b) const { return b == erase || b == '\b'; }

    void learn(bool terminal_answers::*what)
    {
        if (heard != nullptr) {
            heard->*what = true;
        }
    }

    // Whether the bytes read so far may open an answer: never those read
    // again as keys.
    bool may_answer() const { return heard != nullptr && !replayed && !within; }
};

// What one step of the decoder found: a key press, or something the wait
// goes on past. "ESC [ M" is undecided until the bytes after it are read: st's
// Ctrl+Delete alone, or an X10 mouse report with three bytes after it.
struct step {
    enum kind { key, not_a_key, x10_or_delete } what;
    key_press press;
};

constexpr step key(key_press k)
{
    return {step::key, k};
}

constexpr step key(int code)
{
    return {step::key, one_code(code)};
}

constexpr step not_a_key = {step::not_a_key, one_code(no_console)};
constexpr step x10_or_delete = {step::x10_or_delete, one_code(no_console)};

// A control character typed with Alt: the key itself, except Alt+Backspace.
step with_alt(const key_bytes& r, int c)
{
    if (r.is_erase(c)) {
        return key(two_codes(key_alt_backspace));
    }
    return c == 0 ? key(two_codes(key_ctrl_space)) : key(c);
}

step answer(key_bytes& r, answer_scan first);

// After `control` (c1_csi or c1_dcs, in whatever spelling) where an answer
// may come: the answer, read to its end, when its marker follows in time;
// otherwise nothing, and the byte read is given back.
std::optional<step> answer_after(key_bytes& r, int control, bool eight_bit)
{
    const int marker = r.get(key_gap_ms);
    const answer_scan a = after_marker(control, marker, eight_bit);
    if (begun(a) && r.may_answer()) {
        return answer(r, a);
    }
    if (marker >= 0) {
        r.unget(marker);
    }
    return std::nullopt;
}

// A character that has been read whole, a byte alone when `eight_bit`. The
// C1 controls, U+0080 to U+009F, are what 8-bit Meta (xterm's Alt) makes of a
// control character: Alt with the character 0x80 lower; but CSI and DCS that
// the marker of an answer follows in time open that answer, where one may
// come.
step character(key_bytes& r, int cp, bool eight_bit)
{
    if ((cp == c1_csi || cp == c1_dcs) && r.may_answer()) {
        if (const std::optional<step> a = answer_after(r, cp, eight_bit)) {
            return *a;
        }
    }
    return cp >= 0x80 && cp <= 0x9F ? with_alt(r, cp - 0x80) : key(cp);
}

// The rest of a UTF-8 character whose first byte is `lead`.
step utf8(key_bytes& r, int lead)
{
    int need = 0;
    int cp = 0;
    int least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3, cp = lead & 0x07, least = 0x10000;
    } else {
        return character(r, lead, true);
    }
    for (int i = 0; i < need; ++i) {
        const int c = r.get(key_gap_ms);
        if (c < 0 || (c & 0xC0) != 0x80) {
            if (c >= 0) {
                r.unget(c);
            }
            // A lead byte alone is a character of a one-byte charset.
            return i == 0 ? character(r, lead, true) : key(replacement);
        }
        cp = cp << 6 | (c & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return key(replacement);
    }
    return character(r, cp, false);
}

// A key that is not an escape sequence, starting with byte `b`.
step plain(key_bytes& r, int b)
{
    if (r.is_erase(b)) {
        return key(key_backspace);
    }
    if (b == 0) {
        return key(two_codes(key_ctrl_space));
    }
    if (b >= 0x80) {
        return utf8(r, b);
    }
    return key(b);
}

// An escape sequence as read: "ESC [" (CSI) or "ESC O" (SS3), a private
// marker, parameters, and a final byte.
struct seq {
    int introducer = 0;
    int marker = 0;    // '<', '=', '>', '?', '[' (the Linux console's F1 to F5), or none
    int count = 0;     // how many parameters, empty ones included
    int param[3] = {}; // the first value of each of the first three, 0 if empty
    int event = 0;     // a key report's event: 1 (or none) press, 2 repeat, 3 release
    int final = 0;     // '~' too for rxvt's "$", "^" and "@"
    bool rxvt = false; // the final byte was one of rxvt's, which carry modifiers
};

// The introducers, and a row for either.
constexpr int csi = seven_bit(c1_csi);
constexpr int ss3 = 'O';
constexpr int csi_or_ss3 = 0;
// A sequence without a private marker.
constexpr int no_marker = 0;
// A row for any value of the first parameter.
constexpr int any = -1;

// A key sequence by its final byte: introducer, marker, first parameter (0
// when there is none, `any` for any value), final byte, and what it stands
// for. A row for one parameter value comes before a row for any value, and
// no two rows name the same sequence (checked below), so the order of the
// rows does not matter. Modifiers are dropped: they travel in the other
// parameters ("ESC [ 1 ; 5 A" is Ctrl+Up) or, on rxvt, in the final byte.
struct form {
    int introducer;
    int marker;
    int number;
    int final;
    step means;
};

constexpr form forms[] = {
    // Arrows, Home, End and the keypad's 5: xterm, VT220, VTE, konsole, kitty,
    // alacritty, st, screen, tmux; "ESC O" in application cursor mode.
    {csi_or_ss3, no_marker, any, 'A', key(two_codes(key_up))},
    {csi_or_ss3, no_marker, any, 'B', key(two_codes(key_down))},
    {csi_or_ss3, no_marker, any, 'C', key(two_codes(key_right))},
    {csi_or_ss3, no_marker, any, 'D', key(two_codes(key_left))},
    {csi_or_ss3, no_marker, any, 'H', key(two_codes(key_home))},
    {csi_or_ss3, no_marker, any, 'F', key(two_codes(key_end))},
    {csi_or_ss3, no_marker, any, 'E', key(two_codes(key_begin))},
    {csi, no_marker, any, 'G', key(two_codes(key_begin))}, // the Linux console
    // F1 to F4; st's Delete is "ESC [ P" with no parameter.
    {csi, no_marker, 0, 'P', key(two_codes(key_delete))},
    {csi_or_ss3, no_marker, any, 'P', key(two_codes(key_f(1)))},
    {csi_or_ss3, no_marker, any, 'Q', key(two_codes(key_f(2)))},
    {csi_or_ss3, no_marker, any, 'R', key(two_codes(key_f(3)))},
    {csi_or_ss3, no_marker, any, 'S', key(two_codes(key_f(4)))},
    {csi, '[', any, 'A', key(two_codes(key_f(1)))}, // the Linux console: ESC [ [ A to E
    {csi, '[', any, 'B', key(two_codes(key_f(2)))},
    {csi, '[', any, 'C', key(two_codes(key_f(3)))},
    {csi, '[', any, 'D', key(two_codes(key_f(4)))},
    {csi, '[', any, 'E', key(two_codes(key_f(5)))},
    {csi, no_marker, any, 'Z', key('\t')}, // Shift+Tab: Tab
    // rxvt: Shift+arrows "ESC [ a" to "d", Ctrl+arrows "ESC O a" to "d".
    {csi_or_ss3, no_marker, any, 'a', key(two_codes(key_up))},
    {csi_or_ss3, no_marker, any, 'b', key(two_codes(key_down))},
    {csi_or_ss3, no_marker, any, 'c', key(two_codes(key_right))},
    {csi_or_ss3, no_marker, any, 'd', key(two_codes(key_left))},
    // st's editing keys with Shift or Ctrl, and its Insert.
    {csi, no_marker, 4, 'h', key(two_codes(key_insert))},
    {csi, no_marker, 0, 'J', key(two_codes(key_end))},
    {csi, no_marker, 2, 'J', key(two_codes(key_home))},
    {csi, no_marker, 0, 'K', key(two_codes(key_end))},
    {csi, no_marker, 2, 'K', key(two_codes(key_delete))},
    {csi, no_marker, 0, 'L', key(two_codes(key_insert))},
    {csi, no_marker, 0, 'M', x10_or_delete},
    // The keypad in application mode: its digits and point as the keys they
    // are without Num Lock, the others as the characters they type.
    {ss3, no_marker, any, 'p', key(two_codes(key_insert))},
    {ss3, no_marker, any, 'q', key(two_codes(key_end))},
    {ss3, no_marker, any, 'r', key(two_codes(key_down))},
    {ss3, no_marker, any, 's', key(two_codes(key_page_down))},
    {ss3, no_marker, any, 't', key(two_codes(key_left))},
    {ss3, no_marker, any, 'u', key(two_codes(key_begin))},
    {ss3, no_marker, any, 'v', key(two_codes(key_right))},
    {ss3, no_marker, any, 'w', key(two_codes(key_home))},
    {ss3, no_marker, any, 'x', key(two_codes(key_up))},
    {ss3, no_marker, any, 'y', key(two_codes(key_page_up))},
    {ss3, no_marker, any, 'n', key(two_codes(key_delete))},
    {ss3, no_marker, any, 'j', key('*')},
    {ss3, no_marker, any, 'k', key('+')},
    {ss3, no_marker, any, 'l', key(',')},
    {ss3, no_marker, any, 'm', key('-')},
    {ss3, no_marker, any, 'o', key('/')},
    {ss3, no_marker, any, 'X', key('=')},
    {ss3, no_marker, any, 'M', key('\r')},
    {ss3, no_marker, any, 'I', key('\t')},
    {ss3, no_marker, any, ' ', key(' ')},
    // Not keys: what a terminal reports when a program left its mouse, focus
    // or bracketed-paste reporting on (urxvt's and SGR mouse reports, focus in
    // and out, the start and end of a paste).
    {csi, no_marker, any, 'M', not_a_key},
    {csi, '<', any, 'M', not_a_key},
    {csi, '<', any, 'm', not_a_key},
    {csi, no_marker, 0, 'I', not_a_key},
    {csi, no_marker, 0, 'O', not_a_key},
};

// The keys of the form "ESC [ n ~" by their number n (rxvt: "$" with Shift,
// "^" with Ctrl, "@" with both, in place of "~").
constexpr int tilde_count = 35;
constexpr key_press tilde_keys[tilde_count] = {
    {},
    two_codes(key_home), // 1: Find, where Home is
    two_codes(key_insert),
    two_codes(key_delete),
    two_codes(key_end), // 4: Select, where End is
    two_codes(key_page_up),
    two_codes(key_page_down),
    two_codes(key_home),
    two_codes(key_end),
    {},
    {},
    two_codes(key_f(1)), // 11 to 15: F1 to F5
    two_codes(key_f(2)),
    two_codes(key_f(3)),
    two_codes(key_f(4)),
    two_codes(key_f(5)),
    {},
    two_codes(key_f(6)), // 17 to 21: F6 to F10
    two_codes(key_f(7)),
    two_codes(key_f(8)),
    two_codes(key_f(9)),
    two_codes(key_f(10)),
    {},
    two_codes(key_f(11)),
    two_codes(key_f(12)),
    two_codes(key_f(13)), // 25 and 26: F13, F14, also rxvt's and the Linux
    two_codes(key_f(14)), // console's Shift+F3 and Shift+F4
    {},
    two_codes(key_f(15)), // 28: Help
    two_codes(key_f(16)), // 29: Do
    {},
    two_codes(key_f(17)), // 31 to 34: F17 to F20
    two_codes(key_f(18)),
    two_codes(key_f(19)),
    two_codes(key_f(20)),
};

// The start and end of a bracketed paste, "ESC [ 200 ~" and "ESC [ 201 ~".
constexpr int paste_start = 200;
constexpr int paste_end = 201;

constexpr bool same_introducer(int a, int b)
{
    return a == csi_or_ss3 || b == csi_or_ss3 || a == b;
}

// Whether two rows can name the same sequence with the same precision, which
// would make the order of the rows decide.
constexpr bool rows_overlap()
{
    for (std::size_t i = 0; i < std::size(forms); ++i) {
        for (std::size_t j = i + 1; j < std::size(forms); ++j) {
            const form& a = forms[i];
            const form& b = forms[j];
            if (same_introducer(a.introducer, b.introducer) && a.marker == b.marker && a.number == b.number &&
                a.final == b.final) {
                return true;
            }
        }
    }
    return false;
}
static_assert(!rows_overlap(), "two rows of the key forms name the same sequence");

bool matches(const form& f, const seq& s, int number)
{
    return same_introducer(f.introducer, s.introducer) && f.marker == s.marker && f.number == number &&
        f.final == s.final;
}

// The row for the sequence's own first parameter, else the row for any.
const form* find_form(const seq& s)
{
    for (const int number : {s.param[0], any}) {
        const form* const f =
            std::find_if(std::begin(forms), std::end(forms), [&](const form& x) { return matches(x, s, number); });
        if (f != std::end(forms)) {
            return f;
        }
    }
    return nullptr;
}

// Kitty's codes for keys without a character, in Unicode's private use area.
constexpr int kitty_first = 0xE000;
constexpr int kitty_last = 0xF8FF;
constexpr int kitty_caps_lock = 0xE00E;
constexpr int kitty_num_lock = 0xE010;
constexpr int kitty_f13 = 0xE020;
constexpr int kitty_kp_0 = 0xE037;
constexpr int kitty_kp_left = 0xE049;
constexpr int kitty_left_shift = 0xE061;
constexpr int kitty_iso_level5_shift = 0xE06E;

// The event of a key reported as released.
constexpr int key_release = 3;

// One of kitty's private-use codes.
step kitty_key(int code)
{
    // Lone modifiers and lock keys are passed over, as on the console.
    if ((code >= kitty_left_shift && code <= kitty_iso_level5_shift) ||
        (code >= kitty_caps_lock && code <= kitty_num_lock)) {
        return not_a_key;
    }
    if (code >= kitty_f13 && code <= kitty_f13 + (key_f20 - key_f13)) {
        return key(two_codes(key_f(code - kitty_f13 + 13)));
    }
    if (code >= kitty_kp_0 && code <= kitty_kp_0 + ('9' - '0')) {
        return key('0' + code - kitty_kp_0);
    }
    // The keypad's other keys, in kitty's order after its 9, and its moves.
    constexpr int keypad[] = {'.', '/', '*', '-', '+', '\r', '=', ','};
    constexpr int keypad_first = kitty_kp_0 + ('9' - '0') + 1;
    static_assert(keypad_first + static_cast<int>(std::size(keypad)) == kitty_kp_left, "the keypad's codes");
    if (code >= keypad_first && code < kitty_kp_left) {
        return key(keypad[code - keypad_first]);
    }
    constexpr int moves[] = {key_left, key_right, key_up, key_down, key_page_up, key_page_down, key_home, key_end,
        key_insert, key_delete, key_begin};
    if (code >= kitty_kp_left && code < kitty_kp_left + static_cast<int>(std::size(moves))) {
        return key(two_codes(moves[code - kitty_kp_left]));
    }
    return key(two_codes(key_other));
}

// A key reported with its modifiers: "ESC [ code ; modifiers u" (kitty's
// keyboard protocol, xterm's formatOtherKeys) or "ESC [ 27 ; modifiers ; code
// ~" (xterm's modifyOtherKeys). A character key returns what it returns when
// it is not so reported.
step reported(int code, int modifiers, int event)
{
    const int mods = modifiers > 0 ? modifiers - 1 : 0;
    const bool shift = (mods & 1) != 0;
    const bool alt = (mods & 2) != 0;
    const bool ctrl = (mods & 4) != 0;
    if (event == key_release) {
        return not_a_key;
    }
    if (code == 0) {
        return key(two_codes(key_ctrl_space));
    }
    if (code == '\b' || code == del) { // Backspace
        if (ctrl) {
            return key(del);
        }
        return alt ? key(two_codes(key_alt_backspace)) : key(key_backspace);
    }
    if (code >= kitty_first && code <= kitty_last) {
        return kitty_key(code);
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return key(two_codes(key_other));
    }
    if (ctrl) {
        // The control characters these keys send when not so reported.
        int c = code;
        if (code >= 0x40 && code < del) {
            c = code & 0x1F;
        } else if (code == ' ' || code == '2') {
            c = 0;
        } else if (code >= '3' && code <= '7') {
            c = code - '3' + esc;
        } else if (code == '/') {
            c = 0x1F;
        }
        return c == 0 ? key(two_codes(key_ctrl_space)) : key(c);
    }
    if (shift && code >= 'a' && code <= 'z') {
        return key(code - 'a' + 'A');
    }
    return key(code);
}

// Adds one digit to a parameter, which saturates past any code point.
int add_digit(int n, int c)
{
    return n > 0x10FFFF ? n : n * 10 + (c - '0');
}

// A mouse report's button, column and row are each one byte from 32 up.
bool is_x10_byte(int c)
{
    return c >= 0x20 && c != del;
}

step x10_mouse_or_delete(key_bytes& r)
{
    for (int i = 0; i < 3; ++i) {
        const int c = r.get(key_gap_ms);
        if (!is_x10_byte(c)) {
            if (c >= 0) {
                r.unget(c);
            }
            return i == 0 ? key(two_codes(key_delete)) : key(esc); // or a report cut short
        }
    }
    return not_a_key;
}

// A sequence that ends in "~": a key by its number, a paste marker, or
// xterm's modifyOtherKeys report.
step tilde(const seq& s)
{
    if (s.param[0] == 27 && s.count >= 3 && !s.rxvt) {
        return reported(s.param[2], s.param[1], 0);
    }
    if (s.param[0] == paste_start || s.param[0] == paste_end) {
        return not_a_key;
    }
    if (s.param[0] < tilde_count && tilde_keys[s.param[0]].next > 0) {
        return key(tilde_keys[s.param[0]]);
    }
    return key(two_codes(key_other));
}

// What a whole sequence stands for.
step meaning(key_bytes& r, const seq& s)
{
    if (s.introducer == csi && s.marker == no_marker && s.final == 'u' && s.count > 0) {
        return reported(s.param[0], s.param[1], s.event);
    }
    if (s.introducer == csi && s.marker == no_marker && s.final == '~') {
        return tilde(s);
    }
    const form* const f = find_form(s);
    if (f == nullptr) {
        return key(two_codes(key_other));
    }
    return f->means.what == step::x10_or_delete ? x10_mouse_or_delete(r) : f->means;
}

// The device attributes of the terminals that take xterm's modifyOtherKeys
// and do not tell their names: mlterm 3.9 and zutty 0.14. Any other answer,
// even one of theirs with other features, gets no request: it is safe only
// where it is known to be taken.
constexpr const char* other_keys_attributes[] = {"63;1;2;3;4;6;7;15;18;22;29", "64;1;9;15;21;22"};
constexpr std::size_t longest_attributes = 32;

bool takes_other_keys(const std::string& params)
{
    return std::find(std::begin(other_keys_attributes), std::end(other_keys_attributes), params) !=
        std::end(other_keys_attributes);
}

// A byte of a key pressed while an answer arrived: a key of one byte.
step typed_within(const key_bytes& r, int b)
{
    if (r.is_erase(b)) {
        return key(key_backspace);
    }
    return b == 0 ? key(two_codes(key_ctrl_space)) : key(b);
}

step after_escape(key_bytes& r);

// The next byte of an answer under way, with an answer's patience; `slow`
// is set when it was not there at once.
int answer_byte(key_bytes& r, bool& slow)
{
    const int c = r.get(0);
    if (c != byte_timeout) {
        return c;
    }
    slow = true;
    return r.get(answer_gap_ms);
}

// An answer under way, and what it has said so far; or the start of one,
// whose marker is still to come.
struct open_answer {
    answer_scan scan;
    std::string content; // as far as it can tell a terminal
    std::string opener;  // the bytes of a start, a key's if no marker follows
    int follower = -1;   // the byte right after a start, which another took
};

// The answer under way that takes `c`, or none: the newest that takes it as
// its marker or terminator (another terminal's piece may have come between),
// else the newest that takes it into its parameters or name.
open_answer* taker(std::vector<open_answer>& open, int c)
{
    for (const bool frame : {true, false}) {
        for (auto o = open.rbegin(); o != open.rend(); ++o) {
            answer_scan s = o->scan;
            const fed f = feed(s, c);
            if (f != fed::foreign && (f != fed::content || !frame)) {
                return &*o;
            }
        }
    }
    return nullptr;
}

// What a whole answer said: kitty's flags, the primary device attributes (the
// last answer), or XTVERSION, whose name tells xterm.
void learn_from(key_bytes& r, const open_answer& o)
{
    if (o.scan.at == answer_step::flags) {
        r.learn(&terminal_answers::kitty);
    }
    if (o.scan.at == answer_step::device) {
        r.learn(&terminal_answers::device);
        if (takes_other_keys(o.content)) {
            r.learn(&terminal_answers::other_keys);
        }
    }
}

// An answer to the queries (answer_shapes.h), past its marker, which no key
// sends: read to its end with an answer's patience, and what it says kept.
// Answers that another opens inside (two terminals' answers mixed piece by
// piece, as a program shared through dtach gets them) are read together,
// each byte taken by the newest under way that can take it; an Escape inside
// a name that ends no answer opens the next, or is a key's. A byte that no
// answer can take (a control character, a final byte other than an answer's
// own) is a key pressed while they arrived, returned once they are in; so is
// the final byte of a slow answer whose parameters go on right after it. An
// answer cut short is passed over.
//
// Once the device attributes are in, and the time of patience is over, no
// answer is owed: one more (a second terminal's, or one that came after the
// device attributes) must come whole at a key's pace, or its bytes are read
// again as keys.
step answer(key_bytes& r, answer_scan first)
{
    constexpr char xterm[] = "|XTerm(";
    const bool owed = !r.heard->device || std::chrono::steady_clock::now() < r.heard->patient_until;
    std::vector<open_answer> open{{first, {}, {}, -1}};
    step typed = not_a_key;
    bool slow = false;
    std::size_t last_start = open.size(); // the start fed the byte before, if any
    // The first key typed among the answers, read from its first byte `b`.
    const auto key_within = [&r, &typed](int b) {
        r.within = true;
        const step k = b == esc ? after_escape(r) : plain(r, b);
        r.within = false;
        typed = typed.what == step::not_a_key ? k : typed;
    };
    for (;;) {
        const bool under_way =
            std::any_of(open.begin(), open.end(), [](const open_answer& x) { return begun(x.scan); });
        if (!under_way && typed.what == step::key) {
            return typed;
        }
        if (open.empty()) {
            r.taken.clear(); // answers, never keys
        }
        // Once every answer is in, one more may follow at once, or a start
        // whose marker comes after another terminal's piece.
        const int c = owed && under_way ? answer_byte(r, slow) : r.get(key_gap_ms);
        if (c < 0 && under_way && !owed) {
            r.read_again(c);
            return not_a_key;
        }
        if (c < 0 && under_way) {
            return typed;
        }
        // Starts that no marker followed: the next key's bytes.
        const auto start =
            std::find_if(open.rbegin(), open.rend(), [](const open_answer& x) { return !begun(x.scan); });
        if (c < 0 || (open.empty() && !may_open(c))) {
            if (c >= 0) {
                r.unget(c);
            }
            if (start == open.rend()) {
                return typed;
            }
            if (start->follower >= 0) {
                r.give_back(std::string(1, static_cast<char>(start->follower)));
            }
            r.give_back(start->opener.substr(1));
            key_within(static_cast<unsigned char>(start->opener[0]));
            return typed;
        }
        const std::size_t fed_before = last_start;
        last_start = open.size();
        // An Escape inside a name that its backslash does not follow is the
        // start of something else.
        const auto after_esc = std::find_if(
            open.rbegin(), open.rend(), [](const open_answer& x) { return x.scan.at == answer_step::text_esc; });
        open_answer* o = taker(open, c);
        std::size_t adjacent = fed_before; // a start that `c` follows
        if (o == nullptr && after_esc != open.rend()) {
            after_esc->scan.at = answer_step::text;
            answer_scan esc_start;
            feed(esc_start, esc);
            open.push_back({esc_start, {}, std::string(1, static_cast<char>(esc)), -1});
            adjacent = open.size() - 1;
            o = taker(open, c);
        }
        if (o == nullptr && may_open(c)) {
            answer_scan new_start;
            feed(new_start, c);
            open.push_back({new_start, {}, std::string(1, static_cast<char>(c)), -1});
            last_start = open.size() - 1;
            continue;
        }
        if (o == nullptr && !owed) {
            r.read_again(c);
            return not_a_key;
        }
        if (o == nullptr && adjacent < open.size() && !begun(open[adjacent].scan)) { // a key's start, and `c`
            const std::string bytes = open[adjacent].opener;
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(adjacent));
            r.unget(c);
            r.give_back(bytes.substr(1));
            key_within(static_cast<unsigned char>(bytes[0]));
            continue;
        }
        if (o == nullptr) {
            typed = typed.what == step::not_a_key ? typed_within(r, c) : typed;
            continue;
        }
        const std::size_t at = static_cast<std::size_t>(o - open.data());
        if (!begun(o->scan)) {
            feed(o->scan, c);
            o->opener += static_cast<char>(c);
            last_start = at;
            continue;
        }
        if (adjacent < open.size() && adjacent != at && !begun(open[adjacent].scan) && open[adjacent].follower < 0) {
            open[adjacent].follower = c;
        }
        const answer_scan before = o->scan;
        const fed f = feed(o->scan, c);
        if (f == fed::content && o->content.size() < longest_attributes) {
            o->content += static_cast<char>(c);
            if (o->scan.at == answer_step::text && o->content == xterm) {
                r.learn(&terminal_answers::other_keys);
            }
        }
        if (f == fed::whole && slow && o->scan.at != answer_step::version) {
            const int d = r.get(key_gap_ms);
            answer_scan on = before;
            if (d >= 0 && feed(on, d) == fed::content) {
                typed = typed.what == step::not_a_key ? typed_within(r, c) : typed;
                o->scan = on;
                if (o->content.size() < longest_attributes) {
                    o->content += static_cast<char>(d);
                }
                continue;
            }
            if (d >= 0) {
                r.unget(d);
            }
        }
        if (f == fed::whole) {
            learn_from(r, *o);
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(at));
            last_start = open.size();
        }
    }
}

// After `introducer`, "ESC [" (CSI) or "ESC O" (SS3): a marker, parameters,
// intermediates and a final byte. Nothing after the introducer in time is
// Alt with the introducer's character.
step sequence(key_bytes& r, int introducer)
{
    seq s;
    s.introducer = introducer;
    int c = r.get(key_gap_ms);
    if (c < 0) {
        return key(introducer);
    }
    if (s.introducer == csi && (c == '[' || (c >= '<' && c <= '?'))) {
        const answer_scan a = after_marker(c1_csi, c, false);
        if (r.may_answer() && begun(a)) {
            return answer(r, a);
        }
        s.marker = c;
        c = r.get(key_gap_ms);
        if (c < 0) { // Alt with the introducer's character, then the marker's key
            r.unget(s.marker);
            return key(introducer);
        }
    }
    int sub = 0; // which value of the current parameter, after ':'
    for (; is_param(c); c = r.get(key_gap_ms)) {
        if (s.count == 0) {
            s.count = 1;
        }
        if (c == ';') {
            ++s.count, sub = 0;
        } else if (c == ':') {
            ++sub;
        } else if (c <= '9' && s.count <= 3 && sub == 0) {
            s.param[s.count - 1] = add_digit(s.param[s.count - 1], c);
        } else if (c <= '9' && s.count == 2 && sub == 1) {
            s.event = add_digit(s.event, c);
        }
    }
    // rxvt's editing and function keys with modifiers end in these.
    s.rxvt = s.introducer == csi && s.marker == no_marker && s.count > 0 && (c == '$' || c == '^' || c == '@');
    const int lowest_final = s.introducer == ss3 ? 0x20 : 0x40;
    for (; !s.rxvt && s.introducer == csi && c >= 0x20 && c <= 0x2F; c = r.get(key_gap_ms)) { }
    if (c < 0) {
        return key(esc); // cut short
    }
    if (!s.rxvt && (c < lowest_final || c > 0x7E)) {
        r.unget(c); // not part of the sequence: the next key's first byte
        return key(esc);
    }
    s.final = s.rxvt ? '~' : c;
    return meaning(r, s);
}

// What follows an Escape byte: nothing (the Escape key), a sequence, an
// answer of the terminal, or a key pressed with Alt.
step after_escape(key_bytes& r)
{
    int c = r.get(key_gap_ms);
    if (c < 0) {
        return key(esc);
    }
    if (c == esc) { // Alt with a key that sends a sequence, or Alt+Escape
        c = r.get(key_gap_ms);
        if (c != csi && c != ss3) {
            if (c >= 0) {
                r.unget(c);
            }
            return key(esc);
        }
    }
    if (c == csi || c == ss3) {
        return sequence(r, c);
    }
    if (c == seven_bit(c1_dcs) && r.may_answer()) { // Alt+P, or the DCS of an answer
        if (const std::optional<step> a = answer_after(r, c1_dcs, false)) {
            return *a;
        }
    }
    return c < 0x20 || c == del ? with_alt(r, c) : plain(r, c);
}

} // namespace

key_press decode_key(key_backlog& back, const byte_source& source, int erase, terminal_answers* heard)
{
    key_bytes r{back, source, erase, heard, {}, false, false};
    for (;;) {
        r.taken.clear();
        const int b = r.get(-1);
        if (b < 0) {
            return one_code(no_console);
        }
        const step s = b == esc ? after_escape(r) : plain(r, b);
        if (s.what == step::key) {
            return s.press;
        }
    }
}
