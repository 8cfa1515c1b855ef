#pragma once
// Long per-sample maps split into stretches that run at once, each on a thread of
// its own making its own list, joined in order. Every output sample depends only on
// its input sample and its position, so the joined list holds exactly what one pass
// would have made; only where its blocks end differs.

#include "storage/BlockCarrBuffClass.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace processing {

// Makes the output for positions from..to (1-based, both in) on `share` of the bar,
// starting where the bar stands.
using StretchMaker =
    std::function<std::unique_ptr<BlockCarrBuffClass>(int32_t from, int32_t to, float share)>;

// Stretches of at least this many samples are worth a thread of their own.
inline constexpr int32_t StretchMinimum = 1 << 21;

// How many stretches m samples split into: up to a quarter of the machine's threads
// (the two channels already run at once), at most 4, each at least `minimum` long,
// and no more than the store's budget holds while every thread of both channels has
// a block in the making and another being written out.
int32_t StretchCount(const WaveBlockMod& store, int64_t m, int32_t minimum = StretchMinimum);

// Positions 1..m in `parts` stretches run at once on `share` of the bar; one part
// runs make(1, m, share) here.
std::unique_ptr<BlockCarrBuffClass> InStretches(WaveBlockMod& store, int32_t m, int32_t parts, float share,
                                                const StretchMaker& make);

// One list holding the parts' blocks in order; the parts are left empty.
std::unique_ptr<BlockCarrBuffClass> JoinLists(WaveBlockMod& store,
                                              std::vector<std::unique_ptr<BlockCarrBuffClass>>& parts);

} // namespace processing
