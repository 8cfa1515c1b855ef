#include "effects/BandEngine.h"

#include "effects/EffectsCommon.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"
#include "storage/SampleRound.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr int32_t ChunkSamples = 1 << 12; // every band's share of a chunk stays in cache
constexpr int32_t ProgressEvery = 100000;
// Adding and taking away 1.5 x 2^52 rounds half to even below 2^51 in the default
// rounding mode, without a library call.
constexpr double RoundShift = 6755399441055744.0;

// Values appended at the back and let go from the front, without the zero fill of
// vector::resize; what is let go is moved out of the way only when room runs short.
class Run {
public:
    // Room for count more values at the back, for the caller to fill.
    int32_t* Extend(size_t count)
    {
        if (end_ + count > buf_.size()) {
            std::copy(buf_.begin() + std::ptrdiff_t(begin_), buf_.begin() + std::ptrdiff_t(end_), buf_.begin());
            end_ -= begin_;
            begin_ = 0;
            if (end_ + count > buf_.size())
                buf_.resize(std::max(2 * buf_.size(), end_ + count));
        }
        int32_t* at = buf_.data() + end_;
        end_ += count;
        return at;
    }
    void Drop(size_t count) { begin_ += count; }
    const int32_t* data() const { return buf_.data() + begin_; }
    int32_t* data() { return buf_.data() + begin_; }
    size_t size() const { return end_ - begin_; }

private:
    std::vector<int32_t> buf_;
    size_t begin_ = 0, end_ = 0;
};

// Outputs of one stage from its padded input: X(k - W) at out[j], X(k) at mid[j] and
// X(k + W) at in[j] for output j. The running sum gains X(k + W) and loses X(k - W);
// low = round_half_even(sum / 2W), band = X(k) - low, and the low part goes to low
// when that is not null, limited to +-lim when Limit. Returns the sum after the last.
// Every quotient is divided and rounded as one sample alone would be; where the
// machine has lanes, four sums are made at once and divided two by two, which needs
// every sum within 32 bits: `narrow` says so.
template <bool Limit>
int64_t Average(int64_t sum, const int32_t* __restrict out, const int32_t* __restrict mid,
                const int32_t* __restrict in, size_t count, int32_t w, int32_t lim, [[maybe_unused]] bool narrow,
                int32_t* __restrict band, int32_t* __restrict low)
{
    const double span = double(2 * w);
    size_t k = 0;
#if defined(__SSE2__)
    if (narrow) {
        const __m128d vspan = _mm_set1_pd(span), shift = _mm_set1_pd(RoundShift);
        const __m128d lo = _mm_set1_pd(-double(lim)), hi = _mm_set1_pd(double(lim));
        const auto load = [](const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        const auto store = [](int32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
        const auto whole = [&](__m128d s) { return _mm_sub_pd(_mm_add_pd(_mm_div_pd(s, vspan), shift), shift); };
        const auto ints = [](__m128d a, __m128d b) {
            return _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
        };
        __m128i carry = _mm_set1_epi32(int32_t(sum));
        for (; k + 4 <= count; k += 4) {
            // The four steps' changes added up in place, then the sum before them.
            __m128i d = _mm_sub_epi32(load(in + k), load(out + k));
            d = _mm_add_epi32(d, _mm_slli_si128(d, 4));
            d = _mm_add_epi32(d, _mm_slli_si128(d, 8));
            const __m128i s = _mm_add_epi32(d, carry);
            carry = _mm_shuffle_epi32(s, 0xFF);
            const __m128d q01 = whole(_mm_cvtepi32_pd(s));
            const __m128d q23 = whole(_mm_cvtepi32_pd(_mm_unpackhi_epi64(s, s)));
            store(band + k, _mm_sub_epi32(load(mid + k), ints(q01, q23)));
            if (low) {
                // q is whole, so limiting it before the conversion limits the whole number.
                if (Limit)
                    store(low + k, ints(_mm_min_pd(_mm_max_pd(q01, lo), hi), _mm_min_pd(_mm_max_pd(q23, lo), hi)));
                else
                    store(low + k, ints(q01, q23));
            }
        }
        sum = _mm_cvtsi128_si32(carry);
    }
#endif
    for (; k < count; ++k) {
        sum += int64_t(in[k]) - out[k];
        const int32_t l = int32_t((double(sum) / span + RoundShift) - RoundShift);
        band[k] = mid[k] - l;
        if (low)
            low[k] = Limit ? std::min(std::max(l, -lim), lim) : l;
    }
    return sum;
}

// One band of the cascade: a moving average over 2W samples, so each sample costs
// the same whatever W is. The input x(1..N) is held padded, x(1) W times before it
// and, once it has all arrived, x(N) W times after it, so output k (its low part
// and its band) is made once X(k + W) is there. Inputs are 16-bit samples or means
// of them, so |X| <= 2^15 and, while 2W < 2^16, every sum fits in 32 bits.
class Stage {
public:
    Stage(int32_t w, int64_t n, int32_t lowLimit) : w_(w), n_(n), lowLimit_(lowLimit)
    {
        x_.Extend(size_t(w)); // X(1 - W .. 0), filled from the first input
        first_ = 1 - w;
    }

    // Room for count more inputs, to be filled before Added(count).
    int32_t* Room(size_t count) { return x_.Extend(count); }
    void Added(size_t count)
    {
        if (count == 0)
            return;
        int32_t* x = x_.data();
        const size_t at = x_.size() - count;
        if (received_ == 0)
            std::fill(x, x + w_, x[at]);
        received_ += int64_t(count);
        if (received_ == n_) {
            const int32_t last = x[x_.size() - 1];
            std::fill_n(x_.Extend(size_t(w_)), w_, last);
        }
    }
    template <typename Sample>
    void Feed(const Sample* in, size_t count)
    {
        std::copy(in, in + count, Room(count));
        Added(count);
    }

    // Outputs that can be made from the inputs there.
    size_t Ready() const
    {
        const int64_t through = std::min(first_ + int64_t(x_.size()) - 1 - w_, n_);
        return through > produced_ ? size_t(through - produced_) : 0;
    }

    // Makes the Ready() outputs: the bands appended to Bands, the low parts (limited to
    // +-lowLimit when it is not 0) to low when it is not null.
    void Make(int32_t* low)
    {
        const size_t count = Ready();
        if (count == 0)
            return;
        const int32_t* x = x_.data();
        if (produced_ == 0) {
            sum_ = 0;
            for (int32_t p = 0; p < 2 * w_; ++p)
                sum_ += x[p];
        }
        int32_t* band = Bands.Extend(count);
        // X(k - W) for the first output k made here, then X(k) and X(k + W).
        const int32_t* out = x + (produced_ + 1 - w_ - first_);
        const int32_t* mid = out + w_;
        const int32_t* in = mid + w_;
        const bool narrow = w_ < (1 << 15);
        sum_ = lowLimit_ ? Average<true>(sum_, out, mid, in, count, w_, lowLimit_, narrow, band, low)
                         : Average<false>(sum_, out, mid, in, count, w_, 0, narrow, band, low);
        produced_ += int64_t(count);
        // Only X(k - W) on, for the next output k, is needed again.
        const int64_t keep = produced_ + 1 - w_;
        x_.Drop(size_t(keep - first_));
        first_ = keep;
    }

    Run Bands; // made and not yet taken

private:
    int32_t w_;
    int64_t n_;
    int32_t lowLimit_;
    Run x_;             // X(first_ ..), the inputs still needed, padded
    int64_t first_ = 0; // its first position
    int64_t received_ = 0, produced_ = 0;
    int64_t sum_ = 0; // of X(produced_ + 1 - W .. produced_ + W)
};

struct Cascade {
    std::vector<Stage> stages;   // processed bands, highest first
    std::vector<int32_t> bandNo; // their band numbers (1-based)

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

    // Each stage's low parts go straight into the next; the lowest band's are dropped.
    void Feed(const int16_t* samples, size_t count)
    {
        stages.front().Feed(samples, count);
        for (size_t i = 0; i < stages.size(); ++i) {
            Stage* next = i + 1 < stages.size() ? &stages[i + 1] : nullptr;
            const size_t made = stages[i].Ready();
            stages[i].Make(next ? next->Room(made) : nullptr);
            if (next)
                next->Added(made);
        }
    }

    // Bands made by every stage.
    size_t Ready() const
    {
        size_t ready = stages.front().Bands.size();
        for (const Stage& s : stages)
            ready = std::min(ready, s.Bands.size());
        return ready;
    }
};

// out = the bands scaled by their gains and summed, the first (highest) first, the sum
// limited to +-f and rounded half to even after each band: effects::ClampRound's
// results for every finite sum, limiting first and rounding after. The sum stays in
// double between bands, where it is whole, so nothing is lost; band by band over a
// short piece, so the pieces' samples are worked on side by side.
void SumBands(const std::vector<const int32_t*>& bands, const std::vector<double>& gains, int32_t f, int16_t* out,
              size_t count)
{
    constexpr size_t Piece = 256;
    alignas(16) double acc[Piece];
    const double lo = -double(f), hi = double(f);
    for (size_t from = 0; from < count; from += Piece) {
        const size_t m = std::min(Piece, count - from);
        std::fill_n(acc, m, 0.0);
        for (size_t i = 0; i < bands.size(); ++i) {
            const int32_t* b = bands[i] + from;
            const double g = gains[i];
            size_t k = 0;
#if defined(__SSE2__)
            const __m128d vg = _mm_set1_pd(g), vlo = _mm_set1_pd(lo), vhi = _mm_set1_pd(hi);
            const __m128d shift = _mm_set1_pd(RoundShift);
            for (; k + 2 <= m; k += 2) {
                const __m128d v = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + k)));
                const __m128d c = _mm_min_pd(_mm_max_pd(_mm_add_pd(_mm_mul_pd(vg, v), _mm_load_pd(acc + k)), vlo), vhi);
                _mm_store_pd(acc + k, _mm_sub_pd(_mm_add_pd(c, shift), shift));
            }
#endif
            for (; k < m; ++k)
                acc[k] = double(sample_round::ClampRound(g * double(b[k]) + acc[k], lo, hi));
        }
        for (size_t k = 0; k < m; ++k)
            out[from + k] = int16_t(acc[k]);
    }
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
        s.Feed(low.data(), low.size());
        next.resize(s.Ready());
        s.Make(next.data());
        int64_t len = std::min<int64_t>(std::max(2 * w, 10), n);
        int64_t c = int64_t(std::nearbyint(double(n - len) / 2.0));
        int64_t e = int64_t(std::nearbyint(double(n + len) / 2.0));
        c = std::max<int64_t>(c, 1);
        e = std::min<int64_t>(e, n);
        int64_t sum = 0;
        for (int64_t k = c; k <= e; ++k)
            sum += std::abs(s.Bands.data()[k - 1]);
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
    std::vector<double> g;
    for (int32_t no : cascade.bandNo)
        g.push_back(double(band::Gain(gains.Bands.at(size_t(no - 1)))));

    BlockListReader reader(source);
    BlockListWriter writer(store);
    std::vector<int16_t> chunk(ChunkSamples), out;
    std::vector<const int32_t*> bands(cascade.stages.size());
    int32_t written = 0;
    int32_t nextProgress = ProgressEvery;
    for (int32_t from = 1; from <= n; from += ChunkSamples) {
        const int32_t to = std::min<int64_t>(int64_t(from) + ChunkSamples - 1, n);
        reader.Read(from, to, chunk.data());
        cascade.Feed(chunk.data(), size_t(to - from + 1));
        const size_t ready = cascade.Ready();
        for (size_t i = 0; i < bands.size(); ++i)
            bands[i] = cascade.stages[i].Bands.data();
        out.resize(ready);
        SumBands(bands, g, f, out.data(), ready);
        for (Stage& s : cascade.stages)
            s.Bands.Drop(ready);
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
                    Run& band = cascade.stages[i].Bands;
                    out.resize(band.size());
                    for (size_t k = 0; k < out.size(); ++k)
                        out[k] = int16_t(std::clamp(band.data()[k], -f, f));
                    band.Drop(out.size());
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
