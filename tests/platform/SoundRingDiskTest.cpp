// SoundRing on SDL's disk driver, fed half a ring at a time from its own position
// notifications as a player feeds it: the file the driver writes holds every
// frame once, in order, at the speed asked. The stream never holds an all-zero
// frame, so the zero frames (the device's silence) are stripped before comparing.

#include "../support/ScopedEnv.h"

#include "platform/SoundOut.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Samples = std::vector<int16_t>;

struct DiskCase {
    const char* name;
    int channels;
    int hz; // the device runs at 8000
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

class SoundRingDisk : public ::testing::TestWithParam<DiskCase> {};

// Half speed, worked out apart from the resampler: every other frame is the mean of
// its neighbours rounded up, and the last frame is held rather than blended onward.
Samples AtHalfSpeed(const Samples& s, int ch)
{
    const size_t frames = s.size() / size_t(ch);
    Samples out;
    for (size_t n = 0; n < 2 * frames; ++n)
        for (int c = 0; c < ch; ++c) {
            const size_t p = n / 2;
            const int a = s[p * size_t(ch) + size_t(c)];
            const bool between = n % 2 == 1 && p + 1 < frames;
            out.push_back(between ? int16_t(a + ((s[(p + 1) * size_t(ch) + size_t(c)] - a + 1) >> 1)) : int16_t(a));
        }
    return out;
}

TEST_P(SoundRingDisk, PlaysEveryFrameOnceAtTheSpeedAsked)
{
    const DiskCase& c = GetParam();
    const int ch = c.channels;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("device.raw"));
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv output("SDL_DISKAUDIOFILE", QFile::encodeName(file));
    ScopedEnv delay("SDL_DISKAUDIODELAY", "4");

    const int64_t total = 5000;
    const int64_t ringFrames = 1024;
    const int64_t half = ringFrames / 2;
    Samples stream;
    for (int64_t i = 0; i < total; ++i)
        for (int k = 0; k < ch; ++k)
            stream.push_back(int16_t(1 + (i * 7919 + k * 4999) % 30000));

    QString why;
    {
        SoundRing ring;
        ASSERT_TRUE(ring.Start(&why)) << why.toStdString();
        ASSERT_TRUE(ring.CreateBuffer(ch, 8000, ringFrames, &why)) << why.toStdString();
        ring.SetNotificationPositions({0, half});
        ring.SetFrequency(c.hz);

        int64_t fed = 0;
        auto feed = [&](int64_t offset) {
            const int64_t n = std::min(half, total - fed);
            if (n <= 0)
                return;
            EXPECT_EQ(ring.Write(offset, stream.data() + fed * ch, n), fed);
            fed += n;
            if (fed == total)
                ring.SetDataEnd(total);
        };
        feed(0);
        feed(half);
        // The cursor entering one half means the other has been played.
        int starts = 0;
        QObject::connect(&ring, &SoundRing::PositionNotify, [&](int index) {
            if (index == 1)
                feed(0);
            else if (starts++ > 0)
                feed(half);
        });
        QEventLoop loop;
        QObject::connect(&ring, &SoundRing::DataEndReached, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        ring.Play();
        loop.exec();
        EXPECT_EQ(ring.FramesPlayed(), total);
        EXPECT_EQ(fed, total);
        ring.Stop();
        ring.ReleaseBuffer(); // closes the file
    }

    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    Samples got;
    const auto* s = reinterpret_cast<const int16_t*>(bytes.constData());
    const qsizetype samples = bytes.size() / qsizetype(sizeof(int16_t));
    for (qsizetype f = 0; f + ch <= samples; f += ch) {
        bool silent = true;
        for (int k = 0; k < ch; ++k)
            silent = silent && s[f + k] == 0;
        if (!silent)
            got.insert(got.end(), s + f, s + f + ch);
    }
    const Samples want = c.hz == 8000 ? stream : AtHalfSpeed(stream, ch);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundRingDisk,
                         ::testing::Values(DiskCase{"StereoAtItsRate", 2, 8000}, DiskCase{"MonoAtHalfSpeed", 1, 4000}),
                         [](const auto& info) { return info.param.name; });

} // namespace
