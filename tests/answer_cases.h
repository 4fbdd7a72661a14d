#pragma once

#include <string>
#include <vector>

#include "test_text.h"

// The terminal's answers to the program's queries in their shapes and
// spellings, for the tests of both that meet them: the number reader (an
// answer that lands in a typed line) and the key decoder (one that comes
// during a key read). In the unnamed namespace, where test_text.h's printer
// finds its cases.
namespace {

enum class answer_kind {
    whole,  // a complete answer: no part of a total, never a key
    broken, // an answer begun and not whole (cut, or a typed byte inside)
    look,   // bytes that only start like an answer: characters or keys
};

struct answer_shape {
    const char* name;
    std::string input;
    answer_kind what;
    // The key decoder's codes for `input`, a pause longer than an answer's
    // patience, then "x", while an answer is awaited; and what it learns.
    std::vector<int> keys;
    bool kitty;
    bool other_keys;
    bool device;
};

inline const answer_shape answer_shapes[] = {
    {"device attributes", "\x1b[?62;22c", answer_kind::whole, {'x'}, false, false, true},
    {"kitty's flags", "\x1b[?1u", answer_kind::whole, {'x'}, true, false, false},
    {"xterm's version, ended by ST", "\x1bP>|XTerm(379)\x1b\\", answer_kind::whole, {'x'}, false, true, false},
    {"a version ended by BEL", "\x1bP>|kitty(0.26.5)\x07", answer_kind::whole, {'x'}, false, false, false},
    {"8-bit device attributes", "\x9b?64;1c", answer_kind::whole, {'x'}, false, false, true},
    {"8-bit kitty's flags", "\x9b?0u", answer_kind::whole, {'x'}, true, false, false},
    {"8-bit xterm's version", "\x90>|XTerm(379)\x9c", answer_kind::whole, {'x'}, false, true, false},
    {"8-bit version ended by BEL", "\x90>|mlterm(3.9)\x07", answer_kind::whole, {'x'}, false, false, false},
    {"UTF-8 C1 device attributes", "\xc2\x9b?62c", answer_kind::whole, {'x'}, false, false, true},
    {"UTF-8 C1 xterm's version", "\xc2\x90>|XTerm(390)\xc2\x9c", answer_kind::whole, {'x'}, false, true, false},
    {"a NUL inside the name", std::string("\x1bP>|WezTerm 2024") + '\0' + "\x1b\\", answer_kind::whole, {'x'}, false,
        false, false},
    {"0x9C inside a UTF-8 name", "\x1bP>|\xc4\x9c-term 1\x1b\\", answer_kind::whole, {'x'}, false, false, false},
    {"a UTF-8 name in an 8-bit answer", "\x90>|\xc3\xa9t\xc3\xa9 2\x9c", answer_kind::whole, {'x'}, false, false,
        false},
    {"device attributes cut", "\x1b[?62;2", answer_kind::broken, {'x'}, false, false, false},
    {"a version cut", "\x1bP>|XTe", answer_kind::broken, {'x'}, false, false, false},
    {"an 8-bit version without its end", "\x90>|foot", answer_kind::broken, {'x'}, false, false, false},
    {"a letter typed inside", "\x1b[?62;x22c", answer_kind::broken, {'x', 'x'}, false, false, true},
    {"Tab typed inside a version", "\x1bP>|XT\term\x1b\\", answer_kind::broken, {'\t', 'x'}, false, false, false},
    {"an arrow, not an answer", "\x1b[A", answer_kind::look, {0, 72, 'x'}, false, false, false},
    {"Alt+P", "\x1bPa", answer_kind::look, {'P', 'a', 'x'}, false, false, false},
    {"\xc2\xba, not a C1 control", "\xc2\xba", answer_kind::look, {0xBA, 'x'}, false, false, false},
    {"8-bit CSI without the marker", "\x9bZ", answer_kind::look, {27, 'Z', 'x'}, false, false, false},
};

} // namespace
