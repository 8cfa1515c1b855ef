#include "effects/FFTKelmoMod.h"

#include "../support/BlockLists.h"
#include "../support/ScriptedResponder.h"
#include "../support/TempStore.h"
#include "ModelRun.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <stdexcept>

using namespace FFTKelmoMod;

namespace {

class NoiseEngine : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    TempStore t{4096};
    QTemporaryDir dir;
    QString path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(NoiseEngine, TablesRefuseSizesThatAreNotPowersOfTwo)
{
    ScriptedResponder boxes;
    for (int i = 0; i < 5; ++i)
        boxes.answer(vbOK);
    for (int32_t n : {0, 1, 3, 1000, -8}) {
        EXPECT_FALSE(FftTablesPrepare(n)) << n;
        EXPECT_EQ(FftSize, 0);
    }
    EXPECT_EQ(boxes.shown().size(), 5u);
    EXPECT_EQ(boxes.shown().front().text, QStringLiteral("Failed to FFT"));

    ASSERT_TRUE(FftTablesPrepare(8));
    EXPECT_EQ(FftLog2, 3);
    EXPECT_EQ(FftBitRev, (std::vector<int32_t>{0, 4, 2, 6, 1, 5, 3, 7}));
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
        FftForward(x.data(), real.data(), n);
        double peak = 0;
        for (int k = 0; k < n; ++k)
            peak = std::max({peak, std::fabs(re[k].toDouble()), std::fabs(im[k].toDouble())});
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(real[size_t(k)], re[k].toDouble(), 2e-6 * peak) << "bin " << k << " of " << n;
            EXPECT_NEAR(FftImag[size_t(k)], im[k].toDouble(), 2e-6 * peak) << "bin " << k << " of " << n;
        }
    }
}

TEST_F(NoiseEngine, InverseOfUntouchedSpectrumGivesTheBlockBack)
{
    const std::vector<int16_t> x = TestSignal(1024, 44100, 16, 3);
    std::vector<float> real(1024);
    std::vector<int32_t> y(1024);
    FftForward(x.data(), real.data(), 1024);
    FftInverse(real.data(), y.data(), 1024);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(y[i], x[i], 1) << "sample " << i;
}

TEST_F(NoiseEngine, ProfileMatchesOnlyItsOwnFormat)
{
    EXPECT_FALSE(NoiseProfileMatches(16, 44100, 1024));
    auto noise = ListOf(t.store, TestSignal(3000, 44100, 16, 8), 3000);
    NoiseProfileDefine(1024, *noise, 16, 44100);
    EXPECT_EQ(NoiseProfileSize, 1024);
    EXPECT_EQ(NoiseProfile[0], 0.0f);
    const std::tuple<int32_t, int32_t, int32_t, bool> cases[] = {
        {16, 44100, 1024, true}, {16, 22050, 1024, false}, {8, 44100, 1024, false}, {16, 44100, 512, false}};
    for (auto [bits, rate, n, want] : cases)
        EXPECT_EQ(NoiseProfileMatches(bits, rate, n), want) << bits << " " << rate << " " << n;

    // Too short to hold a block: the old profile is gone and no new one is made.
    auto shortNoise = ListOf(t.store, TestSignal(1000, 44100, 16, 8), 1000);
    EXPECT_THROW(NoiseProfileDefine(1024, *shortNoise, 16, 44100), std::invalid_argument);
    EXPECT_FALSE(NoiseProfileMatches(16, 44100, 1024));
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
        NoiseProfileDefine(1024, *noiseList, c.bits, 44100);
        auto source = ListOf(t.store, x, 2500);
        std::unique_ptr<BlockCarrBuffClass> result;
        NoiseFilterApply(*source, result, 1.0f);
        const std::vector<int16_t> got = ListSamples(*result);
        EXPECT_EQ(FirstDifference(got, ReadRaw(path("out.raw")), 2), "");
        // The window starts at 0, and what follows the last whole block stays silent.
        ASSERT_EQ(int(got.size()), c.n);
        EXPECT_EQ(got[0], 0);
        for (int k = c.n / 1024 * 1024; k < c.n; ++k)
            ASSERT_EQ(got[size_t(k)], 0) << "sample " << k + 1;
    }
}

TEST_F(NoiseEngine, ZeroProfileKeepsTheBlockUnderTheWindows)
{
    // A silent profile removes nothing: in the middle the two windows add to about
    // one. The tone has no offset in any block, as the filter drops each block's.
    auto silence = ListOf(t.store, std::vector<int16_t>(2048, 0), 2048);
    NoiseProfileDefine(1024, *silence, 16, 8000);
    std::vector<int16_t> x(4096);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = int16_t(std::lround(10000 * std::sin(2 * M_PI * 1000 * double(k) / 8000 + 0.3)));
    auto source = ListOf(t.store, x, 4096);
    std::unique_ptr<BlockCarrBuffClass> result;
    NoiseFilterApply(*source, result, 1.0f);
    const std::vector<int16_t> got = ListSamples(*result);
    for (int k = 600; k < 3000; ++k)
        ASSERT_NEAR(got[size_t(k)], x[size_t(k)], 40) << "sample " << k + 1;
}

} // namespace
