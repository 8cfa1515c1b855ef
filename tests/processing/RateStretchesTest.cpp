// The rate change in stretches: each stretch takes up the one pass where it stands,
// so the joined list holds exactly its samples, for rates up and down, whole and odd
// steps, lengths around stretch, block and chunk edges, and both depths.

#include "effects/Resample.h"
#include "processing/FormatConvert.h"
#include "processing/Stretches.h"
#include "storage/BlockListReader.h"

#include "../support/BlockLists.h"
#include "../support/TempStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using Samples = std::vector<int16_t>;

Samples Read(const BlockCarrBuffClass& list)
{
    Samples v(static_cast<size_t>(list.WaveINos));
    if (!v.empty())
        BlockListReader(list).Read(1, list.WaveINos, v.data());
    return v;
}

Samples Noise(int32_t n, int bits, unsigned seed)
{
    std::mt19937 g(seed);
    const int hi = bits == 8 ? 127 : 32767;
    std::uniform_int_distribution<int> d(-hi - 1, hi);
    Samples v(static_cast<size_t>(n));
    for (int16_t& s : v)
        s = int16_t(d(g));
    // Full-scale steps, where the curve overshoots and clamps.
    for (size_t k = 0; k + 1 < v.size(); k += 97) {
        v[k] = int16_t(-hi - 1);
        v[k + 1] = int16_t(hi);
    }
    return v;
}

// The rate command's percentage.
double Pct(int from, int to) { return double(int64_t(to) * 100) / double(from); }

struct Rate {
    int from, to;
};
// Up and down, odd steps, whole steps (2 and 4) and steps just short of whole (3 and
// 6), one just short of a half.
const Rate Rates[] = {{44100, 48000}, {48000, 44100}, {22050, 44100}, {44100, 7999},  {8000, 44100}, {44100, 22050},
                      {44100, 11025}, {48000, 16000}, {48000, 8000},  {44100, 29400}, {11025, 96000}};

TEST(RatePosition, AfterMStepsIsWhatMAdditionsLeave)
{
    std::vector<double> steps;
    for (const Rate& r : Rates)
        steps.push_back(resample::StepFor(Pct(r.from, r.to)));
    // Steps whose sums land on ties in some binades, and just off whole numbers.
    for (double s : {1.0 + std::ldexp(1.0, -52), 0.5 + std::ldexp(1.0, -53), 1.5 + std::ldexp(1.0, -50), 0.75,
                     2.5, 1.0 - std::ldexp(1.0, -53), 3.0 + std::ldexp(3.0, -51), 1e-3, 250.0 / 3.0})
        steps.push_back(s);
    std::mt19937_64 g(45);
    std::uniform_real_distribution<double> d(-3, 2);
    for (int k = 0; k < 12; ++k)
        steps.push_back(std::pow(10.0, d(g)));
    for (double step : steps) {
        SCOPED_TRACE(step);
        const int64_t total = int64_t(std::min(4.0e6, 3.0e8 * std::min(step, 1.0)));
        double pos = 1.0;
        std::uniform_int_distribution<int64_t> pick(0, total);
        std::vector<int64_t> checks{0, 1, 2, 3, total};
        for (int k = 0; k < 40; ++k)
            checks.push_back(pick(g));
        for (int64_t p = 1; p < total; p *= 2)
            for (int64_t c : {p - 1, p, p + 1})
                checks.push_back(std::min(c, total));
        std::sort(checks.begin(), checks.end());
        int64_t m = 0;
        for (int64_t c : checks) {
            for (; m < c; ++m)
                pos += step;
            ASSERT_EQ(resample::PositionAfter(step, c), pos) << "after " << c << " steps";
        }
    }
}

class RateStretches : public ::testing::Test {
protected:
    // Small blocks under a budget below the data: stretches spill as they go.
    TempStore t{700, 200000};
};

// The stretches between every point the plan finds, joined, against one pass.
TEST_F(RateStretches, EverySplitGivesTheOnePassSamples)
{
    const int32_t lengths[] = {3, 4, 8, 9, 699, 701, 5000, 65535, 65537, 65536 * 2 + 7, 200003};
    for (int bits : {8, 16})
        for (int32_t n : lengths) {
            const Samples x = Noise(n, bits, unsigned(n * bits));
            const auto source = ListOf(t.store, x, 333);
            for (const Rate& r : Rates) {
                const double pct = Pct(r.from, r.to);
                const double step = resample::StepFor(pct);
                std::unique_ptr<BlockCarrBuffClass> one;
                ResampleSpeed(*source, bits, pct, pct, one, 1.0f);
                const Samples want = Read(*one);
                for (int32_t parts : {2, 3, 4, 7}) {
                    SCOPED_TRACE(std::to_string(r.from) + " -> " + std::to_string(r.to) + ", " + std::to_string(bits)
                                 + " bits, " + std::to_string(n) + " samples, " + std::to_string(parts) + " parts");
                    const auto starts = resample::RateStarts(n, step, parts);
                    ASSERT_LE(starts.size(), size_t(parts - 1));
                    if (n >= 5000) {
                        EXPECT_EQ(starts.size(), size_t(parts - 1)) << "a share found no point to start at";
                    }
                    Samples joined;
                    resample::RateStart from;
                    for (size_t k = 0; k <= starts.size(); ++k) {
                        const resample::RateStart* until = k < starts.size() ? &starts[k] : nullptr;
                        if (until) {
                            ASSERT_GT(until->i, from.i);
                            ASSERT_GT(until->out, from.out);
                            ASSERT_EQ(int64_t(joined.size()), from.out);
                        }
                        const auto part = resample::RateStretch(*source, bits, step, from, until, 1.0f);
                        const Samples s = Read(*part);
                        joined.insert(joined.end(), s.begin(), s.end());
                        if (until)
                            from = *until;
                    }
                    ASSERT_EQ(joined.size(), want.size());
                    EXPECT_TRUE(joined == want) << "the joined stretches differ from one pass";
                    EXPECT_EQ(t.store.CheckConsistency(), "");
                }
            }
            EXPECT_EQ(Read(*source), x);
        }
}

// Through the stretch runner, as the command calls it: one list, tiled, the same
// samples; long enough for four stretches at the smallest minimum.
TEST_F(RateStretches, TheConversionGivesTheOnePassSamplesForEveryMinimum)
{
    for (int bits : {8, 16})
        for (int32_t n : {2, 3, 65537, 300001}) {
            const auto source = ListOf(t.store, Noise(n, bits, unsigned(n + bits)), 500);
            for (const Rate& r : {Rates[0], Rates[1], Rates[3], Rates[5]}) {
                const double pct = Pct(r.from, r.to);
                std::unique_ptr<BlockCarrBuffClass> one;
                ResampleSpeed(*source, bits, pct, pct, one, 1.0f);
                const Samples want = Read(*one);
                for (int32_t minimum : {1, n / 3 + 1, processing::StretchMinimum}) {
                    SCOPED_TRACE(std::to_string(r.from) + " -> " + std::to_string(r.to) + ", " + std::to_string(bits)
                                 + " bits, " + std::to_string(n) + " samples, minimum " + std::to_string(minimum));
                    std::unique_ptr<BlockCarrBuffClass> split;
                    RateConvert(*source, bits, pct, split, 1.0f, minimum);
                    ASSERT_TRUE(split);
                    EXPECT_TRUE(Read(*split) == want);
                    EXPECT_EQ(split->CheckTiling(), "");
                    EXPECT_EQ(t.store.CheckConsistency(), "");
                }
            }
        }
}

} // namespace
