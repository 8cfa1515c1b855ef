#pragma once
// ResampleSpeed: one channel to a new length by cubic (Bernstein) interpolation, the
// read step gliding linearly from the start percentage to the end one. Serves
// stretch, speed change and the rate conversion. No anti-alias filter: shrinking
// folds what lies above the new band edge, as the editor always did.

#include "storage/BlockCarrBuffClass.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace resample {
// Entry k (0..100) weights the four control points for the fraction k / 100.
using Weights = std::array<double, 4>;
const std::array<Weights, 101>& WeightTable();

// The read step for an output length of pct % of the input.
double StepFor(double pct);

// The read position after m output samples at a fixed step: bit for bit what m
// additions of step to 1.0 leave, in a few steps a binade.
double PositionAfter(double step, int64_t m);

// A point the one pass of a fixed-step conversion goes through: it enters input
// segment i with the read position pos, `out` samples written before.
struct RateStart {
    int32_t i = 1;
    double pos = 1.0;
    int64_t out = 0;
};

// Up to parts - 1 such points over n input samples, in order, near equal shares of
// the output apart; fewer where none lies near a share's end.
std::vector<RateStart> RateStarts(int32_t n, double step, int32_t parts);

// The one pass's samples from `from` until it reaches `until`, or to its end (the
// closing silent sample included) when until is null: joined in order, stretches
// between successive points hold exactly what one pass makes.
std::unique_ptr<BlockCarrBuffClass> RateStretch(const BlockCarrBuffClass& source, int32_t bits, double step,
                                                const RateStart& from, const RateStart* until, float share);
} // namespace resample

// Percentages are the output length as a percentage of the input, both > 0 (p = 200
// doubles the length). result is a new list of about length x p / 100 samples, the
// last one silent; a source of 2 samples or fewer is copied. The progress bar moves
// on by up to share and is neither shown nor hidden. Store errors and a result past
// 2^31 - 1 samples throw; nothing made is kept then.
void ResampleSpeed(const BlockCarrBuffClass& source, int32_t bits, double startPct, double endPct,
                   std::unique_ptr<BlockCarrBuffClass>& result, float share);
