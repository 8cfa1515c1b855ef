/*
 * Checks the band engine's gain and edge tables, equaliser, band splitter and level meter against
 * three yardsticks: fixed numbers, files written by a separate model run, and a plain per-sample
 * cascade defined here. In that cascade a stage takes a moving average of its input, keeps input
 * minus average as its band and hands the average to the next, lower stage. The equaliser and
 * level references are both built on those stages. Test signals come from fixed seeds, so a
 * failure repeats exactly. Comparisons are exact, because the engine works in integers whose
 * rounding and clamping order is part of the result.
 */
#include "effects/BandEngine.h"
#include "effects/EffectsCommon.h"
#include "platform/ServicesOverride.h"
#include "storage/BlockListWriter.h"
#include "storage/Progress.h"
#include "storage/SampleRound.h"
#include "storage/StorageServices.h"

#include "../support/BlockLists.h"
#include "../support/TempStore.h"
#include "ModelRun.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <cstring>
#include <limits>

namespace {

TEST(BandLaw, GainsEdgesAndWidths)
{
    // Step -50 must be a true zero, not just a small gain, because a later test expects pure
    // silence from it. Step 0 is not unity; step 7 is the one close to 1. The tolerance is half a
    // unit in the fourth decimal, the precision of the expected values.
    const std::pair<int, double> gains[] = {{-50, 0}, {-25, 0.2495}, {0, 0.7719}, {7, 1.0018}, {25, 1.8657}, {50, 4.1558}};
    for (auto [step, want] : gains)
        EXPECT_NEAR(band::Gain(step), want, 5e-5) << "step " << step;

    const std::vector<int32_t> five = band::Edges(5);
    ASSERT_EQ(five.size(), 5u);
    EXPECT_EQ((std::vector<int32_t>(five.begin(), five.begin() + 3)), (std::vector<int32_t>{20, 112, 632}));
    // Either value is accepted for the top edge; both are multiples of 4, which is the rule
    // checked for the other counts below.
    EXPECT_TRUE(five[4] == 20000 || five[4] == 19996) << five[4];
    for (int count : {2, 8, 16, 50})
        for (int32_t e : band::Edges(count))
            EXPECT_EQ(e % 4, 0);

    // 8000 Hz, 10 bands: the two highest bands lie above the rate, the next has W = 1.
    const std::vector<int32_t> ten = band::Edges(10);
    // Edges are indexed from 0 while bands count from 1, so ten[9] belongs to band 10. A
    // half-width of 0 leaves no samples to average, which is why such a band is left out.
    EXPECT_EQ(band::HalfWidth(8000, ten[9]), 0);
    EXPECT_EQ(band::HalfWidth(8000, ten[8]), 0);
    EXPECT_EQ(band::HalfWidth(8000, ten[7]), 1);
}

// One equaliser run: n is the signal length in samples, cut is handed to ListOf when the source is
// stored, and seed fixes both the signal and the gains.
struct EqCase {
    int rate, bits, n, bands, cut;
    unsigned seed;
};

// Each test gets its own block store and a scratch directory that is deleted with the fixture.
// Cases inside one test share file names, so each case must write its input before running the
// model and read the output before the next case overwrites it.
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
            // The cast to signed comes before the subtraction; an unsigned remainder below 50
            // would wrap otherwise. The result spans -50 to 50, and the same number goes to the
            // engine's record and to the model's arguments so both run on equal gains.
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
        // The engine receives the source by reference, so this proves that equalising reads it
        // without altering a sample.
        EXPECT_EQ(ListSamples(*source), x) << "the source changed";
    }
    EXPECT_EQ(t.store.CheckConsistency(), "");
}

TEST_F(BandModel, EqualizeSilencesWhenEveryBandIsCutOrLeftOut)
{
    const std::vector<int16_t> x = TestSignal(5000, 44100, 16, 9);
    auto source = ListOf(t.store, x, 5000);
    std::unique_ptr<BlockCarrBuffClass> result;
    // The gain at -50 is 0, so each band adds nothing and the sum stays at 0 for the full 5000
    // samples.
    EqualizeBands(*source, 44100, 16, EqGainsRecord{std::vector<int32_t>(8, -50), 8}, result, 1.0f);
    EXPECT_EQ(ListSamples(*result), std::vector<int16_t>(5000, 0));

    // 8000 Hz, 2 bands: the top edge lies above the rate and the bottom window is
    // longer than the input, so nothing is processed.
    auto tiny = ListOf(t.store, {100, -200, 300}, 3);
    // The result pointer still holds the 5000-sample list from the first call. Getting exactly 3
    // zeros back shows that it is replaced and that the output keeps the source length even with
    // no band at work.
    EqualizeBands(*tiny, 8000, 16, EqGainsRecord{std::vector<int32_t>(2, 7), 2}, result, 1.0f);
    EXPECT_EQ(ListSamples(*result), std::vector<int16_t>(3, 0));
}

// The returned vector is ordered from the lowest band up, and entry i - 1 is compared with the
// model's file number i. Bands above the rate still need an entry: the 8000 Hz case has two of
// them yet must return all 10.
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
    // Starts with the wrong size and stale values, so the engine has to resize and overwrite it.
    // Later cases reuse it with the previous case's levels still inside.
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
    // Declared before the override that points to it, so it is destroyed after it and the service
    // pointer never outlives its target.
    ProgressLog log;
    ServicesOverride services(storage::Services());
    services->progress = &log;
    progress::Set(0.0f);
    const int n = 1500000;
    // Counts the blocks in use by walking the store's numbers, which run from 1 to BlockCount()
    // inclusive. Comparing this count before and after a pass reveals temporary blocks that were
    // not released.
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
        // The samples take 3,000,000 bytes against a budget of 262,144, so neither the source nor
        // fifty full-length bands could be held in memory. The last argument is this pass's share
        // of the bar, which is why progress must end at 0.5 after starting from 0.
        EqualizeBands(*source, 44100, 16, EqGainsRecord{std::vector<int32_t>(50, 7), 50}, result, 0.5f);
        EXPECT_EQ(result->WaveINos, n);
        EXPECT_EQ(count(), sourceBlocks + result->BlockCountInList()) << "blocks left by the split";
        // Allows 32,768 bytes above the budget, the size of two runs of 8192 samples at 2 bytes
        // each.
        EXPECT_LE(t.store.MemoryUsed(), 256 * 1024 + 2 * 8192 * 2);
        EXPECT_EQ(t.store.CheckConsistency(), "");
    }
    // The writer, source and result have all left scope here, so the store must have no block in
    // use and no file left over.
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(OrphanFiles(t).isEmpty()) << OrphanFiles(t).join(QLatin1Char(' ')).toStdString();

    EXPECT_EQ(log.shows, 1);
    EXPECT_EQ(log.hides, 1);
    ASSERT_FALSE(log.values.empty());
    EXPECT_TRUE(std::is_sorted(log.values.begin(), log.values.end()));
    // More than five reports means that the bar moves during the work rather than jumping once at
    // the end.
    EXPECT_GT(log.values.size(), 5u);
    EXPECT_FLOAT_EQ(log.values.back(), 0.5f);
}


// The engine's earlier per-sample stage, kept as the reference the streamed one
// must match sample for sample.
class ReferenceStage {
public:
    ReferenceStage(int32_t w, int64_t n, int32_t lowLimit) : w_(w), n_(n), lowLimit_(lowLimit)
    {
        ring_.assign(size_t(2 * w + 1), 0);
    }

    // Appends to lowOut and Bands, so the caller clears lowOut if it wants only the new part. The
    // input must not live in lowOut, because resizing may move it. Room for W extra samples is
    // reserved for the tail that the last piece releases, and both vectors are then cut to what
    // was made.
    void Feed(const int32_t* in, size_t count, std::vector<int32_t>& lowOut)
    {
        const size_t lowAt = lowOut.size(), bandAt = Bands.size();
        lowOut.resize(lowAt + count + size_t(w_));
        Bands.resize(bandAt + count + size_t(w_));
        int32_t* low = lowOut.data() + lowAt;
        int32_t* band = Bands.data() + bandAt;
        size_t made = 0;
        size_t i = 0;
        // The first W samples produce no output; they only fill the look-ahead half of the window.
        // An early piece can end in this loop, leaving the next stage with an empty piece, which
        // is harmless.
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
            for (; i < count; ++i, ++made)
                step(in[i], low[made], band[made]);
        }
        // Once the last input is in, the final sample is fed repeatedly until the W delayed
        // outputs are out. Because this happens inside the same call, the next stage also receives
        // its last input then, and the whole cascade drains without a separate flush.
        if (received_ == n_ && started_)
            for (; produced_ < n_; ++made)
                step(last_, low[made], band[made]);
        lowOut.resize(lowAt + made);
        Bands.resize(bandAt + made);
    }

    std::vector<int32_t> Bands;

private:
    // Ring positions run from 1 to 2W, with slot 0 unused. The older half holds copies of the
    // first sample and the newer half holds the first W inputs. The write position then starts
    // before slot 1 and the read position W slots ahead, at the first real sample.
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
    }

    // With W = 2 and inputs 10, 20, 30, 40 the ring starts as 10, 10, 10, 20 with sum 50. Feeding
    // 30 replaces slot 1, the sum becomes 70, the average 17.5 rounds to 18, and slot 3 gives the
    // band 10 - 18 = -8. The read and write slots stay W apart, so the sample being read has not
    // been overwritten.
    void step(int32_t incoming, int32_t& lowOut, int32_t& bandOut)
    {
        const int32_t span = 2 * w_;
        if (++wi_ > span)
            wi_ = 1;
        if (++di_ > span)
            di_ = 1;
        sum_ += int64_t(incoming) - ring_[size_t(wi_)];
        ring_[size_t(wi_)] = incoming;
        const int32_t low = int32_t(effects::RoundHalfEven(double(sum_) / double(span)));
        // The band is taken from the unlimited average; only the value passed down to the next
        // stage is clamped, and a limit of 0 turns that off.
        bandOut = ring_[size_t(di_)] - low;
        lowOut = lowLimit_ ? std::clamp(low, -lowLimit_, lowLimit_) : low;
        ++produced_;
    }

    int32_t w_;
    int64_t n_;
    int32_t lowLimit_;
    std::vector<int32_t> ring_, head_;
    int64_t sum_ = 0;
    int32_t wi_ = 0, di_ = 0;
    int64_t received_ = 0, produced_ = 0;
    int32_t last_ = 0;
    bool started_ = false;
};

// The earlier cascade over the whole input in pieces of `piece` samples: the bands
// (highest first) with their band numbers.
struct ReferenceCascade {
    std::vector<ReferenceStage> stages;
    std::vector<int32_t> bandNo;

    ReferenceCascade(const std::vector<int16_t>& x, int32_t rate, int32_t count, int32_t lowLimit, size_t piece)
    {
        const int64_t n = int64_t(x.size());
        const std::vector<int32_t> edges = band::Edges(count);
        // Goes from the highest edge, with the narrowest window, down to the lowest. Left-out
        // bands get no stage, so stage positions and band numbers can differ and bandNo keeps the
        // link between them.
        for (int32_t i = count; i >= 1; --i) {
            const int32_t w = band::HalfWidth(rate, edges[size_t(i - 1)]);
            if (band::Skipped(w, n))
                continue;
            stages.emplace_back(w, n, lowLimit);
            bandNo.push_back(i);
        }
        std::vector<int32_t> a, b;
        // The piece size must be above 0 or this loop would not advance. Each stage's average
        // becomes the next stage's input through the swap, and what remains after the last stage
        // is dropped.
        for (size_t from = 0; from < x.size(); from += piece) {
            a.assign(x.begin() + std::ptrdiff_t(from), x.begin() + std::ptrdiff_t(std::min(x.size(), from + piece)));
            for (ReferenceStage& s : stages) {
                b.clear();
                s.Feed(a.data(), a.size(), b);
                a.swap(b);
            }
        }
    }
};

std::vector<int16_t> ReferenceEqualize(const std::vector<int16_t>& x, int32_t rate, int32_t bits,
                                       const EqGainsRecord& gains, size_t piece)
{
    const int32_t f = effects::FullScale(bits);
    const ReferenceCascade c(x, rate, gains.Count, f, piece);
    std::vector<int16_t> out(x.size(), 0);
    if (c.stages.empty())
        return out;
    for (size_t k = 0; k < x.size(); ++k) {
        int32_t acc = 0;
        for (size_t i = 0; i < c.stages.size(); ++i) {
            const double gain = double(band::Gain(gains.Bands[size_t(c.bandNo[i] - 1)]));
            // Rounding and clamping after every band makes the order matter. At full scale 127,
            // adding 120, 20 and -10 gives 127 after the second step and 117 at the end, whereas
            // one clamp on the total would give 127.
            acc = effects::ClampRound(gain * double(c.stages[i].Bands[k]) + double(acc), -f, f);
        }
        out[k] = int16_t(acc);
    }
    return out;
}

// The earlier level analysis on the reference stages (no low limit).
std::vector<int32_t> ReferenceLevels(const std::vector<int16_t>& samples, int32_t bandCount, int32_t rate)
{
    const std::vector<int32_t> edges = band::Edges(bandCount);
    std::vector<int32_t> levels(size_t(bandCount), 0);
    const int64_t n = int64_t(samples.size());
    std::vector<int32_t> low(samples.begin(), samples.end()), next;
    for (int32_t i = bandCount; i >= 1; --i) {
        const int32_t w = band::HalfWidth(rate, edges[size_t(i - 1)]);
        if (w < 1)
            continue;
        // Windows widen towards the lower bands, so once one is too wide for the input the rest
        // are too. They all receive the mean magnitude of what is left, and the loop ends.
        if (w >= n) {
            int64_t sum = 0;
            for (int32_t v : low)
                sum += std::abs(v);
            for (int32_t j = i; j >= 1; --j)
                levels[size_t(j - 1)] = int32_t(std::nearbyint(double(sum) / double(n)));
            break;
        }
        ReferenceStage s(w, n, 0);
        next.clear();
        s.Feed(low.data(), low.size(), next);
        // Measures only the middle of the band, at least 10 samples wide where the input allows.
        // With n = 1102 and W = 1 the range is 546 to 556 counted from 1, which is 11 samples, so
        // the divisor is taken from the range and not from len.
        const int64_t len = std::min<int64_t>(std::max(2 * w, 10), n);
        const int64_t c = std::max<int64_t>(int64_t(std::nearbyint(double(n - len) / 2.0)), 1);
        const int64_t e = std::min<int64_t>(int64_t(std::nearbyint(double(n + len) / 2.0)), n);
        int64_t sum = 0;
        for (int64_t k = c; k <= e; ++k)
            sum += std::abs(s.Bands[size_t(k - 1)]);
        levels[size_t(i - 1)] = int32_t(std::nearbyint(double(sum) / double(e - c + 1)));
        low.swap(next);
    }
    return levels;
}

// Lengths just around multiples of the engine's chunks and odd ones between, at every
// band count, 8 and 16 bit, with gains from the ends of the range (heavy clipping)
// and at random; the reference is fed in pieces of other sizes too.
TEST(BandEquivalence, StreamedStagesMatchTheEarlierEngineSampleForSample)
{
    TempStore t{4096};
    std::mt19937 rng(77);
    const int lengths[] = {1, 7, 255, 8191, 8193, 16383, 24577, 40001};
    const int rates[] = {8000, 44100, 96000};
    int compared = 0;
    for (int bits : {8, 16})
        for (int count = 2; count <= 50; ++count) {
            // Length and rate are picked by the band count. For 42 bands the length is 255 + 84 =
            // 339 and the rate 8000 Hz. Multiples of 3, which get the alternating -50 and 50
            // gains, always run at 8000 Hz.
            const int n = lengths[size_t(count) % std::size(lengths)] + (count > 40 ? 2 * count : 0);
            const int rate = rates[size_t(count) % std::size(rates)];
            SCOPED_TRACE("bits " + std::to_string(bits) + " bands " + std::to_string(count) + " n "
                         + std::to_string(n) + " rate " + std::to_string(rate));
            const std::vector<int16_t> x = TestSignal(n, rate, bits, unsigned(count * 31 + bits));
            EqGainsRecord g;
            g.Count = count;
            for (int i = 0; i < count; ++i)
                g.Bands.push_back(count % 3 == 0 ? (i % 2 ? 50 : -50) : int32_t(rng() % 101) - 50);
            // The piece size is 1 to 9000, never 0, and varies independently of the source's
            // storage, so agreement cannot depend on where either side cuts its input.
            const std::vector<int16_t> want = ReferenceEqualize(x, rate, bits, g, size_t(1 + rng() % 9000));
            auto source = ListOf(t.store, x, 1000 + int(rng() % 7000));
            std::unique_ptr<BlockCarrBuffClass> result;
            EqualizeBands(*source, rate, bits, g, result, 1.0f);
            ASSERT_TRUE(result);
            ASSERT_EQ(FirstDifference(ListSamples(*result), want), "");
            compared += n;

            std::vector<int32_t> levels;
            BandLevelsAnalyse(x, count, rate, bits, levels);
            ASSERT_EQ(levels, ReferenceLevels(x, count, rate));

            if (count % 4 == 0) {
                const int32_t f = effects::FullScale(bits);
                const ReferenceCascade c(x, rate, count, f, 8192);
                std::vector<std::unique_ptr<BlockCarrBuffClass>> bands;
                BandSplit(*source, rate, bits, count, bands, 1.0f, true);
                ASSERT_EQ(int(bands.size()), count);
                // Starts as silence for every band, so bands without a stage are expected to come
                // back as zeros. The reference bands are unlimited differences and must be clamped
                // before they fit 16 bits.
                std::vector<std::vector<int16_t>> wantBands(size_t(count), std::vector<int16_t>(x.size(), 0));
                for (size_t i = 0; i < c.stages.size(); ++i)
                    for (size_t k = 0; k < x.size(); ++k)
                        wantBands[size_t(c.bandNo[i] - 1)][k] = int16_t(std::clamp(c.stages[i].Bands[k], -f, f));
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ(FirstDifference(ListSamples(*bands[size_t(i)]), wantBands[size_t(i)]), "")
                        << "band " << i + 1;
            }
        }
    EXPECT_GT(compared, 0);
    EXPECT_EQ(t.store.CheckConsistency(), "");
}

// Full-scale runs longer than the widest windows, where the running sums come
// closest to 32 bits: at the widest window whose sums still fit (W = 32767 at
// 1,310,680 Hz) and past it (W = 40000 at 1,600,000 Hz), through the equaliser, the
// split and the levels.
TEST(BandEquivalence, FullScaleRunsAtTheWidestWindowsMatchTheEarlierEngine)
{
    TempStore t{4096};
    std::mt19937 rng(5);
    for (const int rate : {1310680, 1600000}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        // The lowest edge is 20, so the half-width is the rate divided by 40. A window of 65,534
        // samples at -32768 sums to -2,147,418,112, which still fits 32 bits; 80,000 such samples
        // give -2,621,440,000, which does not.
        ASSERT_EQ(band::HalfWidth(rate, band::Edges(3)[0]), rate == 1310680 ? 32767 : 40000);
        std::vector<int16_t> x;
        // Runs last 90,000 to 149,999 samples, longer than the widest window of 80,000, so the sum
        // reaches its extreme before the sign flips.
        for (bool high = false; x.size() < 400000; high = !high)
            x.insert(x.end(), 90000 + rng() % 60000, high ? int16_t(32767) : int16_t(-32768));
        x.resize(400000);
        auto source = ListOf(t.store, x, 65536);

        const EqGainsRecord g{{50, -20, 35}, 3};
        std::unique_ptr<BlockCarrBuffClass> result;
        EqualizeBands(*source, rate, 16, g, result, 1.0f);
        ASSERT_TRUE(result);
        EXPECT_EQ(FirstDifference(ListSamples(*result), ReferenceEqualize(x, rate, 16, g, 5000)), "");

        const ReferenceCascade c(x, rate, 3, 32767, 8192);
        ASSERT_EQ(c.stages.size(), 3u);
        std::vector<std::unique_ptr<BlockCarrBuffClass>> bands;
        BandSplit(*source, rate, 16, 3, bands, 1.0f, true);
        for (size_t i = 0; i < c.stages.size(); ++i) {
            std::vector<int16_t> want(x.size());
            for (size_t k = 0; k < x.size(); ++k)
                want[k] = int16_t(std::clamp(c.stages[i].Bands[k], -32767, 32767));
            EXPECT_EQ(FirstDifference(ListSamples(*bands[size_t(c.bandNo[i] - 1)]), want), "")
                << "band " << c.bandNo[i];
        }

        std::vector<int32_t> levels;
        BandLevelsAnalyse(x, 3, rate, 16, levels);
        EXPECT_EQ(levels, ReferenceLevels(x, 3, rate));
    }
    EXPECT_EQ(t.store.CheckConsistency(), "");
}

// The band sum clamps before rounding, branch-free; effects::ClampRound rounds half
// to even first. They must agree on everything a sum can be, at both sample widths.
TEST(BandEquivalence, BranchFreeClampRoundMatchesRoundThenClamp)
{
    for (int32_t f : {127, 32767}) {
        const double lo = -double(f), hi = double(f);
        int64_t mismatches = 0;
        auto check = [&](double v) {
            const int32_t a = effects::ClampRound(v, -f, f);
            const int32_t b = sample_round::ClampRound(v, lo, hi);
            // Every mismatch is counted, but only the first five are printed, in hexadecimal so
            // that the exact value can be reproduced.
            if (a != b && ++mismatches <= 5)
                ADD_FAILURE() << "f " << f << " v " << std::hexfloat << v << ": " << a << " vs " << b;
        };
        // Every whole number and half, and their neighbours, well past both clamp edges.
        for (int64_t i = -4 * int64_t(f) - 8; i <= 4 * int64_t(f) + 8; ++i)
            for (double v : {double(i), double(i) + 0.5}) {
                // Ties and their nearest neighbours are where the two methods could part: 126.5
                // rounds to 126, while the next double above it gives 127.
                check(v);
                check(std::nextafter(v, -INFINITY));
                check(std::nextafter(v, INFINITY));
            }
        // Far out and special values.
        const double inf = std::numeric_limits<double>::infinity();
        // The values 2147483647.5 and 9.3e18 lie beyond the 32-bit and 64-bit integer ranges, so
        // they must be limited before conversion. The literal ending in .5 - 0.5 evaluates to 2^52
        // - 0.5, the largest double that still has a fraction.
        for (double v : {inf, -inf, 0.0, -0.0, std::numeric_limits<double>::denorm_min(),
                         -std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                         -std::numeric_limits<double>::max(), 1125899906842624.0, -1125899906842624.0,
                         4503599627370496.5 - 0.5, 6755399441055744.0, -6755399441055744.0, 9.3e18, -9.3e18,
                         2147483647.5, -2147483648.5, 1e300, -1e300})
            check(v);
        // Random values at the scale of a band sum, and random bit patterns anywhere.
        std::mt19937_64 rng{uint64_t(f)};
        std::uniform_real_distribution<double> near(-6.0 * f, 6.0 * f);
        for (int i = 0; i < 2000000; ++i) {
            check(near(rng));
            // Forces an exact half, which a random draw would almost never hit.
            check(std::floor(near(rng)) + 0.5);
            uint64_t bitsOf = rng();
            double v;
            std::memcpy(&v, &bitsOf, sizeof v);
            // Random bit patterns include NaN, for which no agreement is required; infinities and
            // denormals still go through.
            if (!std::isnan(v))
                check(v);
        }
        EXPECT_EQ(mismatches, 0) << "f " << f;
    }
}

} // namespace
