#pragma once
// The range of a sample held in a block list at a document's bit depth. Blocks hold
// 8-bit samples signed (the file's byte - 128), so both depths are two's-complement
// ranges: -128..127 for 8 bits, -32768..32767 for every other depth.

#include <cstdint>

constexpr int32_t SampleLowest(int32_t bits) { return bits == 8 ? -128 : -32768; }
constexpr int32_t SampleHighest(int32_t bits) { return bits == 8 ? 127 : 32767; }

// Both ends at once, for loops that clamp every sample.
struct SampleLimits {
    int32_t lo;
    int32_t hi;
    constexpr explicit SampleLimits(int32_t bits) : lo(SampleLowest(bits)), hi(SampleHighest(bits)) {}
};
