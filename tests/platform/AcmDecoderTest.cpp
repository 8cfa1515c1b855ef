#include "platform/AcmDecoder.h"

#include "../support/QtPrinters.h"
#include "../support/RawFiles.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Polls as the reader does, with a bound so a broken decoder fails the test instead of hanging.
int32_t waitDone(int32_t h)
{
    for (int i = 0; i < 2000; ++i) {
        const int32_t p = xAcm_GetDecodingPercent(h);
        if (p < 0 || p >= 100)
            return p;
        QThread::msleep(5);
    }
    return -2;
}

std::vector<int16_t> pcmOf(const QString& wav)
{
    const QByteArray bytes = ReadAllBytes(wav);
    const auto [at, size] = WavDataChunk(bytes);
    EXPECT_EQ(at, 44);
    return Int16sOf(bytes.mid(at, size));
}

TEST(AcmDecoder, FloatIsScaledBy32767AndClamped)
{
    QTemporaryDir dir;
    // Written by hand: tools clip floats to -1..1 on the way in.
    const float values[] = {0.5f, 2.0f, -3.0f, -1.0f, 0.0f, 1.0f};
    auto le32 = [](uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [](uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    const QByteArray data(reinterpret_cast<const char*>(values), sizeof values);
    const QByteArray wavBytes = QByteArray("RIFF") + le32(uint32_t(36 + data.size())) + "WAVEfmt " + le32(16) + le16(3)
                              + le16(1) + le32(8000) + le32(32000) + le16(4) + le16(32) + "data"
                              + le32(uint32_t(data.size())) + data;
    const QString wav = dir.filePath(QStringLiteral("f.wav"));
    ASSERT_TRUE(WriteAllBytes(wav, wavBytes));
    const int32_t h = xAcm_CreateObject(QString());
    ASSERT_NE(h, 0);
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    ASSERT_EQ(xAcm_DecodeFile(h, wav, out), 1);
    EXPECT_EQ(waitDone(h), 100) << xAcm_GetErrorString(h).toStdString();
    EXPECT_EQ(pcmOf(out), (std::vector<int16_t>{16384, 32767, -32768, -32767, 0, 32767}));
    xAcm_DestroyObject(h);
}

TEST(AcmDecoder, TwentyFourBitAndStereoMatchSox)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("s24.wav"));
    ASSERT_TRUE(RunTool(QStringLiteral("sox"), {QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-r"),
                                                 QStringLiteral("11025"), QStringLiteral("-b"), QStringLiteral("24"),
                                                 QStringLiteral("-c"), QStringLiteral("2"), wav, QStringLiteral("synth"),
                                                 QStringLiteral("0.3"), QStringLiteral("sine"), QStringLiteral("300"),
                                                 QStringLiteral("sine"), QStringLiteral("500")}));
    QByteArray want;
    ASSERT_TRUE(RunTool(QStringLiteral("sox"), {wav, QStringLiteral("-D"), QStringLiteral("-t"), QStringLiteral("raw"),
                                                 QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                                                 QStringLiteral("signed"), QStringLiteral("-")},
                        &want));
    const int32_t h = xAcm_CreateObject(QString());
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    ASSERT_EQ(xAcm_DecodeFile(h, wav, out), 1);
    ASSERT_EQ(waitDone(h), 100);
    const std::vector<int16_t> got = pcmOf(out);
    const std::vector<int16_t> ref = Int16sOf(want);
    ASSERT_EQ(got.size(), ref.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_LE(std::abs(int(got[i]) - int(ref[i])), 1) << i;
    const QByteArray header = ReadAllBytes(out).left(44);
    EXPECT_EQ(uint8_t(header[22]), 2) << "channels";
    xAcm_DestroyObject(h);
}

TEST(AcmDecoder, FailuresEndThePollWithMinusOne)
{
    QTemporaryDir dir;
    const QString quad = dir.filePath(QStringLiteral("q.wav"));
    ASSERT_TRUE(RunTool(QStringLiteral("sox"), {QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-r"),
                                                 QStringLiteral("8000"), QStringLiteral("-c"), QStringLiteral("4"), quad,
                                                 QStringLiteral("synth"), QStringLiteral("0.1"), QStringLiteral("sine"),
                                                 QStringLiteral("300")}));
    const QString junk = dir.filePath(QStringLiteral("junk.wav"));
    ASSERT_TRUE(WriteAllBytes(junk, QByteArray("RIFF\x10\0\0\0WAVEjunkjunk", 20)));
    const struct {
        QString in;
        QString why;
    } cases[] = {{quad, QString::fromLatin1(AcmTooManyChannels)},
                 {junk, QString()},
                 {dir.filePath(QStringLiteral("missing.wav")), QString()}};
    for (const auto& c : cases) {
        const int32_t h = xAcm_CreateObject(QString());
        ASSERT_EQ(xAcm_DecodeFile(h, c.in, dir.filePath(QStringLiteral("o.wav"))), 1);
        EXPECT_EQ(waitDone(h), -1) << c.in.toStdString();
        EXPECT_FALSE(xAcm_GetErrorString(h).isEmpty());
        if (!c.why.isEmpty()) {
            EXPECT_EQ(xAcm_GetErrorString(h), c.why);
        }
        xAcm_DestroyObject(h);
    }
    EXPECT_EQ(xAcm_DecodeFile(987654, quad, dir.filePath(QStringLiteral("o.wav"))), 0) << "no such object";
    EXPECT_EQ(xAcm_GetDecodingPercent(987654), -1);
}

} // namespace
