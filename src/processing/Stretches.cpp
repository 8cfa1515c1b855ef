/*
 * Splits a pass over samples 1..m into stretches that run at once. StretchCount picks how many,
 * and InStretches gives each its own result slot and its own piece of the progress bar. JoinLists
 * then moves the finished blocks into one list in stretch order.
 */
#include "processing/Stretches.h"

#include "effects/EffectsCommon.h"
#include "storage/Progress.h"
#include "storage/WaveBlockMod.h"

#include <algorithm>
#include <thread>

namespace processing {

int32_t StretchCount(const WaveBlockMod& store, int64_t m, int32_t minimum)
{
    const int64_t threads = std::max<int64_t>(std::thread::hardware_concurrency(), 1);
    // One stretch per 4 hardware threads, up to 4: 8 threads allow 2, 16 or more allow 4. The
    // smallest of the three limits wins.
    const int64_t byMachine = std::clamp<int64_t>(threads / 4, 1, 4);
    const int64_t byLength = std::max<int64_t>(m / std::max(minimum, 1), 1);
    const int64_t blockBytes = 2 * int64_t(std::max(store.BlockSize(), 1));
    const int64_t byMemory = std::max<int64_t>(store.MemorySizeToUse() / (2 * 2 * blockBytes), 1);
    return int32_t(std::min({byMachine, byLength, byMemory}));
}

std::unique_ptr<BlockCarrBuffClass> InStretches(WaveBlockMod& store, int32_t m, int32_t parts, float share,
                                                const StretchMaker& make)
{
    if (parts <= 1 || m < parts)
        return make(1, m, share);
    effects::ProgressShare bar(share);
    std::vector<std::unique_ptr<BlockCarrBuffClass>> lists(static_cast<size_t>(parts));
    std::vector<ProgressLaneWork> works;
    float at = bar.Base();
    for (int32_t k = 0; k < parts; ++k) {
        // The products are 64-bit because m * k can pass 32 bits. The ranges meet without gaps: m
        // 10 in 3 parts gives 1..3, 4..6 and 7..10.
        const int32_t from = int32_t(int64_t(m) * k / parts) + 1;
        const int32_t to = int32_t(int64_t(m) * (k + 1) / parts);
        const float part = float(double(share) * double(to - from + 1) / double(m));
        works.push_back({at, part, [&lists, &make, k, from, to, part] { lists[size_t(k)] = make(from, to, part); }});
        at += part;
    }
    progress::RunAtOnce(works);
    bar.Finish();
    return JoinLists(store, lists);
}

std::unique_ptr<BlockCarrBuffClass> JoinLists(WaveBlockMod& store,
                                              std::vector<std::unique_ptr<BlockCarrBuffClass>>& parts)
{
    auto out = std::make_unique<BlockCarrBuffClass>(store);
    std::vector<int32_t> all;
    try {
        int64_t at = 1;
        for (const auto& part : parts) {
            if (!part)
                continue;
            for (int32_t b : part->BuffBlocksTake()) {
                // Noted before the store is called, so a throw there still gets this block
                // released below.
                all.push_back(b);
                // Blocks of 100 and 50 samples start at 1 and 101.
                store.BlockSetWavPos(b, int32_t(at));
                at += store.BlockPeek(b).Len;
            }
        }
        if (!all.empty())
            out->BuffBlocksPutFresh(all);
    } catch (...) {
        for (int32_t b : all)
            store.BlockRelease(b);
        throw;
    }
    return out;
}

} // namespace processing
