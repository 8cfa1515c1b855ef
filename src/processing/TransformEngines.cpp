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
    std::vector<int16_t> buf(size_t(std::min(m, MapChunk)));
    // Chunks from the end, each turned round.
    for (int32_t to = m; to >= 1;) {
        const int32_t n = std::min(MapChunk, to);
        reader.Read(to - n + 1, to, buf.data());
        std::reverse(buf.begin(), buf.begin() + n);
        writer.Append(buf.data(), n);
        to -= n;
        bar.Set(m - to, m);
    }
    bar.Finish();
    return writer.Finish();
}

std::unique_ptr<BlockCarrBuffClass> InvertSamples(const BlockCarrBuffClass& source, int32_t bits, float share)
{
    const int32_t hi = SampleHighest(bits);
    return SampleMap(source, share, [hi](int64_t, int16_t* s, int32_t n) {
        for (int32_t k = 0; k < n; ++k)
            s[k] = int16_t(std::min(hi, -int32_t(s[k])));
    });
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
