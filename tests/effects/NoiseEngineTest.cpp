#include "effects/noise_filter/FFTKelmoMod.h"

#include "../support/BlockLists.h"
#include "../support/ScriptedResponder.h"
#include "../support/TempStore.h"
#include "ModelRun.h"
#include "ToneLevel.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

using namespace FFTKelmoMod;

namespace {

class NoiseEngine : public ::testing::Test {
protected:
    TempStore t{4096};
    FftTables fft;
    NoiseProfile profile;
    QTemporaryDir dir;
    QString path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(NoiseEngine, TablesRefuseSizesThatAreNotPowersOfTwo)
{
    ScriptedResponder boxes;
    for (int i = 0; i < 5; ++i)
        boxes.answer(vbOK);
    for (int32_t n : {0, 1, 3, 1000, -8}) {
        EXPECT_FALSE(FftTablesPrepare(fft, n)) << n;
        EXPECT_EQ(fft.Size, 0);
    }
    EXPECT_EQ(boxes.shown().size(), 5u);
    EXPECT_EQ(boxes.shown().front().text, QStringLiteral("Failed to FFT"));

    ASSERT_TRUE(FftTablesPrepare(fft, 8));
    EXPECT_EQ(fft.Log2, 3);
    EXPECT_EQ(fft.BitRev, (std::vector<int32_t>{0, 4, 2, 6, 1, 5, 3, 7}));
    const std::tuple<int32_t, uint8_t, int32_t> reversals[] = {{1, 10, 512}, {0x2AB, 10, 0x355}, {6, 2, 1}, {5, 0, 0}};
    for (auto [index, bits, want] : reversals)
        EXPECT_EQ(IndexBitsReverse(index, bits), want) << index << "/" << int(bits);
}

TEST_F(NoiseEngine, ForwardTransformMatchesNumpy)
{
    for (int n : {8, 1024}) {
        std::vector<int16_t> x = TestSignal(n, 44100, 16, unsigned(n));
        WriteRaw(path("block.raw"), x);
        const QStringList lines = RunModel({QStringLiteral("fft"), path("block.raw")}).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 2);
        const QStringList re = lines[0].split(QLatin1Char(' ')), im = lines[1].split(QLatin1Char(' '));
        std::vector<float> real(static_cast<size_t>(n));
        FftForward(fft, x.data(), real.data(), n);
        double peak = 0;
        for (int k = 0; k < n; ++k)
            peak = std::max({peak, std::fabs(re[k].toDouble()), std::fabs(im[k].toDouble())});
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(real[size_t(k)], re[k].toDouble(), 2e-6 * peak) << "bin " << k << " of " << n;
            EXPECT_NEAR(fft.Imag[size_t(k)], im[k].toDouble(), 2e-6 * peak) << "bin " << k << " of " << n;
        }
    }
}

TEST_F(NoiseEngine, InverseOfUntouchedSpectrumGivesTheBlockBack)
{
    const std::vector<int16_t> x = TestSignal(1024, 44100, 16, 3);
    std::vector<float> real(1024);
    std::vector<int32_t> y(1024);
    FftForward(fft, x.data(), real.data(), 1024);
    FftInverse(fft, real.data(), y.data(), 1024);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(y[i], x[i], 1) << "sample " << i;
}

TEST_F(NoiseEngine, ProfileMatchesOnlyItsOwnFormat)
{
    EXPECT_FALSE(profile.Matches(16, 44100, 1024));
    auto noise = ListOf(t.store, TestSignal(3000, 44100, 16, 8), 3000);
    NoiseProfileDefine(profile, 1024, *noise, 16, 44100);
    EXPECT_EQ(profile.Size, 1024);
    EXPECT_EQ(profile.Magnitudes[0], 0.0f);
    const std::tuple<int32_t, int32_t, int32_t, bool> cases[] = {
        {16, 44100, 1024, true}, {16, 22050, 1024, false}, {8, 44100, 1024, false}, {16, 44100, 512, false}};
    for (auto [bits, rate, n, want] : cases)
        EXPECT_EQ(profile.Matches(bits, rate, n), want) << bits << " " << rate << " " << n;

    // Too short to hold a block: the old profile is gone and no new one is made.
    auto shortNoise = ListOf(t.store, TestSignal(1000, 44100, 16, 8), 1000);
    EXPECT_THROW(NoiseProfileDefine(profile, 1024, *shortNoise, 16, 44100), std::invalid_argument);
    EXPECT_FALSE(profile.Matches(16, 44100, 1024));
}

TEST_F(NoiseEngine, FilterMatchesNumpyModel)
{
    const struct {
        int bits, n;
        unsigned seed;
    } cases[] = {{16, 1024, 1}, {16, 3000, 2}, {16, 70000, 3}, {8, 20000, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.n) + " samples");
        std::vector<int16_t> noise = TestSignal(5000, 44100, c.bits, c.seed + 100);
        for (int16_t& v : noise)
            v = int16_t(v / 6);
        const std::vector<int16_t> x = TestSignal(c.n, 44100, c.bits, c.seed);
        WriteRaw(path("noise.raw"), noise);
        WriteRaw(path("in.raw"), x);
        RunModel({QStringLiteral("noise"), path("noise.raw"), path("in.raw"), path("out.raw"),
                  QString::number(c.bits), QStringLiteral("1024")});
        auto noiseList = ListOf(t.store, noise, 1777);
        NoiseProfileDefine(profile, 1024, *noiseList, c.bits, 44100);
        auto source = ListOf(t.store, x, 2500);
        std::unique_ptr<BlockCarrBuffClass> result;
        NoiseFilterApply(profile, *source, result, 1.0f);
        const std::vector<int16_t> got = ListSamples(*result);
        EXPECT_EQ(FirstDifference(got, ReadRaw(path("out.raw")), 2), "");
    }
}

// Where the two passes put their blocks. Before: the first pass every n from 0 for
// as long as its blocks start within the selection, the second every n from n/2
// within the whole blocks only, so that its first half block and the last whole
// block's second half had one pass alone. Edges: the second pass starts at -n/2 and
// also goes on for as long as its blocks start within the selection.
enum class Layout { Before, Edges };

// The filter written out plainly on whole arrays with the engine's transforms: each
// block read from the selection padded with zeros on both sides, filtered,
// Hann-windowed and added, first pass first, and the result cut to the selection.
std::vector<int16_t> ReferenceFilter(const NoiseProfile& profile, const std::vector<int16_t>& x, int32_t n, int bits,
                                     Layout layout)
{
    FftTables fft;
    const int64_t length = int64_t(x.size()), blocks = length / n, half = n / 2;
    // Sample k of the selection is padded[k + n].
    std::vector<int16_t> padded(size_t(n), 0);
    padded.insert(padded.end(), x.begin(), x.end());
    padded.resize(padded.size() + 2 * size_t(n), 0);
    std::vector<double> window(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const float h = float(3.14159265358979 / double(n - 1) * double(i) * 2.0 - 3.14159265358979 / 2.0);
        window[size_t(i)] = double(float((std::sin(double(h)) + 1.0) / 2.0));
    }
    const double lo = bits == 8 ? -128 : -32768, hi = bits == 8 ? 127 : 32767;
    std::vector<double> out(padded.size(), 0.0);
    const auto pass = [&](int64_t first, int64_t end) {
        int32_t prev = 0;
        std::vector<float> re(static_cast<size_t>(n));
        std::vector<int32_t> y(static_cast<size_t>(n));
        for (int64_t s = first; s < end; s += n) {
            const size_t at = size_t(s + n);
            FftForward(fft, &padded[at], re.data(), n);
            re[0] = 0;
            for (int32_t k = 1; k < n; ++k) {
                const float p = profile.Magnitudes[size_t(k)];
                float& r = re[size_t(k)];
                r = r > 0 ? std::max(r - p, 0.0f) : r < 0 ? std::min(r + p, 0.0f) : 0.0f;
            }
            FftInverse(fft, re.data(), y.data(), n);
            y[0] = int32_t(std::nearbyint((double(prev) + double(y[1])) / 2.0));
            prev = y[size_t(n - 1)];
            for (int32_t i = 0; i < n; ++i) {
                double& o = out[at + size_t(i)];
                o = std::clamp(std::nearbyint(window[size_t(i)] * y[size_t(i)] + o), lo, hi);
            }
        }
    };
    pass(0, length);
    if (layout == Layout::Before)
        pass(half, (blocks - 1) * n);
    else
        pass(-half, length);
    return std::vector<int16_t>(out.begin() + n, out.begin() + n + std::ptrdiff_t(length));
}

std::vector<int16_t> Part(const std::vector<int16_t>& v, int64_t from, int64_t to)
{
    return std::vector<int16_t>(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(to));
}

// Samples that were under a block of each pass before (n/2 up to half a block short
// of the last whole block's end) come out bit for bit as they did; the rest, the
// edges, follow the reference with a second-pass block over each end. Loud signals
// that clip, an offset, both depths, and lengths around the block and its half.
TEST_F(NoiseEngine, SamplesUnderBothPassesStayAsTheyWereAndTheEdgesFollowTheReference)
{
    constexpr int32_t n = 1024;
    const struct {
        int bits;
        int32_t length;
    } cases[] = {
        {16, 70000},         // 68 whole blocks and 368 more
        {16, 40 * n},        // ends on a block boundary
        {16, 20 * n + 512},  // half a block more
        {16, 20 * n + 513},
        {8, 20000},
        {8, 16 * n},
        {16, 2 * n},         // the last pass-2 block before was the only one
        {16, 1500},          // one whole block: nothing was under both passes
        {16, n},
        {16, 700},           // shorter than one block
        {16, 300},           // shorter than half a block
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.length) + " samples");
        std::vector<int16_t> noise = TestSignal(5000, 44100, c.bits, unsigned(c.length) + 7);
        for (int16_t& v : noise)
            v = int16_t(v / 6);
        auto noiseList = ListOf(t.store, noise, 1777);
        NoiseProfileDefine(profile, n, *noiseList, c.bits, 44100);
        const std::vector<int16_t> x = TestSignal(c.length, 44100, c.bits, unsigned(c.length));
        auto source = ListOf(t.store, x, 2500);
        std::unique_ptr<BlockCarrBuffClass> result;
        NoiseFilterApply(profile, *source, result, 1.0f);
        const std::vector<int16_t> got = ListSamples(*result);
        ASSERT_EQ(got.size(), x.size());

        const int64_t bothFrom = n / 2, bothTo = std::max<int64_t>(c.length / n * n - n / 2, bothFrom);
        const std::vector<int16_t> before = ReferenceFilter(profile, x, n, c.bits, Layout::Before);
        EXPECT_EQ(FirstDifference(Part(got, bothFrom, bothTo), Part(before, bothFrom, bothTo)), "")
            << "under both passes, from sample " << bothFrom + 1;
        EXPECT_EQ(FirstDifference(got, ReferenceFilter(profile, x, n, c.bits, Layout::Edges)), "");
    }
}

// A steady 440 Hz tone in faint noise, the profile from the noise alone: the level
// (the filtered RMS against the input's over short windows) keeps to the middle's
// from the selection's first sample to its last, over the last whole block's end and
// through the tail, and no stretch falls to silence.
TEST_F(NoiseEngine, LevelOfASteadyToneHoldsAcrossTheWholeSelection)
{
    constexpr int32_t n = 1024, rate = 44100;
    const struct {
        const char* what;
        int bits;
        int32_t length;
    } cases[] = {
        {"whole blocks and 412 more", 16, 40 * n + 412},
        {"whole blocks and 659 more", 16, 40 * n + 659},
        {"ends on a block boundary", 16, 30 * n},
        {"8 bits, whole blocks and 659 more", 8, 30 * n + 659},
        {"8 bits, ends on a block boundary", 8, 20 * n},
        {"exactly one block", 16, n},
        {"shorter than one block", 16, 700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double amplitude = c.bits == 8 ? 90 : 12000, noiseLevel = c.bits == 8 ? 3 : 300;
        std::mt19937 rng(unsigned(c.length));
        std::uniform_real_distribution<double> u(-1, 1);
        std::vector<int16_t> noise(static_cast<size_t>(20 * n)), x(static_cast<size_t>(c.length));
        for (int16_t& v : noise)
            v = int16_t(std::lround(noiseLevel * u(rng)));
        for (size_t k = 0; k < x.size(); ++k)
            x[k] = int16_t(
                std::lround(amplitude * std::sin(2 * M_PI * 440 * double(k) / rate + 0.7) + noiseLevel * u(rng)));
        auto noiseList = ListOf(t.store, noise, 3000);
        NoiseProfileDefine(profile, n, *noiseList, c.bits, rate);
        auto source = ListOf(t.store, x, 2500);
        std::unique_ptr<BlockCarrBuffClass> result;
        NoiseFilterApply(profile, *source, result, 1.0f);
        const std::vector<int16_t> got = ListSamples(*result);
        ASSERT_EQ(got.size(), x.size());

        // The middle of a long selection, else the whole of a short one.
        const double middle = c.length >= 4 * n ? LevelRatio(got, x, 2 * n, c.length - 2 * n)
                                                : LevelRatio(got, x, 0, c.length);
        EXPECT_NEAR(middle, 1.0, 0.05);
        // Windows of 256 samples every 64 take in the selection's first and last and
        // those around the last whole block's end.
        const LevelSweep sweep = SweepLevels(got, x, 256, 64);
        EXPECT_GE(sweep.lowest, 0.97 * middle) << "samples from " << sweep.lowestAt + 1;
        EXPECT_LE(sweep.highest, 1.03 * middle) << "samples from " << sweep.highestAt + 1;
        EXPECT_LE(LongestZeroRun(got), std::max<int64_t>(LongestZeroRun(x), 1));
    }
}

TEST_F(NoiseEngine, ZeroProfileKeepsTheBlockUnderTheWindows)
{
    // A silent profile removes nothing: the two windows add to about one everywhere,
    // at both ends of the selection too. The tone has no offset in any block, as the
    // filter drops each block's.
    auto silence = ListOf(t.store, std::vector<int16_t>(2048, 0), 2048);
    NoiseProfileDefine(profile, 1024, *silence, 16, 8000);
    for (int32_t length : {4096, 4096 + 300, 4096 + 600, 1024, 600}) {
        SCOPED_TRACE(length);
        std::vector<int16_t> x(static_cast<size_t>(length));
        for (size_t k = 0; k < x.size(); ++k)
            x[k] = int16_t(std::lround(10000 * std::sin(2 * M_PI * 1000 * double(k) / 8000 + 0.3)));
        auto source = ListOf(t.store, x, 4096);
        std::unique_ptr<BlockCarrBuffClass> result;
        NoiseFilterApply(profile, *source, result, 1.0f);
        const std::vector<int16_t> got = ListSamples(*result);
        ASSERT_EQ(got.size(), x.size());
        for (size_t k = 0; k < x.size(); ++k)
            ASSERT_NEAR(got[k], x[k], 40) << "sample " << k + 1;
    }
}

} // namespace
