/*
 * Combines a clip with a target position by position into a new list as long as the clip.
 * PasteBlendChannel reads the target only as far as both lists reach and sends those pairs through
 * PasteBlendSample; the rest of the clip goes to the writer unchanged.
 */
#include "editing/PasteBlend.h"

#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"
#include "storage/Numbers.h"
#include "storage/Progress.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Chunks end on the positions where the bar moves.
constexpr int32_t Chunk = 100000;

} // namespace

int16_t PasteBlendSample(PasteBlendKind kind, int32_t c, int32_t t, int32_t i, int32_t n, int32_t F)
{
    double v = 0;
    switch (kind) {
    case PasteBlendKind::Mix:
        v = double(c + t);
        break;
    case PasteBlendKind::Modulate:
        // Only the size of c counts, so the target keeps its sign: c = -32767 and t = 1000 with F
        // = 32767 give 950.
        v = RoundHalfEven(std::abs((0.95 / F) * c) * t);
        break;
    case PasteBlendKind::CrossFade: {
        // With n = 4, i = 1, c = 400 and t = 800 the weights are 0.25 and 0.75, and the result is
        // 700.
        const float w = float(double(i) / double(n));
        const float rest = 1.0f - w;
        v = RoundHalfEven(double(w) * c + double(rest) * t);
        break;
    }
    }
    return int16_t(std::clamp(v, -double(F), double(F)));
}

std::unique_ptr<BlockCarrBuffClass> PasteBlendChannel(PasteBlendKind kind, const BlockCarrBuffClass& clip,
                                                      const BlockCarrBuffClass& target, int32_t F, float base, float share)
{
    const int32_t length = clip.WaveINos;
    const int32_t n = std::min(length, target.WaveINos);
    BlockListReader clipReader(clip);
    BlockListReader targetReader(target);
    BlockListWriter writer(clip.Store());
    std::vector<int16_t> c(size_t(std::min(Chunk, std::max(length, 1))));
    std::vector<int16_t> t(c.size());
    // Counted in 64 bits because the last step may go past 2^31 - 1 when the clip is very long.
    for (int64_t from = 1; from <= length; from += Chunk) {
        const int32_t last = int32_t(std::min<int64_t>(from + Chunk - 1, length));
        const int32_t count = last - int32_t(from) + 1;
        clipReader.Read(int32_t(from), last, c.data());
        // How much of this chunk the target still covers: with n = 120000 the chunks from 1,
        // 100001 and 200001 give 100000, 20000 and 0.
        const int32_t mixed = int32_t(std::clamp<int64_t>(n - from + 1, 0, count));
        if (mixed > 0) {
            targetReader.Read(int32_t(from), int32_t(from) + mixed - 1, t.data());
            for (int32_t k = 0; k < mixed; ++k)
                c[size_t(k)] = PasteBlendSample(kind, c[size_t(k)], t[size_t(k)], int32_t(from) + k, n, F);
        }
        writer.Append(c.data(), count);
        // Past n the quotient would exceed 1 and push the bar beyond its share.
        if (last <= n && last % Chunk == 0)
            progress::Set(base + share * float(double(last) / double(n)));
    }
    progress::Set(base + share);
    return writer.Finish();
}
