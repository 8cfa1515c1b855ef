#pragma once
// How closely a filtered steady tone keeps its level: the filtered RMS against the
// input's over short windows swept across the whole of both, and runs of silence.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// The filtered level against the input's over [from, to).
inline double LevelRatio(const std::vector<int16_t>& got, const std::vector<int16_t>& in, int64_t from, int64_t to)
{
    double g = 0, x = 0;
    for (int64_t k = from; k < to; ++k) {
        g += double(got[size_t(k)]) * double(got[size_t(k)]);
        x += double(in[size_t(k)]) * double(in[size_t(k)]);
    }
    return std::sqrt(g / x);
}

struct LevelSweep {
    double lowest = 1e9, highest = 0;
    int64_t lowestAt = 0, highestAt = 0; // first sample of the window, 0-based
};

// Windows of `window` samples every `hop` from the first sample, and one ending at
// the last.
inline LevelSweep SweepLevels(const std::vector<int16_t>& got, const std::vector<int16_t>& in, int64_t window,
                              int64_t hop)
{
    LevelSweep s;
    const int64_t length = int64_t(in.size());
    const auto at = [&](int64_t from) {
        const double l = LevelRatio(got, in, from, from + window);
        if (l < s.lowest) {
            s.lowest = l;
            s.lowestAt = from;
        }
        if (l > s.highest) {
            s.highest = l;
            s.highestAt = from;
        }
    };
    for (int64_t from = 0; from + window <= length; from += hop)
        at(from);
    if (length >= window)
        at(length - window);
    return s;
}

inline int64_t LongestZeroRun(const std::vector<int16_t>& v)
{
    int64_t run = 0, longest = 0;
    for (int16_t s : v) {
        run = s == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}
