#include "effects/noise_filter/FFTKelmoMod.h"

#include "effects/EffectsCommon.h"
#include "platform/Dialogs.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"
#include "storage/SampleLimits.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace FFTKelmoMod {

namespace {

// The per-stage twiddle step; two sine calls per stage, none per butterfly.
struct Twiddle {
    float alpha, beta;
    explicit Twiddle(double turn, int32_t s)
    {
        const float theta = float(turn / double(s));
        const float half = float(std::sin(double(theta) * 0.5));
        alpha = 2.0f * half * half;
        beta = float(std::sin(double(theta)));
    }
    void Advance(float& wr, float& wi) const
    {
        const float tmp = alpha * wr + beta * wi;
        wi = wi - (alpha * wi - beta * wr);
        wr = wr - tmp;
    }
};

bool Ready(FftTables& t, int32_t n) { return n == t.Size || FftTablesPrepare(t, n); }

} // namespace

int32_t IndexBitsReverse(int32_t index, uint8_t bits)
{
    int32_t r = 0;
    for (uint8_t b = 0; b < bits; ++b) {
        r = (r << 1) | (index & 1);
        index >>= 1;
    }
    return r;
}

bool FftTablesPrepare(FftTables& t, int32_t n)
{
    uint8_t b = 0;
    while (b < 31 && (int64_t(1) << b) < n)
        ++b;
    if (n < 2 || (int64_t(1) << b) != n) {
        MsgBox(QStringLiteral("Failed to FFT"), vbOKOnly);
        return false;
    }
    t.Size = n;
    t.Log2 = b;
    t.BitRev.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        t.BitRev[size_t(i)] = IndexBitsReverse(i, b);
    t.Imag.assign(size_t(n), 0.0f);
    return true;
}

void FftForward(FftTables& t, const int16_t* samples, float* real, int32_t n)
{
    if (!Ready(t, n))
        return;
    float* im = t.Imag.data();
    const std::vector<int32_t>& rev = t.BitRev;
    for (int32_t i = 0; i < n; ++i) {
        real[rev[size_t(i)]] = float(samples[i]);
        im[rev[size_t(i)]] = 0.0f;
    }
    for (int32_t s = 2; s <= n; s *= 2) {
        const int32_t half = s / 2;
        const Twiddle tw(6.283185, s);
        for (int32_t g = 0; g < n; g += s) {
            float wr = 1.0f, wi = 0.0f;
            for (int32_t m = 0; m < half; ++m) {
                const int32_t k = g + m, j = k + half;
                const float tr = wr * real[j] - wi * im[j];
                const float ti = wi * real[j] + wr * im[j];
                real[j] = real[k] - tr;
                im[j] = im[k] - ti;
                real[k] = real[k] + tr;
                im[k] = im[k] + ti;
                tw.Advance(wr, wi);
            }
        }
    }
}

void FftInverse(FftTables& t, const float* real, int32_t* result, int32_t n)
{
    if (!Ready(t, n))
        return;
    const std::vector<int32_t>& rev = t.BitRev;
    // The forward transform's imaginary parts come in too, so an untouched spectrum
    // gives the block back rather than its even part.
    std::vector<float> im(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        result[rev[size_t(i)]] = int32_t(std::nearbyint(double(real[i])));
        im[size_t(rev[size_t(i)])] = t.Imag[size_t(i)];
    }
    for (int32_t s = 2; s <= n; s *= 2) {
        const int32_t half = s / 2;
        const Twiddle tw(-6.283185, s);
        for (int32_t g = 0; g < n; g += s) {
            float wr = 1.0f, wi = 0.0f;
            for (int32_t m = 0; m < half; ++m) {
                const int32_t k = g + m, j = k + half;
                const float rj = float(result[j]);
                const float tr = wr * rj - wi * im[size_t(j)];
                const float ti = wi * rj + wr * im[size_t(j)];
                const double rk = double(result[k]);
                result[j] = int32_t(effects::RoundHalfEven(rk - double(tr)));
                result[k] = int32_t(effects::RoundHalfEven(rk + double(tr)));
                im[size_t(j)] = im[size_t(k)] - ti;
                im[size_t(k)] = im[size_t(k)] + ti;
                tw.Advance(wr, wi);
            }
        }
    }
    for (int32_t i = 0; i < n; ++i)
        result[i] = int32_t(std::nearbyint(double(result[i]) / double(n)));
    t.Imag.swap(im);
}

void NoiseProfileDefine(NoiseProfile& profile, int32_t n, const BlockCarrBuffClass& source, int32_t bits, int32_t rate)
{
    profile.Size = 0;
    profile.Bits = bits;
    profile.Rate = rate;
    FftTables tables;
    const int32_t blocks = n > 0 ? source.WaveINos / n : 0;
    if (blocks < 1 || !Ready(tables, n))
        throw std::invalid_argument("no whole block to measure the noise");
    std::vector<double> sum(size_t(n), 0.0);
    std::vector<int16_t> samples(static_cast<size_t>(n));
    std::vector<float> real(static_cast<size_t>(n));
    BlockListReader reader(source);
    for (int32_t b = 0; b < blocks; ++b) {
        reader.Read(1 + b * n, (b + 1) * n, samples.data());
        FftForward(tables, samples.data(), real.data(), n);
        for (int32_t k = 1; k < n; ++k)
            sum[size_t(k)] += std::fabs(double(real[size_t(k)]));
    }
    profile.Magnitudes.assign(size_t(n), 0.0f);
    for (int32_t k = 1; k < n; ++k)
        profile.Magnitudes[size_t(k)] = float(sum[size_t(k)] / double(blocks));
    profile.Size = n;
}

bool NoiseProfile::Matches(int32_t bits, int32_t rate, int32_t n) const
{
    return Size != 0 && Size == n && Bits == bits && Rate == rate;
}

void NoiseFilterApply(const NoiseProfile& profile, const BlockCarrBuffClass& source,
                      std::unique_ptr<BlockCarrBuffClass>& result, float share)
{
    const int32_t n = profile.Size;
    FftTables tables;
    if (n == 0 || !Ready(tables, n))
        throw std::logic_error("no noise profile");
    effects::ProgressShare progress(share);
    const int32_t lo = SampleLowest(profile.Bits);
    const int32_t hi = SampleHighest(profile.Bits);
    const int32_t length = source.WaveINos;
    const int32_t halfN = n / 2;

    std::vector<float> window(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const float h = float(3.14159265358979 / double(n - 1) * double(i) * 2.0 - 3.14159265358979 / 2.0);
        window[size_t(i)] = float((std::sin(double(h)) + 1.0) / 2.0);
    }

    BlockListReader reader(source);
    BlockListWriter writer(source.Store());
    std::vector<int16_t> samples(static_cast<size_t>(n));
    std::vector<float> real(static_cast<size_t>(n));

    auto filterBlock = [&](int64_t start, int32_t& prevLast, std::vector<int32_t>& y) {
        // A block over either end of the source is padded with zeros past it.
        const int64_t from = std::max<int64_t>(start, 0), to = std::min<int64_t>(start + n, length);
        std::fill(samples.begin(), samples.end(), int16_t(0));
        if (to > from)
            reader.Read(int32_t(from + 1), int32_t(to), samples.data() + (from - start));
        FftForward(tables, samples.data(), real.data(), n);
        real[0] = 0.0f;
        const float* p = profile.Magnitudes.data();
        for (int32_t k = 1; k < n; ++k) {
            float& r = real[size_t(k)];
            if (r > 0)
                r = r >= p[k] ? r - p[k] : 0.0f;
            else if (r < 0)
                r = r <= -p[k] ? r + p[k] : 0.0f;
        }
        y.resize(size_t(n));
        FftInverse(tables, real.data(), y.data(), n);
        y[0] = int32_t(std::nearbyint((double(prevLast) + double(y[1])) / 2.0));
        prevLast = y[size_t(n - 1)];
    };

    // Output not yet written, from position accStart (0-based). Every sample takes
    // its first-pass block before its second-pass one; what a block holds before
    // accStart or past the length is dropped.
    std::vector<int32_t> acc;
    int64_t accStart = 0;
    auto addBlock = [&](int64_t start, const std::vector<int32_t>& y) {
        const int64_t skip = std::max<int64_t>(accStart - start, 0);
        const size_t need = size_t(start + n - accStart);
        if (acc.size() < need)
            acc.resize(need, 0);
        int32_t* a = acc.data() + (start + skip - accStart);
        for (int64_t i = skip; i < n; ++i, ++a)
            *a = effects::ClampRound(double(window[size_t(i)]) * double(y[size_t(i)]) + double(*a), lo, hi);
    };
    std::vector<int16_t> out;
    auto flushTo = [&](int64_t end) {
        const size_t count = size_t(end - accStart);
        out.assign(acc.begin(), acc.begin() + std::ptrdiff_t(count));
        writer.Append(out.data(), int32_t(count));
        acc.erase(acc.begin(), acc.begin() + std::ptrdiff_t(count));
        accStart = end;
    };

    // The first pass starts its blocks at 0, n, 2n, ... and the second at -n/2, n/2,
    // 3n/2, ..., each pass for as long as its blocks start within the source, so
    // every sample lies under one block of each and both ends get the same overlap
    // as the middle.
    const int64_t firstCount = (int64_t(length) + n - 1) / n;
    const int64_t secondCount = length > 0 ? (int64_t(length) + halfN + n - 1) / n : 0;
    const double step = length > 0 ? 1.0 / double(firstCount + secondCount) : 0.0;
    // The block before the start hands its last value on to the second pass's next
    // block, but a block's first value meets the window's zero end, so that block
    // comes out as it did without it.
    int32_t prev1 = 0, prev2 = 0;
    std::vector<int32_t> y1, y2;
    int64_t done = 0, shownHundreds = 0;
    auto counted = [&] {
        if (++done / 100 != shownHundreds) {
            shownHundreds = done / 100;
            progress.Set(step * double(done), 1.0);
        }
    };
    for (int64_t b = 0; b < firstCount; ++b) {
        const int64_t start = b * n;
        // The second-pass block half a block back goes over this one's first half, so
        // it is added after it; it is read first to keep the reads going forward.
        filterBlock(start - halfN, prev2, y2);
        counted();
        filterBlock(start, prev1, y1);
        counted();
        addBlock(start, y1);
        addBlock(start - halfN, y2);
        flushTo(std::min<int64_t>(start + halfN, length));
    }
    if (secondCount > firstCount) {
        const int64_t start = firstCount * n - halfN;
        filterBlock(start, prev2, y2);
        counted();
        addBlock(start, y2);
    }
    flushTo(length);
    result = writer.Finish();
    progress.Finish();
}

} // namespace FFTKelmoMod
