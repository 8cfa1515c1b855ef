#pragma once
// Streams one block list through a per-chunk function into a new list: the source
// is read where its blocks lie and the result is written as fresh blocks, so any
// length runs within the store's memory budget.

#include "effects/EffectsCommon.h"
#include "processing/Stretches.h"
#include "storage/BlockCarrBuffClass.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace processing {

inline constexpr int32_t MapChunk = 1 << 16;

// fn(int64_t firstIndex, int16_t* samples, int32_t count): firstIndex is the 0-based
// position of samples[0] in the list; it rewrites the chunk in place. It may run on
// several threads at once, on different stretches.
template <class Fn>
std::unique_ptr<BlockCarrBuffClass> SampleMap(const BlockCarrBuffClass& source, float share, Fn&& fn,
                                              int32_t stretchMinimum = StretchMinimum)
{
    const int32_t m = source.WaveINos;
    const auto stretch = [&source, &fn](int32_t from, int32_t to, float part) {
        effects::ProgressShare bar(part);
        const int32_t n0 = to - from + 1;
        BlockListReader reader(source);
        BlockListWriter writer(source.Store());
        std::vector<int16_t> buf(size_t(std::max(std::min(n0, MapChunk), 0)));
        for (int32_t at = from; at <= to;) {
            const int32_t n = int32_t(std::min<int64_t>(MapChunk, int64_t(to) - at + 1));
            reader.Read(at, at + n - 1, buf.data());
            fn(int64_t(at) - 1, buf.data(), n);
            writer.Append(buf.data(), n);
            at += n;
            bar.Set(at - from, n0);
        }
        bar.Finish();
        return writer.Finish();
    };
    return InStretches(source.Store(), m, StretchCount(source.Store(), m, stretchMinimum), share, stretch);
}

} // namespace processing
