// The per-sample math the Modulate and Echo commands run on block lists: the
// modulation's scale and limit against hand-worked values, and both loops over
// lists cut into blocks against plain-vector models, across chunk boundaries.

#include "effects/echo/Echo.h"
#include "effects/modulate/Modulate.h"

#include "../support/BlockLists.h"
#include "../support/TempStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using Samples = std::vector<int16_t>;

TEST(ModulateSample, ScalesByTheCarrierRoundsHalfToEvenAndLimitsOnlyTheTop)
{
    const struct {
        int16_t x, c;
        int32_t bits;
        int16_t want;
    } cases[] = {
        {1000, 15000, 16, 1000},    // full carrier: the sample itself
        {1000, 7500, 16, 500},      // half
        {1000, -15000, 16, -1000},  // a negative carrier turns the sample over
        {1, 7500, 16, 0},           // 0.5 rounds to the even 0
        {3, 7500, 16, 2},           // 1.5 rounds to the even 2
        {-3, 7500, 16, -2},         // -1.5 likewise
        {5, 3000, 16, 1},           // 1.0
        {-32768, -15000, 16, 32767}, // the one value past the top is held there
        {-32768, 15000, 16, -32768},
        {-128, -15000, 8, 127},     // 8-bit top
        {100, 15000, 8, 100},
        {0, 32767, 16, 0},
        {20000, 32767, 16, 32767},  // a louder carrier is limited at the top too
    };
    for (const auto& c : cases)
        EXPECT_EQ(modulate::Sample(c.x, c.c, c.bits), c.want) << c.x << " x " << c.c << " at " << c.bits;
}

class ListMath : public ::testing::Test {
protected:
    TempStore t{700};

    // A stretch of a loud two-tone signal, so limits are reached.
    static Samples Signal(int n, int seed)
    {
        Samples v;
        for (int i = 0; i < n; ++i)
            v.push_back(int16_t(std::lround(24000 * std::sin(0.013 * (i + seed)) + 8000 * std::sin(0.4 * i))));
        return v;
    }
};

TEST_F(ListMath, ModulateChannelIsTheSampleFormulaAtEveryPlaceAndReportsItsProgress)
{
    // Longer than one chunk of the loop (65536) and one progress step (100000).
    const int n = 150000;
    const Samples x = Signal(n, 0);
    Samples c;
    for (int i = 0; i < n + 10; ++i) // the carrier may be the longer
        c.push_back(int16_t(std::lround(15000 * std::cos(0.002 * i))));
    for (int32_t bits : {8, 16}) {
        SCOPED_TRACE(bits);
        Samples xs = x;
        if (bits == 8)
            for (int16_t& s : xs)
                s = int16_t(s / 256);
        const auto source = ListOf(t.store, xs, 997);
        const auto carrier = ListOf(t.store, c, 1234);
        std::vector<double> reports;
        const auto out = ModulateChannel(*source, *carrier, bits, [&](double f) { reports.push_back(f); });
        Samples want;
        for (int i = 0; i < n; ++i)
            want.push_back(modulate::Sample(xs[size_t(i)], c[size_t(i)], bits));
        EXPECT_EQ(ListSamples(*out), want);
        EXPECT_EQ(ListSamples(*source), xs) << "the source changed";
        EXPECT_EQ(reports, (std::vector<double>{100000.0 / n, 1.0}));
    }
}

TEST_F(ListMath, EchoMixDryAddsLimitsAndPadsToTheLength)
{
    const struct {
        const char* what;
        int dry, echo, n;
        int32_t bits;
    } cases[] = {
        {"all of one length", 5000, 5000, 5000, 16},
        {"dry ends first: the echo alone after it", 3000, 70000, 70000, 16},
        {"echo ends first (the other channel's was longer)", 70000, 4000, 70000, 16},
        {"both shorter: silence to the length", 100, 200, 1000, 16},
        {"8-bit limits", 6000, 6000, 6000, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Samples dry = Signal(c.dry, 1), echo = Signal(c.echo, 77);
        if (c.bits == 8) {
            for (int16_t& s : dry)
                s = int16_t(s / 256);
            for (int16_t& s : echo)
                s = int16_t(s / 256);
        }
        const int lo = c.bits == 8 ? -128 : -32768, hi = c.bits == 8 ? 127 : 32767;
        Samples want;
        for (int i = 0; i < c.n; ++i) {
            const int a = i < c.dry ? dry[size_t(i)] : 0, b = i < c.echo ? echo[size_t(i)] : 0;
            want.push_back(int16_t(std::clamp(a + b, lo, hi)));
        }
        const auto d = ListOf(t.store, dry, 650), e = ListOf(t.store, echo, 701);
        const auto out = EchoMixDry(*d, *e, c.n, c.bits);
        EXPECT_EQ(ListSamples(*out), want);
        EXPECT_TRUE(std::any_of(want.begin(), want.end(), [&](int16_t s) { return s == hi || s == lo; }))
            << "the case reaches no limit";
    }
}

} // namespace
