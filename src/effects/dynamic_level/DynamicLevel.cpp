/*
 * Scales a sample list by a gain taken from a sliding sum of magnitudes. The sum is built over the
 * first W samples, then moved along one sample at a time. Output is appended strictly in order in
 * three stretches: the first H samples under the first window's mean, the middle under a mean
 * renewed for each sample, and the last W - H under the final mean.
 */
#include "effects/dynamic_level/DynamicLevel.h"

#include "effects/TimeEffectsCommon.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int32_t ChunkSamples = 1 << 14;
constexpr int64_t ProgressEvery = 100000;

// Scales samples under one window mean.
struct Rule {
    int32_t target, cutOff;
    SampleLimits lim;

    void Apply(const int16_t* x, int32_t count, int64_t mean, int16_t* y) const
    {
        // The zero test matters when cutOff is 0, where the first test lets a mean of 0 through to
        // the division. A mean equal to cutOff is scaled.
        if (mean < cutOff || mean == 0) {
            std::copy(x, x + count, y);
            return;
        }
        // With target 12288 and mean 6144 the gain is 2, so a sample of 20000 gives 40000 and is
        // cut to lim.hi.
        const double gain = double(float(double(target) / double(mean)));
        for (int32_t i = 0; i < count; ++i)
            y[i] = int16_t(effects::ClampThenRound(gain * x[i], lim.lo, lim.hi));
    }
};

// The mean is a whole number, so a window averaging 0.5 or less counts as 0 and passes unchanged.
int64_t Mean(int64_t sum, int32_t w) { return int64_t(effects::RoundHalfEven(double(sum) / double(w))); }

} // namespace

namespace dynlevel {

int32_t Level(int32_t pct, int32_t bits)
{
    // For 16 bits, 100 % gives 12287.625, so 12288; 3 % gives 369.
    const double f = SampleHighest(bits);
    return int32_t(effects::RoundHalfEven(pct / 100.0 * (f / 2) * 0.75));
}

int32_t WindowSamples(float seconds, int32_t rate, int64_t n)
{
    const double w = effects::RoundHalfEven(double(seconds) * rate);
    return int32_t(std::clamp<double>(w, 1, double(std::max<int64_t>(n, 1))));
}

} // namespace dynlevel

void DynamicLevelApply(const BlockCarrBuffClass& src, int32_t rate, int32_t bits, float sampDur, int32_t targetPct,
                       int32_t cutOffPct, std::unique_ptr<BlockCarrBuffClass>& dst, float share)
{
    effects::ProgressShare progress(share);
    const int64_t n = src.WaveINos;
    WaveBlockMod& store = src.Store();
    // Must return here: the window is at least 1 sample long, and an empty list has none to read.
    if (n == 0) {
        dst = std::make_unique<BlockCarrBuffClass>(store);
        progress.Finish();
        return;
    }
    const Rule rule{dynlevel::Level(targetPct, bits), dynlevel::Level(cutOffPct, bits), SampleLimits(bits)};
    const int32_t w = dynlevel::WindowSamples(sampDur, rate, n);
    const int32_t h = int32_t(effects::RoundHalfEven(w / 2.0));
    // The window ends u samples after the current one. For W = 5, h is 2 (2.5 rounds to even) and
    // u is 3; with n = 10 the stretches are 1..2, 3..7 and 8..10.
    const int32_t u = w - h;

    // The window is not held: the leaving samples are read again from the source, W
    // behind the entering ones, so memory does not grow with W.
    BlockListReader at(src), entering(src), leaving(src);
    BlockListWriter writer(store);
    std::vector<int16_t> x(ChunkSamples), in(ChunkSamples), out(ChunkSamples), y(ChunkSamples);

    int64_t sum = 0;
    for (int64_t p0 = 1; p0 <= w; p0 += ChunkSamples) {
        const int32_t count = int32_t(std::min<int64_t>(ChunkSamples, w - p0 + 1));
        entering.Read(int32_t(p0), int32_t(p0 + count - 1), in.data());
        for (int32_t i = 0; i < count; ++i)
            sum += std::abs(int32_t(in[size_t(i)]));
    }
    int64_t mean = Mean(sum, w);

    // Takes mean by reference, so the same lambda uses the first mean before the middle stretch
    // and the last one after it.
    auto steady = [&](int64_t from, int64_t to) { // positions under one mean
        for (int64_t p0 = from; p0 <= to; p0 += ChunkSamples) {
            const int32_t count = int32_t(std::min<int64_t>(ChunkSamples, to - p0 + 1));
            at.Read(int32_t(p0), int32_t(p0 + count - 1), x.data());
            rule.Apply(x.data(), count, mean, y.data());
            writer.Append(y.data(), count);
        }
    };

    steady(1, h);
    progress.Set(double(h), double(n));

    const int64_t last = n - u;
    // The first multiple of ProgressEvery above h: h = 150000 gives 200000.
    int64_t nextProgress = (h / ProgressEvery + 1) * ProgressEvery;
    for (int64_t p0 = h + 1; p0 <= last; p0 += ChunkSamples) {
        const int32_t count = int32_t(std::min<int64_t>(ChunkSamples, last - p0 + 1));
        at.Read(int32_t(p0), int32_t(p0 + count - 1), x.data());
        entering.Read(int32_t(p0 + u), int32_t(p0 + u + count - 1), in.data());
        leaving.Read(int32_t(p0 + u - w), int32_t(p0 + u - w + count - 1), out.data());
        for (int32_t i = 0; i < count; ++i) {
            // At position h + 1 sample W + 1 enters and sample 1 leaves, so the sum always covers
            // exactly W samples.
            sum += std::abs(int32_t(in[size_t(i)])) - std::abs(int32_t(out[size_t(i)]));
            mean = Mean(sum, w);
            rule.Apply(&x[size_t(i)], 1, mean, &y[size_t(i)]);
        }
        writer.Append(y.data(), count);
        const int64_t done = p0 + count - 1;
        if (done >= nextProgress) {
            progress.Set(double(done / ProgressEvery * ProgressEvery), double(n));
            nextProgress = (done / ProgressEvery + 1) * ProgressEvery;
        }
    }
    progress.Set(double(last), double(n));

    // The last window is n - W + 1 .. n, which the middle part ends on.
    steady(last + 1, n);
    // Set only when all is written, so an earlier throw leaves dst as it was.
    dst = writer.Finish();
    progress.Finish();
}
