#pragma once
// Pieces every effect engine shares: the clamp of a computed sample and the
// progress share a pass owns of the shared bar.

#include <cmath>
#include <cstdint>

namespace effects {

// Rounds half to even, as std::nearbyint in the default rounding mode, without its
// library call: adding and taking away 1.5 x 2^52 leaves no fraction to keep.
inline double RoundHalfEven(double v)
{
    constexpr double shift = 6755399441055744.0;
    if (std::fabs(v) < 1125899906842624.0) // 2^50
        return (v + shift) - shift;
    return std::nearbyint(v);
}

// Rounds half to even, then limits to lo..hi.
inline int32_t ClampRound(double v, int32_t lo, int32_t hi)
{
    const double r = RoundHalfEven(v);
    if (r < lo)
        return lo;
    if (r > hi)
        return hi;
    return int32_t(r);
}

// Full scale for bits: 127 for 8-bit, 32767 for 16-bit.
int32_t FullScale(int32_t bits);

// A pass's part of the progress bar: it starts at the fraction shown when the pass
// begins, shows the bar when it was hidden (and hides it again at the end), and
// ends at base + share.
class ProgressShare {
public:
    explicit ProgressShare(float share, bool enabled = true);
    ~ProgressShare();
    ProgressShare(const ProgressShare&) = delete;
    ProgressShare& operator=(const ProgressShare&) = delete;

    float Base() const { return base_; }
    // Shows base + share x done / total.
    void Set(double done, double total);
    // Shows an absolute fraction.
    void SetAbsolute(float v);
    // Leaves the bar at base + share.
    void Finish();

private:
    float base_ = 0;
    float share_ = 0;
    bool enabled_ = true;
    bool shown_ = false;
};

} // namespace effects
