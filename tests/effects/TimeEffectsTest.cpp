/*
 * Checks the echo, reverb and dynamic level effects against a reference model, against sox and
 * against values worked out by hand. A typical test writes a signal as raw samples for the
 * reference, cuts the same samples into a block list for the effect, and looks for the first
 * difference between the outputs. Random effects become repeatable by building the plan or taps
 * from one seeded generator and running the effect with another of the same seed. Further tests
 * use a single impulse to show each echo or tap in place, or a small memory budget to find
 * leftover blocks.
 */
#include "effects/dynamic_level/DynamicLevel.h"
#include "effects/echo/Echo.h"
#include "effects/reverb/Reverb.h"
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

#include <cmath>
#include <random>

namespace {

// A seeded stand-in for the program's generator; two made with one seed draw alike.
struct Seeded {
    // Copies of a Seeded and all draws made from it share this one generator, so a second draw()
    // carries on the sequence. To repeat a sequence, make a new Seeded with the same seed.
    std::shared_ptr<std::mt19937> rng;
    explicit Seeded(unsigned seed) : rng(std::make_shared<std::mt19937>(seed)) {}
    effects::UniformDraw draw() const
    {
        // The lambda holds its own reference, so the generator outlives a temporary as in
        // Seeded(1).draw().
        auto r = rng;
        return [r] { return std::generate_canonical<double, 53>(*r); };
    }
};

// 17 significant digits restore a double exactly, so the model works with the very gain the effect
// uses.
QString Pair(int64_t at, float gain) { return QString::number(at) + QLatin1Char(':') + QString::number(double(gain), 'g', 17); }

class TimeFx : public ::testing::Test {
protected:
    TempStore t{4096};
    QTemporaryDir dir;
    QString path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }
};

// ------------------------------------------------------------------ echo

TEST(EchoPlan, DelaysGainsToneAndLengthEstimate)
{
    // The first gain is 0 in every row. Settings below 100 cut and settings above it boost, and
    // one step either side of 100 still comes out as 0.
    const std::pair<int, std::vector<int32_t>> tones[] = {
        {1, {0, -12, -25, -50}}, {150, {0, 2, 4, 8}}, {200, {0, 4, 8, 17}}, {99, {0, 0, 0, 0}}, {101, {0, 0, 0, 0}}};
    for (const auto& [hiFi, want] : tones)
        EXPECT_EQ(echo::ToneGains(hiFi), want) << "HiFi " << hiFi;

    // No variation: echo k exactly at FirstDelay + NextDelay x (k - 1); 200 % doubles.
    EchoRecord p{0.08f, 0.06f, 100, 200, 0, 100};
    // The draw returns a constant 0.9, which must not show in the offsets because the variation is
    // 0. Echo 2, for example, lies at 0.14 s x 44100 = 6174 samples.
    const echo::Plan plan = echo::MakePlan(1000, 44100, p, [] { return 0.9; });
    for (int k = 1; k <= 100; ++k) {
        EXPECT_EQ(plan.offsets[size_t(k - 1)], std::llround((0.08 + 0.06 * (k - 1)) * 44100)) << k;
        // Each echo has twice the gain of the one before, so echo 100 has 2^100, which a float
        // still holds exactly.
        EXPECT_EQ(plan.gains[size_t(k - 1)], std::ldexp(1.0f, k)) << k;
    }
    EXPECT_EQ(plan.length, 1000 + plan.offsets.back());

    const EchoRecord one{0.5f, 0.06f, 1, 80, 10, 100};
    // A single echo ignores both the variation of 10 % and the draw: 0.5 s x 8000 = 4000 samples.
    const echo::Plan single = echo::MakePlan(10, 8000, one, [] { return 0.0; });
    EXPECT_EQ(single.offsets, std::vector<int64_t>{4000});
    EXPECT_EQ(single.gains, std::vector<float>{0.8f});

    // The estimate takes every later echo half its variation late.
    const EchoRecord var{0.1f, 0.2f, 3, 80, 50, 100};
    // Two later echoes of 0.2 s follow the first at 0.1 s. Half of 50 % of 0.2 s adds 0.05 s, so
    // the estimate is 1000 + 550 = 1550 samples.
    EXPECT_EQ(echo::LengthEstimate(1000, 1000, var), 1000 + std::llround((0.1 + 0.4 + 0.05) * 1000));
    EXPECT_TRUE(echo::LengthRefusal(1000, 1000, var).isEmpty());
    const EchoRecord longest{100.0f, 100.0f, 100, 80, 100, 100};
    // The last echo nominally lies at 100 + 99 x 100 = 10000 s, or 1.92e9 samples. With the 2^30
    // samples of the source that passes 2^31, so the estimate has to be made in 64 bits.
    EXPECT_GT(echo::LengthEstimate(int64_t(1) << 30, 192000, longest), int64_t(1) << 31);
    EXPECT_FALSE(echo::LengthRefusal(int64_t(1) << 30, 192000, longest).isEmpty());
}

TEST_F(TimeFx, EchoWithoutVariationMatchesSox)
{
    // 8000 Hz: every delay is a whole number of samples for sox and for us.
    const int rate = 8000, n = 30000;
    // Quiet enough that no sum clips: sox clamps the sum once, we after each echo.
    std::vector<int16_t> x = TestSignal(n, rate, 16, 3);
    // The dry signal and the echo gains 0.8, 0.64, 0.512, 0.41 and 0.33 add up to about 3.69,
    // which is below 4. A quarter of full scale therefore cannot reach the limit.
    for (int16_t& v : x)
        v = int16_t(v / 4);
    WriteRaw(path("in.raw"), x);
    const EchoRecord p{0.08f, 0.06f, 5, 80, 0, 100};
    // The -D option turns off sox's dither, whose noise would spoil a sample by sample comparison.
    QStringList args{QStringLiteral("-D"), QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r8000"),
                     QStringLiteral("-esigned"), QStringLiteral("-b16"), QStringLiteral("-c1"), path("in.raw"),
                     QStringLiteral("-t"), QStringLiteral("raw"), path("sox.raw"), QStringLiteral("echo"),
                     QStringLiteral("1"), QStringLiteral("1")};
    float g = 1;
    for (int k = 1; k <= 5; ++k) {
        // The gain falls by the factor 0.8 with each echo, while sox wants its delays in
        // milliseconds: 80, 140, 200, 260 and 320.
        g *= 0.8f;
        args << QString::number(80 + 60 * (k - 1)) << QString::number(double(g), 'g', 9);
    }
    QProcess sox;
    sox.start(QStringLiteral("sox"), args);
    ASSERT_TRUE(sox.waitForFinished(60000) && sox.exitCode() == 0) << sox.readAllStandardError().toStdString();
    const std::vector<int16_t> want = ReadRaw(path("sox.raw"));

    auto source = ListOf(t.store, x, 3000);
    std::unique_ptr<BlockCarrBuffClass> result;
    // The result holds the echoes alone, which is why the dry signal is added below before
    // comparing with sox.
    EchoApply(*source, rate, 16, p, result, 1.0f, [] { return 0.7; });
    std::vector<int16_t> got = ListSamples(*result);
    // The command adds the dry audio and clamps.
    for (size_t i = 0; i < x.size(); ++i)
        got[i] = int16_t(std::clamp(int(got[i]) + int(x[i]), -32768, 32767));
    // The last echo starts 320 ms late, so the result is 2560 samples longer than the source.
    EXPECT_EQ(got.size(), size_t(n + 8000 * 32 / 100));
    EXPECT_EQ(FirstDifference(got, want, 3), "");
}

TEST_F(TimeFx, EchoMatchesModelExactly)
{
    const struct {
        int rate, bits, n;
        EchoRecord p;
        unsigned seed;
    } cases[] = {
        {44100, 16, 20000, {0.01f, 0.05f, 5, 80, 30, 100}, 1},  // variation, chunk edges
        {8000, 16, 3000, {0.01f, 0.002f, 100, 200, 100, 100}, 2}, // gains to 2^100: clamped, never wrapped
        {8000, 8, 5000, {0.03f, 0.02f, 6, 120, 50, 100}, 3},
        {22050, 16, 12000, {0.05f, 0.1f, 3, 80, 10, 150}, 4}, // equalised echoes
        {22050, 16, 9000, {0.02f, 0.03f, 4, 150, 20, 1}, 5},
        {8000, 8, 6000, {0.02f, 0.03f, 3, 90, 0, 99}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("case seed " + std::to_string(c.seed));
        const std::vector<int16_t> x = TestSignal(c.n, c.rate, c.bits, c.seed);
        const Seeded gen(c.seed);
        // The plan comes from its own generator with the same seed as gen. Passing gen here would
        // use up its draws, and EchoApply would then place the echoes elsewhere.
        const echo::Plan plan = echo::MakePlan(c.n, c.rate, c.p, Seeded(c.seed).draw());
        // The model is given finished offsets and gains, so it needs no copy of the random
        // generator.
        QStringList args{QStringLiteral("echo"), path("in.raw"), path("out.raw"), QString::number(c.rate),
                         QString::number(c.bits), QString::number(c.p.HiFi)};
        for (size_t k = 0; k < plan.offsets.size(); ++k)
            args << Pair(plan.offsets[k], plan.gains[k]);
        WriteRaw(path("in.raw"), x);
        RunModel(args);
        // The signal is cut into pieces of 2500 samples, so echoes have to be read across block
        // borders.
        auto source = ListOf(t.store, x, 2500);
        std::unique_ptr<BlockCarrBuffClass> result;
        EchoApply(*source, c.rate, c.bits, c.p, result, 1.0f, gen.draw());
        EXPECT_EQ(FirstDifference(ListSamples(*result), ReadRaw(path("out.raw"))), "");
        EXPECT_EQ(ListSamples(*source), x) << "the source changed";
    }
    // Checked once the sources and results of all cases have been released.
    EXPECT_EQ(t.store.CheckConsistency(), "");
}

TEST_F(TimeFx, EchoesWithVariationStayInsideTheirWindows)
{
    const int rate = 10000;
    for (int variation : {10, 50, 100}) {
        const EchoRecord p{0.1f, 0.05f, 30, 100, variation, 100};
        // With one sample as the source, each echo is a single value at its offset.
        auto source = ListOf(t.store, {20000}, 1);
        std::unique_ptr<BlockCarrBuffClass> result;
        std::vector<double> seeds;
        EchoApply(*source, rate, 16, p, result, 1.0f, Seeded(unsigned(variation)).draw(),
                  [&](double v) { seeds.push_back(v); });
        // The callback is called once, with the delay between echoes plus the variation. The delay
        // must be widened from the float 0.05f, as the double 0.05 would not compare equal.
        EXPECT_EQ(seeds, std::vector<double>{0.05f + double(variation)});
        const echo::Plan plan = echo::MakePlan(1, rate, p, Seeded(unsigned(variation)).draw());
        EXPECT_EQ(plan.offsets[0], 1000) << "the first echo never varies";
        // The nominal spacing is 0.05 s x 10000 = 500 samples. At 100 % variation echo 2 may thus
        // lie anywhere from 1000 to 2000.
        const double swing = 500.0 * variation / 100;
        std::vector<int16_t> want(size_t(plan.length), 0);
        for (int k = 1; k <= 30; ++k) {
            const int64_t at = plan.offsets[size_t(k - 1)];
            const double nominal = 1000 + 500.0 * (k - 1);
            EXPECT_GE(at, nominal - swing) << "echo " << k << ", variation " << variation;
            EXPECT_LE(at, nominal + swing) << "echo " << k << ", variation " << variation;
            // At 100 % every echo keeps the full 20000. Two echoes on one sample would make 40000,
            // which is held at 32767.
            want[size_t(at)] = int16_t(std::min(want[size_t(at)] + 20000, 32767));
        }
        EXPECT_EQ(FirstDifference(ListSamples(*result), want), "") << "variation " << variation;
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

int LiveBlocks(TempStore& t)
{
    int live = 0;
    // Block numbers start at 1, and BlockCount itself is a valid number.
    for (int32_t b = 1; b <= t.store.BlockCount(); ++b)
        live += t.store.Block(b).Type != BlkFree;
    return live;
}

TEST(TimeFxStreaming, EqualisedEchoAndReverbUnderSmallBudgetKeepNothingBehind)
{
    // The 600000 source samples take 1.2 MB against a budget of 256 KB, so they cannot all stay in
    // memory.
    TempStore t(8192, 256 * 1024);
    ProgressLog log;
    ServicesOverride services(storage::Services());
    services->progress = &log;
    // The base of 0.25 and the shares of 0.5 and 0.25 given to the two effects add up to exactly
    // 1, the last value expected below.
    progress::Set(0.25f);
    const int n = 600000;
    {
        // The writer and all lists live in this inner scope, so their blocks must be back in the
        // store when it is checked afterwards.
        BlockListWriter w(t.store);
        const std::vector<int16_t> chunk = TestSignal(50000, 44100, 16, 8);
        for (int i = 0; i < n / 50000; ++i)
            w.Append(chunk.data(), int32_t(chunk.size()));
        auto source = w.Finish();
        const int sourceBlocks = LiveBlocks(t);
        std::unique_ptr<BlockCarrBuffClass> e, r;
        EchoApply(*source, 44100, 16, EchoRecord{0.5f, 0.25f, 3, 80, 10, 160}, e, 0.5f, Seeded(1).draw());
        // The last echo lies nominally at 22050 + 2 x 11025 = 44100. It may come 10 % of 11025
        // early, which gives 42997 after cutting off the fraction.
        EXPECT_GE(e->WaveINos, n + 42997);
        ReverbApply(*source, 44100, 16, 2.0f, 100, r, 0.25f, Seeded(2).draw());
        EXPECT_EQ(r->WaveINos, n);
        // Only the source and the two results may own blocks now; working blocks of either effect
        // would show up here.
        EXPECT_EQ(LiveBlocks(t), sourceBlocks + e->BlockCountInList() + r->BlockCountInList());
        // The budget may be exceeded by the size of two blocks of 8192 samples at two bytes each.
        EXPECT_LE(t.store.MemoryUsed(), 256 * 1024 + 2 * 8192 * 2);
        EXPECT_EQ(t.store.CheckConsistency(), "");
    }
    EXPECT_EQ(LiveBlocks(t), 0);
    EXPECT_TRUE(OrphanFiles(t).isEmpty());
    EXPECT_EQ(log.shows, 2);
    EXPECT_EQ(log.hides, 2);
    ASSERT_GT(log.values.size(), 10u);
    // Showing the bar draws 0 before the base comes back.
    std::vector<float> moved;
    std::copy_if(log.values.begin(), log.values.end(), std::back_inserter(moved), [](float v) { return v != 0; });
    // The bar may stand still but not go back, also where the second effect takes over from the
    // first. The small margin is for float rounding.
    for (size_t i = 1; i < moved.size(); ++i)
        EXPECT_GE(moved[i], moved[i - 1] - 1e-6f) << "step " << i;
    EXPECT_FLOAT_EQ(log.values.back(), 1.0f);
}

// ------------------------------------------------------------------ reverb

TEST(ReverbTaps, LayoutAndPlacement)
{
    // The expected values fit a slot of rate / (2 x density) and a tap count of span / slot
    // rounded to the nearest whole number. For the first row that is 44100 / 60 = 735 and 13230 /
    // 735 = 18; in the second, 88200 / 220 = 400.9 gives 401.
    const struct {
        int rate;
        float duration;
        int density, slot, span, taps;
    } cases[] = {
        {44100, 0.3f, 30, 735, 13230, 18}, {44100, 2.0f, 100, 220, 88200, 401}, {44100, 1.0f, 1, 22050, 44100, 2},
        {44100, 0.005f, 1, 22050, 220, 0}, {8000, 0.3f, 0, 4000, 2400, 1}, // density raised to 1 %
    };
    for (const auto& c : cases) {
        const reverb::Layout l = reverb::LayoutFor(c.rate, c.duration, c.density);
        EXPECT_EQ(l.slot, c.slot) << c.duration << " s, " << c.density << " %";
        EXPECT_EQ(l.span, c.span);
        EXPECT_EQ(l.taps, c.taps);
        // A layout is refused exactly when it has no tap.
        EXPECT_EQ(reverb::TapsRefusal(c.rate, c.duration, c.density).isEmpty(), c.taps > 0);
    }
    const reverb::Layout l = reverb::LayoutFor(44100, 2.0f, 100);
    const reverb::Taps taps = reverb::MakeTaps(l, Seeded(4).draw());
    ASSERT_EQ(taps.delays.size(), 401u);
    for (int k = 1; k <= 401; ++k) {
        // Tap k stays in its own slot, counted from 0: with a slot of 220, tap 1 lies from 219 to
        // 439.
        EXPECT_GE(taps.delays[size_t(k - 1)], int64_t(l.slot) * k - 1);
        EXPECT_LE(taps.delays[size_t(k - 1)], int64_t(l.slot) * (k + 1) - 1);
    }
    EXPECT_NEAR(taps.gains[0], 0.1, 1e-5);
    // Sorted when read backwards means that the gains never rise from one tap to the next.
    EXPECT_TRUE(std::is_sorted(taps.gains.rbegin(), taps.gains.rend()));
    // The last gain is exactly 0, so the last tap adds nothing. The impulse and single tap checks
    // below rely on this.
    EXPECT_EQ(taps.gains.back(), 0.0f);
}

TEST_F(TimeFx, ReverbMatchesModelExactly)
{
    const struct {
        int rate, bits, n;
        float duration;
        int density;
    } cases[] = {
        {44100, 16, 60000, 0.3f, 30}, {44100, 16, 100000, 2.0f, 100}, // 401 taps, past the chunk
        {44100, 16, 5000, 0.3f, 30},                                   // shorter than the taps reach
        {8000, 8, 20000, 0.5f, 100},
    };
    unsigned seed = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.duration) + " s, " + std::to_string(c.density) + " %, n " + std::to_string(c.n));
        // The seed is raised before its first use, so the signal, the taps and the effect of one
        // case all work with the same number.
        const std::vector<int16_t> x = TestSignal(c.n, c.rate, c.bits, ++seed);
        const reverb::Taps taps = reverb::MakeTaps(reverb::LayoutFor(c.rate, c.duration, c.density), Seeded(seed).draw());
        // No sample rate is passed, because the delays are already counted in samples.
        QStringList args{QStringLiteral("reverb"), path("in.raw"), path("out.raw"), QString::number(c.bits)};
        for (size_t k = 0; k < taps.delays.size(); ++k)
            args << Pair(taps.delays[k], taps.gains[k]);
        WriteRaw(path("in.raw"), x);
        RunModel(args);
        auto source = ListOf(t.store, x, 7000);
        std::unique_ptr<BlockCarrBuffClass> result;
        ReverbApply(*source, c.rate, c.bits, c.duration, c.density, result, 1.0f, Seeded(seed).draw());
        EXPECT_EQ(FirstDifference(ListSamples(*result), ReadRaw(path("out.raw"))), "");
        EXPECT_EQ(ListSamples(*source), x) << "the source changed";
    }
}

TEST_F(TimeFx, ReverbImpulseGivesEachTapInItsSlot)
{
    // The last tap lies at 735 x 19 - 1 = 13964 at most, so 20000 samples are enough to show every
    // tap.
    std::vector<int16_t> x(20000, 0);
    x[0] = 32767;
    auto source = ListOf(t.store, x, 4096);
    std::unique_ptr<BlockCarrBuffClass> result;
    ReverbApply(*source, 44100, 16, 0.3f, 30, result, 1.0f, Seeded(5).draw());
    const std::vector<int16_t> got = ListSamples(*result);
    // Unlike the echo, the reverb returns the dry signal together with its taps.
    EXPECT_EQ(got[0], 32767);
    const reverb::Taps taps = reverb::MakeTaps(reverb::LayoutFor(44100, 0.3f, 30), Seeded(5).draw());
    std::vector<int16_t> want(x.size(), 0);
    want[0] = 32767;
    for (int k = 1; k <= 18; ++k) {
        const int64_t d = taps.delays[size_t(k - 1)];
        EXPECT_GE(d, 735 * k - 1) << "tap " << k;
        EXPECT_LE(d, 735 * (k + 1) - 1) << "tap " << k;
        want[size_t(d)] = int16_t(std::lround(32767.0 * double(taps.gains[size_t(k - 1)])));
    }
    int nonZero = 0;
    for (size_t p = 1; p < got.size(); ++p)
        nonZero += got[p] != 0;
    // There are 18 taps, and the last one has gain 0.
    EXPECT_EQ(nonZero, 17);
    EXPECT_EQ(FirstDifference(got, want), "");

    // One tap has no gain: the audio passes unchanged. No tap is refused.
    const std::vector<int16_t> y = TestSignal(3000, 8000, 16, 6);
    auto other = ListOf(t.store, y, 1000);
    // 2400 samples over a slot of 4000 round up to one tap, which is also the last and therefore
    // has gain 0.
    ReverbApply(*other, 8000, 16, 0.3f, 1, result, 1.0f, Seeded(6).draw());
    EXPECT_EQ(ListSamples(*result), y);
    EXPECT_THROW(ReverbApply(*other, 44100, 16, 0.005f, 1, result, 1.0f, Seeded(7).draw()), std::invalid_argument);
}

// ------------------------------------------------------------------ dynamic level

TEST(DynamicLevelScale, Levels)
{
    // The expected levels fit 37.5 % of the largest sample value times the percentage, rounded.
    // For 8 bits at 200 % that is 127 x 0.75 = 95.25, giving 95; for 16 bits at 3 % it is 368.6,
    // giving 369.
    const std::tuple<int, int, int> cases[] = {{8, 10, 5}, {8, 100, 48}, {8, 200, 95}, {8, 1, 0}, {8, 3, 1},
                                               {16, 3, 369}, {16, 100, 12288}};
    for (auto [bits, pct, want] : cases)
        EXPECT_EQ(dynlevel::Level(pct, bits), want) << bits << "-bit " << pct << " %";
}

TEST_F(TimeFx, DynamicLevelMatchesModelExactly)
{
    const struct {
        int rate, bits, n;
        float d;
        int t, c;
        bool quietStart;
    } cases[] = {
        {8000, 16, 40000, 0.3f, 100, 3, true}, {8000, 16, 30000, 1.1f, 200, 0, true}, // silent window: M 0
        {44100, 16, 150000, 0.1f, 10, 10, false}, {8000, 8, 20000, 0.5f, 150, 1, true}, // 8-bit, C 0
        {8000, 16, 1000, 4.0f, 100, 3, false},                                          // window longer than the range
        {8000, 16, 1, 0.3f, 100, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + "-bit n " + std::to_string(c.n) + " d " + std::to_string(c.d));
        std::vector<int16_t> x = TestSignal(c.n, c.rate, c.bits, unsigned(c.n));
        // The first sixth becomes pure silence and the next sixth is divided by 50, so the level
        // window passes from nothing through quiet to loud audio.
        if (c.quietStart)
            for (int i = 0; i < c.n / 3; ++i)
                x[size_t(i)] = int16_t(i < c.n / 6 ? 0 : x[size_t(i)] / 50);
        WriteRaw(path("in.raw"), x);
        RunModel({QStringLiteral("dyn"), path("in.raw"), path("out.raw"), QString::number(c.rate),
                  QString::number(c.bits), QString::number(double(c.d), 'g', 9), QString::number(c.t),
                  QString::number(c.c)});
        auto source = ListOf(t.store, x, 3333);
        std::unique_ptr<BlockCarrBuffClass> result;
        DynamicLevelApply(*source, c.rate, c.bits, c.d, c.t, c.c, result, 1.0f);
        EXPECT_EQ(FirstDifference(ListSamples(*result), ReadRaw(path("out.raw"))), "");
    }
}

TEST_F(TimeFx, DynamicLevelDoublesA6144SquareAndLeavesQuietOnes)
{
    // The level for 100 % is 12288, so a mean of 6144 is doubled. An amplitude of 300 lies below
    // 369, the level for 3 %, and must stay as it is.
    for (auto [amp, want] : {std::pair{6144, 12288}, std::pair{300, 300}}) {
        std::vector<int16_t> x(20000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = int16_t((i / 50) % 2 ? amp : -amp);
        auto source = ListOf(t.store, x, 4096);
        std::unique_ptr<BlockCarrBuffClass> result;
        DynamicLevelApply(*source, 8000, 16, 0.3f, 100, 3, result, 1.0f);
        const std::vector<int16_t> got = ListSamples(*result);
        // ASSERT stops at the first wrong sample, where EXPECT could print 20000 messages.
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(got[i], x[i] < 0 ? -want : want) << "amplitude " << amp << ", sample " << i + 1;
    }
}

TEST(DynamicLevelLong, FourSecondWindowOnLoudAudioCompletes)
{
    // A 4 s window at 44.1 kHz of full-scale audio sums past 2^31.
    TempStore t(8192, 512 * 1024);
    const int n = 44100 * 12;
    BlockListWriter w(t.store);
    // The chunk has an even length, so the alternation runs on unbroken where chunks meet and even
    // positions stay negative throughout.
    std::vector<int16_t> chunk(44100);
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = int16_t(i % 2 ? 32767 : -32768);
    for (int i = 0; i < n / 44100; ++i)
        w.Append(chunk.data(), int32_t(chunk.size()));
    auto source = w.Finish();
    std::unique_ptr<BlockCarrBuffClass> result;
    DynamicLevelApply(*source, 44100, 16, 4.0f, 100, 3, result, 1.0f);
    ASSERT_EQ(result->WaveINos, n);
    const std::vector<int16_t> got = ListSamples(*result);
    // Mean 32768 (rounded from 32767.5), gain 12288 / 32768 = 0.375 exactly.
    for (size_t i = 0; i < got.size(); i += 997)
        ASSERT_EQ(got[i], i % 2 ? 12288 : -12288) << i;
}

} // namespace
