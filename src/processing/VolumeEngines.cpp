/*
 * Scales one channel's samples by a gain that runs in a straight line along the list.
 * VolumeRampOfPeak reads the list once for its peak, converts its gains and passes them to
 * VolumeRamp, which maps the list with VolumeRampChunk. The gain comes from a sample's position in
 * the whole list, so chunk borders do not affect the result.
 */
#include "processing/VolumeEngines.h"

#include "processing/SampleMap.h"
#include "storage/SampleLimits.h"
#include "storage/SampleRound.h"

#include <cstdlib>

namespace processing {

std::unique_ptr<BlockCarrBuffClass> VolumeRamp(const BlockCarrBuffClass& source, float g0, float g1, int32_t bits,
                                               float share)
{
    const int32_t m = source.WaveINos;
    if (g0 == 0 && g1 == 0) {
        effects::ProgressShare bar(share);
        auto silent = std::make_unique<BlockCarrBuffClass>(source.Store());
        if (m > 0)
            silent->ReDimSize(m);
        bar.Finish();
        return silent;
    }
    const double lo = SampleLowest(bits), hi = SampleHighest(bits);
    const double a = g0;
    // A fade from 1 to 0 over 4 samples has a step of -0.25 and gains of 1, 0.75, 0.5 and 0.25.
    // The test avoids dividing by zero on an empty list.
    const double step = m > 0 ? (double(g1) - double(g0)) / m : 0.0;
    return SampleMap(source, share, [a, step, lo, hi](int64_t first, int16_t* s, int32_t n) {
        VolumeRampChunk(a, step, lo, hi, first, s, n);
    });
}

void VolumeRampChunk(double a, double step, double lo, double hi, int64_t first, int16_t* s, int32_t n)
{
    if (step == 0) {
        // a + 0 x i is a (or +0 for a -0, which rounds the same), so the index drops out.
        for (int32_t k = 0; k < n; ++k)
            s[k] = int16_t(sample_round::ClampRound(a * double(s[k]), lo, hi));
        return;
    }
    // double(first) + double(k) is double(first + k) exactly (both below 2^31), and
    // an int32 index converts in vector lanes where an int64 one does not.
    const double base = double(first);
    // Computed afresh from the index instead of adding step each time, so rounding errors do not
    // pile up.
    for (int32_t k = 0; k < n; ++k)
        s[k] = int16_t(sample_round::ClampRound((a + step * (base + double(k))) * double(s[k]), lo, hi));
}

int32_t PeakMagnitude(const BlockCarrBuffClass& source, float share)
{
    effects::ProgressShare bar(share);
    const int32_t m = source.WaveINos;
    BlockListReader reader(source);
    std::vector<int16_t> buf(size_t(std::min(m, MapChunk)));
    int32_t peak = 0;
    for (int32_t from = 1; from <= m;) {
        const int32_t n = int32_t(std::min<int64_t>(MapChunk, int64_t(m) - from + 1));
        reader.Read(from, from + n - 1, buf.data());
        for (int32_t k = 0; k < n; ++k)
            peak = std::max(peak, std::abs(int32_t(buf[size_t(k)])));
        from += n;
        bar.Set(from - 1, m);
    }
    bar.Finish();
    return peak;
}

std::unique_ptr<BlockCarrBuffClass> VolumeRampOfPeak(const BlockCarrBuffClass& source, float g0, float g1,
                                                     int32_t bits, float share)
{
    int32_t p = PeakMagnitude(source, share / 2);
    // Avoids a division by zero; silence stays silent under any gain.
    if (p == 0)
        p = 1;
    // The fraction of full scale the peak reaches. With a peak of 8192 and a highest of 32767 it
    // is about 0.25, so a gain of 1 becomes about 4.
    const double r = double(p) / double(SampleHighest(bits));
    const float G0 = float(double(g0) / r);
    const float G1 = float(double(g1) / r);
    return VolumeRamp(source, G0, G1, bits, share / 2);
}

} // namespace processing
