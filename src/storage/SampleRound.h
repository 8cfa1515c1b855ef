#pragma once
// Branch-free sample rounding for loops the compiler vectorises: no library call,
// no data-dependent branch, results equal to rounding half to even and clamping.

#include <algorithm>
#include <cstdint>

namespace sample_round {

// Clamps v to lo..hi (whole numbers) and rounds half to even, the same as rounding
// first and clamping after: rounding never moves a value across a whole-number
// bound. After the clamp |v| < 2^50, so adding and taking away 1.5 x 2^52 rounds
// in the default rounding mode without a range check. v must not be NaN.
inline int32_t ClampRound(double v, double lo, double hi)
{
    constexpr double shift = 6755399441055744.0;
    const double c = std::min(std::max(v, lo), hi);
    return int32_t((c + shift) - shift);
}

// round_half_even(s / 256), at most 127: a 16-bit sample as an 8-bit one.
inline int32_t To8Bit(int32_t s)
{
    const int32_t q = s >> 8; // floor
    const int32_t r = s & 255;
    // Up past the half, and on the half only to an even result.
    const int32_t up = (r + 127 + (q & 1)) >> 8;
    return std::min(q + up, 127);
}

} // namespace sample_round
