#pragma once
// The sample work of Edit > Lap: where its two parts lie and how they are joined.

#include "storage/BlockCarrBuffClass.h"

#include <QString>

#include <cstdint>
#include <memory>

// Where the two parts lie: the first is Start..Start + L - 1, the second follows it.
struct LapParts {
    int64_t Start = 0;
    int64_t L = 0;
};

// The parts of selection type (0 both, 1 the first part, 2 the second part) for
// the range S..E of a document of N samples, worked out in 64 bits. Empty (L = 0)
// with the message to show when they do not fit the document or are shorter than
// two samples.
LapParts LapPartsFor(int32_t type, int64_t S, int64_t E, int64_t N, QString& message);

// Sample i (1-based) of L joined from a over b: smooth fades a out while b comes
// in, simple adds them. Limited to -F..F.
int16_t LapSample(bool smooth, int32_t a, int32_t b, int32_t i, int32_t L, int32_t F);

// One channel's two parts joined: parts holds the first part and the second one after
// it (2L samples), each read once in chunks. The progress bar runs from base to
// base + share, moved every 100000 samples.
std::unique_ptr<BlockCarrBuffClass> LapChannel(bool smooth, const BlockCarrBuffClass& parts, int32_t F, float base,
                                               float share);
