#include "formats/CodecLstFrm.h"
#include "formats/FormatsServices.h"
#include "formats/OpenSaveAcmClass.h"
#include "formats/OpenSaveClass.h"
#include "platform/ServicesOverride.h"
#include "storage/StorageServices.h"

#include "storage/DiskSpace.h"
#include "storage/FileMemoClass.h"
#include "storage/Progress.h"
#include "storage/STD1.h"

#include "../support/ChildProcess.h"
#include "../support/RawFiles.h"
#include "../support/ExpectedBoxes.h"
#include "../support/ScriptedResponder.h"
#include "../support/TempStore.h"

#include <QFileInfo>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <set>

namespace {

using Samples = std::vector<int16_t>;

const QString Program = QString::fromLatin1(ProgramTitle);
const QString LoadFailed = QStringLiteral("Wave file loading failed");

// ---------------------------------------------------------------- boxes


QString DecodeFailure(const QString& tagNo, const QString& hex, const QString& name, const QString& company,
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
std::vector<Box> DataFailure(const QString& path, const QString& tagNo, const QString& hex, const QString& name)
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

QByteArray Le32(uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }
QByteArray Le16(uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); }

// A RIFF WAVE file of one fmt chunk and one data chunk.
QByteArray Wave(const QByteArray& fmtBody, const QByteArray& data)
{
    const QByteArray body = QByteArray("WAVEfmt ") + Le32(uint32_t(fmtBody.size())) + fmtBody + "data"
                          + Le32(uint32_t(data.size())) + data;
    return QByteArray("RIFF") + Le32(uint32_t(body.size())) + body;
}

QByteArray Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    const uint16_t align = uint16_t(std::max(1, channels * bits / 8));
    return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits);
}

uint32_t U32At(const QByteArray& b, qsizetype at)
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
std::vector<Chunk> ChunksOf(const QByteArray& riff)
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

QByteArray RiffOf(const std::vector<Chunk>& chunks)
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
int64_t FactCount(const QByteArray& riff)
{
    for (const Chunk& c : ChunksOf(riff))
        if (c.id == "fact" && c.body.size() >= 4)
            return U32At(c.body, 0);
    return -1;
}

uint16_t FormatTagOf(const QString& path)
{
    const QByteArray b = ReadAllBytes(path);
    return b.size() < 22 ? 0 : uint16_t(uint8_t(b[20]) | uint8_t(b[21]) << 8);
}

// The first channels of a test signal whose two channels differ.
QString Signal(int rate, double seconds)
{
    return QStringLiteral("aevalsrc=0.6*sin(2*PI*440*t)+0.3*sin(2*PI*3100*t)|0.5*sin(2*PI*660*t)+0.2*sin(2*PI*5*t):s=%1:d=%2")
        .arg(rate)
        .arg(seconds);
}

// ffmpeg's own decoding of a file to interleaved 16-bit samples.
Samples FfmpegS16(const QString& path)
{
    QByteArray raw;
    EXPECT_TRUE(RunTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                                    path, QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")},
                        &raw))
        << "ffmpeg could not decode " << path.toStdString();
    return Int16sOf(raw);
}

// sox's own decoding of a file to interleaved 16-bit samples.
Samples SoxS16(const QString& path)
{
    QByteArray raw;
    EXPECT_TRUE(RunTool(QStringLiteral("sox"), {QStringLiteral("-D"), path, QStringLiteral("-t"), QStringLiteral("raw"),
                                                 QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-b"),
                                                 QStringLiteral("16"), QStringLiteral("-L"), QStringLiteral("-")},
                        &raw))
        << "sox could not decode " << path.toStdString();
    return Int16sOf(raw);
}

Samples ChannelOf(const Samples& interleaved, int channels, int c)
{
    Samples s;
    for (size_t i = size_t(c - 1); i < interleaved.size(); i += size_t(channels))
        s.push_back(interleaved[i]);
    return s;
}

Samples DocChannel(FileMemoClass& d, int c)
{
    Samples l, r;
    d.QuickBuffGet(1, d.WavWaveINos, c, l, r);
    Samples got = c == 1 ? l : r;
    got.resize(size_t(c == 1 ? d.LenL() : d.LenR()));
    return got;
}

double Rms(const Samples& s)
{
    double sum = 0;
    for (int16_t v : s)
        sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

int BlocksInUse(const WaveBlockMod& s)
{
    int n = 0;
    for (int32_t b = 1; b <= s.BlockCount(); ++b)
        n += s.Block(b).Type != BlkFree;
    return n;
}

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

// ---------------------------------------------------------------- decoding

struct CodecCase {
    const char* name;
    QStringList codec;
    int rate;
    int channels;
    // ffmpeg's IMA ADPCM decoder rounds each step differently from the reference
    // algorithm (and drifts by tens of units); sox follows the reference.
    Samples (*reference)(const QString&) = FfmpegS16;
};

void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

class Codecs : public CompressedWav, public ::testing::WithParamInterface<CodecCase> {};

TEST_P(Codecs, LoadWithTheReferenceSamplesFromADecodedFileInTheWorkFolder)
{
    const CodecCase& c = GetParam();
    const QString p = Ffmpeg(QStringLiteral("in.wav"), c.codec, c.rate, c.channels);
    ASSERT_NE(FormatTagOf(p), 1) << "the file must not be plain PCM";
    const Samples want = c.reference(p);
    ASSERT_GT(want.size(), 1000u);

    AuEncodingChoice = 9;
    ASSERT_TRUE(WithBoxes({}, [&] { return LoadWave(p); }));
    EXPECT_EQ(doc.WavFmtFreq, c.rate);
    EXPECT_EQ(doc.WavFmtChannel, c.channels);
    EXPECT_EQ(doc.WavFmtBits, 16);
    EXPECT_EQ(AuEncodingChoice, 0);
    EXPECT_FALSE(doc.DataChanged);
    EXPECT_FALSE(doc.HasUndoData());
    for (int ch = 1; ch <= c.channels; ++ch) {
        SCOPED_TRACE(testing::Message() << "channel " << ch);
        const Samples ref = ChannelOf(want, c.channels, ch);
        const Samples got = DocChannel(doc, ch);
        ASSERT_EQ(got.size(), ref.size());
        int worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < got.size(); ++i)
            if (std::abs(int(got[i]) - int(ref[i])) > worst) {
                worst = std::abs(int(got[i]) - int(ref[i]));
                at = i;
            }
        EXPECT_LE(worst, 1) << "at sample " << at;
    }

    // The document reads the decoded file in place; the compressed file is not held.
    ASSERT_GT(doc.OrgRoFileInUse, 0);
    const QStringList work = t.files();
    ASSERT_EQ(work.size(), 1) << work.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(work[0].startsWith(QLatin1String("tm")) && work[0].endsWith(QLatin1String(".tmp")));
    EXPECT_EQ(Source().Name, QFileInfo(t.path(work[0])).canonicalFilePath());
    EXPECT_TRUE(Source().Owned);
    EXPECT_EQ(Source().Bits, 16);
    EXPECT_FALSE(Registered(p));
    for (int32_t b : doc.BlocksL())
        EXPECT_EQ(t.store.Block(b).Type, BlkOrg);
    EXPECT_EQ(t.store.MemoryUsed(), 0) << "the decoded samples are not copied";
}

INSTANTIATE_TEST_SUITE_P(
    Ffmpeg, Codecs,
    ::testing::Values(CodecCase{"MsAdpcmStereo", {QStringLiteral("-c:a"), QStringLiteral("adpcm_ms")}, 22050, 2},
                      CodecCase{"MsAdpcmMono", {QStringLiteral("-c:a"), QStringLiteral("adpcm_ms")}, 11025, 1},
                      CodecCase{"ImaAdpcmMono", {QStringLiteral("-c:a"), QStringLiteral("adpcm_ima_wav")}, 8000, 1, SoxS16},
                      CodecCase{"ImaAdpcmStereo", {QStringLiteral("-c:a"), QStringLiteral("adpcm_ima_wav")}, 44100, 2, SoxS16},
                      CodecCase{"ALawStereo", {QStringLiteral("-c:a"), QStringLiteral("pcm_alaw")}, 11025, 2},
                      CodecCase{"MuLawMono", {QStringLiteral("-c:a"), QStringLiteral("pcm_mulaw")}, 8000, 1},
                      CodecCase{"Float32Stereo", {QStringLiteral("-c:a"), QStringLiteral("pcm_f32le")}, 44100, 2},
                      CodecCase{"Pcm24Mono", {QStringLiteral("-c:a"), QStringLiteral("pcm_s24le")}, 48000, 1},
                      CodecCase{"Pcm24Stereo", {QStringLiteral("-c:a"), QStringLiteral("pcm_s24le")}, 96000, 2}),
    [](const ::testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.name); });

TEST_F(CompressedWav, Mp3InWavLoadsWithinOneFrameOfFfmpegsLength)
{
    const QString p = Ffmpeg(QStringLiteral("mp3.wav"),
                             {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                              QStringLiteral("128k")},
                             44100, 2, 1.0);
    ASSERT_EQ(FormatTagOf(p), 0x55);
    const Samples want = FfmpegS16(p);
    ASSERT_TRUE(WithBoxes({}, [&] { return LoadWave(p); }));
    EXPECT_EQ(doc.WavFmtFreq, 44100);
    EXPECT_EQ(doc.WavFmtChannel, 2);
    const int64_t frames = int64_t(want.size() / 2);
    EXPECT_LE(std::abs(int64_t(doc.LenL()) - frames), 1152) << doc.LenL() << " against " << frames;
    EXPECT_EQ(doc.LenR(), doc.LenL());
    // Decoded sound, not noise or silence: each channel's level matches ffmpeg's.
    for (int ch = 1; ch <= 2; ++ch) {
        const double ref = Rms(ChannelOf(want, 2, ch));
        EXPECT_NEAR(Rms(DocChannel(doc, ch)) / ref, 1.0, 0.05) << "channel " << ch;
    }
    EXPECT_FALSE(Registered(p));
}

// Compressed samples come in whole blocks; the decoder gives the padding of the last
// one too, and the fact chunk says where the sound ends.
TEST_F(CompressedWav, SoxFilesOpenWithTheFactChunksSampleCount)
{
    struct Case {
        const char* name;
        const char* encoding;
        int channels;
        uint16_t tag;
        int samples;
    };
    // sox's MS ADPCM blocks at 8 kHz hold 500 samples, so 8000 leave no padding.
    const Case cases[] = {
        {"gsm.wav", "gsm-full-rate", 1, 0x31, 8000},
        {"ima.wav", "ima-adpcm", 1, 0x11, 8000},
        {"ima2.wav", "ima-adpcm", 2, 0x11, 8000},
        {"ms.wav", "ms-adpcm", 1, 0x02, 8000},
        {"ms2.wav", "ms-adpcm", 2, 0x02, 8000},
        {"msShort.wav", "ms-adpcm", 1, 0x02, 7777},
        {"msShort2.wav", "ms-adpcm", 2, 0x02, 7777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = SoxEncoded(QLatin1String(c.name), c.channels, c.encoding, c.samples);
        ASSERT_EQ(FormatTagOf(p), c.tag);
        ASSERT_EQ(FactCount(ReadAllBytes(p)), c.samples);
        ASSERT_TRUE(WithBoxes({}, [&] { return LoadWave(p); }));
        EXPECT_EQ(doc.WavFmtChannel, c.channels);
        EXPECT_EQ(doc.LenL(), c.samples);
        EXPECT_EQ(doc.LenR(), c.channels == 2 ? c.samples : 0);
        EXPECT_GE(DecodedFrames(), c.samples);
        // The samples kept are sox's own decoding of the file.
        const Samples want = SoxS16(p);
        for (int ch = 1; ch <= c.channels; ++ch) {
            SCOPED_TRACE(testing::Message() << "channel " << ch);
            Samples ref = ChannelOf(want, c.channels, ch);
            ASSERT_GE(ref.size(), size_t(c.samples));
            ref.resize(size_t(c.samples));
            const Samples got = DocChannel(doc, ch);
            if (got.size() != ref.size())
                continue; // told above; the other cases still run
            int worst = 0;
            for (size_t i = 0; i < got.size(); ++i)
                worst = std::max(worst, std::abs(int(got[i]) - int(ref[i])));
            EXPECT_LE(worst, 1);
        }
    }
}

// A fact chunk that gives no usable count, or more than decodes, keeps every decoded frame.
TEST_F(CompressedWav, WithoutAUsableFactCountEveryDecodedFrameIsKept)
{
    const std::vector<Chunk> sox = ChunksOf(ReadAllBytes(SoxEncoded(QStringLiteral("ima.wav"), 1, "ima-adpcm")));
    const auto fact = std::find_if(sox.begin(), sox.end(), [](const Chunk& c) { return c.id == "fact"; });
    ASSERT_NE(fact, sox.end());
    const size_t factAt = size_t(fact - sox.begin());
    struct Case {
        const char* name;
        std::function<void(std::vector<Chunk>&)> edit;
    };
    const Case cases[] = {
        {"no fact chunk", [&](std::vector<Chunk>& c) { c.erase(c.begin() + qsizetype(factAt)); }},
        {"a count of 0", [&](std::vector<Chunk>& c) { c[factAt].body = Le32(0); }},
        {"a count larger than decodes", [&](std::vector<Chunk>& c) { c[factAt].body = Le32(9000); }},
        {"the largest count", [&](std::vector<Chunk>& c) { c[factAt].body = Le32(0xFFFFFFFF); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Chunk> chunks = sox;
        c.edit(chunks);
        const QString p = Write(QStringLiteral("edited.wav"), RiffOf(chunks));
        ASSERT_TRUE(WithBoxes({}, [&] { return LoadWave(p); }));
        const int64_t decoded = DecodedFrames();
        EXPECT_GT(decoded, 8000);
        EXPECT_LT(decoded, 9000);
        EXPECT_EQ(doc.LenL(), decoded);
    }
}

TEST_F(CompressedWav, FloatSamplesAreScaledAndClampedToSixteenBits)
{
    // Written by hand: tools clip floats to -1..1 on the way in.
    const float values[] = {0.5f, 2.0f, -3.0f, -1.0f, 0.0f, 0.25f, 1.0f};
    const QByteArray data(reinterpret_cast<const char*>(values), sizeof values);
    const QString p = Write(QStringLiteral("float.wav"), Wave(Fmt(3, 1, 8000, 32), data));
    ASSERT_TRUE(WithBoxes({}, [&] { return LoadWave(p); }));
    EXPECT_EQ(DocChannel(doc, 1), (Samples{16384, 32767, -32768, -32767, 0, 8192, 32767}));
    EXPECT_EQ(doc.WavFmtFreq, 8000);
}

// ---------------------------------------------------------------- failures

TEST_F(CompressedWav, RefusedFilesLeaveTheDocumentBlocksAndWorkFolderAsTheyWere)
{
    // A document that was open before: a PCM file read in place, then edited.
    const QString previous = Ffmpeg(QStringLiteral("previous.wav"), {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")},
                                    11025, 1);
    ASSERT_TRUE(LoadWave(previous));
    doc.WaveDataDelete(10, 1, 5, QStringLiteral("Delete"), true);
    const Samples before = DocChannel(doc, 1);
    const int inUse = BlocksInUse(t.store);
    const int32_t sourceBefore = doc.OrgRoFileInUse;

    // An MS ADPCM file whose data chunk is empty: the decoder gets no sample from it.
    QByteArray adpcm = ReadAllBytes(Ffmpeg(QStringLiteral("adpcm.wav"), {QStringLiteral("-c:a"), QStringLiteral("adpcm_ms")},
                                           8000, 1));
    const auto [dataAt, dataSize] = WavDataChunk(adpcm);
    ASSERT_GT(dataAt, 0);
    adpcm.truncate(dataAt);
    adpcm.replace(dataAt - 4, 4, Le32(0));

    QByteArray extensible = Le16(0xFFFE) + Le16(1) + Le32(8000) + Le32(16000) + Le16(2) + Le16(16) + Le16(22) + Le16(16)
                          + Le32(4) + QByteArray(16, '\x5A'); // a sub-format no one registered
    const QByteArray someData(400, '\x11');
    // PCM on the registered base GUID, which the decoder reads, with no samples.
    const QByteArray extensiblePcm = extensible.left(24) + Le16(1) + Le16(0) + Le16(0) + Le16(0x10)
                                   + QByteArray::fromHex("800000aa00389b71");

    // MP3 in a WAV as ffmpeg writes it, its frames damaged three ways.
    const QByteArray mp3 = ReadAllBytes(Mp3Wav(QStringLiteral("mp3.wav"), 0.5));
    const auto [mp3At, mp3Size] = WavDataChunk(mp3);
    ASSERT_GT(mp3At, 0);
    ASSERT_GT(mp3Size, 400);
    QByteArray zeroed = mp3;
    zeroed.replace(mp3At, mp3Size, QByteArray(mp3Size, '\0'));
    QByteArray scrambled = mp3;
    for (qsizetype i = 0; i < mp3Size; ++i)
        scrambled[mp3At + i] = char((i * 7919 + 13) % 251);
    const QByteArray cut = mp3.left(mp3At + 3);
    const auto dataFailure = [](QString no, QString hex, QString name) {
        return [=](const QString& p) { return DataFailure(p, no, hex, name); };
    };
    const auto mp3Failure = dataFailure(QStringLiteral("85"), QStringLiteral("0055"),
                                        QStringLiteral("WAVE_FORMAT_MPEGLAYER3"));

    const auto failure = [](QString no, QString hex, QString name, QString company, QString description) {
        return [=](const QString&) { return std::vector<Box>{{Program, DecodeFailure(no, hex, name, company, description)}}; };
    };
    const QString unknown = QStringLiteral("Unknown");
    struct Case {
        const char* name;
        QByteArray bytes;
        std::function<std::vector<Box>(const QString&)> boxes;
    };
    const std::vector<Case> cases = {
        {"a registered tag no codec reads", Wave(Fmt(0x2000, 1, 8000, 4), someData),
         failure(QStringLiteral("8192"), QStringLiteral("2000"), QStringLiteral("WAVE_FORMAT_DVM"),
                 QStringLiteral("FAST Multimedia AG"), QStringLiteral("Not specified"))},
        {"a registered tag above 32767", Wave(Fmt(0xA100, 1, 8000, 4), someData),
         failure(QStringLiteral("-24320"), QStringLiteral("A100"), QStringLiteral("WAVE_FORMAT_COMVERSEINFOSYS_G723_1"),
                 QStringLiteral("Comverse Infosys Ltd."), QStringLiteral("Not specified"))},
        {"MS ADPCM without samples", adpcm,
         dataFailure(QStringLiteral("2"), QStringLiteral("0002"), QStringLiteral("WAVE_FORMAT_ADPCM"))},
        {"MP3 frames overwritten by zeros", zeroed, mp3Failure},
        {"MP3 frames overwritten by other bytes", scrambled, mp3Failure},
        {"MP3 cut inside its first frame", cut, mp3Failure},
        {"extensible PCM without samples", Wave(extensiblePcm, {}),
         dataFailure(QStringLiteral("-2"), QStringLiteral("????"), QStringLiteral("Unknown"))},
        {"a tag not in the table", Wave(Fmt(0x7777, 1, 8000, 8), someData),
         failure(QStringLiteral("30583"), QStringLiteral("????"), unknown, unknown, unknown)},
        {"extensible with an unknown sub-format", Wave(extensible, someData),
         failure(QStringLiteral("-2"), QStringLiteral("????"), unknown, unknown, unknown)},
        {"four channels",
         ReadAllBytes(Ffmpeg(QStringLiteral("quad.wav"), {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}, 8000, 4)),
         [](const QString& p) {
             return std::vector<Box>{{QStringLiteral("Error Loading ") + p,
                                      QStringLiteral("Channel info invalid at byte location 23")},
                                     {Program, LoadFailed}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = Write(QStringLiteral("bad.wav"), c.bytes);
        ASSERT_NE(FormatTagOf(p), 1);
        EXPECT_FALSE(WithBoxes(c.boxes(p), [&] { return LoadWave(p); }));
        EXPECT_FALSE(progress::Visible());
        EXPECT_EQ(DocChannel(doc, 1), before) << "the document changed";
        EXPECT_TRUE(doc.HasUndoData());
        EXPECT_EQ(doc.OrgRoFileInUse, sourceBefore);
        EXPECT_EQ(BlocksInUse(t.store), inUse) << "blocks were left behind";
        EXPECT_EQ(t.files(), QStringList()) << "a decoded file was left in the work folder";
        EXPECT_FALSE(Registered(p));
    }
}

// A decoded file that cannot be written whole is no fault of the data or a missing codec.
TEST_F(CompressedWav, ADecodedFileThatCannotBeWrittenSaysSo)
{
    const QString p = Ffmpeg(QStringLiteral("adpcm.wav"), {QStringLiteral("-c:a"), QStringLiteral("adpcm_ms")}, 22050, 2);
    const QString stopped = QStringList({QStringLiteral("There was some problem opening this compressed wave file."),
                                         QStringLiteral("The decodeing was started but could not continue."),
                                         QStringLiteral("If the free space in the disk is low, you can try again by "
                                                        "freeing up the space.")})
                                .join(QLatin1Char('\n'));
    const int status = RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit rl{};
        ::getrlimit(RLIMIT_FSIZE, &rl);
        rl.rlim_cur = 20000; // the decoded file needs about 35 kB
        ::setrlimit(RLIMIT_FSIZE, &rl);
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        if (LoadWave(p))
            return 10;
        return boxes.shown().size() == 1 && boxes.shown()[0].text == stopped ? 0 : 11;
    });
    EXPECT_EQ(status, 0) << "10 loaded, 11 another message, over 128 a signal";
    EXPECT_EQ(t.files(), QStringList()) << "a decoded file was left in the work folder";
}

TEST_F(CompressedWav, ADecodedFileTheReaderCannotUseGetsTheReadersOwnMessages)
{
    // mu-law decodes fine, but at 500 Hz the decoded PCM file is refused like any other.
    const QString p = Write(QStringLiteral("slow.wav"), Wave(Fmt(7, 1, 500, 8), QByteArray(400, '\x55')));
    EXPECT_FALSE(WithBoxes({{Program, QStringLiteral("Sampling rate 500 Hz is not supported")}, {Program, LoadFailed}},
                           [&] { return LoadWave(p); }));
    EXPECT_EQ(BlocksInUse(t.store), 0);
    EXPECT_EQ(doc.LenL(), 0);
    EXPECT_EQ(t.files(), QStringList()) << "the refused decoded file is removed at once";
}

// ---------------------------------------------------------------- lifecycle

TEST_F(CompressedWav, TheDecodedFileIsDeletedWithTheDocumentsLastBlock)
{
    const QString a = Ffmpeg(QStringLiteral("a.wav"), {QStringLiteral("-c:a"), QStringLiteral("adpcm_ms")}, 22050, 2);
    const QString b = Ffmpeg(QStringLiteral("b.wav"), {QStringLiteral("-c:a"), QStringLiteral("pcm_alaw")}, 8000, 1);
    ASSERT_TRUE(LoadWave(a));
    const QStringList first = t.files();
    ASSERT_EQ(first.size(), 1);

    // Opening another compressed file into the document replaces the first decoded file.
    ASSERT_TRUE(LoadWave(b));
    const QStringList second = t.files();
    ASSERT_EQ(second.size(), 1);
    EXPECT_NE(second, first);
    EXPECT_EQ(Source().Name, QFileInfo(t.path(second[0])).canonicalFilePath());

    // A block still holding the file keeps it past the reset.
    const int32_t kept = t.store.BlockCopy(doc.BlocksL()[0]);
    doc.StorageReset();
    EXPECT_EQ(t.files(), second);
    t.store.BlockRelease(kept);
    t.store.FilesCleanUnused();
    EXPECT_EQ(t.files(), QStringList());
    EXPECT_TRUE(QFileInfo::exists(a) && QFileInfo::exists(b)) << "the compressed files are the user's";
}

// ---------------------------------------------------------------- progress and settings

TEST_F(CompressedWav, LoadingMovesTheBarToFourFifthsWhileDecoding)
{
    const QString p = Ffmpeg(QStringLiteral("a.wav"), {QStringLiteral("-c:a"), QStringLiteral("adpcm_ms")}, 44100, 2, 2.0);
    ProgressLog log;
    ASSERT_TRUE(LoadWave(p));
    EXPECT_EQ(log.shows, (std::vector<uint32_t>{ProgressColorRead}));
    // Decoding runs the bar up to 0.8; the block cutting then starts again from 0.
    const auto top = std::find(log.values.begin(), log.values.end(), 0.8f);
    ASSERT_NE(top, log.values.end());
    EXPECT_TRUE(std::is_sorted(log.values.begin(), top + 1));
    EXPECT_LE(*std::max_element(log.values.begin(), top + 1), 0.8f);
    ASSERT_NE(top + 1, log.values.end());
    EXPECT_EQ(*(top + 1), 0.0f);
    EXPECT_FALSE(progress::Visible());
}

TEST_F(CompressedWav, DecodingAddsItsShareToTheBarAndHidesOnlyWhatItShowed)
{
    const QString p = Ffmpeg(QStringLiteral("a.wav"), {QStringLiteral("-c:a"), QStringLiteral("pcm_mulaw")}, 8000, 1);
    struct Case {
        const char* name;
        bool shownBefore;
        float start;
    };
    for (const Case& c : {Case{"bar already shown at 0.1", true, 0.1f}, Case{"bar not shown", false, 0.0f}}) {
        SCOPED_TRACE(c.name);
        ProgressLog log;
        if (c.shownBefore) {
            progress::Show(ProgressColorRead);
            progress::Set(c.start);
        }
        log.values.clear();
        const QString out = t.path(QStringLiteral("out.wav"));
        {
            OpenSaveAcmClass acm;
            ASSERT_TRUE(acm.HandleReady);
            EXPECT_TRUE(acm.AcmDecodeFile(p, out, 0.5f));
        }
        EXPECT_EQ(log.shows.size(), 1u);
        ASSERT_FALSE(log.values.empty());
        EXPECT_EQ(log.values.back(), c.start + 0.5f);
        EXPECT_GE(*std::min_element(log.values.begin(), log.values.end()), c.start);
        EXPECT_EQ(progress::Visible(), c.shownBefore);
        EXPECT_EQ(Int16sOf(ReadAllBytes(out).mid(44)), FfmpegS16(p));
        progress::Hide();
        QFile::remove(out);
    }
}

TEST_F(CompressedWav, DecodingObjectWritesTheWindowSizeAndReportsFailuresWithoutBoxes)
{
    SettingWrite(QStringLiteral("Misc"), QStringLiteral("WindowSize"), QStringLiteral("1"));
    ScriptedResponder noBoxes;
    OpenSaveAcmClass acm;
    EXPECT_TRUE(acm.HandleReady);
    EXPECT_EQ(SettingRead(QStringLiteral("Misc"), QStringLiteral("WindowSize"), QString()), QStringLiteral("196500"));
    EXPECT_FALSE(acm.AcmDecodeFile(Path(QStringLiteral("missing.wav")), t.path(QStringLiteral("o.wav")), 0.8f));
    EXPECT_FALSE(acm.LastError().isEmpty());
    EXPECT_FALSE(acm.AcmDecodeFile(Path(QStringLiteral("missing.wav")), QString(), 0.8f)) << "decoding cannot start";
    EXPECT_TRUE(noBoxes.shown().empty());
}

// ---------------------------------------------------------------- size, room and stopping

const QString TooLarge = QStringLiteral("This wav file is too large\nOnly about 2GB will be opened");
constexpr int Mp3Rate = 22050;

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

TEST_F(CompressedWav, DecodingStopsAtWhatTheReaderOpens)
{
    constexpr int64_t limit = 3 * 1048576;
    formats::Services().waveLengthLimit = limit;
    struct Reset {
        ~Reset() { formats::Services().waveLengthLimit = 0; }
    } reset;
    const QString once = Mp3Wav(QStringLiteral("once.wav"), 30);
    const int64_t fact = FactCount(ReadAllBytes(once));
    ASSERT_GT(fact * 2, 1048576);
    ASSERT_LT(fact * 2 + 44, limit);
    struct Case {
        const char* name;
        QString path;
        std::vector<Box> boxes;
        int64_t frames; // opened, and decoded
    };
    const Case cases[] = {
        // Four times the open limit: decoding ends there, and says so as a longer PCM file does.
        {"a data chunk repeated with its fact count", Mp3Wav(QStringLiteral("x8.wav"), 30, 8),
         {{Program, TooLarge}}, (limit - 44) / 2},
        // The reader keeps no more than the fact chunk counts: no more is decoded either.
        {"a data chunk repeated, the fact count as it was", Mp3Wav(QStringLiteral("x8once.wav"), 30, 8, false), {}, fact},
        {"a file within both", once, {}, fact},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WithBoxes(c.boxes, [&] { return LoadWave(c.path); }));
        EXPECT_EQ(doc.LenL(), c.frames);
        EXPECT_EQ(doc.WavFmtFreq, Mp3Rate);
        EXPECT_EQ(WorkSizes(), QStringList(t.files().value(0) + QLatin1Char(' ') + QString::number(44 + 2 * c.frames)));
        EXPECT_EQ(DecodedFrames(), c.frames);
        doc.StorageReset();
        t.store.FilesCleanUnused();
    }
}

TEST_F(CompressedWav, TheRoomForTheDecodedFileIsCheckedFirst)
{
    constexpr int64_t limit = 3 * 1048576;
    const QString previous = Ffmpeg(QStringLiteral("previous.wav"), {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")},
                                    8000, 1);
    ASSERT_TRUE(LoadWave(previous));
    const Samples before = DocChannel(doc, 1);

    const QString once = Mp3Wav(QStringLiteral("once.wav"), 20);
    const int64_t fact = FactCount(ReadAllBytes(once));
    std::vector<Chunk> noFact = ChunksOf(ReadAllBytes(once));
    noFact.erase(std::remove_if(noFact.begin(), noFact.end(), [](const Chunk& c) { return c.id == "fact"; }),
                 noFact.end());
    const QString byRate = Write(QStringLiteral("norate.wav"), RiffOf(noFact));
    struct Case {
        const char* name;
        QString path;
        int64_t low, high; // bytes the check is asked for
    };
    const Case cases[] = {
        {"the fact count's frames", once, 44 + 2 * fact, 44 + 2 * fact},
        // 32 kbit/s for 20 seconds, give or take the coder's frame of padding.
        {"the data at the byte rate", byRate, 44 + 2 * 20 * Mp3Rate, 44 + 2 * 21 * Mp3Rate},
        {"more than the open limit", Mp3Wav(QStringLiteral("x8.wav"), 20, 8), limit, limit},
    };
    formats::Services().waveLengthLimit = limit;
    struct Reset {
        ~Reset() { formats::Services().waveLengthLimit = 0; }
    } reset;
    storageServices->diskFreeSpace = [] { return int64_t(100000); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiskAnswer refuse(false);
        storageServices->diskSpaceDialog = &refuse;
        ProgressLog log;
        EXPECT_FALSE(WithBoxes({}, [&] { return LoadWave(c.path); }));
        ASSERT_EQ(refuse.asked.size(), 1u);
        EXPECT_GE(refuse.asked[0], c.low);
        EXPECT_LE(refuse.asked[0], c.high);
        EXPECT_FALSE(refuse.barShown);
        EXPECT_EQ(t.files(), QStringList()) << "nothing is decoded";
        EXPECT_EQ(DocChannel(doc, 1), before);
        EXPECT_FALSE(progress::Visible());
        EXPECT_FALSE(Registered(c.path));
    }

    // Told to go on, the user gets the file (and the reader's own warning of low space).
    DiskAnswer goOn(true);
    storageServices->diskSpaceDialog = &goOn;
    ASSERT_TRUE(WithBoxes({{Program, QStringLiteral("Free disk space for this is low.")}},
                          [&] { return LoadWave(once); }));
    EXPECT_EQ(goOn.asked.size(), 1u);
    EXPECT_FALSE(goOn.barShown);
    EXPECT_EQ(doc.LenL(), fact);
}

TEST_F(CompressedWav, CancelFromTheProgressWindowLeavesNothingAndOpensNothing)
{
    const QString previous = Ffmpeg(QStringLiteral("previous.wav"), {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")},
                                    8000, 1);
    ASSERT_TRUE(LoadWave(previous));
    const Samples before = DocChannel(doc, 1);
    const int inUse = BlocksInUse(t.store);
    // Twenty minutes: decoding has not ended when the bar first moves.
    const QString p = Mp3Wav(QStringLiteral("long.wav"), 60, 20);

    ProgressLog log;
    log.cancelAbove = 0;
    EXPECT_FALSE(WithBoxes({}, [&] { return LoadWave(p); }));
    EXPECT_EQ(log.offers, (std::vector<bool>{true, false}));
    ASSERT_FALSE(log.values.empty());
    EXPECT_LT(*std::max_element(log.values.begin(), log.values.end()), 0.8f) << "decoding had ended";
    EXPECT_EQ(t.files(), QStringList());
    EXPECT_EQ(DocChannel(doc, 1), before);
    EXPECT_EQ(BlocksInUse(t.store), inUse);
    EXPECT_FALSE(progress::Visible());
    EXPECT_FALSE(Registered(p));
    EXPECT_FALSE(progress::CancelAsked()) << "the next offer starts afresh";

    // Without a Cancel the same file opens whole.
    ProgressLog plain;
    ASSERT_TRUE(WithBoxes({}, [&] { return LoadWave(p); }));
    EXPECT_EQ(doc.LenL(), FactCount(ReadAllBytes(p)));
}

TEST_F(CompressedWav, EventsAreHandledWhileDecoding)
{
    const QString p = Mp3Wav(QStringLiteral("long.wav"), 60, 10);
    ProgressLog log;
    // A zero-delay timer that comes back until it sees the decoding under way.
    bool loading = true;
    int ticks = 0;
    float seen = 0;
    std::function<void()> tick = [&] {
        ++ticks;
        if (!t.files().isEmpty())
            seen = std::max(seen, progress::Get());
        if (loading && seen == 0)
            QTimer::singleShot(0, tick);
    };
    QTimer::singleShot(0, tick);
    ASSERT_TRUE(WithBoxes({}, [&] { return LoadWave(p); }));
    loading = false;
    EXPECT_GT(seen, 0.0f) << ticks << " ticks, none while the bar moved";
    EXPECT_LT(seen, 0.8f);
}

// ---------------------------------------------------------------- codec table

// The registered WAVE format tags, written out independently of the table.
std::set<int> RegisteredTags()
{
    const std::vector<std::pair<int, int>> ranges = {
        {0x0000, 0x000A}, {0x0010, 0x001A}, {0x0020, 0x0028}, {0x0030, 0x003D}, {0x0040, 0x0045}, {0x0050, 0x0050},
        {0x0052, 0x0053}, {0x0055, 0x0055}, {0x0059, 0x0059}, {0x0060, 0x0065}, {0x0067, 0x0067}, {0x0069, 0x0069},
        {0x0070, 0x007B}, {0x0080, 0x0086}, {0x0088, 0x008D}, {0x0091, 0x0094}, {0x0097, 0x0099}, {0x00A0, 0x00A4},
        {0x00B0, 0x00B0}, {0x0100, 0x0101}, {0x0111, 0x0112}, {0x0120, 0x0121}, {0x0123, 0x0123}, {0x0125, 0x0125},
        {0x0130, 0x0136}, {0x0140, 0x0142}, {0x0150, 0x0151}, {0x0155, 0x0155}, {0x0160, 0x0164}, {0x0170, 0x0178},
        {0x0180, 0x0180}, {0x0190, 0x0190}, {0x0200, 0x0200}, {0x0202, 0x0203}, {0x0210, 0x0210}, {0x0220, 0x0220},
        {0x0230, 0x0230}, {0x0240, 0x0240}, {0x0250, 0x0251}, {0x0260, 0x0260}, {0x0270, 0x0273}, {0x0280, 0x0281},
        {0x0285, 0x0285}, {0x0300, 0x0308}, {0x0350, 0x0351}, {0x0400, 0x0400}, {0x0450, 0x0450}, {0x0680, 0x0681},
        {0x1000, 0x1004}, {0x1100, 0x1104}, {0x1400, 0x1400}, {0x1500, 0x1500}, {0x1971, 0x1971}, {0x1979, 0x1979},
        {0x2000, 0x2000}, {0x2500, 0x2500}, {0x4143, 0x4143}, {0x4201, 0x4201}, {0x4243, 0x4243}, {0x7000, 0x7000},
        {0x7A21, 0x7A22}, {0xA100, 0xA107}, {0xB000, 0xB000}};
    std::set<int> tags;
    for (const auto& [from, to] : ranges)
        for (int tag = from; tag <= to; ++tag)
            tags.insert(tag);
    return tags;
}

TEST(CodecLstFrm, TableHasOneCrLfLinePerRegisteredTagKeyedBySigned16BitDecimal)
{
    const QString text = CodecLstFrm().CodecTxt();
    ASSERT_TRUE(text.startsWith(QStringLiteral("[Codec]\r\n")));
    ASSERT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeLast();
    lines.removeFirst();
    ASSERT_EQ(lines.size(), 202);
    std::set<int> keys;
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        ASSERT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\t')));
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const QStringList fields = line.section(QLatin1Char('='), 1).split(QLatin1Char('|'));
        ASSERT_EQ(fields.size(), 4);
        const int tag = fields[0].toInt(nullptr, 16);
        EXPECT_EQ(fields[0], QStringLiteral("%1").arg(tag, 4, 16, QLatin1Char('0')).toUpper());
        EXPECT_EQ(key, QStringLiteral("Tag") + QString::number(int16_t(uint16_t(tag))));
        EXPECT_FALSE(fields[1].isEmpty() || fields[2].isEmpty() || fields[3].isEmpty());
        keys.insert(tag);
    }
    EXPECT_EQ(keys, RegisteredTags());
    EXPECT_TRUE(lines.contains(QStringLiteral("Tag2=0002|WAVE_FORMAT_ADPCM|Microsoft Corporation|Microsoft adaptive PCM")));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Tag85=0055|WAVE_FORMAT_MPEGLAYER3|Not specified.|ISO/MPEG Layer 3 format tag")));
}

TEST(CodecLstFrm, GetCodedInfoMatchesWholeKeysAndNamesUnknownTags)
{
    struct Case {
        int16_t tag;
        QStringList want;
    };
    const QStringList unknown{QStringLiteral("????"), QStringLiteral("Unknown"), QStringLiteral("Unknown"),
                              QStringLiteral("Unknown")};
    const std::vector<Case> cases = {
        {1, {QStringLiteral("0001"), QStringLiteral("WAVE_FORMAT_PCM"), QStringLiteral("Microsoft Corporation"),
             QStringLiteral("PCM audio in integer format")}},
        {8, {QStringLiteral("0008"), QStringLiteral("WAVE_FORMAT_DTS"), QStringLiteral("Microsoft Corporation"),
             QStringLiteral("DTS")}},
        {85, {QStringLiteral("0055"), QStringLiteral("WAVE_FORMAT_MPEGLAYER3"), QStringLiteral("Not specified."),
              QStringLiteral("ISO/MPEG Layer 3 format tag")}},
        {-24320, {QStringLiteral("A100"), QStringLiteral("WAVE_FORMAT_COMVERSEINFOSYS_G723_1"),
                  QStringLiteral("Comverse Infosys Ltd."), QStringLiteral("Not specified")}},
        {int16_t(0xB000), {QStringLiteral("B000"), QStringLiteral("Not specified"), QStringLiteral("Not specified."),
                           QStringLiteral("Not specified")}},
        {11, unknown},     // a gap in the register; the keys Tag112 and on start with its key
        {-2, unknown},     // extensible; Tag-24320 starts with its key
        {0x7777, unknown},
        {24320, unknown},  // A100 with its sign lost
    };
    const CodecLstFrm table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        QString hex = QStringLiteral("stale"), name = hex, company = hex, description = hex;
        table.GetCodedInfo(c.tag, hex, name, company, description);
        EXPECT_EQ((QStringList{hex, name, company, description}), c.want);
    }
}

} // namespace
