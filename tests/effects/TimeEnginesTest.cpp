/*
 * Checks speed change by resampling, deletion of silence and the sine sweep generator. The fixture
 * gives each test a block store and a folder, and its helpers run one signal through the engine
 * and through the reference model so that the outputs can be compared. Hand-made ramps, tones and
 * marked runs add checks whose results can be counted, and sox serves as a yardstick for resampled
 * lengths. The progress value is shared by the whole program, so tests that read it set a known
 * base first.
 */
#include "effects/Resample.h"
#include "effects/silence_delete/SilenceDelete.h"
#include "effects/SineSweep.h"
#include "storage/Progress.h"

#include "../support/BlockLists.h"
#include "../support/TempStore.h"
#include "ModelRun.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>

namespace {

class TimeEngines : public ::testing::Test {
protected:
    // The tests keep their block lists in local variables, so the lists are gone before the
    // fixture releases the store.
    TempStore t{4096};
    QTemporaryDir dir;
    QString path(const QString& name) { return dir.filePath(name); }
    QString path(const char* name) { return path(QString::fromLatin1(name)); }

    // Start and end are output lengths in percent of the input, so 200 doubles the length and 50
    // halves it. The cut is the size of the pieces in the source list and must not influence the
    // result.
    std::vector<int16_t> resampled(const std::vector<int16_t>& x, double start, double end, int bits = 16,
                                   int cut = 1000)
    {
        auto source = ListOf(t.store, x, cut);
        std::unique_ptr<BlockCarrBuffClass> result;
        ResampleSpeed(*source, bits, start, end, result, 1.0f);
        EXPECT_EQ(ListSamples(*source), x) << "the source changed";
        // An engine that delivers no list shows up as an empty vector.
        return result ? ListSamples(*result) : std::vector<int16_t>{};
    }
    std::vector<int16_t> resampleModel(const std::vector<int16_t>& x, double start, double end, int bits)
    {
        // Each run overwrites the same two files, so the result has to be read back before the
        // next run.
        WriteRaw(path("in.raw"), x);
        RunModel({QStringLiteral("resample"), path("in.raw"), path("out.raw"), QString::number(bits),
                  QString::number(start, 'g', 17), QString::number(end, 'g', 17)});
        return ReadRaw(path("out.raw"));
    }
};

// Positive-going zero crossings, placed by linear interpolation: the tone's frequency.
double ToneFrequency(const std::vector<int16_t>& v, int rate)
{
    double first = -1, last = -1;
    int count = 0;
    // The first and last 1000 samples are left out, since resampling treats the ends differently.
    // Adding to k instead of subtracting from the size keeps short signals from wrapping round
    // below zero.
    for (size_t k = 1000; k + 1000 < v.size(); ++k)
        if (v[k - 1] < 0 && v[k] >= 0) {
            // A step from -30 to 10 crosses zero 30 / 40 = 0.75 of the way. The divisor is always
            // positive, because the earlier sample is negative and the later one is not.
            const double at = double(k - 1) + double(-v[k - 1]) / double(v[k] - v[k - 1]);
            if (first < 0)
                first = at;
            last = at;
            ++count;
        }
    // The crossings enclose one period fewer than their number; with fewer than two there is no
    // period to measure, and the result is 0.
    return count > 1 ? double(count - 1) * rate / (last - first) : 0;
}

std::vector<int16_t> Tone(int n, double freq, int rate, double amp)
{
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = int16_t(std::lround(amp * std::sin(2 * M_PI * freq * i / rate)));
    return v;
}

TEST_F(TimeEngines, ResampleMatchesModel)
{
    struct Case {
        int n, bits;
        double start, end;
        int cut;
        unsigned seed;
    };
    // The pieces range from single samples to 65536, so that block borders fall in many places.
    // The last two signals have only 3 and 4 samples.
    const Case cases[] = {
        {30000, 16, 150, 150, 777, 1},
        {30000, 16, 10000.0 / 150, 10000.0 / 150, 4096, 2}, // speed 150 %
        {150000, 16, 200, 50, 5000, 3},   // gliding, past the engine's input window
        {150000, 16, 10, 1000, 65536, 4}, // read steps from 10 down to 0.1
        {40000, 16, 100, 101, 999, 5},
        {20000, 8, 73.3, 310.7, 3000, 6},
        {3, 16, 150, 150, 3, 7},
        {4, 16, 10, 10, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.n) + " bits " + std::to_string(c.bits) + " " + std::to_string(c.start)
                     + " -> " + std::to_string(c.end));
        const std::vector<int16_t> x = TestSignal(c.n, 44100, c.bits, c.seed);
        EXPECT_EQ(FirstDifference(resampled(x, c.start, c.end, c.bits, c.cut), resampleModel(x, c.start, c.end, c.bits)),
                  "");
    }
}

TEST_F(TimeEngines, ResampleRampCasesAndShortChannels)
{
    const int n = 1000;
    const std::vector<int16_t> ramp = Ramp(n);

    std::vector<int16_t> same(ramp.begin(), ramp.end() - 1);
    same.push_back(0);
    EXPECT_EQ(resampled(ramp, 100, 100), same) << "x(1) .. x(N - 1), then silence";

    // At 200 % the read position moves half a sample per output sample, and the end of the ramp is
    // held before the closing zero.
    const std::vector<int16_t> twice = resampled(ramp, 200, 200);
    ASSERT_EQ(twice.size(), size_t(2 * n));
    EXPECT_EQ(std::vector<int16_t>(twice.end() - 3, twice.end()), (std::vector<int16_t>{int16_t(n), int16_t(n), 0}));

    std::vector<int16_t> odd;
    // These are the 500 values 1, 3, .. 999. With the closing zero the expected result has 501
    // samples, one more than half the input.
    for (int v = 1; v <= n - 1; v += 2)
        odd.push_back(int16_t(v));
    odd.push_back(0);
    EXPECT_EQ(resampled(ramp, 50, 50), odd) << "every second sample";

    // The glide from step 0.5 to 2: the output runs long at the start and short at the end.
    const std::vector<int16_t> glide = resampled(ramp, 200, 50);
    EXPECT_EQ(FirstDifference(glide, resampleModel(ramp, 200, 50, 16)), "");
    // The first 100 input samples would give about 200 outputs at a steady step of 0.5, and the
    // last 100 about 50 at a step of 2. The limits of 150 and 70 leave room for the step changing
    // on the way.
    EXPECT_EQ(std::count_if(glide.begin(), glide.end(), [](int16_t v) { return v > 0 && v <= 100; }) > 150, true);
    EXPECT_LT(std::count_if(glide.begin(), glide.end(), [&](int16_t v) { return v > n - 100; }), 70);

    // Signals of one or two samples come back unchanged whatever the percentage.
    for (const std::vector<int16_t>& tiny : {std::vector<int16_t>{-5}, std::vector<int16_t>{7, -32768}})
        for (double p : {10.0, 100.0, 1000.0})
            EXPECT_EQ(resampled(tiny, p, p, 16, 1), tiny);
}

TEST_F(TimeEngines, ResampleMovesProgressWithinItsShare)
{
    // Neither shown nor hidden; the bar moves every 10000 input samples, up to the share.
    ASSERT_FALSE(progress::Visible());
    progress::Set(0.25f);
    const std::vector<int16_t> x = TestSignal(45000, 44100, 16, 9);
    resampled(x, 150, 100); // steps up to 1: no input sample is passed over
    EXPECT_FALSE(progress::Visible());
    // The share of 1 is added to the base of 0.25, so the expected value is 0.25 + 0.889 = 1.139;
    // it is not held at 1.
    EXPECT_NEAR(progress::Get(), 0.25 + 40000.0 / 45000, 1e-6) << "last set at input sample 40000";
    // Puts the shared value back so that later tests do not start from this one.
    progress::Set(0);
}

TEST_F(TimeEngines, ResampleClampsOvershoot)
{
    // A full-scale step: the control points lie beyond the range, so the curve overshoots.
    for (int bits : {8, 16}) {
        const int16_t top = bits == 8 ? 127 : 32767, bottom = bits == 8 ? -128 : -32768;
        std::vector<int16_t> x;
        for (int r = 0; r < 50; ++r)
            for (int16_t v : {bottom, bottom, top, top})
                x.push_back(v);
        const std::vector<int16_t> y = resampled(x, 400, 400, bits);
        // The limits must be reached but not passed. For 16 bits an int16_t cannot show a value
        // beyond them, so there it is the comparison with the model that would reveal a wrapped
        // sample.
        EXPECT_EQ(*std::max_element(y.begin(), y.end()), top);
        EXPECT_EQ(*std::min_element(y.begin(), y.end()), bottom);
        EXPECT_EQ(FirstDifference(y, resampleModel(x, 400, 400, bits)), "");
    }
}

TEST_F(TimeEngines, ResampleLengthFollowsSoxSpeed)
{
    const int rate = 44100, n = 3 * rate + 17;
    const std::vector<int16_t> x = Tone(n, 1000, rate, 12000);
    WriteRaw(path("tone.raw"), x);
    // Slowing below half speed, the first segment's extra sample and the closing
    // segment's lost ones (and the sum of inexact steps) leave the result up to p / 100
    // samples short of sox's.
    for (double speed : {1.5, 0.5, 0.8, 2.0, 1.25, 3.0, 10.0, 1.0 / 3, 0.25, 0.1}) {
        SCOPED_TRACE("speed " + std::to_string(speed));
        QProcess sox;
        sox.start(QStringLiteral("sox"),
                  {QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QString::number(rate),
                   QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("16"),
                   QStringLiteral("-c"), QStringLiteral("1"), path("tone.raw"), QStringLiteral("-t"),
                   QStringLiteral("raw"), path("sox.raw"), QStringLiteral("speed"), QString::number(speed, 'g', 17)});
        ASSERT_TRUE(sox.waitForFinished(60000) && sox.exitCode() == 0) << sox.readAllStandardError().toStdString();
        const size_t soxLen = ReadRaw(path("sox.raw")).size();
        // A speed becomes a length in percent: 1.5 gives 66.7 and 0.25 gives 400.
        const double pct = 10000.0 / (speed * 100);
        const std::vector<int16_t> y = resampled(x, pct, pct);
        // At speed 0.25 the result may be 400 / 100 = 4 samples short of sox's; from half speed
        // upwards no shortfall is allowed.
        const size_t slack = size_t(pct > 200 ? std::ceil(pct / 100) : 0);
        EXPECT_GE(y.size() + slack, soxLen);
        EXPECT_LE(y.size(), soxLen + 1);
        // Played at the same rate, the tone moves by the speed factor.
        EXPECT_NEAR(ToneFrequency(y, rate), 1000 * speed, 1000 * speed * 0.001);
    }
}

// Times are in seconds. Style 1 keeps a fixed keepSec of each silent run, while style 2 keeps the
// share keepFrac, held between keepMin and keepMax.
struct SilenceCase {
    const char* name;
    int bits, rate;
    double thr, minSil;
    int style;
    double keepSec, keepFrac, keepMin, keepMax;
    bool stereo;
};

// Loud tone bursts between quiet stretches of many lengths, ending in an open run
// when endQuiet; the right channel is loud where the left one has a short burst.
std::vector<int16_t> Bursts(int bits, unsigned seed, bool endQuiet, bool right, std::vector<int>& quietLens)
{
    std::mt19937 rng(seed);
    // The hush of 200 stays below the threshold of 0.01, about 327 at 16 bits. For 8 bits it is
    // plain zero, though a number is still drawn for each sample.
    const int loud = bits == 8 ? 100 : 20000, hush = bits == 8 ? 0 : 200;
    std::vector<int16_t> v;
    // At 10000 Hz a minimum silence of 0.01 s is 100 samples, so 99, 100 and 101 test the border
    // from both sides.
    const int lens[] = {3, 50, 99, 100, 101, 150, 400, 1000, 2500, 7000};
    for (int r = 0; r < 24; ++r) {
        const int q = lens[rng() % 10];
        quietLens.push_back(q);
        // The cast to int comes before the subtraction, as the unsigned random number would
        // otherwise wrap instead of going negative.
        for (int i = 0; i < q; ++i)
            v.push_back(int16_t(int(rng() % (2 * hush + 1)) - hush));
        const int burst = 20 + int(rng() % 300);
        for (int i = 0; i < burst; ++i)
            v.push_back(int16_t((right && r % 3 == 0 ? 0 : loud) * std::sin(0.3 * i)));
        // These 300 samples are inserted in the right channel only, so everything after them lies
        // later than on the left.
        if (r % 3 == 0 && right) // quiet here on the left, loud on the right at this spot
            for (int i = 0; i < 300; ++i)
                v.push_back(int16_t(loud / 2));
    }
    if (endQuiet)
        for (int i = 0; i < 5000; ++i)
            v.push_back(int16_t(int(rng() % (2 * hush + 1)) - hush));
    return v;
}

TEST_F(TimeEngines, SilenceDeletionMatchesModel)
{
    const SilenceCase cases[] = {
        {"mono, fixed keep", 16, 10000, 0.01, 0.01, 1, 0.01, 0, 0, 0, false},
        {"mono, fixed keep of odd length", 16, 10000, 0.01, 0.0099, 1, 0.0075, 0, 0, 0, false},
        {"mono, keep nothing", 16, 10000, 0.01, 0.01, 1, 0, 0, 0, 0, false},
        {"mono, share held in min..max", 16, 10000, 0.01, 0.01, 2, 0, 0.3, 0.005, 0.05, false},
        {"mono, 8-bit, share", 8, 8000, 0.01, 0.02, 2, 0, 0.5, 0, 0.1, false},
        {"stereo, fixed keep", 16, 10000, 0.01, 0.01, 1, 0.003, 0, 0, 0, true},
        {"stereo, share", 16, 10000, 0.01, 0.005, 2, 0, 0.25, 0.001, 0.2, true},
        {"stereo, 8-bit, keep nothing", 8, 10000, 0.01, 0.01, 1, 0, 0, 0, 0, true},
    };
    for (const SilenceCase& c : cases) {
        for (bool endQuiet : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (endQuiet ? ", run open at the end" : ""));
            std::vector<int> lens;
            // Both channels use the same seed and draw in the same order, so their quiet stretches
            // and bursts have equal lengths.
            const std::vector<int16_t> l = Bursts(c.bits, 11, endQuiet, false, lens);
            std::vector<int16_t> r = Bursts(c.bits, 11, endQuiet, true, lens);
            // Eight insertions of 300 samples make the right channel 2400 longer, so it is cut to
            // the length of the left one.
            r.resize(l.size());
            const SilenceParams p{c.bits, c.rate, c.thr, c.minSil, c.style, c.keepSec, c.keepFrac, c.keepMin, c.keepMax};
            QStringList args{QStringLiteral("silence")};
            // The order of the arguments matters to the model: first the parameters, then input
            // and output for the left channel, then the same pair for the right one.
            for (double v : {double(c.bits), double(c.rate), c.thr, c.minSil, double(c.style), c.keepSec, c.keepFrac,
                             c.keepMin, c.keepMax})
                args << QString::number(v, 'g', 17);
            WriteRaw(path("l.raw"), l);
            args << path("l.raw") << path("ol.raw");
            auto sl = ListOf(t.store, l, 3333);
            std::unique_ptr<BlockCarrBuffClass> outL, outR;
            if (c.stereo) {
                WriteRaw(path("r.raw"), r);
                args << path("r.raw") << path("or.raw");
                // The right channel is cut into pieces of another size, so the block borders of
                // the two channels do not line up.
                auto sr = ListOf(t.store, r, 1234);
                SilenceDeleteStereo(*sl, *sr, p, outL, outR, 1.0f);
                ASSERT_TRUE(outL && outR);
                RunModel(args);
                EXPECT_EQ(FirstDifference(ListSamples(*outR), ReadRaw(path("or.raw"))), "");
                EXPECT_EQ(ListSamples(*sr), r);
            } else {
                SilenceDeleteMono(*sl, p, outL, 1.0f);
                ASSERT_TRUE(outL);
                RunModel(args);
            }
            const std::vector<int16_t> got = ListSamples(*outL);
            EXPECT_EQ(FirstDifference(got, ReadRaw(path("ol.raw"))), "");
            // Without this check, an engine and a model that both left the audio alone would pass.
            EXPECT_LT(got.size(), l.size()) << "some run was shortened";
            EXPECT_EQ(ListSamples(*sl), l);
        }
    }
}

TEST_F(TimeEngines, SilenceKeepsTheRunEnds)
{
    // 10000 Hz, 30 % held in 0.5 .. 2 s: a 10 s run keeps 10000 samples from each end,
    // a 1 s run 2500 from each end; a run shorter than the minimum stays whole.
    std::vector<int16_t> x;
    // Each run starts with a loud mark well above the threshold of about 327, while the quiet
    // values stay between 0 and 6.
    auto quiet = [&](int n, int16_t mark) {
        x.push_back(mark); // loud
        for (int i = 0; i < n; ++i)
            x.push_back(int16_t(i % 7)); // quiet, but each position tells where it came from
    };
    quiet(100000, 1000);
    quiet(10000, 2000);
    quiet(999, 3000);
    x.push_back(4000);
    // 30 % of 10 s is 3 s, held to 2 s; 30 % of 1 s is 0.3 s, raised to 0.5 s. The run of 999
    // samples just misses the minimum of 0.1 s, or 1000 samples.
    const SilenceParams p{16, 10000, 0.01, 0.1, 2, 0, 0.3, 0.5, 2};
    auto source = ListOf(t.store, x, 4096);
    std::unique_ptr<BlockCarrBuffClass> out;
    SilenceDeleteMono(*source, p, out, 1.0f);
    const std::vector<int16_t> y = ListSamples(*out);
    ASSERT_EQ(y.size(), size_t(1 + 20000 + 1 + 5000 + 1 + 999 + 1));
    // The first run fills positions 1 to 100000 behind its mark, so its last 10000 samples start
    // at 90001.
    const std::vector<int16_t> head(x.begin() + 1, x.begin() + 10001), tail(x.begin() + 90001, x.begin() + 100001);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), y.begin() + 1));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), y.begin() + 10001));
    // The mark follows 1 + 20000 samples, and the next one comes after another 1 + 5000, at 25002.
    EXPECT_EQ(y[20001], 2000);
    EXPECT_EQ(y[25002], 3000);
    EXPECT_EQ(y.back(), 4000);

    // All silent with nothing kept: one silent sample. A fully silent stereo pair likewise.
    const std::vector<int16_t> hush(50000, 3);
    const SilenceParams none{16, 10000, 0.01, 0.1, 1, 0, 0, 0, 0};
    auto s = ListOf(t.store, hush, 4096);
    SilenceDeleteMono(*s, none, out, 1.0f);
    // The result is never left empty. The sample is a new zero and not one of the input's threes.
    EXPECT_EQ(ListSamples(*out), std::vector<int16_t>{0});
    std::unique_ptr<BlockCarrBuffClass> r;
    // One list serves as both channels, so every sample is silent on both sides.
    SilenceDeleteStereo(*s, *s, none, out, r, 1.0f);
    EXPECT_EQ(ListSamples(*out), std::vector<int16_t>{0});
    EXPECT_EQ(ListSamples(*r), std::vector<int16_t>{0});
    EXPECT_FALSE(progress::Visible()) << "the engine hides the bar it showed";
}

TEST_F(TimeEngines, SweepFollowsPhaseRecursion)
{
    struct Case {
        int length, amp, f1, f2, rate;
    };
    const Case cases[] = {
        {50000, 15000, 1000, 1000, 44100}, // steady
        {300000, 32767, 20, 20000, 44100}, // up, past the progress step
        {100000, 32767, 20000, 2, 8000},   // down, aliasing above half the rate
        {3, 100, 200, 1000, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length) + " " + std::to_string(c.f1) + " -> " + std::to_string(c.f2));
        progress::Set(0.25f);
        std::unique_ptr<BlockCarrBuffClass> out;
        SineSweepGenerate(out, c.length, c.amp, c.f1, c.f2, c.rate, 0.5f, t.store);
        ASSERT_TRUE(out);
        // The whole share has been added at the end, 0.25 + 0.5, even for a sweep of only 3
        // samples.
        EXPECT_FLOAT_EQ(progress::Get(), 0.75f);
        RunModel({QStringLiteral("sweep"), path("sw.raw"), QString::number(c.length), QString::number(c.amp),
                  QString::number(c.f1), QString::number(c.f2), QString::number(c.rate)});
        const std::vector<int16_t> y = ListSamples(*out);
        EXPECT_EQ(FirstDifference(y, ReadRaw(path("sw.raw")), 1), "");
        // The sweep starts at phase zero, so its first sample is 0.
        EXPECT_EQ(y.front(), 0);
    }
    // A steady 1 kHz tone is 1 kHz.
    std::unique_ptr<BlockCarrBuffClass> tone;
    SineSweepGenerate(tone, 44100, 15000, 1000, 1000, 44100, 0, t.store);
    EXPECT_NEAR(ToneFrequency(ListSamples(*tone), 44100), 1000, 1);

    // With one or two samples there is no room for a wave, and the result is silence of the
    // requested length.
    for (int len : {1, 2}) {
        std::unique_ptr<BlockCarrBuffClass> out;
        SineSweepGenerate(out, len, 15000, 200, 1000, 44100, 1, t.store);
        EXPECT_EQ(ListSamples(*out), std::vector<int16_t>(size_t(len), 0));
    }
}

TEST(TimeEnginesStore, SweepStoreFailureReachesCaller)
{
    // Blocks beyond a tiny budget must go to a work folder that is not there.
    TempStore t(1024, 16 * 1024);
    t.store.SetWorkDir(t.dir.filePath(QStringLiteral("gone/deeper")));
    std::unique_ptr<BlockCarrBuffClass> out;
    EXPECT_THROW(SineSweepGenerate(out, 200000, 15000, 200, 1000, 44100, 1, t.store), StorageError);
    // The caller's pointer stays empty after the failure, so no half-made list is handed out.
    EXPECT_FALSE(out);
}

} // namespace
