#pragma once
// The volume engines' sample math over one channel's block list.

#include "storage/BlockCarrBuffClass.h"

#include <cstdint>
#include <memory>

namespace processing {

// Every sample times a gain running in a straight line from g0 at the first sample
// to one step short of g1 at the last (step (g1 - g0) / m), rounded half to even and
// clamped to the bit depth. Gains 0, 0 give a silent list without reading a sample.
std::unique_ptr<BlockCarrBuffClass> VolumeRamp(const BlockCarrBuffClass& source, float g0, float g1, int32_t bits,
                                               float share);

// The ramp's per-sample map over one chunk in place: s[k] is sample first + k of the
// list (0-based), a and step as above, lo and hi the depth's limits.
void VolumeRampChunk(double a, double step, double lo, double hi, int64_t first, int16_t* s, int32_t n);

// The largest magnitude in the list (-32768 counts as 32768).
int32_t PeakMagnitude(const BlockCarrBuffClass& source, float share);

// The ramp relative to the channel's peak, so that a gain of 1 brings the peak to
// full scale (a silent list counts as peak 1). Two passes, each on half the share.
std::unique_ptr<BlockCarrBuffClass> VolumeRampOfPeak(const BlockCarrBuffClass& source, float g0, float g1,
                                                     int32_t bits, float share);

} // namespace processing
