#pragma once
// A sine tone whose frequency moves exponentially from f1 to f2 over the length;
// f1 = f2 gives a steady tone. The carrier of Modulate and the sine generator.

#include "storage/BlockCarrBuffClass.h"
#include "storage/WaveBlockMod.h"

#include <cstdint>
#include <memory>

// result becomes a new list of length samples of peak amplitude (16-bit range);
// length 2 or less gives silence, 0 an empty list. The progress bar moves on by
// share from where it stands, and is neither shown nor hidden. A store failure
// throws and nothing made is kept: a half-made carrier would pass as a whole one.
void SineSweepGenerate(std::unique_ptr<BlockCarrBuffClass>& result, int32_t length, int32_t amplitude, int32_t f1,
                       int32_t f2, int32_t rate, float share, WaveBlockMod& store = WaveBlockMod::Default());
