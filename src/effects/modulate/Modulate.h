#pragma once
// The modulation engine: each sample scaled by a carrier (a tone of peak 15000),
// out(k) = round(carrier(k) / 15000 x(k)), limited at the depth's top. Only one
// past the top can leave the range, so the bottom needs no limit.

#include "storage/BlockCarrBuffClass.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace modulate {

// The carrier's peak the scale is taken from.
inline constexpr int32_t CarrierPeak = 15000;

// One sample: x scaled by c / CarrierPeak, rounded half to even, at most the top of bits.
int16_t Sample(int16_t x, int16_t c, int32_t bits);

} // namespace modulate

// A new list of the source's length, each sample scaled by the carrier's sample at
// the same place (the carrier is at least as long). done gets the fraction worked
// every 100000 samples and 1 at the end. Store errors throw; nothing made is kept.
std::unique_ptr<BlockCarrBuffClass> ModulateChannel(const BlockCarrBuffClass& source, const BlockCarrBuffClass& carrier,
                                                    int32_t bits, const std::function<void(double)>& done);
