/*
 * Makes new block lists from old ones for depth, rate, channel mix and mono, and builds silence
 * and noise lists. MapOne and MapTwo do the per-sample work: they read a chunk, run a function
 * over it, append the result to a writer and move the bar. The functions around them choose what
 * runs, or copy blocks where no sample changes. Depth and rate changes may run as several
 * stretches at once, while two-list mixes and the noise walk go through in one pass. Samples sit
 * in int16_t at either depth, so the bits argument sets the limits.
 */
#include "processing/FormatConvert.h"

#include "document/SettingsGlobals.h"
#include "effects/EffectsCommon.h"
#include "effects/Resample.h"
#include "platform/ProgramRandom.h"
#include "processing/Stretches.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"
#include "storage/Numbers.h"
#include "storage/Progress.h"
#include "storage/SampleLimits.h"
#include "storage/SampleRound.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Samples per read and write, which keeps the buffers this size however long the list is.
constexpr int32_t Chunk = 65536;

// Every sample of one list through f(in, out, count), chunk by chunk, with progress
// every 10000th; long lists in stretches at once.
template <class F>
std::unique_ptr<BlockCarrBuffClass> MapOne(const BlockCarrBuffClass& source, float share, F f, int32_t stretchMinimum)
{
    // Each stretch makes its own reader, writer and buffers, so stretches running at once share
    // just the source and f. Several threads may call f together, so it must keep no changing
    // state.
    const auto stretch = [&source, f](int32_t from, int32_t to, float part) {
        const float base = progress::Get();
        const int32_t n = to - from + 1;
        BlockListReader reader(source);
        BlockListWriter writer(source.Store());
        std::vector<int16_t> in(static_cast<size_t>(Chunk)), out(static_cast<size_t>(Chunk));
        for (int32_t k = 0; k < n;) {
            const int32_t m = std::min(Chunk, n - k);
            // List positions count from 1 with both ends included: from 1, k 0 and m 65536 read
            // samples 1..65536.
            reader.Read(from + k, from + k + m - 1, in.data());
            f(in.data(), out.data(), m);
            writer.Append(out.data(), m);
            k += m;
            // The bar moves when a chunk passes a multiple of 10000 and shows the last one passed:
            // after the first 65536 samples it stands at 60000 / n of part.
            if (k / 10000 != (k - m) / 10000)
                progress::Set(base + float(double(part) * double(k / 10000 * 10000) / double(n)));
        }
        progress::Set(base + part);
        return writer.Finish();
    };
    return processing::InStretches(source.Store(), source.WaveINos,
                                   processing::StretchCount(source.Store(), source.WaveINos, stretchMinimum), share, stretch);
}

// The same over two lists read together.
template <class F>
std::unique_ptr<BlockCarrBuffClass> MapTwo(const BlockCarrBuffClass& left, const BlockCarrBuffClass& right,
                                           float share, F f)
{
    const float base = progress::Get();
    // The tail of a longer list is left out, so neither list is read past its end.
    const int32_t n = std::min(left.WaveINos, right.WaveINos);
    BlockListReader reader(left, right);
    BlockListWriter writer(left.Store());
    std::vector<int16_t> l(static_cast<size_t>(Chunk)), r(static_cast<size_t>(Chunk)), out(static_cast<size_t>(Chunk));
    for (int32_t k = 0; k < n;) {
        const int32_t m = std::min(Chunk, n - k);
        reader.Read(k + 1, k + m, l.data(), r.data());
        const int16_t* __restrict ls = l.data();
        const int16_t* __restrict rs = r.data();
        int16_t* __restrict dst = out.data();
        // Both samples are widened first, so f can add 32767 + 32767 = 65534 without wrapping. It
        // must bring the result back into 16 bits itself.
        for (int32_t j = 0; j < m; ++j)
            dst[j] = f(int32_t(ls[j]), int32_t(rs[j]));
        writer.Append(out.data(), m);
        k += m;
        if (k / 10000 != (k - m) / 10000)
            progress::Set(base + float(double(share) * double(k / 10000 * 10000) / double(n)));
    }
    progress::Set(base + share);
    return writer.Finish();
}

} // namespace

std::unique_ptr<BlockCarrBuffClass> BlockCopy(const BlockCarrBuffClass& source)
{
    auto list = std::make_unique<BlockCarrBuffClass>(source.Store());
    // A copy of each block: the source list itself is left as it was.
    list->BuffBlocksPutFresh(const_cast<BlockCarrBuffClass&>(source).BuffBlocksGetCopy());
    return list;
}

void BitsConvert(const BlockCarrBuffClass& source, int32_t fromBits, std::unique_ptr<BlockCarrBuffClass>& result,
                 int32_t& toBits, float share, int32_t stretchMinimum)
{
    // Set before any return, so an empty source or an unhandled pair of depths gives an empty list
    // rather than a null pointer.
    result = std::make_unique<BlockCarrBuffClass>(source.Store());
    if (source.WaveINos == 0)
        return;
    // Settled before the comparison below, since the default may equal fromBits and the blocks are
    // then just copied.
    if (toBits == 0)
        toBits = DefaultBits;
    if (fromBits == toBits) {
        result = BlockCopy(source);
        return;
    }
    if (fromBits == 8 && toBits == 16) {
        result = MapOne(source, share, To16BitChunk, stretchMinimum);
    } else if (fromBits == 16 && toBits == 8) {
        result = MapOne(source, share, To8BitChunk, stretchMinimum);
    }
}

void RateConvert(const BlockCarrBuffClass& source, int32_t bits, double pct,
                 std::unique_ptr<BlockCarrBuffClass>& result, float share, int32_t stretchMinimum)
{
    const int32_t n = source.WaveINos;
    const double step = resample::StepFor(pct);
    // Near the longest list a position can count the one pass is left to refuse it.
    const double estimate = double(n) / step;
    // The estimate is the output length, which is the work to be split. Splitting is considered
    // only below 2147483647 - 16777216 = 2130706431 samples.
    const bool fits = n > 2 && estimate < double(std::numeric_limits<int32_t>::max()) - double(1 << 24);
    const int32_t parts = fits ? processing::StretchCount(source.Store(), int64_t(estimate), stretchMinimum) : 1;
    const std::vector<resample::RateStart> starts = resample::RateStarts(n, step, parts);
    if (n <= 2) {
        ResampleSpeed(source, bits, pct, pct, result, share);
        return;
    }
    if (starts.empty()) {
        result = resample::RateStretch(source, bits, step, resample::RateStart{}, nullptr, share);
        return;
    }
    // The count follows the starts found, not parts. Passing it as both length and parts makes
    // InStretches hand out ranges of one, so the first argument is the stretch number. With 3
    // starts k runs 1..4: stretch 2 goes from starts[0] to starts[1], and stretch 4 from starts[2]
    // with no until.
    const int32_t count = int32_t(starts.size()) + 1;
    // Stretch k runs from the k-th point (the pass's own start first) to the next.
    result = processing::InStretches(source.Store(), count, count, share, [&](int32_t k, int32_t, float part) {
        const resample::RateStart from = k == 1 ? resample::RateStart{} : starts[size_t(k - 2)];
        const resample::RateStart* until = k < count ? &starts[size_t(k - 1)] : nullptr;
        return resample::RateStretch(source, bits, step, from, until, part);
    });
}

void To8BitChunk(const int16_t* __restrict in, int16_t* __restrict out, int32_t n)
{
    for (int32_t k = 0; k < n; ++k)
        out[k] = int16_t(sample_round::To8Bit(in[k]));
}

// 127 becomes 32512 and -128 becomes -32768, so the whole 8-bit range fits, and To8BitChunk brings
// the same values back.
void To16BitChunk(const int16_t* __restrict in, int16_t* __restrict out, int32_t n)
{
    for (int32_t k = 0; k < n; ++k)
        out[k] = int16_t(int32_t(in[k]) * 256);
}

int32_t ChannelMixCodeRead(const QString& stored)
{
    // The range is tested on the double before the cast, so a huge stored number cannot overflow
    // int32_t. 6.5 rounds to 6 (Silence), while 6.6 rounds to 7 and reads as Average.
    const double v = RoundHalfEven(Val(stored));
    return v < 0 || v >= ChannelMixSourceCount ? MixAverage : int32_t(v);
}

std::unique_ptr<BlockCarrBuffClass> ChannelMix(const BlockCarrBuffClass& left, const BlockCarrBuffClass& right,
                                               int32_t code, int32_t bits, float share)
{
    const int32_t lo = SampleLowest(bits), hi = SampleHighest(bits);
    auto clamp = [lo, hi](int32_t v) { return int16_t(std::clamp(v, lo, hi)); };
    switch (code) {
    case MixLeft:
        return BlockCopy(left);
    case MixRight:
        return BlockCopy(right);
    case MixSilence:
        return SilenceList(left.WaveINos, left.Store());
    case MixAverage:
        // Halves go to the even neighbour: 3 and 4 give 3.5 and so 4, but 1 and 4 give 2.5 and so
        // 2.
        return MapTwo(left, right, share, [&](int32_t l, int32_t r) {
            return clamp(int32_t(effects::RoundHalfEven(double(l + r) / 2.0)));
        });
    case MixSum:
        // At 16 bits 30000 + 10000 = 40000 is held at 32767; the differences below can pass the
        // limits in the same way.
        return MapTwo(left, right, share, [&](int32_t l, int32_t r) { return clamp(l + r); });
    case MixLeftMinusRight:
        return MapTwo(left, right, share, [&](int32_t l, int32_t r) { return clamp(l - r); });
    case MixRightMinusLeft:
        return MapTwo(left, right, share, [&](int32_t l, int32_t r) { return clamp(r - l); });
    default:
        return std::make_unique<BlockCarrBuffClass>(left.Store());
    }
}

// Equal channels come out 1.332 times as loud: 10000 in both gives 13320, and 30000 in both gives
// 39960, clamped to 32767 at 16 bits. A sample facing silence drops to 0.666 of itself.
std::unique_ptr<BlockCarrBuffClass> MonoMerge(const BlockCarrBuffClass& left, const BlockCarrBuffClass& right,
                                              int32_t bits, float share)
{
    const double lo = SampleLowest(bits), hi = SampleHighest(bits);
    return MapTwo(left, right, share, [lo, hi](int32_t l, int32_t r) {
        return int16_t(sample_round::ClampRound(double(l + r) * 0.666, lo, hi));
    });
}

std::unique_ptr<BlockCarrBuffClass> SilenceList(int32_t n, WaveBlockMod& store)
{
    auto list = std::make_unique<BlockCarrBuffClass>(store);
    if (n > 0)
        list->ReDimSize(n);
    return list;
}

int32_t NoiseStep(int32_t bits) { return int32_t(effects::RoundHalfEven(double(SampleHighest(bits)) * 0.3)); }

// 127 x 0.7 = 88.9 rounds to 89, and 32767 x 0.7 = 22936.9 to 22937.
int32_t SineAmplitude(int32_t bits) { return int32_t(effects::RoundHalfEven(double(SampleHighest(bits)) * 0.7)); }

std::unique_ptr<BlockCarrBuffClass> NoiseWalk(int32_t n, int32_t bits, float share, WaveBlockMod& store)
{
    const float base = progress::Get();
    const double step = NoiseStep(bits);
    const int32_t upper = NoiseStep(bits);
    const int32_t lower = int32_t(effects::RoundHalfEven(double(SampleLowest(bits)) * 0.3));
    BlockListWriter writer(store);
    std::vector<int16_t> out(static_cast<size_t>(Chunk));
    // The walk starts at silence and x lives outside the chunk loop, so it carries on across chunk
    // edges. Each sample needs the one before it, which is why this is not split into stretches.
    double x = 0;
    for (int32_t k = 0; k < n;) {
        const int32_t m = std::min(Chunk, n - k);
        for (int32_t j = 0; j < m; ++j) {
            // The random number is centred on 0 and scaled by twice the step: at 16 bits 0.75
            // moves x by 0.25 x 9830 x 2 = 4915. From 8000 that would reach 12915, so x stops at
            // 9830. The clamped, rounded value is also where the next step starts.
            x = double(effects::ClampRound((program_random::Next() - 0.5) * step * 2 + x, lower, upper));
            out[size_t(j)] = int16_t(x);
            if ((k + j + 1) % 100000 == 0)
                progress::Set(base + float(double(share) * double(k + j + 1) / double(n)));
        }
        writer.Append(out.data(), m);
        k += m;
    }
    progress::Set(base + share);
    return writer.Finish();
}
