/*
 * Tests funseg, which splits a signed 32-bit total of seconds into hours, minutes and seconds. A
 * parameterized suite checks fixed totals, named by total_name. A sweep across the whole int32
 * range checks three things: the parts add back to the total, minutes and seconds stay within ±59,
 * and each nonzero part has the total's sign.
 */
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "funseg.h"

namespace {

struct split {
    std::int32_t tt, h, m, s;
};

// Failure messages name a case by its total alone.
void PrintTo(const split& c, std::ostream* os)
{
    *os << c.tt;
}

class FunsegEdge : public testing::TestWithParam<split> { };

TEST_P(FunsegEdge, SplitsTheTotal)
{
    const split& c = GetParam();
    // The outputs start out wrong, so every one of them must be written.
    std::int32_t h = 99, m = 99, s = 99;
    funseg(c.tt, h, m, s);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(s, c.s);
}

// "3661", or "minus_3661" for -3661.
std::string total_name(const testing::TestParamInfo<split>& i)
{
    // Widened first so that negating INT32_MIN gives "minus_2147483648" without overflow.
    const std::int64_t tt = i.param.tt;
    return tt < 0 ? "minus_" + std::to_string(-tt) : std::to_string(tt);
}

// Negative totals give negative parts: -61 is 0 h, -1 m, -1 s.
INSTANTIATE_TEST_SUITE_P(Totals, FunsegEdge,
    testing::Values(split{0, 0, 0, 0}, split{59, 0, 0, 59}, split{60, 0, 1, 0}, split{3599, 0, 59, 59},
        split{3600, 1, 0, 0}, split{3661, 1, 1, 1}, split{86399, 23, 59, 59}, split{86400, 24, 0, 0},
        split{100000, 27, 46, 40}, split{-1, 0, 0, -1}, split{-61, 0, -1, -1}, split{-3661, -1, -1, -1},
        split{2147483647, 596523, 14, 7}, split{-2147483647 - 1, -596523, -14, -8}),
    total_name);

TEST(Funseg, PartsAddUpWithOneSignAcrossTheRange)
{
    const std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    const std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    // About 430 steps. Each also tries -t - 1, t's mirror across zero, and a small total.
    for (std::int64_t t = lo; t <= hi; t += 9999991) {
        for (const std::int64_t tt : {t, -t - 1, t % 100000}) {
            if (tt < lo || tt > hi) {
                continue;
            }
            std::int32_t h = 0, m = 0, s = 0;
            funseg(static_cast<std::int32_t>(tt), h, m, s);
            // The first total that fails is enough: the others say the same.
            ASSERT_EQ(std::int64_t{h} * 3600 + std::int64_t{m} * 60 + s, tt);
            ASSERT_LE(m < 0 ? -m : m, 59) << tt;
            ASSERT_LE(s < 0 ? -s : s, 59) << tt;
            for (const std::int32_t part : {h, m, s}) {
                ASSERT_TRUE(part == 0 || (part < 0) == (tt < 0)) << tt;
            }
        }
    }
}

} // namespace
