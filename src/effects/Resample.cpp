#include "effects/Resample.h"

#include "effects/EffectsCommon.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"
#include "storage/Progress.h"
#include "storage/SampleLimits.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {
// How many output positions past a stretch's planned start are tried for one where
// a stretch can begin as the pass does.
constexpr int64_t SearchLength = 1 << 16;

// Outputs the pass makes last, from a point found near them: the rest runs flat.
constexpr int64_t TailLength = 4096;

void RunPass(const BlockCarrBuffClass& source, int32_t bits, double s0, double ds, int32_t i0, double pos0,
             BlockListWriter& writer, float share);
void RunFlat(const BlockCarrBuffClass& source, int32_t bits, double step, double pos, int64_t count,
             BlockListWriter& writer, float share);

// The first point of a fixed-step pass over n samples at or just after output m, in
// the main loop (segment 2 .. n - 2), if one is near.
std::optional<resample::RateStart> PointNear(int32_t n, double step, int64_t m)
{
    const bool whole = step == std::floor(step);
    if (n < 8 || !(step > 0) || (whole && step < 2))
        return std::nullopt;
    m = std::max<int64_t>(m, 2);
    double q = resample::PositionAfter(step, m - 1); // where output m - 1 was read
    resample::RateStart at;
    if (whole) {
        // Every position is whole. Steps of 3 or more skip to each one's own
        // segment; steps of 2 skip every other time, at even counts.
        if (step == 2 && m % 2 != 0) {
            q += step;
            ++m;
        }
        at = {int32_t(q + step), q + step, m};
    } else {
        for (int64_t tried = 0; q == std::floor(q) && tried < SearchLength; ++tried) {
            q += step;
            ++m;
        }
        if (q == std::floor(q))
            return std::nullopt;
        // A position between two samples lies in the segment that starts below it;
        // from there the pass is followed to its next segment's entry.
        int32_t i = int32_t(std::floor(q));
        double p = q + step;
        while (!(p > double(i) + 1.0)) {
            p += step;
            ++m;
        }
        i = p > double(i) + 2.0 ? int32_t(std::floor(p)) : i + 1;
        at = {i, p, m};
    }
    if (at.i < 2 || at.i > n - 2)
        return std::nullopt;
    return at;
}
} // namespace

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

double StepFor(double pct) { return 1.0 / (pct / 100.0); }

double PositionAfter(double step, int64_t m)
{
    double pos = 1.0;
    while (m > 0) {
        const double before = pos;
        pos += step;
        --m;
        int e = 0;
        std::frexp(pos, &e); // pos in [2^(e-1), 2^e)
        const double top = std::ldexp(1.0, e);
        // The step just taken stayed within this binade, so a tie it met went to the
        // even neighbour, and from there on every step that lands below top adds
        // the same whole number of ulps.
        if (m == 0 || before < top / 2)
            continue;
        const double next = pos + step;
        if (!(next < top))
            continue;
        const double ulp = std::ldexp(1.0, e - 53);
        const double d = next - pos; // exact: both lie in one binade
        if (d == 0)
            return pos; // too small a step to move it ever again
        const int64_t room = int64_t((top - pos) / ulp) - 1;
        const int64_t k = std::min<int64_t>(m, room / int64_t(d / ulp));
        pos += double(k) * d;
        m -= k;
    }
    return pos;
}

std::vector<RateStart> RateStarts(int32_t n, double step, int32_t parts)
{
    std::vector<RateStart> starts;
    if (parts < 2)
        return starts;
    const int64_t total = int64_t(double(n - 1) / step);
    for (int32_t part = 1; part < parts; ++part) {
        const std::optional<RateStart> at = PointNear(n, step, total * part / parts);
        if (at && at->i > (starts.empty() ? 1 : starts.back().i))
            starts.push_back(*at);
    }
    return starts;
}

std::unique_ptr<BlockCarrBuffClass> RateStretch(const BlockCarrBuffClass& source, int32_t bits, double step,
                                                const RateStart& from, const RateStart* until, float share)
{
    const int32_t n = source.WaveINos;
    BlockListWriter writer(source.Store());
    if (until) {
        RunFlat(source, bits, step, from.pos, until->out - from.out, writer, share);
    } else {
        // The end as the pass makes it, from a point just before it.
        const int64_t total = int64_t(double(n - 1) / step);
        const std::optional<RateStart> tail = PointNear(n, step, total - TailLength);
        if (tail && tail->i > from.i && tail->out > from.out) {
            RunFlat(source, bits, step, from.pos, tail->out - from.out, writer, share);
            RunPass(source, bits, step, 0.0, tail->i, tail->pos, writer, 0.0f);
        } else {
            RunPass(source, bits, step, 0.0, from.i, from.pos, writer, share);
        }
    }
    auto list = writer.Finish();
    return list ? std::move(list) : std::make_unique<BlockCarrBuffClass>(source.Store());
}

} // namespace resample

namespace {

constexpr int32_t ProgressEvery = 10000;
constexpr int32_t InChunk = 65536;
constexpr int32_t FlatChunk = 16384;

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

// The one pass from its entry into segment i0 at read position pos0 to the end, the
// closing silent sample included.
void RunPass(const BlockCarrBuffClass& source, int32_t bits, double s0, double ds, int32_t i0, double pos0,
             BlockListWriter& writer, float share)
{
    const int32_t n = source.WaveINos;
    const float base = progress::Get();
    const int32_t lo = SampleLowest(bits), hi = SampleHighest(bits);
    const auto& w = resample::WeightTable();

    Window x(source);
    // Handed to the writer a chunk at a time: the blocks it fills count in the budget,
    // a buffer here would not.
    std::vector<int16_t> out;
    const size_t flushAt = size_t(1) << 16;
    out.reserve(flushAt);
    double pos = pos0;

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
    const double span = double(n - i0 + 1);
    double step = s0;
    for (int32_t i = i0; i <= last; ++i) {
        step = s0 + ds * double(i);
        x.Need(i == 1 ? 1 : i - 1);
        const double a = x.At(i == 1 ? 1 : i - 1);
        segment(i, a, x.At(i), x.At(i + 1), x.At(i + 2), step);
        if (pos > double(i) + 2.0)
            i = int32_t(std::floor(pos)) - 1;
        if (i % ProgressEvery == 0)
            progress::Set(base + float(double(share) * double(i - i0 + 1) / span));
    }
    // The closing segment keeps the last loop pass's step.
    if (pos < double(n)) {
        x.Need(n - 2);
        segment(n - 1, x.At(n - 2), x.At(n - 1), x.At(n), x.At(n), step);
    }
    out.push_back(0); // the closing silent sample
    writer.Append(out.data(), int32_t(out.size()));
}

// The pass's samples as a plain run over outputs: output m is read at position p
// between segment floor(p) and the next, with the pass's own arithmetic. A whole p
// reads x(p) from either side, as the pass does whichever segment holds it; the
// edges reuse x(1) and x(n) as the pass does.
void RunFlat(const BlockCarrBuffClass& source, int32_t bits, double step, double pos, int64_t count,
             BlockListWriter& writer, float share)
{
    const int32_t n = source.WaveINos;
    const float base = progress::Get();
    const int32_t lo = SampleLowest(bits), hi = SampleHighest(bits);
    const auto& w = resample::WeightTable();
    BlockListReader reader(source);
    std::vector<int16_t> raw(size_t(FlatChunk) + 2);
    std::vector<double> x(size_t(FlatChunk) + 2); // x[j] holds sample s + j
    std::vector<int16_t> out(static_cast<size_t>(FlatChunk));
    int32_t s = 0, e = -1; // the samples held: s .. e, 0 and n + 1 standing for 1 and n
    size_t filled = 0;
    for (int64_t done = 0; done < count;) {
        int32_t i = std::min(int32_t(pos), n - 1);
        if (i - 1 < s || i + 2 > e) {
            s = i - 1;
            e = int32_t(std::min<int64_t>(int64_t(s) + FlatChunk + 1, int64_t(n) + 1));
            const int32_t from = std::max(s, 1), to = std::min(e, n);
            reader.Read(from, to, raw.data());
            for (int32_t j = from; j <= to; ++j)
                x[size_t(j - s)] = double(raw[size_t(j - from)]);
            if (s == 0)
                x[0] = x[1];
            if (e == n + 1)
                x[size_t(e - s)] = x[size_t(n - s)];
        }
        const double* const xs = x.data();
        const int64_t room = int64_t(out.size() - filled);
        const int64_t stop = done + std::min<int64_t>(count - done, room);
        for (; done < stop; ++done) {
            i = std::min(int32_t(pos), n - 1);
            if (i + 2 > e)
                break;
            const int32_t j = i - s;
            const double a = xs[j - 1], b = xs[j], c = xs[j + 1], d = xs[j + 2];
            const double kf = effects::RoundHalfEven((pos - double(i)) * 100.0);
            const int k = kf < 0 ? 0 : kf > 100 ? 100 : int(kf);
            const resample::Weights& wk = w[size_t(k)];
            const double p1 = b + (c - a) / 5.0;
            const double p2 = c + (b - d) / 5.0;
            const double y = b * wk[0] + p1 * wk[1] + p2 * wk[2] + c * wk[3];
            out[filled++] = int16_t(effects::ClampRound(y, lo, hi));
            pos += step;
        }
        if (filled == out.size() || done == count) {
            writer.Append(out.data(), int32_t(filled));
            filled = 0;
            progress::Set(base + float(double(share) * double(done) / double(count)));
        }
    }
}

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
    const double s0 = resample::StepFor(startPct), s1 = resample::StepFor(endPct);
    BlockListWriter writer(store);
    RunPass(source, bits, s0, (s1 - s0) / double(n), 1, 1.0, writer, share);
    result = writer.Finish();
}
