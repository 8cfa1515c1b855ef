/*
 * Builds the tone sample by sample from a running phase whose increment grows or shrinks by a
 * constant factor. The samples go through a block-sized buffer to the list writer, and the
 * caller's list is assigned only once the writer has finished.
 */
#include "effects/SineSweep.h"

#include "effects/EffectsCommon.h"
#include "storage/BlockListWriter.h"
#include "storage/Progress.h"

#include <cmath>
#include <vector>

namespace {
constexpr double TwoPi = 6.28318530717958; // the phase wraps at this value, not at 2 pi
constexpr int32_t ProgressEvery = 100000;
constexpr int32_t Chunk = 65536;
} // namespace

void SineSweepGenerate(std::unique_ptr<BlockCarrBuffClass>& result, int32_t length, int32_t amplitude, int32_t f1,
                       int32_t f2, int32_t rate, float share, WaveBlockMod& store)
{
    const float base = progress::Get();
    if (length <= 2) {
        auto list = std::make_unique<BlockCarrBuffClass>(store);
        if (length > 0)
            list->ReDimSize(length);
        result = std::move(list);
        return;
    }
    const double theta1 = TwoPi / (double(rate) / double(f1));
    const double theta2 = TwoPi / (double(rate) / double(f2));
    // The length-th root makes the increment arrive exactly at theta2: from 200 to 800 Hz it has
    // doubled, to 400 Hz, halfway through.
    const double q = std::pow(theta2 / theta1, 1.0 / double(length));
    const double amp = double(amplitude);

    BlockListWriter writer(store);
    std::vector<int16_t> buf(static_cast<size_t>(Chunk));
    double phi = 0, delta = theta1;
    int32_t k = 0;
    while (k < length) {
        const int32_t n = std::min(Chunk, length - k);
        for (int32_t j = 0; j < n; ++j) {
            buf[size_t(j)] = int16_t(effects::ClampRound(std::sin(phi) * amp, -32768, 32767));
            delta *= q;
            // Phase and increment carry over from block to block, so there is no click at a block
            // edge.
            phi += delta;
            if (phi > TwoPi)
                phi -= TwoPi;
            if ((k + j + 1) % ProgressEvery == 0)
                progress::Set(base + float(double(share) * double(k + j + 1) / double(length)));
        }
        writer.Append(buf.data(), n);
        k += n;
    }
    result = writer.Finish();
    progress::Set(base + share);
}
