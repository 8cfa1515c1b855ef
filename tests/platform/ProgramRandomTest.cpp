/*
 * Checks that the generator's sequence is fixed by its seed and the values mixed in, and that
 * draws spread evenly over 0 up to but not including 1. The tests share one generator state, so
 * each sequence starts with its own Seed call.
 */
#include "platform/ProgramRandom.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<double> draws(int n)
{
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back(program_random::Next());
    return v;
}

TEST(ProgramRandom, SeededSequencesRepeat)
{
    program_random::Seed(42);
    const std::vector<double> a = draws(1000);
    program_random::Seed(42);
    EXPECT_EQ(draws(1000), a);
    program_random::Seed(43);
    EXPECT_NE(draws(1000), a);

    // A mix depends on the state it meets and on the value mixed.
    program_random::Seed(7);
    program_random::Mix(0.25);
    const std::vector<double> m = draws(50);
    program_random::Seed(7);
    program_random::Mix(0.25);
    EXPECT_EQ(draws(50), m);
    program_random::Seed(7);
    program_random::Mix(0.5);
    EXPECT_NE(draws(50), m);
    program_random::Seed(8);
    program_random::Mix(0.25);
    EXPECT_NE(draws(50), m);
    program_random::Seed(7);
    program_random::MixClock();
    EXPECT_NE(draws(50), m);
}

TEST(ProgramRandom, DrawsAreUniformInUnitInterval)
{
    // Zero and all bits set are the two ends of the 64-bit seed range.
    for (uint64_t seed : {uint64_t(0), uint64_t(1), ~uint64_t(0)}) {
        program_random::Seed(seed);
        const int n = 200000, bins = 10;
        int count[bins] = {};
        double sum = 0;
        for (double v : draws(n)) {
            ASSERT_GE(v, 0.0);
            ASSERT_LT(v, 1.0);
            // The asserts above keep the index within 0 to 9: 0.97 lands in bin 9, while 1.0 would
            // index past the array.
            ++count[int(v * bins)];
            sum += v;
        }
        EXPECT_NEAR(sum / n, 0.5, 0.005) << "seed " << seed;
        // Each bin expects 20000 draws, give or take 1000.
        for (int b = 0; b < bins; ++b)
            EXPECT_NEAR(count[b], n / bins, n / bins / 20) << "bin " << b;
    }
    // Mixing the value that would zero the state still draws.
    program_random::Seed(3);
    for (double v : {0.0, -0.0, 1.0, -1e300})
        program_random::Mix(v);
    const std::vector<double> v = draws(20);
    // A generator stuck on one value would make these two equal.
    EXPECT_NE(v.front(), v.back());
}

} // namespace
