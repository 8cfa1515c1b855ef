/*
 * Multiplies a source list by a carrier, sample by sample, and writes the products to a new list
 * in the source's store. The work goes in chunks, so memory use does not grow with the length.
 */
#include "effects/modulate/Modulate.h"

#include "effects/TimeEffectsCommon.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"
#include "storage/Numbers.h"

#include <algorithm>
#include <vector>

namespace modulate {

int16_t Sample(int16_t x, int16_t c, int32_t bits)
{
    // With c 7500 and x 1001 the product 500.5 rounds to 500. With c -15000 and x -32768 it is
    // 32768, more than int16_t holds, so the limit must come before the cast.
    const double v = RoundHalfEven(double(c) / double(CarrierPeak) * double(x));
    return int16_t(std::min<double>(v, SampleLimits(bits).hi));
}

} // namespace modulate

std::unique_ptr<BlockCarrBuffClass> ModulateChannel(const BlockCarrBuffClass& source, const BlockCarrBuffClass& carrier,
                                                    int32_t bits, const std::function<void(double)>& done)
{
    constexpr int32_t Chunk = 65536;
    const int32_t n = source.WaveINos;
    BlockListReader xs(source), cs(carrier);
    BlockListWriter out(source.Store());
    std::vector<int16_t> x(Chunk), c(Chunk), y(Chunk);
    for (int32_t from = 1; from <= n; from += Chunk) {
        // Positions count from 1 and the last chunk may be short: for n = 150000 the third starts
        // at 131073 and holds 18928 samples.
        const int32_t count = std::min(Chunk, n - from + 1);
        xs.Read(from, from + count - 1, x.data());
        cs.Read(from, from + count - 1, c.data());
        for (int32_t i = 0; i < count; ++i) {
            y[size_t(i)] = modulate::Sample(x[size_t(i)], c[size_t(i)], bits);
            const int32_t k = from + i;
            if (k % 100000 == 0 && done)
                done(double(k) / double(n));
        }
        out.Append(y.data(), count);
    }
    // Also reached for an empty source, where the loop never runs and nothing is divided by n.
    if (done)
        done(1.0);
    return out.Finish();
}
