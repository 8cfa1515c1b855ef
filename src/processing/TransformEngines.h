#pragma once
// The transform commands' sample math over one channel's block list.

#include "processing/Stretches.h"
#include "storage/BlockCarrBuffClass.h"

#include <cstdint>
#include <memory>

namespace processing {

// The list backwards; long lists in stretches at once (see SampleMap).
std::unique_ptr<BlockCarrBuffClass> ReverseSamples(const BlockCarrBuffClass& source, float share,
                                                   int32_t stretchMinimum = StretchMinimum);

// y = -x; the lowest value, which has no positive partner, becomes the highest.
std::unique_ptr<BlockCarrBuffClass> InvertSamples(const BlockCarrBuffClass& source, int32_t bits, float share);

// The per-sample maps of the two above over one chunk: in backwards into out (not
// overlapping), and y = min(hi, -x) in place (hi a depth's highest, at most 32767).
void ReverseCopy(const int16_t* in, int16_t* out, int32_t n);
void InvertChunk(int32_t hi, int16_t* s, int32_t n);

// y = x + offset, clamped to the bit depth.
std::unique_ptr<BlockCarrBuffClass> OffsetSamples(const BlockCarrBuffClass& source, int32_t offset, int32_t bits,
                                                  float share);

// The offset of a Move Up/Down by percent of full scale, rounded half to even.
int32_t MoveUpDownOffset(float percent, int32_t bits);

} // namespace processing
