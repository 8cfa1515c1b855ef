// The branch-free rounding and the vectorised per-sample maps against the scalar
// code they replaced, kept here as the reference: every 16-bit input for each
// fixed parameter set, exact halves and clamp edges, random doubles, and the
// engines over lists of several chunks holding every sample value.

#include "effects/EffectsCommon.h"
#include "processing/FormatConvert.h"
#include "processing/SampleMap.h"
#include "processing/TransformEngines.h"
#include "processing/VolumeEngines.h"
#include "storage/SampleRound.h"

#include "../support/BlockLists.h"
#include "../support/TempStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

using Samples = std::vector<int16_t>;

// The rounding as it was, still the effects' own: a range check and a library call
// beyond 2^50.
double RefRoundHalfEven(double v) { return effects::RoundHalfEven(v); }
int32_t RefClampRound(double v, int32_t lo, int32_t hi) { return effects::ClampRound(v, lo, hi); }

int16_t RefTo8Bit(int16_t s)
{
    const double y = RefRoundHalfEven(double(s) / 256.0);
    return int16_t(y >= 128 ? 127 : int32_t(y));
}

// The volume loop as it was, over a plain vector.
Samples RefVolumeRamp(const Samples& x, float g0, float g1, int32_t lo, int32_t hi)
{
    const double a = g0;
    const double step = x.empty() ? 0.0 : (double(g1) - double(g0)) / double(x.size());
    Samples y(x.size());
    for (size_t k = 0; k < x.size(); ++k)
        y[k] = int16_t(RefClampRound((a + step * double(int64_t(k))) * x[k], lo, hi));
    return y;
}

// A typed percent as the volume dialog turns it into a gain.
float DialogGain(double percent) { return float(percent) / 100.0f; }

struct Depth {
    int32_t bits, lo, hi;
};
constexpr Depth Depths[] = {{16, -32768, 32767}, {8, -128, 127}};

TEST(SampleRound, ClampRoundEqualsOldOnEveryInputAtEveryWholePercent)
{
    // Every gain Change Volume offers and every whole percent the dialog accepts,
    // times every 16-bit sample, at both depths' limits.
    for (const Depth& d : Depths) {
        int64_t mismatches = 0;
        for (int p = 0; p <= 2000; ++p) {
            const double g = DialogGain(p);
            for (int32_t s = -32768; s <= 32767; ++s) {
                const double v = g * double(s);
                mismatches += sample_round::ClampRound(v, d.lo, d.hi) != RefClampRound(v, d.lo, d.hi);
            }
        }
        EXPECT_EQ(mismatches, 0) << d.bits << "-bit";
    }
}

TEST(SampleRound, ClampRoundEqualsOldOnHalvesEdgesAndRandomDoubles)
{
    std::vector<double> vs;
    // Every exact half and its neighbours across the whole range and a little beyond.
    for (int32_t k = -32800; k <= 32800; ++k) {
        for (double v : {k - 0.5, double(k), k + 0.5}) {
            vs.push_back(v);
            vs.push_back(std::nextafter(v, -INFINITY));
            vs.push_back(std::nextafter(v, INFINITY));
        }
    }
    const double inf = std::numeric_limits<double>::infinity();
    for (double v : {-32768.5, 32768.5, -32767.5, 32767.5, -128.5, 127.5, -129.5, 128.5, 0.0, -0.0, 0.5, -0.5, 1.5,
                     -1.5, 1125899906842624.0, -1125899906842624.0, 4503599627370495.5, 6755399441055744.0, 1e300,
                     -1e300, inf, -inf, std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::min()})
        vs.push_back(v);
    std::mt19937_64 rng(20261218);
    std::uniform_real_distribution<double> near(-70000.0, 70000.0);
    for (int i = 0; i < 2000000; ++i)
        vs.push_back(near(rng));
    // Any bit pattern but NaN, so every exponent is met.
    for (int i = 0; i < 2000000; ++i) {
        const uint64_t bitsPattern = rng();
        double v;
        std::memcpy(&v, &bitsPattern, sizeof v);
        if (!std::isnan(v))
            vs.push_back(v);
    }
    for (const Depth& d : Depths) {
        for (double v : vs)
            ASSERT_EQ(sample_round::ClampRound(v, d.lo, d.hi), RefClampRound(v, d.lo, d.hi))
                << d.bits << "-bit at " << v;
    }
}

TEST(SampleRound, To8BitEqualsOldOnEverySample)
{
    for (int32_t s = -32768; s <= 32767; ++s)
        ASSERT_EQ(sample_round::To8Bit(s), RefTo8Bit(int16_t(s))) << s;
}

// Every 16-bit value, shuffled, three times over and a part: four chunks of the
// map, the last one short, so chunk offsets and tails both count.
Samples EverySample(unsigned seed)
{
    Samples v;
    for (int rep = 0; rep < 3; ++rep)
        for (int32_t s = -32768; s <= 32767; ++s)
            v.push_back(int16_t(s));
    std::mt19937 rng(seed);
    std::shuffle(v.begin(), v.end(), rng);
    for (int32_t s = -32768; s < -32768 + 4321; ++s)
        v.push_back(int16_t(s));
    return v;
}

class SampleMapEngines : public ::testing::Test {
protected:
    TempStore t;
    const Samples x = EverySample(7);
    std::unique_ptr<BlockCarrBuffClass> src = ListOf(t.store, x, 10007);
};

TEST_F(SampleMapEngines, VolumeRampEqualsOldLoop)
{
    static_assert(processing::MapChunk == 65536);
    ASSERT_GT(x.size(), size_t(3 * processing::MapChunk));
    struct Case {
        const char* name;
        float g0, g1;
    };
    const Case cases[] = {
        {"Change 200 %", DialogGain(200), DialogGain(200)}, {"Change 160 %", DialogGain(160), DialogGain(160)},
        {"Change 120 %", DialogGain(120), DialogGain(120)}, {"Change 85 %", DialogGain(85), DialogGain(85)},
        {"Change 70 %", DialogGain(70), DialogGain(70)},    {"Change 50 %", DialogGain(50), DialogGain(50)},
        {"Change 25 %", DialogGain(25), DialogGain(25)},    {"typed 33.3 %", DialogGain(33.3), DialogGain(33.3)},
        {"typed 2000 %", DialogGain(2000), DialogGain(2000)}, {"Fade Out", 1, 0},
        {"Fade In", 0, 1},                                   {"typed 120~10", DialogGain(120), DialogGain(10)},
        {"typed 0~2000", 0, DialogGain(2000)},               {"typed 99.99~100.01", DialogGain(99.99), DialogGain(100.01)},
        {"peak-relative gain", 1.2345678f, 1.2345678f},       {"huge peak-relative ramp", 655340.0f, 3.5f},
    };
    for (const Depth& d : Depths) {
        for (const Case& c : cases) {
            auto out = processing::VolumeRamp(*src, c.g0, c.g1, d.bits, 1.0f);
            EXPECT_EQ(ListSamples(*out), RefVolumeRamp(x, c.g0, c.g1, d.lo, d.hi)) << c.name << " " << d.bits << "-bit";
        }
    }
}

TEST_F(SampleMapEngines, VolumeOfPeakEqualsOldLoopOnThePeakGain)
{
    // The gain the peak pass gives, worked out as before, through the old loop.
    for (const Depth& d : Depths) {
        const double r = 32768.0 / double(d.hi);
        const float G0 = float(1.0 / r), G1 = float(0.5 / r);
        auto out = processing::VolumeRampOfPeak(*src, 1.0f, 0.5f, d.bits, 1.0f);
        EXPECT_EQ(ListSamples(*out), RefVolumeRamp(x, G0, G1, d.lo, d.hi)) << d.bits << "-bit";
    }
}

TEST_F(SampleMapEngines, InvertAndReverseEqualOldLoops)
{
    for (const Depth& d : Depths) {
        Samples want(x.size());
        for (size_t k = 0; k < x.size(); ++k)
            want[k] = int16_t(std::min(d.hi, -int32_t(x[k])));
        EXPECT_EQ(ListSamples(*processing::InvertSamples(*src, d.bits, 1.0f)), want) << d.bits << "-bit";
    }
    EXPECT_EQ(ListSamples(*processing::ReverseSamples(*src, 1.0f)), Samples(x.rbegin(), x.rend()));
    // Lengths at and around whole chunks, where the backwards chunks cut differently.
    for (int n : {1, 2, 65535, 65536, 65537, 2 * 65536 + 1}) {
        const Samples part(x.begin(), x.begin() + n);
        auto l = ListOf(t.store, part, 4099);
        EXPECT_EQ(ListSamples(*processing::ReverseSamples(*l, 1.0f)), Samples(part.rbegin(), part.rend())) << n;
    }
}

TEST_F(SampleMapEngines, BitsConvertEqualsOldLoops)
{
    Samples want8(x.size()), want16(x.size());
    for (size_t k = 0; k < x.size(); ++k) {
        want8[k] = RefTo8Bit(x[k]);
        want16[k] = int16_t(int32_t(x[k]) * 256);
    }
    std::unique_ptr<BlockCarrBuffClass> out;
    int32_t to = 8;
    BitsConvert(*src, 16, out, to, 1.0f);
    EXPECT_EQ(ListSamples(*out), want8);
    to = 16;
    BitsConvert(*src, 8, out, to, 1.0f);
    EXPECT_EQ(ListSamples(*out), want16);
}

TEST_F(SampleMapEngines, MonoMergeEqualsOldLoop)
{
    const Samples y = EverySample(8);
    auto right = ListOf(t.store, y, 3001);
    for (const Depth& d : Depths) {
        Samples want(x.size());
        for (size_t k = 0; k < x.size(); ++k)
            want[k] = int16_t(RefClampRound(double(int32_t(x[k]) + int32_t(y[k])) * 0.666, d.lo, d.hi));
        EXPECT_EQ(ListSamples(*MonoMerge(*src, *right, d.bits, 1.0f)), want) << d.bits << "-bit";
    }
}

} // namespace
