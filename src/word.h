#pragma once

#include <cstdint>

// Eight characters held in one 64-bit word, the first in its lowest byte on a
// machine of either byte order: the number reader looks at eight digits at
// once, and the dialogue writes them so.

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
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<char>(w >> (8 * i));
    }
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
