// The format, Channel Mix and generator engines on lists of several small blocks
// under a budget smaller than the data, against the numpy model and the edge
// values worked out by hand.

#include "processing/FormatConvert.h"

#include "document/SettingsGlobals.h"
#include "platform/ProgramRandom.h"
#include "storage/Progress.h"

#include "../effects/ModelRun.h"
#include "../support/BlockLists.h"
#include "../support/TempStore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using Samples = std::vector<int16_t>;
QString q(const char* s) { return QString::fromUtf8(s); }

// Expected results come from two places: tables worked out by hand, and a model run as a separate
// program that exchanges raw sample files in the temporary folder. The file names are fixed, so a
// later case overwrites the files of an earlier one.
class FormatEngine : public ::testing::Test {
protected:
    TempStore t{1000, 40000};
    QTemporaryDir dir;
    QString path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }

    std::unique_ptr<BlockCarrBuffClass> list(const Samples& v) { return ListOf(t.store, v, 777); }

    // args must already name path(out) as the output, since that is the file read back, and the
    // input files must be written before the call.
    Samples model(const QStringList& args, const char* out)
    {
        RunModel(args);
        return ReadRaw(path(out));
    }
};

// A signal over the whole range of the depth, with its extremes.
Samples Signal(int n, int bits, unsigned seed)
{
    // The first two samples are overwritten with the extremes, so n must be at least 2. At 8 bits
    // the samples stay in -128..127 although they are stored as int16_t.
    Samples v = TestSignal(n, 44100, bits, seed);
    const int16_t lo = bits == 8 ? -128 : -32768, hi = bits == 8 ? 127 : 32767;
    v[0] = lo;
    v[1] = hi;
    return v;
}

TEST_F(FormatEngine, BitsConvertEdgeValues)
{
    struct Case {
        int16_t in;
        int from, to;
        int16_t out;
    };
    // Going down divides by 256, rounds halves to even and clamps: 128 gives 0.5 and so 0, 384
    // gives 1.5 and so 2, and 32640 gives 127.5, which rounds to 128 and is held at 127. Going up
    // multiplies by 256, so 127 becomes 32512 and not 32767.
    const Case cases[] = {
        {32767, 16, 8, 127},  {32640, 16, 8, 127}, {32639, 16, 8, 127}, {128, 16, 8, 0},
        {384, 16, 8, 2},      {-128, 16, 8, 0},    {-32640, 16, 8, -128}, {-32768, 16, 8, -128},
        {-128, 8, 16, -32768}, {127, 8, 16, 32512}, {0, 8, 16, 0},
    };
    for (const Case& c : cases) {
        auto src = list({c.in, c.in});
        std::unique_ptr<BlockCarrBuffClass> out;
        // The target depth is passed as a variable because BitsConvert can write it back, as the
        // test with a depth of 0 shows.
        int32_t to = c.to;
        BitsConvert(*src, c.from, out, to, 1.0f);
        EXPECT_EQ(ListSamples(*out), Samples({c.out, c.out})) << c.in << " " << c.from << "->" << c.to;
    }
}

TEST_F(FormatEngine, BitsConvertMatchesModel)
{
    struct Case {
        int from, to, n;
    };
    for (const Case& c : {Case{16, 8, 30000}, Case{8, 16, 25001}, Case{16, 16, 9000}}) {
        SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
        const Samples x = Signal(c.n, c.from, unsigned(c.n));
        auto src = list(x);
        progress::Set(0);
        std::unique_ptr<BlockCarrBuffClass> out;
        int32_t to = c.to;
        BitsConvert(*src, c.from, out, to, 0.5f);
        // The last argument is the share of the progress bar that the pass fills. Equal depths
        // make no pass, so the bar stays at the 0 set above.
        EXPECT_FLOAT_EQ(progress::Get(), c.from == c.to ? 0.0f : 0.5f);
        WriteRaw(path("in.raw"), x);
        const Samples want = model({q("bits"), path("in.raw"), path("out.raw"), QString::number(c.from),
                                    QString::number(c.to)}, "out.raw");
        EXPECT_EQ(FirstDifference(ListSamples(*out), want), "");
        EXPECT_EQ(ListSamples(*src), x) << "the source changed";
        // 30000 samples of 2 bytes are 60000 bytes, more than the budget of 40000. The allowance
        // on top is 4000 bytes, the size of two runs of 1000 samples.
        EXPECT_LE(t.store.MemoryUsed(), 40000 + 2 * 1000 * 2);
    }
}

TEST_F(FormatEngine, BitsConvertDefaultsAndOddPairs)
{
    auto src = list({256, 512});
    std::unique_ptr<BlockCarrBuffClass> out;
    const int32_t saved = DefaultBits;
    DefaultBits = 8;
    // A depth of 0 asks for DefaultBits, and the depth used is written back into the variable.
    int32_t to = 0;
    BitsConvert(*src, 16, out, to, 1.0f);
    // DefaultBits is a global, so it is put back before the checks and later tests see the old
    // value.
    DefaultBits = saved;
    EXPECT_EQ(to, 8);
    EXPECT_EQ(ListSamples(*out), Samples({1, 2}));
    to = 24;
    BitsConvert(*src, 16, out, to, 1.0f);
    // A pair that is not supported, here 16 to 24, replaces the earlier result with an empty list
    // and not with a null pointer.
    EXPECT_EQ(out->WaveINos, 0);
}

TEST_F(FormatEngine, ChannelMixEdgeValues)
{
    struct Case {
        int code, bits;
        int16_t l, r, out;
    };
    // The average rounds halves to even: 3 and 4 give 3.5 and so 4, while 0 and 1 give 0.5 and so
    // 0. Sums and differences are clamped to the depth: 20000 + 20000 ends at 32767, and at 8 bits
    // 100 + 100 ends at 127.
    const Case cases[] = {
        {MixAverage, 16, 3, 4, 4},
        {MixAverage, 16, 1, 2, 2},
        {MixAverage, 16, 0, 1, 0},
        {MixSum, 16, 20000, 20000, 32767},
        {MixLeftMinusRight, 16, -20000, 20000, -32768},
        {MixRightMinusLeft, 16, 1234, 1234, 0},
        {MixSum, 8, 100, 100, 127},
        {MixLeftMinusRight, 8, -100, 100, -128},
        {MixLeft, 16, 7, 9, 7},
        {MixRight, 16, 7, 9, 9},
        {MixSilence, 16, 7, 9, 0},
    };
    for (const Case& c : cases) {
        auto l = list({c.l}), r = list({c.r});
        EXPECT_EQ(ListSamples(*ChannelMix(*l, *r, c.code, c.bits, 1.0f)), Samples({c.out}))
            << "code " << c.code << " bits " << c.bits << " l " << c.l << " r " << c.r;
    }
}

TEST_F(FormatEngine, ChannelMixMatchesModel)
{
    for (int bits : {8, 16})
        for (int code = 0; code < ChannelMixSourceCount; ++code) {
            SCOPED_TRACE("bits " + std::to_string(bits) + " code " + std::to_string(code));
            // The two channels use different seeds, so a mix that took the wrong side would show
            // up against the model.
            const Samples l = Signal(23456, bits, 11), r = Signal(23456, bits, 12);
            auto L = list(l), R = list(r);
            const auto out = ChannelMix(*L, *R, code, bits, 0.5f);
            WriteRaw(path("l.raw"), l);
            WriteRaw(path("r.raw"), r);
            const Samples want = model({q("mix"), path("l.raw"), path("r.raw"), path("out.raw"), QString::number(code),
                                        QString::number(bits)}, "out.raw");
            EXPECT_EQ(FirstDifference(ListSamples(*out), want), "");
            EXPECT_EQ(ListSamples(*L), l);
        }
}

TEST_F(FormatEngine, ChannelMixBlockOnlyCodesReadNothing)
{
    const Samples l = Signal(20000, 16, 3), r = Signal(20000, 16, 4);
    auto L = list(l), R = list(r);
    for (int code : {MixLeft, MixRight, MixSilence}) {
        progress::Set(0);
        const auto out = ChannelMix(*L, *R, code, 16, 1.0f);
        EXPECT_EQ(progress::Get(), 0.0f) << "no pass over the samples for code " << code;
        EXPECT_EQ(out->WaveINos, 20000);
        EXPECT_EQ(ListSamples(*out), code == MixLeft ? l : code == MixRight ? r : Samples(20000, 0));
    }
}

TEST_F(FormatEngine, ChannelMixCodeRead)
{
    // The text is read as a number and rounded with halves to even, so 2.5 gives 2 and 3.5 gives
    // 4. A number outside 0..6 falls back to 2, while text that is no number gives 0.
    const std::pair<const char*, int> cases[] = {{"0", 0}, {"6", 6}, {"7", 2},  {"-1", 2},   {"2.5", 2},
                                                 {"5.5", 6}, {"3.5", 4}, {"abc", 0}, {" 1", 1}, {"", 0}};
    for (const auto& [text, code] : cases)
        EXPECT_EQ(ChannelMixCodeRead(QString::fromLatin1(text)), code) << text;
}

TEST_F(FormatEngine, MonoMergeMatchesModel)
{
    struct Case {
        int bits;
        int16_t l, r, out;
    };
    // The merge is the sum times 0.666, rounded and clamped: 100 + 100 gives 133.2 and so 133, and
    // 60 + 60 gives 79.92 and so 80. Two full-scale samples pass the limit and stay at it.
    for (const Case& c : {Case{16, 32767, 32767, 32767}, Case{16, 100, 100, 133}, Case{8, -128, -128, -128},
                          Case{16, -32768, -32768, -32768}, Case{8, 60, 60, 80}}) {
        auto L = list({c.l}), R = list({c.r});
        EXPECT_EQ(ListSamples(*MonoMerge(*L, *R, c.bits, 1.0f)), Samples({c.out})) << c.l << " " << c.r;
    }
    for (int bits : {8, 16}) {
        const Samples l = Signal(21000, bits, 5), r = Signal(21000, bits, 6);
        auto L = list(l), R = list(r);
        WriteRaw(path("l.raw"), l);
        WriteRaw(path("r.raw"), r);
        const Samples want =
            model({q("merge"), path("l.raw"), path("r.raw"), path("out.raw"), QString::number(bits)}, "out.raw");
        EXPECT_EQ(FirstDifference(ListSamples(*MonoMerge(*L, *R, bits, 1.0f)), want), "") << bits;
    }
}

TEST_F(FormatEngine, GeneratorFigures)
{
    // The figures agree with 0.3 and 0.7 of the largest sample, rounded: 0.3 x 127 = 38.1 and 0.7
    // x 32767 = 22936.9.
    EXPECT_EQ(NoiseStep(8), 38);
    EXPECT_EQ(NoiseStep(16), 9830);
    EXPECT_EQ(SineAmplitude(8), 89);
    EXPECT_EQ(SineAmplitude(16), 22937);
}

TEST_F(FormatEngine, NoiseWalkFollowsTheGeneratorWithinLimits)
{
    for (int bits : {8, 16}) {
        // The generator is shared state, so it is seeded again before the expected walk. Both
        // walks must take one draw per sample in the same order.
        program_random::Seed(42);
        const auto walk = NoiseWalk(30000, bits, 1.0f, t.store);
        // The same walk computed from the same draws.
        program_random::Seed(42);
        const double step = NoiseStep(bits);
        const double lo = bits == 8 ? -38 : -9830, hi = step;
        Samples want;
        double x = 0;
        for (int k = 0; k < 30000; ++k) {
            // A draw of 0.75 with a step of 38 moves the walk by 0.25 x 38 x 2 = 19. The rounded
            // and clamped value is what the next step starts from, so clamping only at the end
            // would give another walk.
            x = std::clamp(std::nearbyint((program_random::Next() - 0.5) * step * 2 + x), lo, hi);
            want.push_back(int16_t(x));
        }
        const Samples got = ListSamples(*walk);
        EXPECT_EQ(FirstDifference(got, want), "") << bits;
        EXPECT_EQ(*std::max_element(got.begin(), got.end()), hi) << "the walk should reach its limit";
    }
}

TEST_F(FormatEngine, SilenceListHoldsNoSamples)
{
    const int64_t used = t.store.MemoryUsed();
    const auto s = SilenceList(5000000, t.store);
    EXPECT_EQ(s->WaveINos, 5000000);
    // Five million 16-bit samples would take 10000000 bytes, yet the store's use must not move at
    // all.
    EXPECT_EQ(t.store.MemoryUsed(), used);
    EXPECT_EQ(SilenceList(0, t.store)->WaveINos, 0);
}

} // namespace
