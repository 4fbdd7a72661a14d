#include "answer_shapes.h"

namespace {

// The markers after the introducer, which no key sends after it.
constexpr int attributes_marker = '?';
constexpr int version_marker = '>';

// The final bytes of "CSI ? params".
constexpr int flags_final = 'u';
constexpr int device_final = 'c';

// A control character, which no name holds: a key typed while the text
// arrived. NUL is the exception (see the header).
bool is_control(int c)
{
    return (c > 0 && c < 0x20) || c == del;
}

// The answer's introducer as a C1 code, from its spelling's last byte: ESC's
// follower, or the C1 byte itself.
fed introducer(answer_scan& s, int c1)
{
    if (c1 == c1_csi || c1 == c1_dcs) {
        s.at = c1 == c1_csi ? answer_step::csi : answer_step::dcs;
        return fed::frame;
    }
    return fed::foreign;
}

fed in_text(answer_scan& s, int c)
{
    if (c == esc || c == utf8_c1_lead) {
        s.at = c == esc ? answer_step::text_esc : answer_step::text_lead;
        return fed::frame;
    }
    if (c == bel || (c == c1_st && s.eight_bit)) {
        s.at = answer_step::version;
        return fed::whole;
    }
    return c < 0 || is_control(c) ? fed::foreign : fed::content;
}

} // namespace

answer_scan after_marker(int control, int marker, bool eight_bit)
{
    answer_scan s{answer_step::none, eight_bit};
    if (control == c1_csi && marker == attributes_marker) {
        s.at = answer_step::params;
    } else if (control == c1_dcs && marker == version_marker) {
        s.at = answer_step::text;
    }
    return s;
}

fed feed(answer_scan& s, int c)
{
    switch (s.at) {
    case answer_step::start:
        if (c == esc || c == utf8_c1_lead) {
            s.at = c == esc ? answer_step::escape : answer_step::c1_lead;
            return fed::frame;
        }
        s.eight_bit = introducer(s, c) == fed::frame;
        return s.eight_bit ? fed::frame : fed::foreign;
    case answer_step::escape:
        return introducer(s, c + 0x40);
    case answer_step::c1_lead:
        return introducer(s, c);
    case answer_step::csi:
    case answer_step::dcs: {
        const answer_scan o = after_marker(s.at == answer_step::csi ? c1_csi : c1_dcs, c, s.eight_bit);
        if (o.at == answer_step::none) {
            return fed::foreign;
        }
        s = o;
        return fed::frame;
    }
    case answer_step::params:
        if (c == flags_final || c == device_final) {
            s.at = c == flags_final ? answer_step::flags : answer_step::device;
            return fed::whole;
        }
        return is_param(c) ? fed::content : fed::foreign;
    case answer_step::text:
        return in_text(s, c);
    case answer_step::text_esc:
        if (c == seven_bit(c1_st)) {
            s.at = answer_step::version;
            return fed::whole;
        }
        return fed::foreign;
    case answer_step::text_lead:
        if (c == c1_st) {
            s.at = answer_step::version;
            return fed::whole;
        }
        s.at = answer_step::text;
        return in_text(s, c);
    default:
        return fed::foreign;
    }
}

bool begun(const answer_scan& s)
{
    return s.at == answer_step::params || s.at == answer_step::text || s.at == answer_step::text_esc ||
        s.at == answer_step::text_lead;
}

bool may_begin_answer(const char* p, const char* end)
{
    // The commonest, told at once: a UTF-8 character of U+0080 to U+00BF
    // other than the two C1 controls that open an answer.
    if (*p == static_cast<char>(utf8_c1_lead) && end - p >= 2 && p[1] != static_cast<char>(c1_csi) &&
        p[1] != static_cast<char>(c1_dcs)) {
        return false;
    }
    answer_scan s;
    for (; p < end && !begun(s); ++p) {
        if (feed(s, static_cast<unsigned char>(*p)) == fed::foreign) {
            return false;
        }
    }
    return true;
}
