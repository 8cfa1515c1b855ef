#pragma once
// The band engine: a cascade of moving averages splits a channel into frequency
// bands, from the highest down. BandLevelsAnalyse measures each band of a short
// block; EqualizeBands scales and sums the bands into a new channel; BandSplit
// keeps them apart. All three stream through the block lists: the cascade runs in
// one pass, each band holding only the inputs its window still needs, so no channel
// or low part is ever held whole.

#include "storage/BlockCarrBuffClass.h"

#include <cstdint>
#include <memory>
#include <vector>

// Band gain steps -50..50, lowest band first; Count 0 means no setting chosen.
struct EqGainsRecord {
    std::vector<int32_t> Bands; // Bands[0] is band 1
    int32_t Count = 0;
};

// Lower band edges in Hz, lowest band first.
struct BandEdgeRecord {
    std::vector<int32_t> Edges; // Edges[0] is band 1
    int32_t Count = 0;
};

namespace band {
// G(g) = 1.03^g - 1.03^-50, held in single precision.
float Gain(int32_t step);
// Edges for count >= 2 bands, from 20 Hz up by 1000^(1/(count-1)), each a multiple of 4.
std::vector<int32_t> Edges(int32_t count);
// Half-width of a band's moving average.
int32_t HalfWidth(int32_t rate, int32_t edge);
// A band is left out when its window does not fit the input of n samples.
inline bool Skipped(int32_t w, int64_t n) { return w <= 0 || w >= n; }
} // namespace band

// One user's tables: the gains an equaliser run applies and the edges the level
// analysis keeps while the band count stays. Each command that runs the engine owns
// one, so two documents can run it at once.
class BandEngine {
public:
    EqGainsRecord Gains;
    BandEdgeRecord Edges; // the edges LevelsAnalyse used last

    // levels gets one mean absolute value per band (levels[0] is band 1); bits has no effect.
    void LevelsAnalyse(const std::vector<int16_t>& samples, int32_t bandCount, int32_t rate, int32_t bits,
                       std::vector<int32_t>& levels);
    // EqualizeBands with Gains.
    std::unique_ptr<BlockCarrBuffClass> Equalize(const BlockCarrBuffClass& source, int32_t rate, int32_t bits,
                                                 float share) const;
};

// LevelsAnalyse on tables of its own, for callers that keep none between calls.
void BandLevelsAnalyse(const std::vector<int16_t>& samples, int32_t bandCount, int32_t rate, int32_t bits,
                       std::vector<int32_t>& levels);

// The result is a new list of the source's length; gains.Count must be at least 2.
// The progress bar advances by share. Store errors throw; nothing made is kept then.
void EqualizeBands(const BlockCarrBuffClass& source, int32_t rate, int32_t bits, const EqGainsRecord& gains,
                   std::unique_ptr<BlockCarrBuffClass>& result, float share);

// bands gets bandCount new lists (bands[0] is band 1), silent for a band left out.
void BandSplit(const BlockCarrBuffClass& source, int32_t rate, int32_t bits, int32_t bandCount,
               std::vector<std::unique_ptr<BlockCarrBuffClass>>& bands, float share, bool noProgress);
