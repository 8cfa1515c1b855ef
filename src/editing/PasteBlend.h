#pragma once
// The sample work of the pastes that combine the clip with the document: Mix,
// Modulate and Cross Fade. Each result is limited to -F..F, F being the depth's
// SampleHighest, so -128 and -32768 never come out.

#include "storage/BlockCarrBuffClass.h"

#include <cstdint>
#include <memory>

enum class PasteBlendKind { Mix, Modulate, CrossFade };

// Clip sample c over target sample t at position i (1-based) of the n combined:
// Mix c + t; Modulate |(0.95 / F) c| t; Cross Fade w c + (1 - w) t with w = i / n in
// single precision (the last is the clip sample itself). Rounded half to even.
int16_t PasteBlendSample(PasteBlendKind kind, int32_t c, int32_t t, int32_t i, int32_t n, int32_t F);

// A new list: the clip's first n samples (n the shorter of the two lists) combined
// with the target's, then the rest of the clip as it is. The progress bar runs
// from base to base + share, moved every 100000 samples. Store failures throw.
std::unique_ptr<BlockCarrBuffClass> PasteBlendChannel(PasteBlendKind kind, const BlockCarrBuffClass& clip,
                                                      const BlockCarrBuffClass& target, int32_t F, float base,
                                                      float share);
