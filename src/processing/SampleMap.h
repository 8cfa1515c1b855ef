#pragma once
// Streams one block list through a per-chunk function into a new list: the source
// is read where its blocks lie and the result is written as fresh blocks, so any
// length runs within the store's memory budget.

#include "effects/EffectsCommon.h"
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
// position of samples[0] in the list; it rewrites the chunk in place.
template <class Fn>
std::unique_ptr<BlockCarrBuffClass> SampleMap(const BlockCarrBuffClass& source, float share, Fn&& fn)
{
    effects::ProgressShare bar(share);
    const int32_t m = source.WaveINos;
    BlockListReader reader(source);
    BlockListWriter writer(source.Store());
    std::vector<int16_t> buf(size_t(std::min(m, MapChunk)));
    for (int32_t from = 1; from <= m;) {
        const int32_t n = int32_t(std::min<int64_t>(MapChunk, int64_t(m) - from + 1));
        reader.Read(from, from + n - 1, buf.data());
        fn(int64_t(from) - 1, buf.data(), n);
        writer.Append(buf.data(), n);
        from += n;
        bar.Set(from - 1, m);
    }
    bar.Finish();
    return writer.Finish();
}

} // namespace processing
