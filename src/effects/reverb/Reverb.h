#pragma once
// The reverb engine: many small echoes, one in each slot of a few milliseconds, placed
// at random and fading with their delay, added to the audio itself. The result keeps
// the source's length.

#include "effects/TimeEffectsCommon.h"
#include "storage/BlockCarrBuffClass.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace reverb {

struct Layout {
    int32_t slot = 0; // samples per tap
    int32_t span = 0; // samples the taps reach back
    int32_t taps = 0;
};

// Slot, span and tap count for a duration in seconds and a density in percent.
Layout LayoutFor(int32_t rate, float duration, int32_t density);

// Empty when the setting gives at least one tap, else the message refusing the command.
QString TapsRefusal(int32_t rate, float duration, int32_t density);

struct Taps {
    std::vector<int64_t> delays; // tap k lies delays[k - 1] samples back, inside slot k
    std::vector<float> gains;    // falling from just under 0.1 to 0
};

// One draw from uniform per tap, in tap order.
Taps MakeTaps(const Layout& layout, const effects::UniformDraw& uniform);

} // namespace reverb

// result gets a new list of the source's length; the source is not changed. The caller
// re-seeds the generator (from the clock) before. A setting with no tap throws
// std::invalid_argument before any work; store errors throw, and nothing made is kept.
void ReverbApply(const BlockCarrBuffClass& source, int32_t rate, int32_t bits, float duration, int32_t density,
                 std::unique_ptr<BlockCarrBuffClass>& result, float share, const effects::UniformDraw& uniform);

// The same with taps already drawn.
void ReverbApplyTaps(const BlockCarrBuffClass& source, int32_t bits, const reverb::Taps& taps,
                     std::unique_ptr<BlockCarrBuffClass>& result, float share);
