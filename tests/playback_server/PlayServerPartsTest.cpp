// The server's parts in process: the chunk filler, the frequency and start-frame
// rules, the timer stand-in and the link's handshake and folder checks.

#include "platform/ServerLinkHost.h"
#include "playback_server/ChunkFiller.h"
#include "playback_server/TimerFrm.h"

#include "../support/LongPaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

using Samples = std::vector<int16_t>;

// A server state with a hand-over of memory blocks, as the filler reads it.
struct Filler {
    PlayServerState s;

    Filler(int rate, int channels, int bits, int32_t waveNos, int dir = 1)
    {
        s.Store.SetMemorySizeToUse(int64_t(1) << 30);
        s.FmtFriq = rate;
        s.FmtChannal = channels;
        s.FmtBits = bits;
        s.WaveNos = waveNos;
        s.PlayDir = dir;
        ChunkGeometrySet(s);
    }
    void Put(BlockCarrBuffClass& list, const Samples& samples)
    {
        const int32_t b = s.Store.BlockCreate(int32_t(samples.size()), BlkMem);
        s.Store.BlockMutable(b).Samples = SampleBuffer(samples);
        s.Store.BlockMutable(b).WavPos = 1;
        list.BuffBlocksPutFresh({b});
    }
    Samples Half(int h) const
    {
        const auto from = s.PlayBuffer.begin() + (h == 1 ? 0 : s.ChunkSamples);
        return Samples(from, from + s.ChunkSamples);
    }
};

Samples Ramp(int n, int start)
{
    Samples v;
    for (int i = 0; i < n; ++i)
        v.push_back(int16_t(start + i));
    return v;
}

// ---------------------------------------------------------------- chunk filler

TEST(ChunkFiller, ShortWaveFillsOnceThenReportsTheEnd)
{
    Filler f(8000, 1, 16, 10);
    f.Put(*f.s.PlayListL, Ramp(10, 100));
    std::fill(f.s.PlayBuffer.begin(), f.s.PlayBuffer.end(), int16_t(7)); // stale content

    ASSERT_TRUE(FillPlayChunk(f.s, 1));
    EXPECT_EQ(f.s.FillFrames, 10);
    EXPECT_EQ(f.s.FillBytes, 20);
    EXPECT_EQ(f.s.EndDelayMs, 2); // 10 x 1000 / 8000 + 1 = 2.25
    EXPECT_EQ(f.s.ChunkReadPos, 11);
    Samples want = Ramp(10, 100);
    want.resize(size_t(f.s.ChunkSamples), 0);
    EXPECT_EQ(f.Half(1), want);

    EXPECT_FALSE(FillPlayChunk(f.s, 2));
    EXPECT_EQ(f.s.FillFrames, 0);
    EXPECT_EQ(f.s.FillBytes, 0);
    EXPECT_EQ(f.s.EndDelayMs, 1);
    EXPECT_EQ(f.s.ChunkReadPos, 11);
    EXPECT_EQ(f.Half(2), Samples(size_t(f.s.ChunkSamples), 0));
    EXPECT_EQ(f.Half(1), want) << "a fill of half 2 changed half 1";
}

TEST(ChunkFiller, WaveOfExactlyOneChunk)
{
    Filler f(1000, 1, 16, 4000);
    f.Put(*f.s.PlayListL, Ramp(4000, -2000));
    ASSERT_TRUE(FillPlayChunk(f.s, 1));
    EXPECT_EQ(f.s.FillFrames, 4000);
    EXPECT_EQ(f.s.EndDelayMs, 0);
    EXPECT_FALSE(FillPlayChunk(f.s, 2));
    EXPECT_EQ(f.s.EndDelayMs, 1);
}

TEST(ChunkFiller, ReverseReadsTheSameFramesBackwards)
{
    Filler f(1000, 1, 16, 4005, -1);
    f.Put(*f.s.PlayListL, Ramp(4005, 1));
    ASSERT_TRUE(FillPlayChunk(f.s, 1)); // wave frames 4005 .. 6
    Samples first = f.Half(1);
    EXPECT_EQ(first.front(), 4005);
    EXPECT_EQ(first.back(), 6);
    ASSERT_TRUE(FillPlayChunk(f.s, 2)); // frames 5 .. 1
    Samples second = f.Half(2);
    EXPECT_EQ(Samples(second.begin(), second.begin() + 6), (Samples{5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(f.s.FillFrames, 5);
    EXPECT_EQ(f.Half(1), first);
}

TEST(ChunkFiller, StereoWithAShorterRightListIsSilentOnTheRight)
{
    Filler f(1000, 2, 16, 6);
    f.Put(*f.s.PlayListL, Ramp(6, 10));
    f.Put(*f.s.PlayListR, Ramp(4, -10));
    ASSERT_TRUE(FillPlayChunk(f.s, 2));
    EXPECT_EQ(f.s.FillBytes, 24);
    const Samples h = f.Half(2);
    EXPECT_EQ(Samples(h.begin(), h.begin() + 14), (Samples{10, -10, 11, -9, 12, -8, 13, -7, 14, 0, 15, 0, 0, 0}));
}

TEST(ChunkFiller, EightBitIsScaledBy256WithoutClipping)
{
    Filler f(1000, 1, 8, 4);
    f.Put(*f.s.PlayListL, Samples{-128, -1, 0, 127});
    ASSERT_TRUE(FillPlayChunk(f.s, 1));
    const Samples h = f.Half(1);
    EXPECT_EQ(Samples(h.begin(), h.begin() + 4), (Samples{-32768, -256, 0, 32512}));
}

// ---------------------------------------------------------------- rules

TEST(PlayFreq, TempoTimesRateWithinTheLimits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int32_t rate;
        double tempo;
        int32_t freq;
    } cases[] = {
        {44100, 1.0, 44100},   {44100, 0.001, 100},  {44100, 3.0, 100000}, {8000, 1.5, 12000},
        {8000, 0.0, 100},      {8000, -2.0, 100},    {8000, nan, 100},     {8000, 1e30, 100000},
        {200000, 1.0, 200000}, {200000, 4.0, 200000}, {150000, 0.5, 75000},
        {1000, 0.1125, 112}, // 112.5: half to even
        {1000, 0.1135, 114}, // 113.5
    };
    for (const auto& c : cases) {
        PlayServerState s;
        s.FmtFriq = c.rate;
        EXPECT_EQ(s.PlayFreqFor(c.tempo), c.freq) << c.rate << " Hz x " << c.tempo;
    }
}

TEST(StartFrame, LimitedToTheWaveInBothDirections)
{
    const struct {
        int32_t dir;
        int32_t playPos;
        bool uTurn;
        int32_t newDir;
        int32_t chunkReadPos;
    } cases[] = {
        {1, 250, false, 1, 250},       {1, 0, false, 1, 1},         {1, 1001, false, 1, 1000},
        {1, INT_MIN, false, 1, 1},     {-1, 1000, false, -1, 1},    {-1, 250, false, -1, 751},
        {-1, 0, false, -1, 1000},      {-1, INT_MIN, false, -1, 1000}, {-1, INT_MAX, false, -1, 1},
        {1, 400, true, -1, 601}, // backwards from frame 400
        {-1, 400, true, 1, 400},
    };
    for (const auto& c : cases) {
        PlayServerState s;
        s.WaveNos = 1000;
        s.PlayDir = c.dir;
        s.PlayPos = c.playPos;
        s.StartFrameAtPlayPos(c.uTurn);
        EXPECT_EQ(s.PlayDir, c.newDir) << c.dir << " " << c.playPos << " " << c.uTurn;
        EXPECT_EQ(s.ChunkReadPos, c.chunkReadPos) << c.dir << " " << c.playPos << " " << c.uTurn;
    }
}

TEST(FormTimer, ReArmingWithTheSameIntervalKeepsTheCountdown)
{
    FormTimer t(1);
    int ticks = 0;
    QObject::connect(&t, &FormTimer::Timer, [&] { ++ticks; });
    t.SetInterval(80);
    t.SetEnabled(true);
    // Re-armed far more often than its interval: it must still come.
    QTimer rearm;
    QObject::connect(&rearm, &QTimer::timeout, [&] {
        t.SetInterval(80);
        t.SetEnabled(true);
    });
    rearm.start(5);
    QDeadlineTimer guard(20000);
    while (ticks == 0 && !guard.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    EXPECT_GT(ticks, 0);
    rearm.stop();
    t.SetEnabled(false);
    const int after = ticks;
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    EXPECT_EQ(ticks, after) << "a disabled timer ticked";
}

// ---------------------------------------------------------------- link checks

TEST(Handshake, DecimalLineAsA32BitPattern)
{
    const struct {
        const char* line;
        std::optional<int32_t> value;
    } cases[] = {
        {"1234", 1234},         {" 42 \r", 42},          {"+7", 7},          {"-5", -5},
        {"4294967295", -1},     {"2147483648", INT_MIN}, {"-2147483648", INT_MIN},
        {"4294967296", std::nullopt}, {"-2147483649", std::nullopt}, {"", std::nullopt},
        {"-", std::nullopt},    {"12a", std::nullopt},  {"1 2", std::nullopt}, {"0x10", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys::HandshakeValueParse(c.line), c.value) << '"' << c.line << '"';
}

TEST(ListenDir, OnlyAPrivateDirectoryOfOursShortEnoughForASocket)
{
    // Short whatever TMPDIR is: a socket path inside is limited.
    QTemporaryDir t(QStringLiteral("/tmp/svtest-XXXXXX"));
    ASSERT_TRUE(t.isValid());
    const QString priv = t.filePath(QStringLiteral("private"));
    const QString open = t.filePath(QStringLiteral("open"));
    const QString group = t.filePath(QStringLiteral("group"));
    const QString link = t.filePath(QStringLiteral("link"));
    const QString file = t.filePath(QStringLiteral("file"));
    ASSERT_EQ(::mkdir(QFile::encodeName(priv).constData(), 0700), 0);
    ASSERT_EQ(::mkdir(QFile::encodeName(open).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    ASSERT_EQ(::mkdir(QFile::encodeName(group).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(group).constData(), 0710), 0);
    ASSERT_TRUE(QFile::link(priv, link));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    // 91 bytes and one more, each of the folders private.
    const QString longest = LongFolder(priv, 91);
    ASSERT_EQ(::mkdir(QFile::encodeName(t.filePath(QStringLiteral("long"))).constData(), 0700), 0);
    const QString tooLong = LongFolder(t.filePath(QStringLiteral("long")), 92);
    const struct {
        QString dir;
        bool ok;
    } cases[] = {
        {priv, true},
        {longest, true},
        {tooLong, false},
        {open, false},
        {group, false},
        {link, false},
        {file, false},
        {t.filePath(QStringLiteral("missing")), false},
        {QStringLiteral("relative/dir"), false},
    };
    for (const auto& c : cases) {
        QString why;
        EXPECT_EQ(ServerLinkHost::CheckListenDir(c.dir, &why), c.ok) << c.dir.toStdString();
        EXPECT_EQ(why.isEmpty(), c.ok) << why.toStdString();
    }
}

} // namespace
