#include "processing/TransformEngines.h"

#include "processing/SampleMap.h"
#include "storage/SampleLimits.h"

namespace processing {

std::unique_ptr<BlockCarrBuffClass> ReverseSamples(const BlockCarrBuffClass& source, float share)
{
    effects::ProgressShare bar(share);
    const int32_t m = source.WaveINos;
    BlockListReader reader(source);
    BlockListWriter writer(source.Store());
    std::vector<int16_t> in(size_t(std::min(m, MapChunk))), out(in.size());
    // Chunks from the end, each copied backwards into a second buffer: a reversed
    // copy vectorises where the in-place swap does not.
    for (int32_t to = m; to >= 1;) {
        const int32_t n = std::min(MapChunk, to);
        reader.Read(to - n + 1, to, in.data());
        ReverseCopy(in.data(), out.data(), n);
        writer.Append(out.data(), n);
        to -= n;
        bar.Set(m - to, m);
    }
    bar.Finish();
    return writer.Finish();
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
