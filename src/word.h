#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Eight characters held in one 64-bit word, the first in its lowest byte on a
// machine of either byte order: the number reader looks at eight digits at
// once, and numbers are written so.

// The characters of one word.
constexpr std::size_t word_chars = 8;

constexpr std::uint64_t ones = 0x0101010101010101;

// The eight characters from `p` (the compiler makes it one load).
inline std::uint64_t load8(const char* p)
{
    const auto at = [p](int i) { return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i); };
    return at(0) | at(1) | at(2) | at(3) | at(4) | at(5) | at(6) | at(7);
}

// Writes the eight characters of `w` at `p` (one store).
inline void store8(char* p, std::uint64_t w)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The compiler does not always join the bytes' stores below into one.
    std::memcpy(p, &w, 8);
#else
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<char>(w >> (8 * i));
    }
#endif
}

// How many bytes come before the first one marked in `marks`, which has only
// bytes' high bits set: 8 when none is.
inline unsigned bytes_before(std::uint64_t marks)
{
#if defined(__GNUC__)
    return marks == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(marks)) / 8;
#else
    // The bits below the first mark's byte, one a byte, added up.
    const std::uint64_t below = ((marks & (0 - marks)) >> 7) - 1;
    return static_cast<unsigned>(((below & ones) * ones) >> 56);
#endif
}

// The characters past a number's end that writing it may overwrite.
inline constexpr std::size_t spill = 8;

// The eight digits of `v` (below 100,000,000) as values in one word, zeros
// first, the first in its lowest byte: the digits halved at each step, two
// of four in the word's two 32-bit lanes, four of two, then eight of one.
inline std::uint64_t eight_digits_of(std::uint32_t v)
{
    std::uint64_t w = v / 10000 | std::uint64_t{v % 10000} << 32;
    std::uint64_t q = ((w * 10486) >> 20) & 0x0000007F0000007F; // a lane divided by 100, below 10000
    w = q | (w - q * 100) << 16;
    q = ((w * 103) >> 10) & 0x000F000F000F000F; // divided by 10, below 100
    return q | (w - q * 10) << 8;
}

// The zeros before the first other digit among the first `most` digit
// values of a word (`most` when they are all 0).
inline unsigned zeros_before(std::uint64_t w, unsigned most)
{
    return bytes_before(((w + 0x7F * ones) & (0x80 * ones)) | std::uint64_t{0x80} << (8 * most));
}

// The numbers from 0 to 99 as their two characters in one word, the first
// in its lowest byte.
struct pair_words {
    std::uint16_t of[100];
};
constexpr pair_words make_pair_words()
{
    pair_words t{};
    for (int v = 0; v < 100; ++v) {
        t.of[v] = static_cast<std::uint16_t>(('0' + v / 10) | ('0' + v % 10) << 8);
    }
    return t;
}
inline constexpr pair_words pair_word = make_pair_words();

// Writes `u` (below 10,000) in decimal at `p`, nothing for 0, and returns
// its end; 8 characters from `p` may be overwritten. No branch follows the
// number's size: its two pairs in one word, the zeros before its first
// other digit shifted out.
inline char* four_or_fewer(char* p, std::uint32_t u)
{
    const std::uint32_t high = u / 100;
    const std::uint64_t text = pair_word.of[high] | std::uint64_t{pair_word.of[u - high * 100]} << 16;
    const unsigned zeros = zeros_before(text ^ 0x30303030, 4);
    store8(p, text >> (8 * zeros));
    return p + 4 - zeros;
}

// Writes `u` in decimal at `p` and returns its end; `spill` characters past
// it may be overwritten. No branch follows the number's size, which mixed
// input makes hard to foresee: the last eight digits come from one word, and
// before them the first one or two (below 22) from pairs; without those, the
// word's zeros before its first other digit are shifted out.
inline char* unsigned_decimal(char* p, std::uint32_t u)
{
    const std::uint32_t head = u / 100000000;
    const std::uint64_t w = eight_digits_of(u % 100000000);
    const std::uint64_t text = w + '0' * ones;
    const unsigned zeros = zeros_before(w, 7);
    const bool none = head == 0;
    const bool one = head < 10;
    const std::uint64_t first = pair_word.of[head] >> (8 * static_cast<unsigned>(one));
    store8(p, none ? text >> (8 * zeros) : first);
    const unsigned start = none ? 8 - zeros : 2 - static_cast<unsigned>(one);
    store8(p + start, text);
    return p + start + (none ? 0 : 8);
}

// Writes `v` in decimal at `p` and returns its end: at most 11 characters
// ("-2147483648"), and `spill` past them may be overwritten.
inline char* decimal(char* p, std::int32_t v)
{
    *p = '-';
    p += static_cast<int>(v < 0);
    return unsigned_decimal(p, v < 0 ? 0U - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v));
}
