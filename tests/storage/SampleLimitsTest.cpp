#include "storage/SampleLimits.h"

#include <gtest/gtest.h>

namespace {

// 8-bit samples are held signed, so their range is a byte's two's-complement one;
// every depth but 8 reads as 16.
TEST(SampleLimits, ByBitDepth)
{
    const struct {
        int32_t bits, lo, hi;
    } cases[] = {{8, -128, 127}, {16, -32768, 32767}, {24, -32768, 32767}, {0, -32768, 32767}};
    for (const auto& c : cases) {
        EXPECT_EQ(SampleLowest(c.bits), c.lo) << c.bits;
        EXPECT_EQ(SampleHighest(c.bits), c.hi) << c.bits;
        const SampleLimits both(c.bits);
        EXPECT_EQ(both.lo, c.lo) << c.bits;
        EXPECT_EQ(both.hi, c.hi) << c.bits;
    }
    static_assert(SampleHighest(8) == 127 && SampleLowest(16) == -32768, "usable in constant expressions");
}

} // namespace
