#include "effects/Resample.h"

#include "effects/EffectsCommon.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"
#include "storage/Progress.h"
#include "storage/SampleLimits.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace resample {

const std::array<Weights, 101>& WeightTable()
{
    static const std::array<Weights, 101> table = [] {
        std::array<Weights, 101> t{};
        for (int k = 0; k <= 100; ++k) {
            const double a = double(100 - k) / 100.0, b = 1.0 - a;
            t[size_t(k)] = {a * a * a, 3.0 * a * a * b, 3.0 * a * b * b, b * b * b};
        }
        return t;
    }();
    return table;
}

} // namespace resample

namespace {

constexpr int32_t ProgressEvery = 10000;
constexpr int32_t InChunk = 65536;

// The input seen through a window that only moves forward: positions at or after
// the last refill's start stay readable until the next refill.
class Window {
public:
    Window(const BlockCarrBuffClass& source) : reader_(source), n_(source.WaveINos), buf_(size_t(InChunk)) {}

    // Makes x(from) .. x(from + 3) readable (from >= 1, clipped at the end).
    void Need(int32_t from)
    {
        const int64_t last = std::min<int64_t>(int64_t(from) + 3, n_);
        if (from >= first_ && last <= end_)
            return;
        first_ = from;
        end_ = int32_t(std::min<int64_t>(int64_t(from) + InChunk - 1, n_));
        reader_.Read(first_, end_, buf_.data());
    }
    double At(int32_t pos) const { return double(buf_[size_t(pos - first_)]); }

private:
    BlockListReader reader_;
    int32_t n_;
    std::vector<int16_t> buf_;
    int32_t first_ = 1, end_ = 0;
};

} // namespace

void ResampleSpeed(const BlockCarrBuffClass& source, int32_t bits, double startPct, double endPct,
                   std::unique_ptr<BlockCarrBuffClass>& result, float share)
{
    const int32_t n = source.WaveINos;
    WaveBlockMod& store = source.Store();
    if (n <= 2) {
        BlockListWriter copy(store);
        int16_t two[2];
        BlockListReader(source).Read(1, n, two);
        copy.Append(two, n);
        result = copy.Finish();
        if (!result)
            result = std::make_unique<BlockCarrBuffClass>(store);
        return;
    }
    const float base = progress::Get();
    const int32_t lo = SampleLowest(bits), hi = SampleHighest(bits);
    const double s0 = 1.0 / (startPct / 100.0), s1 = 1.0 / (endPct / 100.0);
    const double ds = (s1 - s0) / double(n);
    const auto& w = resample::WeightTable();

    Window x(source);
    BlockListWriter writer(store);
    // Handed to the writer a chunk at a time: the blocks it fills count in the budget,
    // a buffer here would not.
    std::vector<int16_t> out;
    const size_t flushAt = size_t(1) << 16;
    out.reserve(flushAt);
    double pos = 1.0;

    // One segment between input i and i + 1: writes until pos passes i + 1.
    auto segment = [&](int32_t i, double a, double b, double c, double d, double step) {
        const double p1 = b + (c - a) / 5.0;
        const double p2 = c + (b - d) / 5.0;
        do {
            const double kf = effects::RoundHalfEven((pos - double(i)) * 100.0);
            const int k = kf < 0 ? 0 : kf > 100 ? 100 : int(kf);
            const resample::Weights& wk = w[size_t(k)];
            const double y = b * wk[0] + p1 * wk[1] + p2 * wk[2] + c * wk[3];
            out.push_back(int16_t(effects::ClampRound(y, lo, hi)));
            if (out.size() >= flushAt) {
                writer.Append(out.data(), int32_t(out.size()));
                out.clear();
            }
            pos += step;
        } while (!(pos > double(i) + 1.0));
    };

    const int32_t last = n - 2;
    double step = s0;
    for (int32_t i = 1; i <= last; ++i) {
        step = s0 + ds * double(i);
        x.Need(i == 1 ? 1 : i - 1);
        const double a = x.At(i == 1 ? 1 : i - 1);
        segment(i, a, x.At(i), x.At(i + 1), x.At(i + 2), step);
        if (pos > double(i) + 2.0)
            i = int32_t(std::floor(pos)) - 1;
        if (i % ProgressEvery == 0)
            progress::Set(base + float(double(share) * double(i) / double(n)));
    }
    // The closing segment keeps the last loop pass's step.
    if (pos < double(n)) {
        x.Need(n - 2);
        segment(n - 1, x.At(n - 2), x.At(n - 1), x.At(n), x.At(n), step);
    }
    out.push_back(0); // the closing silent sample
    writer.Append(out.data(), int32_t(out.size()));
    result = writer.Finish();
}
