/*
 * Runs the decoder through its handle calls: create an object, start a decoding from an open
 * descriptor into an output path, poll the percent until it ends, read the result or the error
 * string, destroy the object. Inputs are made in a temporary folder, by hand where exact sample
 * values matter and with sox elsewhere. Decoded samples are compared as 16-bit values read back
 * from the output WAV. Where descriptors matter, the open ones are counted before and after, which
 * is meaningful only once the object is destroyed.
 */
#include "platform/AcmDecoder.h"

#include "../support/QtPrinters.h"
#include "../support/RawFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Polls as the reader does, with a bound so a broken decoder fails the test instead of hanging.
int32_t waitDone(int32_t h)
{
    // 2000 polls with 5 ms between them give a decoding at least 10 seconds to end.
    for (int i = 0; i < 2000; ++i) {
        const int32_t p = xAcm_GetDecodingPercent(h);
        // A negative percent is a failure and 100 is the finish; both end the wait, and the caller
        // tells them apart.
        if (p < 0 || p >= 100)
            return p;
        QThread::msleep(5);
    }
    // Differs from the decoder's own -1, so a timeout cannot pass for the failure a test expects.
    return -2;
}

// The caller owns the descriptor and must close it; -1 means the open failed. O_CLOEXEC keeps it
// out of the programs this process executes.
int openForReading(const QString& path) { return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC); }

// Starts decoding the file at path through a descriptor of the test's own, closed at
// once: the decoding keeps a duplicate. -1 when the file cannot be opened.
int16_t decodeFile(int32_t h, const QString& path, const QString& out)
{
    const int fd = openForReading(path);
    if (fd < 0)
        return -1;
    // The answer is held back until the descriptor is closed, so a refused start leaks nothing
    // here either.
    const int16_t started = xAcm_DecodeFile(h, fd, out);
    ::close(fd);
    return started;
}

// The count includes the descriptor that the directory listing itself holds, so a single count
// means little; compare two counts taken the same way.
int openDescriptors()
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

std::vector<int16_t> pcmOf(const QString& wav)
{
    const QByteArray bytes = ReadAllBytes(wav);
    const auto [at, size] = WavDataChunk(bytes);
    // 44 is the plain header: 12 bytes of RIFF and WAVE, 24 of the fmt chunk, 8 of the data
    // chunk's head. An additional chunk before the data would move it.
    EXPECT_EQ(at, 44);
    return Int16sOf(bytes.mid(at, size));
}

TEST(AcmDecoder, FloatIsScaledBy32767AndClamped)
{
    QTemporaryDir dir;
    // Written by hand: tools clip floats to -1..1 on the way in.
    const float values[] = {0.5f, 2.0f, -3.0f, -1.0f, 0.0f, 1.0f};
    // These copy the value's bytes as they lie in memory, which gives WAV's byte order on a
    // little-endian machine.
    auto le32 = [](uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [](uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    const QByteArray data(reinterpret_cast<const char*>(values), sizeof values);
    // The RIFF size counts what follows it: 4 for WAVE, 24 for the fmt chunk, 8 for the data head,
    // which is 36, plus 24 bytes of samples, so 60. Format 3 is IEEE float, and 32000 bytes a
    // second is 8000 frames of 4 bytes.
    const QByteArray wavBytes = QByteArray("RIFF") + le32(uint32_t(36 + data.size())) + "WAVEfmt " + le32(16) + le16(3)
                              + le16(1) + le32(8000) + le32(32000) + le16(4) + le16(32) + "data"
                              + le32(uint32_t(data.size())) + data;
    const QString wav = dir.filePath(QStringLiteral("f.wav"));
    ASSERT_TRUE(WriteAllBytes(wav, wavBytes));
    const int32_t h = xAcm_CreateObject(QString());
    ASSERT_NE(h, 0);
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    ASSERT_EQ(decodeFile(h, wav, out), 1);
    EXPECT_EQ(waitDone(h), 100) << xAcm_GetErrorString(h).toStdString();
    // 0.5 * 32767 is 16383.5 and rounds to 16384. 2.0 and -3.0 stop at the 16-bit limits, while
    // -1.0 gives -32767, which shows that the negative side is scaled by 32767 too and not by
    // 32768.
    EXPECT_EQ(pcmOf(out), (std::vector<int16_t>{16384, 32767, -32768, -32767, 0, 32767}));
    xAcm_DestroyObject(h);
}

TEST(AcmDecoder, TwentyFourBitAndStereoMatchSox)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("s24.wav"));
    // Two sines, one for each channel, so swapped or mixed channels would show. -D turns off
    // dithering, which would add noise to the samples.
    ASSERT_TRUE(RunTool(QStringLiteral("sox"), {QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-r"),
                                                 QStringLiteral("11025"), QStringLiteral("-b"), QStringLiteral("24"),
                                                 QStringLiteral("-c"), QStringLiteral("2"), wav, QStringLiteral("synth"),
                                                 QStringLiteral("0.3"), QStringLiteral("sine"), QStringLiteral("300"),
                                                 QStringLiteral("sine"), QStringLiteral("500")}));
    QByteArray want;
    // The reference is sox's own reduction of the same file to raw 16-bit samples, taken from its
    // standard output.
    ASSERT_TRUE(RunTool(QStringLiteral("sox"), {wav, QStringLiteral("-D"), QStringLiteral("-t"), QStringLiteral("raw"),
                                                 QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                                                 QStringLiteral("signed"), QStringLiteral("-")},
                        &want));
    const int32_t h = xAcm_CreateObject(QString());
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    ASSERT_EQ(decodeFile(h, wav, out), 1);
    ASSERT_EQ(waitDone(h), 100);
    const std::vector<int16_t> got = pcmOf(out);
    const std::vector<int16_t> ref = Int16sOf(want);
    // Must stop the test on a mismatch, since the loop below indexes both vectors by the size of
    // one.
    ASSERT_EQ(got.size(), ref.size());
    // A difference of 1 is allowed because the two programs may round a 24-bit sample differently.
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_LE(std::abs(int(got[i]) - int(ref[i])), 1) << i;
    const QByteArray header = ReadAllBytes(out).left(44);
    // Byte 22 is the low byte of the header's channel count.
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
    // The length is given because the literal holds zero bytes, at the first of which a plain
    // conversion would stop. A RIFF/WAVE head is followed by a chunk that is not fmt, so the file
    // looks like a WAV but describes no sound.
    ASSERT_TRUE(WriteAllBytes(junk, QByteArray("RIFF\x10\0\0\0WAVEjunkjunk", 20)));
    const QString text = dir.filePath(QStringLiteral("text.wav"));
    ASSERT_TRUE(WriteAllBytes(text, QByteArray("Shopping list for the weekend:\neggs, milk, bread and some tea\n")));
    // An empty why means that some message must be there, whatever its words.
    const struct {
        QString in;
        QString why;
    } cases[] = {{quad, QString::fromLatin1(AcmTooManyChannels)}, {junk, QString()}, {text, QString()}};
    // libsndfile closes the decoding's descriptor whether it reads the file or not.
    const int descriptors = openDescriptors();
    for (const auto& c : cases) {
        const int32_t h = xAcm_CreateObject(QString());
        // The start succeeds even for unreadable content; the failure shows only in the poll.
        ASSERT_EQ(decodeFile(h, c.in, dir.filePath(QStringLiteral("o.wav"))), 1);
        EXPECT_EQ(waitDone(h), -1) << c.in.toStdString();
        EXPECT_FALSE(xAcm_GetErrorString(h).isEmpty());
        if (!c.why.isEmpty()) {
            EXPECT_EQ(xAcm_GetErrorString(h), c.why);
        }
        xAcm_DestroyObject(h);
        EXPECT_EQ(openDescriptors(), descriptors) << c.in.toStdString();
    }
    // decodeFile gives -1 when it cannot open the input, so 0 here is the decoder's own refusal of
    // the handle.
    EXPECT_EQ(decodeFile(987654, quad, dir.filePath(QStringLiteral("o.wav"))), 0) << "no such object";
    EXPECT_EQ(xAcm_GetDecodingPercent(987654), -1);

    const int32_t h = xAcm_CreateObject(QString());
    EXPECT_EQ(xAcm_DecodeFile(h, -1, dir.filePath(QStringLiteral("o.wav"))), 0) << "no descriptor";
    // Leaves a number that was valid a moment ago. Nothing may open a descriptor before the call
    // below, or the number could be in use again.
    const int closed = openForReading(quad);
    ASSERT_GE(closed, 0);
    ::close(closed);
    EXPECT_EQ(xAcm_DecodeFile(h, closed, dir.filePath(QStringLiteral("o.wav"))), 0) << "a descriptor no longer open";
    EXPECT_EQ(decodeFile(h, quad, QString()), 0) << "no output";
    EXPECT_EQ(openDescriptors(), descriptors);
    xAcm_DestroyObject(h);
}

// What the decoder reads is the file the caller opened, from its first byte, whatever
// stands at its name by the time the decoding starts.
TEST(AcmDecoder, DecodesTheFileOpenedWhateverItsNameLeadsToLater)
{
    QTemporaryDir dir;
    // The same sine, mono and stereo.
    const auto sox = [&](const QString& name, int channels) {
        const QString p = dir.filePath(name);
        EXPECT_TRUE(RunTool(QStringLiteral("sox"),
                            {QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                             QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-c"), QString::number(channels),
                             p, QStringLiteral("synth"), QStringLiteral("0.2"), QStringLiteral("sine"),
                             QStringLiteral("300")}));
        return p;
    };
    const QString kept = sox(QStringLiteral("kept.wav"), 1);
    const QString other = sox(QStringLiteral("other.wav"), 2);
    const QByteArray keptBytes = ReadAllBytes(kept);
    const auto [at, size] = WavDataChunk(keptBytes);
    ASSERT_GT(at, 0);
    const std::vector<int16_t> want = Int16sOf(keptBytes.mid(at, size));
    // 0.2 seconds at 8000 frames a second, one sample each.
    ASSERT_EQ(want.size(), 1600u);

    const QString name = dir.filePath(QStringLiteral("a.wav"));
    const QByteArray path = QFile::encodeName(name);
    const struct {
        const char* name;
        // ASSERT in these lambdas leaves only the lambda, so the loop goes on with the round after
        // a failed change.
        std::function<void()> change;
    } cases[] = {
        {"the name left as it was", [] {}},
        {"another file renamed over the name",
         [&] {
             ASSERT_TRUE(QFile::copy(other, name + QStringLiteral(".new")));
             ASSERT_EQ(::rename((path + ".new").constData(), path.constData()), 0);
         }},
        // A decoder that opened the name would wait on it for ever.
        {"a FIFO put at the name",
         [&] {
             ASSERT_EQ(::unlink(path.constData()), 0);
             ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
         }},
        {"the name removed", [&] { ASSERT_EQ(::unlink(path.constData()), 0); }},
    };
    const int descriptors = openDescriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(path.constData());
        // QFile::copy does not overwrite, so whatever the previous round left at the name is
        // unlinked first.
        ASSERT_TRUE(QFile::copy(kept, name));
        const int fd = openForReading(name);
        ASSERT_GE(fd, 0);
        // Offset 100 lies past the 44-byte header. A duplicated descriptor shares its offset with
        // the original, so a decoder that did not go back to the start would miss the header.
        ASSERT_EQ(::lseek(fd, 100, SEEK_SET), 100) << "the caller's offset is not the file's start";
        // The change comes between opening the file and starting the decoding; any other order
        // would not test the descriptor against the name.
        c.change();
        const int32_t h = xAcm_CreateObject(QString());
        const QString out = dir.filePath(QStringLiteral("out.wav"));
        ASSERT_EQ(xAcm_DecodeFile(h, fd, out), 1);
        ::close(fd);
        const int32_t percent = waitDone(h);
        EXPECT_EQ(percent, 100) << xAcm_GetErrorString(h).toStdString();
        xAcm_DestroyObject(h);
        EXPECT_EQ(openDescriptors(), descriptors);
        // Checked again, fatally, only after the object is destroyed and the descriptors are
        // counted, so that a failed decoding is cleaned up before the test stops.
        ASSERT_EQ(percent, 100);
        EXPECT_EQ(pcmOf(out), want);
        // The file swapped in has two channels, so 1 shows that the opened file was the one
        // decoded.
        EXPECT_EQ(uint8_t(ReadAllBytes(out).at(22)), 1) << "channels";
    }
}

} // namespace
