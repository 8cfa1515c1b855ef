#pragma once
// ResampleSpeed: one channel to a new length by cubic (Bernstein) interpolation, the
// read step gliding linearly from the start percentage to the end one. Serves
// stretch, speed change and the rate conversion. No anti-alias filter: shrinking
// folds what lies above the new band edge, as the editor always did.

#include "storage/BlockCarrBuffClass.h"

#include <array>
#include <cstdint>
#include <memory>

namespace resample {
// Entry k (0..100) weights the four control points for the fraction k / 100.
using Weights = std::array<double, 4>;
const std::array<Weights, 101>& WeightTable();
} // namespace resample

// Percentages are the output length as a percentage of the input, both > 0 (p = 200
// doubles the length). result is a new list of about length x p / 100 samples, the
// last one silent; a source of 2 samples or fewer is copied. The progress bar moves
// on by up to share and is neither shown nor hidden. Store errors and a result past
// 2^31 - 1 samples throw; nothing made is kept then.
void ResampleSpeed(const BlockCarrBuffClass& source, int32_t bits, double startPct, double endPct,
                   std::unique_ptr<BlockCarrBuffClass>& result, float share);
