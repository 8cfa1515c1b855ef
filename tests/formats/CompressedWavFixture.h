#pragma once
// What the compressed-WAV tests share: files made by ffmpeg and sox and their own
// decodings, the RIFF chunks of a file, a log of the progress calls, the disk-space
// answer, and a document over a store whose work folder decodings go to.

#include "formats/OpenSaveClass.h"
#include "platform/ServicesOverride.h"
#include "storage/StorageServices.h"

#include "storage/DiskSpace.h"
#include "storage/FileMemoClass.h"
#include "storage/Progress.h"
#include "storage/STD1.h"

#include "../support/RawFiles.h"
#include "../support/ExpectedBoxes.h"
#include "../support/TempStore.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>

using Samples = std::vector<int16_t>;

inline const QString Program = QString::fromLatin1(ProgramTitle);
inline const QString LoadFailed = QStringLiteral("Wave file loading failed");

// ---------------------------------------------------------------- boxes

inline QString DecodeFailure(const QString& tagNo, const QString& hex, const QString& name, const QString& company,
                             const QString& description)
{
    return QStringList({QStringLiteral("Failed to decode the compressed wave file."),
                        QStringLiteral("You need to install the codec needed to open this file."),
                        QStringLiteral("Contact us if you need help and write us the format tag number."), QString(),
                        QStringLiteral("Format Tag No = ") + tagNo, QStringLiteral("Format Tag Hex No = ") + hex,
                        QStringLiteral("Format Name = ") + name, QStringLiteral("Format's Company Name = ") + company,
                        QStringLiteral("Codec Description = ") + description})
        .join(QLatin1Char('\n'));
}

// A file of a format the decoder reads whose data it could not decode, and the box
// that follows every refused file.
inline std::vector<Box> DataFailure(const QString& path, const QString& tagNo, const QString& hex, const QString& name)
{
    return {{QStringLiteral("Error Loading ") + path,
             QStringList({QStringLiteral("Failed to decode the compressed wave file."),
                          QStringLiteral("The codec for its format is installed, but the data in this file could not "
                                         "be decoded."),
                          QStringLiteral("The file may be damaged or cut short."), QString(),
                          QStringLiteral("Format Tag No = ") + tagNo, QStringLiteral("Format Tag Hex No = ") + hex,
                          QStringLiteral("Format Name = ") + name})
                 .join(QLatin1Char('\n'))},
            {Program, LoadFailed}};
}

// ---------------------------------------------------------------- files

inline QByteArray Le32(uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }
inline QByteArray Le16(uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); }

// A RIFF WAVE file of one fmt chunk and one data chunk.
inline QByteArray Wave(const QByteArray& fmtBody, const QByteArray& data)
{
    const QByteArray body = QByteArray("WAVEfmt ") + Le32(uint32_t(fmtBody.size())) + fmtBody + "data"
                          + Le32(uint32_t(data.size())) + data;
    return QByteArray("RIFF") + Le32(uint32_t(body.size())) + body;
}

inline QByteArray Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    const uint16_t align = uint16_t(std::max(1, channels * bits / 8));
    return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits);
}

inline uint32_t U32At(const QByteArray& b, qsizetype at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(b[at + i]);
    return v;
}

struct Chunk {
    QByteArray id;
    QByteArray body;
};

// The chunks of a RIFF WAVE file in order, and the file made of such chunks.
inline std::vector<Chunk> ChunksOf(const QByteArray& riff)
{
    std::vector<Chunk> out;
    qsizetype pos = 12;
    while (pos + 8 <= riff.size()) {
        const uint32_t size = U32At(riff, pos + 4);
        out.push_back({riff.mid(pos, 4), riff.mid(pos + 8, qsizetype(size))});
        pos += 8 + qsizetype(size) + qsizetype(size & 1);
    }
    return out;
}

inline QByteArray RiffOf(const std::vector<Chunk>& chunks)
{
    QByteArray body("WAVE");
    for (const Chunk& c : chunks) {
        body += c.id + Le32(uint32_t(c.body.size())) + c.body;
        if (c.body.size() & 1)
            body += '\0';
    }
    return QByteArray("RIFF") + Le32(uint32_t(body.size())) + body;
}

// The sample count of the fact chunk; -1 without one.
inline int64_t FactCount(const QByteArray& riff)
{
    for (const Chunk& c : ChunksOf(riff))
        if (c.id == "fact" && c.body.size() >= 4)
            return U32At(c.body, 0);
    return -1;
}

inline uint16_t FormatTagOf(const QString& path)
{
    const QByteArray b = ReadAllBytes(path);
    return b.size() < 22 ? 0 : uint16_t(uint8_t(b[20]) | uint8_t(b[21]) << 8);
}

// The first channels of a test signal whose two channels differ.
inline QString Signal(int rate, double seconds)
{
    return QStringLiteral("aevalsrc=0.6*sin(2*PI*440*t)+0.3*sin(2*PI*3100*t)|0.5*sin(2*PI*660*t)+0.2*sin(2*PI*5*t):s=%1:d=%2")
        .arg(rate)
        .arg(seconds);
}

// ffmpeg's own decoding of a file to interleaved 16-bit samples.
inline Samples FfmpegS16(const QString& path)
{
    QByteArray raw;
    EXPECT_TRUE(RunTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                                    path, QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")},
                        &raw))
        << "ffmpeg could not decode " << path.toStdString();
    return Int16sOf(raw);
}

// sox's own decoding of a file to interleaved 16-bit samples.
inline Samples SoxS16(const QString& path)
{
    QByteArray raw;
    EXPECT_TRUE(RunTool(QStringLiteral("sox"), {QStringLiteral("-D"), path, QStringLiteral("-t"), QStringLiteral("raw"),
                                                 QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-b"),
                                                 QStringLiteral("16"), QStringLiteral("-L"), QStringLiteral("-")},
                        &raw))
        << "sox could not decode " << path.toStdString();
    return Int16sOf(raw);
}

inline Samples ChannelOf(const Samples& interleaved, int channels, int c)
{
    Samples s;
    for (size_t i = size_t(c - 1); i < interleaved.size(); i += size_t(channels))
        s.push_back(interleaved[i]);
    return s;
}

inline Samples DocChannel(FileMemoClass& d, int c)
{
    Samples l, r;
    d.QuickBuffGet(1, d.WavWaveINos, c, l, r);
    Samples got = c == 1 ? l : r;
    got.resize(size_t(c == 1 ? d.LenL() : d.LenR()));
    return got;
}

inline double Rms(const Samples& s)
{
    double sum = 0;
    for (int16_t v : s)
        sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

inline int BlocksInUse(const WaveBlockMod& s)
{
    int n = 0;
    for (int32_t b = 1; b <= s.BlockCount(); ++b)
        n += s.Block(b).Type != BlkFree;
    return n;
}

// A file opened for reading as the reader opens it, closed with the object.
class OpenedFile {
public:
    explicit OpenedFile(const QString& path)
        : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~OpenedFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    const int fd;
};

// Every progress call, in order. With cancelAbove set, it presses the Cancel it
// offers once the bar passes that value.
class ProgressLog : public ProgressView {
public:
    ProgressLog() { services->progress = this; }
    void ShowProgress(uint32_t color) override { shows.push_back(color); }
    void SetProgress(float v) override
    {
        values.push_back(v);
        if (cancelAbove >= 0 && v > cancelAbove && !offers.empty() && offers.back())
            progress::AskCancel();
    }
    void HideProgress() override { ++hides; }
    bool OfferCancel(bool on) override
    {
        offers.push_back(on);
        return on;
    }

    std::vector<uint32_t> shows;
    std::vector<float> values;
    std::vector<bool> offers;
    float cancelAbove = -1;
    int hides = 0;

private:
    ServicesOverride<StorageServices> services{storage::Services()};
};

// ---------------------------------------------------------------- fixture

class CompressedWav : public ::testing::Test {
protected:
    ServicesOverride<StorageServices> storageServices{storage::Services()};
    void SetUp() override
    {
        ASSERT_TRUE(files.isValid());
        savedTmpDir = AppTmpDir;
        AppTmpDir = t.dir.path();
        storageServices->diskFreeSpace = [] { return int64_t(1) << 50; };
    }
    void TearDown() override
    {
        progress::Hide();
        AppTmpDir = savedTmpDir;
        EXPECT_EQ(doc.CheckConsistency(), std::string());
        EXPECT_EQ(t.store.CheckConsistency(true), std::string());
    }

    QString Path(const QString& name) const { return files.filePath(name); }
    QString Ffmpeg(const QString& name, const QStringList& codec, int rate, int channels, double seconds = 0.4)
    {
        const QString p = Path(name);
        QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),   QStringLiteral("-f"),
                         QStringLiteral("lavfi"), QStringLiteral("-i"), Signal(rate, seconds), QStringLiteral("-ac"),
                         QString::number(channels)};
        args << codec << QStringLiteral("-f") << QStringLiteral("wav") << p;
        EXPECT_TRUE(RunTool(QStringLiteral("ffmpeg"), args)) << "ffmpeg failed making " << name.toStdString();
        return p;
    }
    // MP3 at 32 kbit/s in a WAV (tag 0x55): a sine of the given length at 22050 Hz,
    // mono, its data chunk then repeated `repeat` times, the fact count with it when
    // factToo (else as ffmpeg wrote it).
    QString Mp3Wav(const QString& name, double seconds, int repeat = 1, bool factToo = true)
    {
        const QString p = Path(name);
        EXPECT_TRUE(RunTool(QStringLiteral("ffmpeg"),
                            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                             QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=f=440:d=%1").arg(seconds), QStringLiteral("-ac"), QStringLiteral("1"),
                             QStringLiteral("-ar"), QStringLiteral("22050"), QStringLiteral("-c:a"),
                             QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("32k"),
                             QStringLiteral("-f"), QStringLiteral("wav"), p}));
        EXPECT_EQ(FormatTagOf(p), 0x55);
        std::vector<Chunk> chunks = ChunksOf(ReadAllBytes(p));
        for (Chunk& c : chunks) {
            if (c.id == "data")
                c.body = c.body.repeated(repeat);
            else if (c.id == "fact" && factToo)
                c.body = Le32(U32At(c.body, 0) * uint32_t(repeat));
        }
        EXPECT_TRUE(WriteAllBytes(p, RiffOf(chunks)));
        return p;
    }
    // Sizes of the files in the work folder, by name.
    QStringList WorkSizes() const
    {
        QStringList out;
        for (const QString& f : t.files())
            out << f + QLatin1Char(' ') + QString::number(QFileInfo(t.path(f)).size());
        return out;
    }

    // samples of a sine at 8 kHz, made by sox and encoded by sox.
    QString SoxEncoded(const QString& name, int channels, const char* encoding, int samples = 8000)
    {
        const QString pcm = Path(QStringLiteral("pcm-") + name);
        const QString p = Path(name);
        EXPECT_TRUE(RunTool(QStringLiteral("sox"),
                            {QStringLiteral("-D"), QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"),
                             QString::number(channels), QStringLiteral("-n"), QStringLiteral("-b"), QStringLiteral("16"),
                             pcm, QStringLiteral("synth"), QString::number(samples) + QLatin1Char('s'), QStringLiteral("sine"),
                             QStringLiteral("440")}));
        EXPECT_TRUE(RunTool(QStringLiteral("sox"),
                            {QStringLiteral("-D"), pcm, QStringLiteral("-e"), QLatin1String(encoding), p}))
            << "sox failed making " << name.toStdString();
        return p;
    }
    // Frames per channel in the decoded file the document reads.
    int64_t DecodedFrames() const
    {
        const QStringList work = t.files();
        EXPECT_EQ(work.size(), 1);
        if (work.size() != 1)
            return -1;
        const auto [at, size] = WavDataChunk(ReadAllBytes(t.path(work[0])));
        EXPECT_GT(at, 0);
        return size / (2 * doc.WavFmtChannel);
    }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString p = Path(name);
        EXPECT_TRUE(WriteAllBytes(p, bytes));
        return p;
    }
    bool LoadWave(const QString& p) { return OpenSaveClass(t.store).FileLoadWave(doc, p); }

    const OrgFileRecord& Source() const { return t.store.OrgFile(doc.OrgRoFileInUse); }
    bool Registered(const QString& path) const
    {
        const QString name = QFileInfo(path).canonicalFilePath();
        for (int32_t i = 1; i <= t.store.OrgFileCount(); ++i)
            if (t.store.OrgFile(i).Name == name)
                return true;
        return false;
    }

    QTemporaryDir files; // not the store's work folder: the store may delete files there
    TempStore t{4096};
    FileMemoClass doc{t.store};
    QString savedTmpDir;
};

// The disk-space dialog of the commands, answering as told and keeping what it was asked.
class DiskAnswer : public DiskSpaceDialog {
public:
    explicit DiskAnswer(bool goOn) : goOn_(goOn) {}
    bool AskToContinue(int64_t, int64_t operation, int64_t, int64_t) override
    {
        asked.push_back(operation);
        barShown = barShown || progress::Visible();
        return goOn_;
    }
    std::vector<int64_t> asked;
    bool barShown = false; // the progress window was up while asking

private:
    bool goOn_;
};
