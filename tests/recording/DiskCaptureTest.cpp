// Real SDL capture through its disk driver: inputs made by python with a frame
// counter in every sample, so a lost, repeated, split or swapped chunk shows.

#include "CaptureInput.h"
#include "RecordingHost.h"

#include "platform/SoundIn.h"

#include "../support/TempStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct DiskCapture {
    TempStore temp;
    RecordingHost host{temp.store};
    CaptureEngine engine{host};
    std::unique_ptr<SoundIn> in;
    QString input = temp.path(QStringLiteral("input.raw"));

    DiskCapture(const char* delayMs, double fifoSeconds = 10.5)
    {
        host.engine = &engine;
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILEIN", QFile::encodeName(input).constData(), 1);
        ::setenv("SDL_DISKAUDIOFILE", QFile::encodeName(temp.path(QStringLiteral("out.raw"))).constData(), 1);
        if (delayMs)
            ::setenv("SDL_DISKAUDIODELAY", delayMs, 1);
        else
            ::unsetenv("SDL_DISKAUDIODELAY");
        in = std::make_unique<SoundIn>(nullptr, fifoSeconds);
    }

    // Records until chunks chunks are in or the recording ends; block(k) runs on
    // this thread after each wake-up with k chunks recorded.
    void record(int bits, int rate, int channels, int chunks, const std::function<void(int64_t)>& block = {})
    {
        QString why;
        const QStringList devices = in->Devices(&why);
        ASSERT_TRUE(devices.contains(QStringLiteral("System audio capture device"))) << why.toStdString();
        ASSERT_TRUE(in->Open(devices.first(), bits, rate, channels, &why)) << why.toStdString();
        engine.SetFormat(bits, rate, channels);
        engine.Attach(in.get());
        engine.RecState = CaptureEngine::Ready;
        host.RecordStart();
        in->Start();
        const int64_t target = int64_t(chunks) * in->ChunkFrames();
        QDeadlineTimer hang(60000);
        while (engine.RecState == CaptureEngine::Recording && engine.RecordedSamples < target && !hang.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (block)
                block(engine.RecordedSamples / in->ChunkFrames());
        }
        ASSERT_FALSE(hang.hasExpired());
        if (engine.RecState == CaptureEngine::Recording)
            host.RecordStop();
        in->Stop();
        engine.CaptureDrain();
        in->Close();
    }

    // The recording is the input from frame 0 on, in whole chunks, channels in place.
    void expectContiguous(int bits, int channels)
    {
        const int64_t n = engine.RecordedSamples;
        ASSERT_GT(n, 0);
        EXPECT_EQ(n % in->ChunkFrames(), 0);
        const auto l = CarrierSamples(*engine.CarrierL, n);
        ASSERT_EQ(int64_t(l.size()), n);
        std::vector<int16_t> r;
        if (channels == 2) {
            r = CarrierSamples(*engine.CarrierR, n);
            ASSERT_EQ(int64_t(r.size()), n);
        }
        for (int64_t i = 0; i < n; ++i) {
            ASSERT_EQ(l[size_t(i)], Expected(bits, 0, i)) << "left frame " << i;
            if (channels == 2) {
                ASSERT_EQ(r[size_t(i)], Expected(bits, 1, i)) << "right frame " << i;
            }
        }
    }
};

struct FormatCase {
    int bits, rate, channels;
};

class DiskFormats : public ::testing::TestWithParam<FormatCase> {};

// 11025 Hz stereo has odd-sized 0.1 s halves in a two-half buffer; every format
// here must still arrive frame for frame.
TEST_P(DiskFormats, RecordingIsTheInputFromItsStart)
{
    const FormatCase c = GetParam();
    DiskCapture cap("10");
    ASSERT_TRUE(MakeInput(cap.input, c.bits, c.channels, int64_t(c.rate) * 4));
    cap.record(c.bits, c.rate, c.channels, 25);
    // A late wake-up takes every queued chunk at once, so more than 25 may be in.
    EXPECT_GE(cap.engine.RecordedSamples, 25 * int64_t(cap.in->ChunkFrames()));
    cap.expectContiguous(c.bits, c.channels);
    EXPECT_TRUE(cap.host.messages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, DiskFormats, ::testing::Values(
    FormatCase{16, 11025, 2}, FormatCase{16, 22050, 1}, FormatCase{8, 11025, 1},
    FormatCase{8, 22050, 2}, FormatCase{16, 44100, 2}),
    [](const auto& info) {
        return std::to_string(info.param.bits) + "bit" + std::to_string(info.param.rate)
               + (info.param.channels == 2 ? "Stereo" : "Mono");
    });

TEST(DiskCapture, InterfaceBlockedTwoSecondsLosesNothing)
{
    DiskCapture cap(nullptr); // real-time pacing
    ASSERT_TRUE(MakeInput(cap.input, 16, 2, 22050 * 8));
    bool blocked = false;
    cap.record(16, 22050, 2, 40, [&](int64_t chunks) {
        if (!blocked && chunks >= 5) {
            blocked = true;
            QThread::msleep(2000);
        }
    });
    EXPECT_TRUE(blocked);
    EXPECT_GE(cap.engine.RecordedSamples, 40 * 2205);
    cap.expectContiguous(16, 2);
    EXPECT_TRUE(cap.host.messages.isEmpty());
    EXPECT_GE(cap.in->HighWater(), 15);
    EXPECT_GE(cap.in->Capacity(), 100); // at least 10 s of chunks
}

TEST(DiskCapture, FullFifoStopsTheRecordingWithoutAGap)
{
    DiskCapture cap("10", 0.3); // three chunks
    ASSERT_TRUE(MakeInput(cap.input, 16, 1, 22050 * 4));
    bool blocked = false;
    cap.record(16, 22050, 1, 35, [&](int64_t chunks) {
        if (!blocked && chunks >= 2) {
            blocked = true;
            QThread::msleep(500);
        }
    });
    EXPECT_EQ(cap.engine.RecState, CaptureEngine::Ready);
    EXPECT_EQ(cap.host.messages.size(), 1);
    EXPECT_LT(cap.engine.RecordedSamples, 35 * 2205);
    cap.expectContiguous(16, 1);
}

TEST(DiskCapture, MissingInputFileFailsTheOpen)
{
    DiskCapture cap("10");
    QString why;
    const QStringList devices = cap.in->Devices(&why);
    ASSERT_FALSE(devices.isEmpty());
    EXPECT_FALSE(cap.in->Open(devices.first(), 16, 22050, 2, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(cap.in->IsOpen());
}

} // namespace
