#pragma once
// The dynamic level engine: every sample is scaled so that the mean magnitude of the
// window around it would reach a target level; windows quieter than a cut-off level
// pass unchanged, so silence and faint noise are not raised.

#include "storage/BlockCarrBuffClass.h"

#include <cstdint>
#include <memory>

namespace dynlevel {

// A percentage as a level: p / 100 x (F / 2) x 0.75, F 127 for 8-bit and 32767 otherwise.
int32_t Level(int32_t pct, int32_t bits);

// Samples in the window for d seconds, at least 1 and at most n.
int32_t WindowSamples(float seconds, int32_t rate, int64_t n);

} // namespace dynlevel

// dst gets a new list of src's length; src is not changed. The sum of magnitudes is
// kept in 64 bits, and a window whose mean is 0 passes its samples unchanged. Store
// errors throw, and nothing made is kept then.
void DynamicLevelApply(const BlockCarrBuffClass& src, int32_t rate, int32_t bits, float sampDur, int32_t targetPct,
                       int32_t cutOffPct, std::unique_ptr<BlockCarrBuffClass>& dst, float share);
