#pragma once
// Pieces the delay and level engines share: padded chunk reads, the clamp that
// comes before the rounding, and the generator they draw from.

#include "effects/EffectsCommon.h"
#include "storage/BlockListReader.h"
#include "storage/SampleLimits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

namespace effects {

// The program's pseudo-random generator as the engines draw from it: uniform in [0, 1).
using UniformDraw = std::function<double()>;

// Positions from .. from + count - 1 of a list of n samples into out; outside 1..n gives 0.
inline void ReadPadded(BlockListReader& reader, int64_t n, int64_t from, int32_t count, int16_t* out)
{
    const int64_t to = from + count - 1;
    const int64_t a = std::max<int64_t>(from, 1), b = std::min<int64_t>(to, n);
    if (a > b) {
        std::memset(out, 0, size_t(count) * sizeof(int16_t));
        return;
    }
    std::memset(out, 0, size_t(a - from) * sizeof(int16_t));
    reader.Read(int32_t(a), int32_t(b), out + (a - from));
    std::memset(out + (b - from + 1), 0, size_t(to - b) * sizeof(int16_t));
}

// Limits v to lo..hi, then rounds half to even: a sum far out of range (echo gains
// reach 2^100) never meets the integer conversion.
inline int32_t ClampThenRound(double v, int32_t lo, int32_t hi)
{
    v = v < lo ? double(lo) : (v > hi ? double(hi) : v);
    return int32_t(RoundHalfEven(v));
}

} // namespace effects
