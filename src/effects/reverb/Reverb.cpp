#include "effects/reverb/Reverb.h"

#include "effects/VectorClones.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr int32_t ChunkSamples = 1 << 16;
constexpr int32_t SubBlock = 1024;
constexpr int64_t ProgressEvery = 100000;

// y = round(x x g + y) over one run of outputs; the sums stay far below 2^50, so
// adding and taking away 1.5 x 2^52 rounds half to even. Wider vectors where the
// processor has them; contraction stays off, so every clone rounds alike.
SV_VECTOR_CLONES void AddTap(const double* __restrict x, double g, double* __restrict y, int32_t len)
{
    constexpr double shift = 6755399441055744.0;
#ifndef __clang__ // clang has no ivdep; __restrict says as much
#pragma GCC ivdep
#endif
    for (int32_t i = 0; i < len; ++i)
        y[i] = ((x[i] * g + y[i]) + shift) - shift;
}

} // namespace

namespace reverb {

Layout LayoutFor(int32_t rate, float duration, int32_t density)
{
    float d = float(double(density) / 100.0);
    d = std::clamp(d, 0.01f, 1.0f);
    Layout l;
    l.slot = int32_t(effects::RoundHalfEven(double(rate) * 0.005 / double(d)));
    l.span = int32_t(effects::RoundHalfEven(double(duration) * rate));
    // No slot (a rate below 100 Hz) gives no tap rather than a division by zero.
    l.taps = l.slot > 0 ? int32_t(effects::RoundHalfEven(double(l.span) / double(l.slot))) : 0;
    return l;
}

QString TapsRefusal(int32_t rate, float duration, int32_t density)
{
    if (LayoutFor(rate, duration, density).taps >= 1)
        return {};
    return QStringLiteral("The duration is too short for this density: no echo would fit.");
}

Taps MakeTaps(const Layout& layout, const effects::UniformDraw& uniform)
{
    Taps t;
    const int32_t n = layout.taps;
    for (int32_t k = 1; k <= n; ++k) {
        const double r = uniform();
        t.delays.push_back(int64_t(effects::RoundHalfEven(r * layout.slot + double(layout.slot) * k - 1)));
        t.gains.push_back(float(0.1 * std::sin(M_PI / 2 * double(n - k) / double(n))));
    }
    return t;
}

} // namespace reverb

void ReverbApply(const BlockCarrBuffClass& source, int32_t rate, int32_t bits, float duration, int32_t density,
                 std::unique_ptr<BlockCarrBuffClass>& result, float share, const effects::UniformDraw& uniform)
{
    const reverb::Layout layout = reverb::LayoutFor(rate, duration, density);
    if (layout.taps < 1)
        throw std::invalid_argument(reverb::TapsRefusal(rate, duration, density).toStdString());
    ReverbApplyTaps(source, bits, reverb::MakeTaps(layout, uniform), result, share);
}

void ReverbApplyTaps(const BlockCarrBuffClass& source, int32_t bits, const reverb::Taps& taps,
                     std::unique_ptr<BlockCarrBuffClass>& result, float share)
{
    if (taps.delays.empty())
        throw std::invalid_argument("reverb needs at least one tap");
    const int64_t n = source.WaveINos;
    const SampleLimits lim(bits);
    effects::ProgressShare progress(share);
    const int64_t reach = *std::max_element(taps.delays.begin(), taps.delays.end());

    // history holds positions p0 - reach .. p0 + count - 1, silence before the start: a
    // tap that reaches before the first sample then adds exactly nothing.
    const size_t keep = size_t(reach);
    std::vector<int16_t> raw(ChunkSamples);
    std::vector<double> history(keep + ChunkSamples, 0.0), y(ChunkSamples);
    std::vector<int16_t> out(ChunkSamples);
    BlockListReader reader(source);
    BlockListWriter writer(source.Store());
    bool progressPhase1 = reach > 0;
    int64_t nextProgress = ProgressEvery;
    for (int64_t p0 = 1; p0 <= n; p0 += ChunkSamples) {
        const int32_t count = int32_t(std::min<int64_t>(ChunkSamples, n - p0 + 1));
        if (p0 > 1)
            std::copy(history.begin() + ChunkSamples, history.begin() + ptrdiff_t(keep + ChunkSamples), history.begin());
        reader.Read(int32_t(p0), int32_t(p0 + count - 1), raw.data());
        double* now = history.data() + keep;
        for (int32_t i = 0; i < count; ++i)
            now[i] = raw[size_t(i)];
        std::copy(now, now + count, y.begin());
        // Taps outside, outputs inside: each output still adds its taps in tap order,
        // rounding after each. Sub-blocks keep the outputs in the first-level cache.
        for (int32_t b0 = 0; b0 < count; b0 += SubBlock) {
            const int32_t len = std::min(SubBlock, count - b0);
            for (size_t k = 0; k < taps.delays.size(); ++k)
                AddTap(now + b0 - taps.delays[k], double(taps.gains[k]), y.data() + b0, len);
        }
        for (int32_t i = 0; i < count; ++i)
            out[size_t(i)] = int16_t(std::clamp(y[size_t(i)], double(lim.lo), double(lim.hi)));
        writer.Append(out.data(), count);
        const int64_t done = p0 + count - 1;
        if (progressPhase1 && done >= reach) {
            progress.Set(double(std::min(reach, n)), double(n));
            progressPhase1 = false;
        }
        if (done >= nextProgress) {
            progress.Set(double(done), double(n));
            nextProgress = (done / ProgressEvery + 1) * ProgressEvery;
        }
    }
    if (n == 0)
        result = std::make_unique<BlockCarrBuffClass>(source.Store());
    else
        result = writer.Finish();
    progress.Finish();
}
