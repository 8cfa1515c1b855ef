#include "processing/TransformEngines.h"

#include "processing/SampleMap.h"
#include "processing/Stretches.h"
#include "storage/SampleLimits.h"

namespace processing {

std::unique_ptr<BlockCarrBuffClass> ReverseSamples(const BlockCarrBuffClass& source, float share, int32_t stretchMinimum)
{
    const int32_t m = source.WaveINos;
    // Output from..to is the source's m + 1 - to .. m + 1 - from backwards.
    const auto stretch = [&source, m](int32_t from, int32_t to, float part) {
        effects::ProgressShare bar(part);
        const int32_t n0 = to - from + 1, first = m + 1 - to;
        BlockListReader reader(source);
        BlockListWriter writer(source.Store());
        std::vector<int16_t> in(size_t(std::max(std::min(n0, MapChunk), 0))), out(in.size());
        // Chunks from the end, each copied backwards into a second buffer: a reversed
        // copy vectorises where the in-place swap does not.
        for (int32_t last = m + 1 - from; last >= first;) {
            const int32_t n = std::min(MapChunk, last - first + 1);
            reader.Read(last - n + 1, last, in.data());
            ReverseCopy(in.data(), out.data(), n);
            writer.Append(out.data(), n);
            last -= n;
            bar.Set(m + 1 - from - last, n0);
        }
        bar.Finish();
        return writer.Finish();
    };
    return InStretches(source.Store(), m, StretchCount(source.Store(), m, stretchMinimum), share, stretch);
}

std::unique_ptr<BlockCarrBuffClass> InvertSamples(const BlockCarrBuffClass& source, int32_t bits, float share)
{
    const int32_t hi = SampleHighest(bits);
    return SampleMap(source, share, [hi](int64_t, int16_t* s, int32_t n) { InvertChunk(hi, s, n); });
}

void ReverseCopy(const int16_t* __restrict in, int16_t* __restrict out, int32_t n)
{
    for (int32_t k = 0; k < n; ++k)
        out[k] = in[n - 1 - k];
}

void InvertChunk(int32_t hi, int16_t* s, int32_t n)
{
    // In 16-bit lanes: only -32768 has no 16-bit negation (it wraps to itself), and
    // min(hi, -x) gives hi for it.
    const int16_t h = int16_t(hi);
    for (int32_t k = 0; k < n; ++k) {
        const int16_t x = s[k];
        const int16_t neg = int16_t(-x);
        s[k] = x == INT16_MIN ? h : std::min(h, neg);
    }
}

std::unique_ptr<BlockCarrBuffClass> OffsetSamples(const BlockCarrBuffClass& source, int32_t offset, int32_t bits,
                                                  float share)
{
    const int32_t lo = SampleLowest(bits), hi = SampleHighest(bits);
    return SampleMap(source, share, [=](int64_t, int16_t* s, int32_t n) {
        for (int32_t k = 0; k < n; ++k)
            s[k] = int16_t(std::clamp(int32_t(s[k]) + offset, lo, hi));
    });
}

int32_t MoveUpDownOffset(float percent, int32_t bits)
{
    return int32_t(effects::RoundHalfEven(double(percent) / 100.0 * SampleHighest(bits)));
}

} // namespace processing
