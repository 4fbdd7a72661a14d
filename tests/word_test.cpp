#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "word.h"

namespace {

// What a writer of numbers put at the start of a buffer, and whether it kept
// within the characters it may overwrite.
struct written {
    std::string text;
    bool within;
};

template <class Write> written write_into(Write write, std::size_t may_touch)
{
    char buf[32];
    std::fill(std::begin(buf), std::end(buf), '#');
    const char* const end = write(buf);
    std::size_t touched = sizeof buf;
    while (touched > 0 && buf[touched - 1] == '#') {
        --touched;
    }
    const auto size = static_cast<std::size_t>(end - buf);
    return {std::string(buf, size), touched <= std::max(size, may_touch)};
}

// The hundreds of hours: every value, none written for 0, no zero before the
// first other digit.
TEST(Word, FourOrFewerWritesEveryValueBelowTenThousand)
{
    for (std::uint32_t u = 0; u < 10000; ++u) {
        const written w = write_into([u](char* p) { return four_or_fewer(p, u); }, 8);
        ASSERT_EQ(w.text, u == 0 ? "" : std::to_string(u)) << u;
        ASSERT_TRUE(w.within) << u;
    }
}

// Every size of number, at its edges, of either sign.
TEST(Word, DecimalWritesEveryEdgeOfEverySize)
{
    for (std::int64_t power = 1; power <= 10000000000; power *= 10) {
        for (const std::int64_t v : {power - 1, power, power + 1}) {
            for (const std::int64_t signed_v : {v, -v}) {
                if (signed_v < std::numeric_limits<std::int32_t>::min() ||
                    signed_v > std::numeric_limits<std::int32_t>::max()) {
                    continue;
                }
                const auto tt = static_cast<std::int32_t>(signed_v);
                const written w = write_into([tt](char* p) { return decimal(p, tt); }, 11 + spill);
                ASSERT_EQ(w.text, std::to_string(tt));
                ASSERT_TRUE(w.within) << tt;
            }
        }
    }
    for (const std::int32_t tt : {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}) {
        EXPECT_EQ(write_into([tt](char* p) { return decimal(p, tt); }, 11 + spill).text, std::to_string(tt));
    }
}

} // namespace
