#include "effects/BandEngine.h"
#include "platform/ServicesOverride.h"
#include "storage/BlockListWriter.h"
#include "storage/Progress.h"
#include "storage/StorageServices.h"

#include "../support/BlockLists.h"
#include "../support/TempStore.h"
#include "ModelRun.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

namespace {

TEST(BandLaw, GainsEdgesAndWidths)
{
    const std::pair<int, double> gains[] = {{-50, 0}, {-25, 0.2495}, {0, 0.7719}, {7, 1.0018}, {25, 1.8657}, {50, 4.1558}};
    for (auto [step, want] : gains)
        EXPECT_NEAR(band::Gain(step), want, 5e-5) << "step " << step;

    const std::vector<int32_t> five = band::Edges(5);
    ASSERT_EQ(five.size(), 5u);
    EXPECT_EQ((std::vector<int32_t>(five.begin(), five.begin() + 3)), (std::vector<int32_t>{20, 112, 632}));
    EXPECT_TRUE(five[4] == 20000 || five[4] == 19996) << five[4];
    for (int count : {2, 8, 16, 50})
        for (int32_t e : band::Edges(count))
            EXPECT_EQ(e % 4, 0);

    // 8000 Hz, 10 bands: the two highest bands lie above the rate, the next has W = 1.
    const std::vector<int32_t> ten = band::Edges(10);
    EXPECT_EQ(band::HalfWidth(8000, ten[9]), 0);
    EXPECT_EQ(band::HalfWidth(8000, ten[8]), 0);
    EXPECT_EQ(band::HalfWidth(8000, ten[7]), 1);
}

struct EqCase {
    int rate, bits, n, bands, cut;
    unsigned seed;
};

class BandModel : public ::testing::Test {
protected:
    TempStore t{4096};
    QTemporaryDir dir;
    QString path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(BandModel, EqualizeMatchesIntegerModel)
{
    const EqCase cases[] = {
        {44100, 16, 100000, 8, 7777, 1}, // crosses blocks and the engine's chunks
        {44100, 16, 30000, 50, 30000, 2},
        {8000, 16, 20000, 10, 5000, 3}, // two bands above the rate
        {44100, 8, 30000, 5, 4096, 4},
        {8000, 8, 3000, 16, 1000, 5}, // low bands longer than the input
        {22050, 16, 40, 6, 40, 6},    // every band but the top ones too wide
    };
    for (const EqCase& c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.rate) + " bits " + std::to_string(c.bits) + " bands "
                     + std::to_string(c.bands));
        const std::vector<int16_t> x = TestSignal(c.n, c.rate, c.bits, c.seed);
        std::mt19937 rng(c.seed);
        EqGainsRecord g;
        g.Count = c.bands;
        QStringList args{QStringLiteral("eq"), path("in.raw"), path("out.raw"), QString::number(c.rate),
                         QString::number(c.bits)};
        for (int i = 0; i < c.bands; ++i) {
            g.Bands.push_back(int32_t(rng() % 101) - 50);
            args << QString::number(g.Bands.back());
        }
        WriteRaw(path("in.raw"), x);
        RunModel(args);
        auto source = ListOf(t.store, x, c.cut);
        std::unique_ptr<BlockCarrBuffClass> result;
        EqualizeBands(*source, c.rate, c.bits, g, result, 1.0f);
        ASSERT_TRUE(result);
        EXPECT_EQ(FirstDifference(ListSamples(*result), ReadRaw(path("out.raw"))), "");
        EXPECT_EQ(ListSamples(*source), x) << "the source changed";
    }
    EXPECT_EQ(t.store.CheckConsistency(), "");
}

TEST_F(BandModel, EqualizeSilencesWhenEveryBandIsCutOrLeftOut)
{
    const std::vector<int16_t> x = TestSignal(5000, 44100, 16, 9);
    auto source = ListOf(t.store, x, 5000);
    std::unique_ptr<BlockCarrBuffClass> result;
    EqualizeBands(*source, 44100, 16, EqGainsRecord{std::vector<int32_t>(8, -50), 8}, result, 1.0f);
    EXPECT_EQ(ListSamples(*result), std::vector<int16_t>(5000, 0));

    // 8000 Hz, 2 bands: the top edge lies above the rate and the bottom window is
    // longer than the input, so nothing is processed.
    auto tiny = ListOf(t.store, {100, -200, 300}, 3);
    EqualizeBands(*tiny, 8000, 16, EqGainsRecord{std::vector<int32_t>(2, 7), 2}, result, 1.0f);
    EXPECT_EQ(ListSamples(*result), std::vector<int16_t>(3, 0));
}

TEST_F(BandModel, SplitMatchesModelBandByBand)
{
    const struct {
        int rate, bits, n, bands;
    } cases[] = {{44100, 16, 40000, 6}, {8000, 8, 2000, 10}};
    for (const auto& c : cases) {
        const std::vector<int16_t> x = TestSignal(c.n, c.rate, c.bits, 11);
        WriteRaw(path("in.raw"), x);
        RunModel({QStringLiteral("split"), path("in.raw"), path("band"), QString::number(c.rate),
                  QString::number(c.bits), QString::number(c.bands)});
        auto source = ListOf(t.store, x, 3333);
        std::vector<std::unique_ptr<BlockCarrBuffClass>> bands;
        BandSplit(*source, c.rate, c.bits, c.bands, bands, 1.0f, true);
        ASSERT_EQ(int(bands.size()), c.bands);
        for (int i = 1; i <= c.bands; ++i)
            EXPECT_EQ(FirstDifference(ListSamples(*bands[size_t(i - 1)]),
                                      ReadRaw(path("band") + QString::number(i) + QStringLiteral(".raw"))),
                      "")
                << "band " << i << " at " << c.rate << " Hz";
    }
}

TEST_F(BandModel, LevelsMatchModelAndRebuildEdges)
{
    const struct {
        int rate, n, bands;
    } cases[] = {{44100, 1102, 10}, {44100, 1102, 5}, {8000, 512, 10}, {96000, 4096, 10}, {44100, 6, 5}};
    std::vector<int32_t> levels(3, 999);
    // One engine through every case, so its edges must follow the count.
    BandEngine engine;
    for (const auto& c : cases) {
        const std::vector<int16_t> x = TestSignal(c.n, c.rate, 16, 21);
        WriteRaw(path("in.raw"), x);
        const QString want = RunModel({QStringLiteral("levels"), path("in.raw"), QString::number(c.rate),
                                       QString::number(c.bands)})
                                 .trimmed();
        engine.LevelsAnalyse(x, c.bands, c.rate, 16, levels);
        EXPECT_EQ(engine.Edges.Count, c.bands);
        // A caller keeping no tables gets the same levels.
        std::vector<int32_t> fresh;
        BandLevelsAnalyse(x, c.bands, c.rate, 16, fresh);
        EXPECT_EQ(fresh, levels);
        QStringList got;
        for (int32_t v : levels)
            got << QString::number(v);
        EXPECT_EQ(got.join(QLatin1Char(' ')).toStdString(), want.toStdString()) << c.rate << " Hz, " << c.bands;
    }
}

// Records what a pass shows on the shared bar.
struct ProgressLog : ProgressView {
    std::vector<float> values;
    int shows = 0, hides = 0;
    void ShowProgress(uint32_t) override { ++shows; }
    void SetProgress(float v) override { values.push_back(v); }
    void HideProgress() override { ++hides; }
};

TEST(BandStreaming, LongChannelUnderSmallBudgetKeepsNothingBehind)
{
    TempStore t(8192, 256 * 1024); // a few blocks' worth of memory
    ProgressLog log;
    ServicesOverride services(storage::Services());
    services->progress = &log;
    progress::Set(0.0f);
    const int n = 1500000;
    auto count = [&] {
        int live = 0;
        for (int32_t b = 1; b <= t.store.BlockCount(); ++b)
            live += t.store.Block(b).Type != BlkFree;
        return live;
    };
    {
        BlockListWriter w(t.store);
        std::vector<int16_t> chunk = TestSignal(50000, 44100, 16, 5);
        for (int i = 0; i < n / 50000; ++i)
            w.Append(chunk.data(), int32_t(chunk.size()));
        auto source = w.Finish();
        const int sourceBlocks = count();
        std::unique_ptr<BlockCarrBuffClass> result;
        EqualizeBands(*source, 44100, 16, EqGainsRecord{std::vector<int32_t>(50, 7), 50}, result, 0.5f);
        EXPECT_EQ(result->WaveINos, n);
        EXPECT_EQ(count(), sourceBlocks + result->BlockCountInList()) << "blocks left by the split";
        EXPECT_LE(t.store.MemoryUsed(), 256 * 1024 + 2 * 8192 * 2);
        EXPECT_EQ(t.store.CheckConsistency(), "");
    }
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(OrphanFiles(t).isEmpty()) << OrphanFiles(t).join(QLatin1Char(' ')).toStdString();

    EXPECT_EQ(log.shows, 1);
    EXPECT_EQ(log.hides, 1);
    ASSERT_FALSE(log.values.empty());
    EXPECT_TRUE(std::is_sorted(log.values.begin(), log.values.end()));
    EXPECT_GT(log.values.size(), 5u);
    EXPECT_FLOAT_EQ(log.values.back(), 0.5f);
}

} // namespace
