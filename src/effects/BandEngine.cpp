#include "effects/BandEngine.h"

#include "effects/EffectsCommon.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"
#include "storage/SampleRound.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace band {

float Gain(int32_t step)
{
    return float(std::pow(1.03, double(step)) - std::pow(1.03, -50.0));
}

std::vector<int32_t> Edges(int32_t count)
{
    std::vector<int32_t> edges;
    if (count < 2)
        return edges;
    const double q = std::pow(1000.0, 1.0 / double(count - 1));
    double a = 20;
    for (int32_t i = 0; i < count; ++i) {
        edges.push_back(4 * int32_t(std::floor(a / 4)));
        a *= q;
    }
    return edges;
}

int32_t HalfWidth(int32_t rate, int32_t edge)
{
    return int32_t(std::nearbyint(double(rate) / double(edge) / 2.0));
}

} // namespace band

namespace {

constexpr int32_t ChunkSamples = 1 << 13; // every band's share of a chunk stays in cache
constexpr int32_t ProgressEvery = 100000;

// One band of the cascade: a moving average over 2W samples on a ring, so each
// sample costs the same whatever W is. Input arrives in chunks; output k is made
// once input W + k has arrived (or the input has ended, padded by its last sample).
class Stage {
public:
    Stage(int32_t w, int64_t n, int32_t lowLimit) : w_(w), n_(n), lowLimit_(lowLimit)
    {
        ring_.assign(size_t(2 * w + 1), 0);
        head_.reserve(size_t(w));
    }

    // Appends the low parts made to lowOut (limited to +-lowLimit when it is not 0)
    // and the band values to Bands.
    void Feed(const int32_t* in, size_t count, std::vector<int32_t>& lowOut)
    {
        // At most count outputs, plus the last W once the input ends.
        const size_t lowAt = lowOut.size(), bandAt = Bands.size();
        lowOut.resize(lowAt + count + size_t(w_));
        Bands.resize(bandAt + count + size_t(w_));
        int32_t* low = lowOut.data() + lowAt;
        int32_t* band = Bands.data() + bandAt;
        size_t made = 0;
        size_t i = 0;
        for (; i < count && !started_; ++i) {
            ++received_;
            last_ = in[i];
            head_.push_back(in[i]);
            if (int32_t(head_.size()) == w_)
                start();
        }
        if (i < count) {
            received_ += int64_t(count - i);
            last_ = in[count - 1];
        }
        if (started_) {
            // After the input ends, the last sample pads the final W outputs.
            const size_t pad = received_ == n_ ? size_t(n_ - produced_) - (count - i) : 0;
            made = lowLimit_ ? run<true>(in + i, count - i, pad, low, band)
                             : run<false>(in + i, count - i, pad, low, band);
        }
        lowOut.resize(lowAt + made);
        Bands.resize(bandAt + made);
    }

    std::vector<int32_t> Bands; // made and not yet taken
    size_t Taken = 0;           // Bands[0 .. Taken) already used

    size_t Available() const { return Bands.size() - Taken; }
    void Compact()
    {
        Bands.erase(Bands.begin(), Bands.begin() + std::ptrdiff_t(Taken));
        Taken = 0;
    }

private:
    void start()
    {
        for (int32_t p = 1; p <= w_; ++p)
            ring_[size_t(p)] = head_[0];
        for (int32_t p = 1; p <= w_; ++p)
            ring_[size_t(w_ + p)] = head_[size_t(p - 1)];
        sum_ = 0;
        for (int32_t p = 1; p <= 2 * w_; ++p)
            sum_ += ring_[size_t(p)];
        wi_ = 0;
        di_ = w_;
        started_ = true;
        head_.clear();
        head_.shrink_to_fit();
    }

    // The state lives in locals for the whole run and the outputs cannot alias it,
    // so the compiler keeps it in registers instead of storing it at every sample.
    template <bool Limit>
    size_t run(const int32_t* __restrict in, size_t count, size_t pad, int32_t* __restrict lowOut,
               int32_t* __restrict bandOut)
    {
        int32_t* __restrict ring = ring_.data();
        const int32_t span = 2 * w_;
        const double dspan = double(span);
        const int32_t lim = lowLimit_;
        int64_t sum = sum_;
        int32_t wi = wi_, di = di_;
        auto step = [&](int32_t incoming, size_t k) {
            wi = wi == span ? 1 : wi + 1;
            di = di == span ? 1 : di + 1;
            sum += int64_t(incoming) - ring[wi];
            ring[wi] = incoming;
            // A mean of int32 values is far below 2^50, where the shift rounds
            // half to even exactly as effects::RoundHalfEven does.
            constexpr double shift = 6755399441055744.0;
            const int32_t low = int32_t((double(sum) / dspan + shift) - shift);
            bandOut[k] = ring[di] - low;
            lowOut[k] = Limit ? std::min(std::max(low, -lim), lim) : low;
        };
        for (size_t k = 0; k < count; ++k)
            step(in[k], k);
        const int32_t last = last_;
        for (size_t k = count; k < count + pad; ++k)
            step(last, k);
        sum_ = sum;
        wi_ = wi;
        di_ = di;
        produced_ += int64_t(count + pad);
        return count + pad;
    }

    int32_t w_;
    int64_t n_;
    int32_t lowLimit_;
    std::vector<int32_t> ring_; // positions 1..2W
    std::vector<int32_t> head_; // the first W inputs, until the ring starts
    int64_t sum_ = 0;
    int32_t wi_ = 0, di_ = 0;
    int64_t received_ = 0, produced_ = 0;
    int32_t last_ = 0;
    bool started_ = false;
};

struct Cascade {
    std::vector<Stage> stages;     // processed bands, highest first
    std::vector<int32_t> bandNo;   // their band numbers (1-based)
    std::vector<int32_t> in, a, b; // chunk buffers

    Cascade(int32_t rate, int32_t count, int64_t n, int32_t lowLimit)
    {
        const std::vector<int32_t> edges = band::Edges(count);
        if (int32_t(edges.size()) != count)
            return;
        for (int32_t i = count; i >= 1; --i) {
            const int32_t w = band::HalfWidth(rate, edges[size_t(i - 1)]);
            if (band::Skipped(w, n))
                continue;
            stages.emplace_back(w, n, lowLimit);
            bandNo.push_back(i);
        }
    }

    void Feed(const int16_t* samples, size_t count)
    {
        a.assign(samples, samples + count);
        for (Stage& s : stages) {
            b.clear();
            s.Feed(a.data(), a.size(), b);
            a.swap(b);
        }
    }
};

// acc = clamp-round(gain x band + acc) to +-f. Clamping first and rounding after
// gives effects::ClampRound's results for every finite sum, without a branch, so
// the loop vectorises.
void AddBand(const int32_t* __restrict band, double gain, int32_t f, int32_t* __restrict acc, size_t count)
{
    const double lo = -double(f), hi = double(f);
    // Whole groups of a fixed width, which -O2's cheap vectoriser takes on.
    constexpr size_t width = 8;
    size_t k = 0;
    for (; k + width <= count; k += width)
        for (size_t j = k; j < k + width; ++j)
            acc[j] = sample_round::ClampRound(gain * double(band[j]) + double(acc[j]), lo, hi);
    for (; k < count; ++k)
        acc[k] = sample_round::ClampRound(gain * double(band[k]) + double(acc[k]), lo, hi);
}

std::unique_ptr<BlockCarrBuffClass> SilentList(WaveBlockMod& store, int32_t n)
{
    auto list = std::make_unique<BlockCarrBuffClass>(store);
    if (n > 0)
        list->ReDimSize(n);
    return list;
}

} // namespace

void BandEngine::LevelsAnalyse(const std::vector<int16_t>& samples, int32_t bandCount, int32_t rate,
                               int32_t /*bits*/, std::vector<int32_t>& levels)
{
    if (Edges.Count != bandCount) {
        Edges.Edges = band::Edges(bandCount);
        Edges.Count = int32_t(Edges.Edges.size()) == bandCount ? bandCount : 0;
    }
    levels.assign(size_t(std::max(bandCount, 0)), 0);
    const int64_t n = int64_t(samples.size());
    if (n == 0 || Edges.Count != bandCount)
        return;
    std::vector<int32_t> low(samples.begin(), samples.end());
    std::vector<int32_t> next;
    for (int32_t i = bandCount; i >= 1; --i) {
        const int32_t w = band::HalfWidth(rate, Edges.Edges[size_t(i - 1)]);
        if (w < 1)
            continue;
        if (w >= n) {
            int64_t sum = 0;
            for (int32_t v : low)
                sum += std::abs(v);
            const int32_t level = int32_t(std::nearbyint(double(sum) / double(n)));
            for (int32_t j = i; j >= 1; --j)
                levels[size_t(j - 1)] = level;
            return;
        }
        Stage s(w, n, 0);
        next.clear();
        s.Feed(low.data(), low.size(), next);
        int64_t len = std::min<int64_t>(std::max(2 * w, 10), n);
        int64_t c = int64_t(std::nearbyint(double(n - len) / 2.0));
        int64_t e = int64_t(std::nearbyint(double(n + len) / 2.0));
        c = std::max<int64_t>(c, 1);
        e = std::min<int64_t>(e, n);
        int64_t sum = 0;
        for (int64_t k = c; k <= e; ++k)
            sum += std::abs(s.Bands[size_t(k - 1)]);
        levels[size_t(i - 1)] = int32_t(std::nearbyint(double(sum) / double(e - c + 1)));
        low.swap(next);
    }
}

void BandLevelsAnalyse(const std::vector<int16_t>& samples, int32_t bandCount, int32_t rate, int32_t bits,
                       std::vector<int32_t>& levels)
{
    BandEngine().LevelsAnalyse(samples, bandCount, rate, bits, levels);
}

std::unique_ptr<BlockCarrBuffClass> BandEngine::Equalize(const BlockCarrBuffClass& source, int32_t rate, int32_t bits,
                                                         float share) const
{
    std::unique_ptr<BlockCarrBuffClass> result;
    EqualizeBands(source, rate, bits, Gains, result, share);
    return result;
}

void EqualizeBands(const BlockCarrBuffClass& source, int32_t rate, int32_t bits, const EqGainsRecord& gains,
                   std::unique_ptr<BlockCarrBuffClass>& result, float share)
{
    effects::ProgressShare progress(share);
    const int32_t f = effects::FullScale(bits);
    const int32_t n = source.WaveINos;
    WaveBlockMod& store = source.Store();
    Cascade cascade(rate, gains.Count, n, f);
    if (cascade.stages.empty()) {
        result = SilentList(store, n);
        progress.Finish();
        return;
    }
    std::vector<float> g;
    for (int32_t no : cascade.bandNo)
        g.push_back(band::Gain(gains.Bands.at(size_t(no - 1))));

    BlockListReader reader(source);
    BlockListWriter writer(store);
    std::vector<int16_t> chunk(ChunkSamples), out;
    std::vector<int32_t> acc;
    int32_t written = 0;
    int32_t nextProgress = ProgressEvery;
    for (int32_t from = 1; from <= n; from += ChunkSamples) {
        const int32_t to = std::min<int64_t>(int64_t(from) + ChunkSamples - 1, n);
        reader.Read(from, to, chunk.data());
        cascade.Feed(chunk.data(), size_t(to - from + 1));
        size_t ready = cascade.stages.back().Available();
        for (const Stage& s : cascade.stages)
            ready = std::min(ready, s.Available());
        // Band by band over the chunk: the same order per sample as summing each
        // sample over the bands, read in straight lines.
        acc.assign(ready, 0);
        for (size_t i = 0; i < cascade.stages.size(); ++i)
            AddBand(cascade.stages[i].Bands.data() + cascade.stages[i].Taken, double(g[i]), f, acc.data(), ready);
        out.assign(acc.begin(), acc.end());
        for (Stage& s : cascade.stages) {
            s.Taken += ready;
            s.Compact();
        }
        writer.Append(out.data(), int32_t(ready));
        written += int32_t(ready);
        if (written >= nextProgress) {
            progress.Set(written, n);
            nextProgress = (written / ProgressEvery + 1) * ProgressEvery;
        }
    }
    result = writer.Finish();
    progress.Finish();
}

void BandSplit(const BlockCarrBuffClass& source, int32_t rate, int32_t bits, int32_t bandCount,
               std::vector<std::unique_ptr<BlockCarrBuffClass>>& bands, float share, bool noProgress)
{
    const int32_t f = effects::FullScale(bits);
    const int32_t n = source.WaveINos;
    WaveBlockMod& store = source.Store();
    Cascade cascade(rate, bandCount, n, f);
    std::vector<std::unique_ptr<BlockCarrBuffClass>> made(size_t(std::max(bandCount, 0)));
    {
        effects::ProgressShare progress(share, !noProgress);
        std::vector<std::unique_ptr<BlockListWriter>> writers;
        for (size_t i = 0; i < cascade.stages.size(); ++i)
            writers.push_back(std::make_unique<BlockListWriter>(store));
        if (!cascade.stages.empty()) {
            BlockListReader reader(source);
            std::vector<int16_t> chunk(ChunkSamples), out;
            int32_t nextProgress = ProgressEvery;
            for (int32_t from = 1; from <= n; from += ChunkSamples) {
                const int32_t to = std::min<int64_t>(int64_t(from) + ChunkSamples - 1, n);
                reader.Read(from, to, chunk.data());
                cascade.Feed(chunk.data(), size_t(to - from + 1));
                for (size_t i = 0; i < cascade.stages.size(); ++i) {
                    Stage& s = cascade.stages[i];
                    out.resize(s.Available());
                    for (size_t k = 0; k < out.size(); ++k)
                        out[k] = int16_t(std::clamp(s.Bands[s.Taken + k], -f, f));
                    s.Taken += out.size();
                    s.Compact();
                    writers[i]->Append(out.data(), int32_t(out.size()));
                }
                if (to >= nextProgress) {
                    progress.Set(to, n);
                    nextProgress = (to / ProgressEvery + 1) * ProgressEvery;
                }
            }
        }
        for (size_t i = 0; i < cascade.stages.size(); ++i)
            made[size_t(cascade.bandNo[i] - 1)] = writers[i]->Finish();
        for (auto& list : made)
            if (!list)
                list = SilentList(store, n);
        progress.SetAbsolute(progress.Base());
    }
    bands = std::move(made);
}
