#include "effects/noise_filter/FFTKelmoMod.h"

#include "../support/BlockLists.h"
#include "../support/ScriptedResponder.h"
#include "../support/TempStore.h"
#include "ModelRun.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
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
        // The window starts at 0.
        ASSERT_EQ(int(got.size()), c.n);
        EXPECT_EQ(got[0], 0);
    }
}

// The filter written out plainly on whole arrays with the engine's transforms:
// first-pass blocks every n from 0, second-pass blocks every n from n/2 within the
// whole blocks, each filtered, Hann-windowed and added, first pass first. With
// tailBlock the first pass takes one more block over what follows the last whole
// block, zero-padded and cut to the length; without it that part stays silent, as
// the filter once left it.
std::vector<int16_t> ReferenceFilter(const NoiseProfile& profile, const std::vector<int16_t>& x, int32_t n, int bits,
                                     bool tailBlock)
{
    FftTables fft;
    const size_t length = x.size(), blocks = length / size_t(n);
    const size_t firstPass = blocks + (tailBlock && length % size_t(n) != 0 ? 1 : 0);
    std::vector<int16_t> padded(x);
    padded.resize(std::max(length, firstPass * size_t(n)), 0);
    std::vector<double> window(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const float h = float(3.14159265358979 / double(n - 1) * double(i) * 2.0 - 3.14159265358979 / 2.0);
        window[size_t(i)] = double(float((std::sin(double(h)) + 1.0) / 2.0));
    }
    const double lo = bits == 8 ? -128 : -32768, hi = bits == 8 ? 127 : 32767;
    std::vector<double> out(padded.size(), 0.0);
    const auto pass = [&](size_t first, size_t count) {
        int32_t prev = 0;
        std::vector<float> re(static_cast<size_t>(n));
        std::vector<int32_t> y(static_cast<size_t>(n));
        for (size_t b = 0; b < count; ++b) {
            const size_t s = first + b * size_t(n);
            FftForward(fft, &padded[s], re.data(), n);
            re[0] = 0;
            for (int32_t k = 1; k < n; ++k) {
                const float p = profile.Magnitudes[size_t(k)];
                float& r = re[size_t(k)];
                r = r > 0 ? std::max(r - p, 0.0f) : r < 0 ? std::min(r + p, 0.0f) : 0.0f;
            }
            FftInverse(fft, re.data(), y.data(), n);
            y[0] = int32_t(std::nearbyint((double(prev) + double(y[1])) / 2.0));
            prev = y[size_t(n - 1)];
            for (int32_t i = 0; i < n; ++i)
                out[s + size_t(i)] = std::clamp(std::nearbyint(window[size_t(i)] * y[size_t(i)] + out[s + size_t(i)]), lo, hi);
        }
    };
    pass(0, firstPass);
    pass(size_t(n / 2), blocks > 0 ? blocks - 1 : 0);
    return std::vector<int16_t>(out.begin(), out.begin() + std::ptrdiff_t(length));
}

// A tone selection whose length is no multiple of the block: what follows the last
// whole block is filtered as a zero-padded block, not left silent, and everything
// before it is what the filter always gave.
TEST_F(NoiseEngine, TailAfterTheLastWholeBlockIsFilteredNotSilenced)
{
    constexpr int32_t n = 2048;
    std::vector<int16_t> noise = TestSignal(3 * n, 44100, 16, 21);
    for (int16_t& v : noise)
        v = int16_t(v / 40);
    auto noiseList = ListOf(t.store, noise, 1777);
    NoiseProfileDefine(profile, n, *noiseList, 16, 44100);
    const struct {
        const char* what;
        int32_t length;
    } cases[] = {
        {"whole blocks and 952 more", 10 * n + 952},
        {"shorter than one block", 1500},
        {"whole blocks only", 4 * n},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int16_t> x(static_cast<size_t>(c.length));
        for (size_t k = 0; k < x.size(); ++k)
            x[k] = int16_t(std::lround(10000 * std::sin(2 * M_PI * 440 * double(k) / 44100 + 0.3)));
        auto source = ListOf(t.store, x, 3001);
        std::unique_ptr<BlockCarrBuffClass> result;
        NoiseFilterApply(profile, *source, result, 1.0f);
        const std::vector<int16_t> got = ListSamples(*result);
        ASSERT_EQ(got.size(), x.size());

        const size_t whole = size_t(c.length / n * n);
        const std::vector<int16_t> before = ReferenceFilter(profile, x, n, 16, false);
        EXPECT_EQ(FirstDifference(std::vector<int16_t>(got.begin(), got.begin() + std::ptrdiff_t(whole)),
                                  std::vector<int16_t>(before.begin(), before.begin() + std::ptrdiff_t(whole))),
                  "")
            << "the whole blocks change";
        EXPECT_EQ(FirstDifference(got, ReferenceFilter(profile, x, n, 16, true)), "");
        // Only the window's own start may round to silence.
        const auto silent = std::count(got.begin() + std::ptrdiff_t(whole), got.end(), int16_t(0));
        EXPECT_LE(silent, 20) << "of " << got.size() - whole << " samples after the whole blocks";
    }
}

TEST_F(NoiseEngine, ZeroProfileKeepsTheBlockUnderTheWindows)
{
    // A silent profile removes nothing: in the middle the two windows add to about
    // one. The tone has no offset in any block, as the filter drops each block's.
    auto silence = ListOf(t.store, std::vector<int16_t>(2048, 0), 2048);
    NoiseProfileDefine(profile, 1024, *silence, 16, 8000);
    std::vector<int16_t> x(4096);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = int16_t(std::lround(10000 * std::sin(2 * M_PI * 1000 * double(k) / 8000 + 0.3)));
    auto source = ListOf(t.store, x, 4096);
    std::unique_ptr<BlockCarrBuffClass> result;
    NoiseFilterApply(profile, *source, result, 1.0f);
    const std::vector<int16_t> got = ListSamples(*result);
    for (int k = 600; k < 3000; ++k)
        ASSERT_NEAR(got[size_t(k)], x[size_t(k)], 40) << "sample " << k + 1;
}

} // namespace
