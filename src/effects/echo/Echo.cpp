/*
 * Makes echoes of a sample list in two steps: a plan of offsets, gains and total length is drawn
 * first, then the echoes are mixed by it. With a HiFi of 100 each echo is the source itself, and
 * all are summed chunk by chunk in one pass. Otherwise each echo is equalised from the one before,
 * and the whole result is rewritten once per echo. The mixed result holds the echoes alone;
 * EchoMixDry adds the unprocessed sound to it. Sums are limited and rounded after each echo, so
 * the order of echoes is part of the result.
 */
#include "effects/echo/Echo.h"

#include "effects/BandEngine.h"
#include "effects/VectorClones.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// The accumulator and sample buffers have this length, so no chunk may be longer.
constexpr int32_t ChunkSamples = 1 << 13;
constexpr int64_t ProgressEvery = 100000;
constexpr int64_t MaxChannel = std::numeric_limits<int32_t>::max();

} // namespace

namespace echo {

Plan MakePlan(int64_t n, int32_t rate, const EchoRecord& p, const effects::UniformDraw& uniform)
{
    Plan plan;
    float gain = 1.0f;
    for (int32_t k = 1; k <= p.Repeats; ++k) {
        float delay = p.FirstDelay;
        if (k > 1) {
            // Two separate statements fix the order of the draws. Both are made even when the sign
            // comes out 0, so the number of draws depends on Repeats alone.
            const double r1 = uniform();
            const double r2 = uniform();
            const double sign = r1 > 0.5 ? 1.0 : (r1 < 0.5 ? -1.0 : 0.0);
            delay = float(double(p.FirstDelay) + double(p.NextDelay) * (k - 1)
                          + sign * r2 * double(p.DelayVariation) / 100.0 * double(p.NextDelay));
        }
        // A variation above 100 can push a delay below zero; such an echo starts with the source
        // instead.
        const int64_t offset = std::max<int64_t>(0, int64_t(effects::RoundHalfEven(double(delay) * rate)));
        // VolReduction is the percentage kept from echo to echo: 50 gives 0.5, 0.25, 0.125.
        gain = float(double(gain) * p.VolReduction / 100.0);
        plan.offsets.push_back(offset);
        plan.gains.push_back(gain);
        // The longest end is kept because variation can make a later echo finish before an earlier
        // one.
        plan.length = std::max(plan.length, n + offset);
    }
    return plan;
}

std::vector<int32_t> ToneGains(int32_t hiFi)
{
    // Below 100 each unit counts a half, above it a sixth. A hiFi of 50 gives g = -25 and the
    // gains 0, -6, -12, -25; 160 gives g = 10 and 0, 2, 5, 10. At 100 all four are 0.
    const double g = hiFi >= 100 ? effects::RoundHalfEven((hiFi - 100) / 6.0)
                                 : effects::RoundHalfEven(hiFi / 2.0 - 50.0);
    return {0, int32_t(effects::RoundHalfEven(g / 4)), int32_t(effects::RoundHalfEven(g / 2)), int32_t(g)};
}

// Needs no random draw: it puts a fixed +0.5 where the plan has sign * r2. The planned length can
// therefore turn out shorter or longer than this.
int64_t LengthEstimate(int64_t len, int32_t rate, const EchoRecord& p)
{
    int64_t t = len;
    for (int32_t k = 1; k <= p.Repeats; ++k) {
        const float d = k == 1 ? p.FirstDelay
                               : float(double(p.FirstDelay) + double(p.NextDelay) * (k - 1)
                                       + double(p.NextDelay) * p.DelayVariation / 100.0 * 0.5);
        t = std::max(t, len + int64_t(effects::RoundHalfEven(double(d) * rate)));
    }
    return t;
}

QString LengthRefusal(int64_t len, int32_t rate, const EchoRecord& p)
{
    // An empty string means the estimated length fits.
    const int64_t t = LengthEstimate(len, rate, p);
    if (t <= MaxChannel)
        return {};
    return QStringLiteral("The echo would make the audio %1 samples long, more than the %2 a channel can hold.")
        .arg(t)
        .arg(MaxChannel);
}

} // namespace echo

namespace {

// acc = clamp-then-round(g x x + acc) over one run; the clamp leaves no value the
// rounding shift could not handle. Wider vectors where the processor has them.
SV_VECTOR_CLONES void MixRun(const int16_t* __restrict x, double g, double lo, double hi, double* __restrict acc,
                             int32_t len)
{
    // This is 1.5 x 2^52. A double of that size has no fraction bits, so adding it rounds v to a
    // whole number, half to even, and subtracting it gives that number back: 2.5 becomes 2 and 3.5
    // becomes 4. It relies on the default rounding mode and on the compiler not cancelling the two
    // steps.
    constexpr double shift = 6755399441055744.0;
#ifndef __clang__ // clang has no ivdep; __restrict says as much
#pragma GCC ivdep
#endif
    for (int32_t i = 0; i < len; ++i) {
        double v = g * double(x[i]) + acc[i];
        v = v < lo ? lo : v;
        v = v > hi ? hi : v;
        acc[i] = (v + shift) - shift;
    }
}

// Mixes echo k (the samples of `echo`, offset late, times gain) into the running
// result for output positions p0 .. p0 + count - 1: only where the echo has a sample,
// since a silent one leaves a clamped sum unchanged.
void MixChunk(BlockListReader& echo, int64_t n, int64_t offset, float gain, int64_t p0, int32_t count,
              const SampleLimits& lim, double* acc, std::vector<int16_t>& buf)
{
    // The echo covers output positions offset + 1 to offset + n. With n = 10000 and offset = 5000,
    // the chunk 1..8192 overlaps it at 5001..8192, so echo samples 1..3192 are added from acc +
    // 5000 on. An empty source never overlaps.
    const int64_t from = std::max<int64_t>(p0, offset + 1), to = std::min<int64_t>(p0 + count - 1, offset + n);
    if (from > to)
        return;
    echo.Read(int32_t(from - offset), int32_t(to - offset), buf.data());
    MixRun(buf.data(), double(gain), lim.lo, lim.hi, acc + (from - p0), int32_t(to - from + 1));
}

} // namespace

echo::Plan EchoDraw(int64_t n, int32_t rate, const EchoRecord& params, const effects::UniformDraw& uniform,
                    const std::function<void(double)>& reseed)
{
    if (params.Repeats < 1)
        throw std::invalid_argument("echo needs at least one repeat");
    // Must come before the plan is made, so that equal parameters start from the same seed.
    // Without reseed the draws go on from the generator's present state.
    if (reseed)
        reseed(echo::SeedValue(params));
    echo::Plan plan = echo::MakePlan(n, rate, params, uniform);
    // Positions go to the readers as int32_t, so a longer result could not be addressed.
    if (plan.length > MaxChannel)
        throw std::length_error(echo::LengthRefusal(n, rate, params).toStdString());
    return plan;
}

void EchoApply(const BlockCarrBuffClass& source, int32_t rate, int32_t bits, const EchoRecord& params,
               std::unique_ptr<BlockCarrBuffClass>& result, float share, const effects::UniformDraw& uniform,
               const std::function<void(double)>& reseed)
{
    EchoApplyPlan(source, rate, bits, params, EchoDraw(source.WaveINos, rate, params, uniform, reseed), result, share);
}

// The plan must have been drawn for this source's length and these parameters: its offsets are
// combined with n here, and Repeats divides the progress share. One plan can serve several
// channels of equal length, which keeps their echoes aligned.
void EchoApplyPlan(const BlockCarrBuffClass& source, int32_t rate, int32_t bits, const EchoRecord& params,
                   const echo::Plan& plan, std::unique_ptr<BlockCarrBuffClass>& result, float share)
{
    const int64_t n = source.WaveINos;
    const int64_t total = plan.length;
    const SampleLimits lim(bits);
    WaveBlockMod& store = source.Store();
    effects::ProgressShare progress(share);
    std::vector<double> acc(ChunkSamples);
    std::vector<int16_t> buf(ChunkSamples), out(ChunkSamples);

    if (params.HiFi == 100) {
        // Output by output, echoes in order: the same sums, clamped after each echo,
        // as echo after echo over the whole result, with no result list read back.
        std::vector<BlockListReader> readers;
        readers.reserve(plan.offsets.size());
        // One reader for each echo, as each moves through the source at its own distance behind
        // the output.
        for (size_t k = 0; k < plan.offsets.size(); ++k)
            readers.emplace_back(source);
        BlockListWriter writer(store);
        int64_t nextProgress = ProgressEvery;
        for (int64_t p0 = 1; p0 <= total; p0 += ChunkSamples) {
            const int32_t count = int32_t(std::min<int64_t>(ChunkSamples, total - p0 + 1));
            std::fill(acc.begin(), acc.begin() + count, 0.0);
            // With limits of -32768 and 32767, terms of 30000, 30000 and -10000 give 22767 in this
            // order, while limiting only the final sum would give 32767.
            for (size_t k = 0; k < plan.offsets.size(); ++k)
                MixChunk(readers[k], n, plan.offsets[k], plan.gains[k], p0, count, lim, acc.data(), buf);
            for (int32_t i = 0; i < count; ++i)
                out[size_t(i)] = int16_t(acc[size_t(i)]);
            writer.Append(out.data(), count);
            const int64_t done = p0 + count - 1;
            if (done >= nextProgress) {
                progress.Set(double(done), double(total));
                nextProgress = (done / ProgressEvery + 1) * ProgressEvery;
            }
        }
        result = writer.Finish();
        progress.Finish();
        return;
    }

    // Each echo is the one before it equalised once more; only the latest is kept,
    // and the result so far is rewritten with it mixed in.
    EqGainsRecord gains;
    gains.Bands = echo::ToneGains(params.HiFi);
    gains.Count = int32_t(gains.Bands.size());
    // Each echo gets an equal part of the share, four fifths for equalising and one fifth for
    // mixing. A share of 1 with 4 repeats gives 0.2 and 0.05.
    const float h = share / float(params.Repeats);
    float p = progress.Base();
    std::unique_ptr<BlockCarrBuffClass> latest, mixed;
    for (size_t k = 0; k < plan.offsets.size(); ++k) {
        std::unique_ptr<BlockCarrBuffClass> next;
        // Written to a separate list because the previous echo is still being read. Mixing then
        // relies on the equalised list having n samples, like the source.
        EqualizeBands(latest ? *latest : source, rate, bits, gains, next, h * 0.8f);
        latest = std::move(next);
        BlockListReader echoReader(*latest);
        std::unique_ptr<BlockListReader> before;
        if (mixed)
            before = std::make_unique<BlockListReader>(*mixed);
        BlockListWriter writer(store);
        const int64_t offset = plan.offsets[k];
        int64_t nextProgress = ProgressEvery;
        for (int64_t p0 = 1; p0 <= total; p0 += ChunkSamples) {
            const int32_t count = int32_t(std::min<int64_t>(ChunkSamples, total - p0 + 1));
            // Only the first echo has no earlier result and starts from silence.
            if (before) {
                before->Read(int32_t(p0), int32_t(p0 + count - 1), out.data());
                std::copy(out.begin(), out.begin() + count, acc.begin());
            } else {
                std::fill(acc.begin(), acc.begin() + count, 0.0);
            }
            MixChunk(echoReader, n, offset, plan.gains[k], p0, count, lim, acc.data(), buf);
            for (int32_t i = 0; i < count; ++i)
                out[size_t(i)] = int16_t(acc[size_t(i)]);
            writer.Append(out.data(), count);
            // Counts samples of this echo, not of the output: it is negative until the echo starts
            // and stays at n once it has ended.
            const int64_t done = std::min(p0 + count - 1 - offset, n);
            if (n > 0 && done >= nextProgress) {
                progress.SetAbsolute(p + h * 0.8f + h * 0.2f * float(done) / float(n));
                nextProgress = (done / ProgressEvery + 1) * ProgressEvery;
            }
        }
        // The reader refers to the list that the next line replaces, so it has to go first.
        before.reset();
        mixed = writer.Finish();
        p += h;
        progress.SetAbsolute(p);
    }
    result = std::move(mixed);
    progress.Finish();
}

// Gives exactly n samples: a list that is shorter is filled up with zeros, and samples past n are
// left out. When n is 0 the loop does not run, so the result is empty and done is not called.
std::unique_ptr<BlockCarrBuffClass> EchoMixDry(const BlockCarrBuffClass& dry, const BlockCarrBuffClass& echo,
                                               int32_t n, int32_t bits, const std::function<void(double)>& done)
{
    constexpr int32_t Chunk = 1 << 16;
    const SampleLimits lim(bits);
    BlockListReader dr(dry), er(echo);
    const int64_t dn = dr.Length(), en = er.Length();
    BlockListWriter out(echo.Store());
    std::vector<int16_t> a(Chunk), b(Chunk);
    // p is 64-bit so that the last step past an n near the int32_t limit cannot overflow.
    for (int64_t p = 1; p <= n; p += Chunk) {
        const int32_t count = int32_t(std::min<int64_t>(Chunk, n - p + 1));
        effects::ReadPadded(dr, dn, p, count, a.data());
        effects::ReadPadded(er, en, p, count, b.data());
        // Added as int32_t, where two samples of -32768 give -65536 without wrapping, then
        // limited. The sum overwrites b, which is no longer needed as input.
        for (int32_t i = 0; i < count; ++i)
            b[size_t(i)] = int16_t(std::clamp(int32_t(a[size_t(i)]) + int32_t(b[size_t(i)]), lim.lo, lim.hi));
        out.Append(b.data(), count);
        // The fraction ends at exactly 1: for n = 100000 the calls get 0.65536 and then 1.
        if (done)
            done(double(p + count - 1) / double(n));
    }
    return out.Finish();
}
