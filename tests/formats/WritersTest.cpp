/*
 * Saves documents as WAV, AU and raw files and compares the bytes with worked-out values or with
 * what sox decodes from them. A document is built from samples in memory, from silence blocks, or
 * from a sox-made WAV read in place; the writer then puts it in a temporary folder that is also
 * listed for leftovers. Table-driven tests reach the writers through runWriter, so one loop covers
 * several formats. AuEncodingChoice is shared by all of them and outlives a save, so it has to be
 * set before an AU save, and a responder must stand ready wherever a box is expected. Saves under
 * a file-size limit run in a child process and report through its exit status.
 */
#include "formats/OpenSaveClass.h"
#include "platform/PlatformServices.h"
#include "platform/ServicesOverride.h"
#include "storage/StorageServices.h"

#include "storage/Progress.h"

#include "../support/ChildProcess.h"
#include "../support/InPlaceDocs.h"
#include "../support/RawFiles.h"
#include "../support/ScriptedResponder.h"
#include "../support/TempStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <tuple>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Samples = std::vector<int16_t>;

QString q(const char* s) { return QString::fromUtf8(s); }
QString num(int64_t v) { return QString::number(v); }

const QString ProgramTitleText = q(ProgramTitle);
// Raw saves report their errors under this title too; errorTitleOf makes the choice.
const QString WaveErrorTitle = q("Wave file write error");
const QString AuErrorTitle = q("Sound Clip (.au) file write error");

// Each byte goes through uint8_t so that one above 0x7F is not sign-extended: 0x22, 0x56 gives
// 0x5622, which is 22050. The caller must know that both bytes exist.
uint32_t le16At(const QByteArray& b, int at) { return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8; }
uint32_t le32At(const QByteArray& b, int at) { return le16At(b, at) | le16At(b, at + 2) << 16; }
uint32_t be32At(const QByteArray& b, int at)
{
    // The bytes are widened to uint32_t before the shift, because a uint8_t would be promoted to
    // int and 0x80 shifted by 24 does not fit there. 00 00 BB 80 gives 48000.
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8
        | uint32_t(uint8_t(b[at + 3]));
}

// Takes ints from 0 to 255, so that expected bytes such as 254 can be listed without a cast at
// each one.
QByteArray bytesOf(std::initializer_list<int> v)
{
    QByteArray b;
    for (int x : v)
        b.append(char(x));
    return b;
}

// Splits the values by arithmetic, so the expected bytes do not depend on the byte order of the
// machine: -2 is 0xFFFE and gives 254, 255.
QByteArray le16Bytes(const Samples& s)
{
    QByteArray b;
    for (int16_t v : s) {
        b.append(char(uint16_t(v) & 0xFF));
        b.append(char(uint16_t(v) >> 8));
    }
    return b;
}

// Brings 8-bit samples to the scale in which sox decodes them. Values must lie in -128..127; 128
// would become 32768 and no longer fit.
Samples times256(Samples v)
{
    for (int16_t& s : v)
        s = int16_t(s * 256);
    return v;
}

// --- sox ---

int soxInfo(const QString& what, const QString& path)
{
    QByteArray out;
    EXPECT_TRUE(RunTool(q("sox"), {q("--i"), what, path}, &out));
    // If sox fails, the EXPECT above records it and text that is no number counts as 0, so the
    // caller's comparison normally fails as well.
    return out.trimmed().toInt();
}

// --- documents ---

std::unique_ptr<BlockCarrBuffClass> listOf(WaveBlockMod& s, const Samples& samples, int cut)
{
    auto l = std::make_unique<BlockCarrBuffClass>(s);
    std::vector<int32_t> blocks;
    for (int pos = 0; pos < int(samples.size()); pos += cut) {
        // The last block takes what is left: 1234 samples cut at 700 give blocks of 700 and 534.
        const int len = std::min(cut, int(samples.size()) - pos);
        const int32_t b = s.BlockCreate(len, BlkMem);
        s.BlockMutable(b).Samples = SampleBuffer(samples.data() + pos, size_t(len));
        // Positions count from 1, so with a cut of 700 the second block starts at 701.
        s.BlockMutable(b).WavPos = pos + 1;
        blocks.push_back(b);
    }
    l->BuffBlocksPutFresh(blocks);
    return l;
}

// An empty right list makes the document mono. The values are not checked against the bit depth,
// which lets a test load 8-bit documents with samples out of range.
void loadSamples(FileMemoClass& d, int bits, int rate, const Samples& left, const Samples& right = {})
{
    d.WavFmtChannel = right.empty() ? 1 : 2;
    d.WavFmtBits = bits;
    d.WavFmtFreq = rate;
    // Blocks of 700 frames do not line up with the writer's chunks, which hold 500 frames of
    // 16-bit stereo, so chunks have to be put together across block edges.
    auto l = listOf(d.Store(), left, 700);
    auto r = right.empty() ? nullptr : listOf(d.Store(), right, 700);
    putLists(d, l.get(), r.get());
}

// A document of silence blocks: any length, no memory.
void loadSilence(FileMemoClass& d, int bits, int channels, int32_t frames)
{
    d.WavFmtChannel = channels;
    d.WavFmtBits = bits;
    d.WavFmtFreq = 8000;
    WaveBlockMod& s = d.Store();
    // Called once per channel, so left and right each get a block of their own, a single one
    // however long the document is.
    auto one = [&] {
        auto l = std::make_unique<BlockCarrBuffClass>(s);
        const int32_t b = s.BlockCreate(frames, BlkSilence);
        s.BlockMutable(b).WavPos = 1;
        l->BuffBlocksPutFresh({b});
        return l;
    };
    auto l = one();
    auto r = channels == 2 ? one() : nullptr;
    putLists(d, l.get(), r.get());
}

// Counts the blocks of both channels, so a stereo document cut alike on both sides counts each
// piece twice.
int blocksOfKind(FileMemoClass& d, int32_t kind)
{
    int n = 0;
    for (const auto* list : {&d.BlocksL(), &d.BlocksR()})
        for (int32_t b : *list)
            n += d.Store().Block(b).Type == kind;
    return n;
}

// --- mu-law, found by trying every code ---

const std::array<int16_t, 256>& expansion()
{
    // Filled once, on first use, from the program's own table. The round trip with sox compares
    // decoded files with it, so the table itself is tested there and not just assumed.
    static const std::array<int16_t, 256> t = [] {
        std::array<int16_t, 256> a{};
        OpenSaveClass::ULawTableMake(a.data());
        return a;
    }();
    return t;
}

// The code whose expansion is nearest, among the codes of the sample's sign; ties to the lower code.
int nearestMuCode(int v)
{
    // Codes 128 to 255 stand for samples from 0 up and codes 0 to 127 for negative ones. Zero
    // therefore becomes 255, although code 127 expands to 0 as well.
    const int first = v >= 0 ? 128 : 0;
    int best = first;
    // The strict comparison below keeps the first code on a tie. 4 lies halfway between 8 (code
    // 254) and 0 (code 255) and gives 254.
    for (int c = first; c < first + 128; ++c)
        if (std::abs(v - expansion()[size_t(c)]) < std::abs(v - expansion()[size_t(best)]))
            best = c;
    return best;
}

Samples muExpanded(const QByteArray& codes)
{
    Samples v;
    // A plain char may be signed, so without the uint8_t cast below codes above 127 would index
    // before the table.
    for (char c : codes)
        v.push_back(expansion()[uint8_t(c)]);
    return v;
}

// --- writers by name, for tables ---

enum class Writer { Wave, WavePart, Au, AuPart, Raw, RawPart };

// The names also become part of the parameterized test names, so they may hold only letters,
// digits and underscores.
const char* writerName(Writer w)
{
    switch (w) {
    case Writer::Wave: return "FileWriteWave";
    case Writer::WavePart: return "FileWriteWavePart";
    case Writer::Au: return "FileWriteAuSnd";
    case Writer::AuPart: return "FileWriteAuSndPart";
    case Writer::Raw: return "FileWriteRaw";
    case Writer::RawPart: return "FileWriteRawPart";
    }
    return "";
}

// The whole-document writers ignore from, to and workChn; only the range writers are given them.
bool runWriter(Writer w, OpenSaveClass& os, FileMemoClass& d, const QString& name, int32_t from = 1, int32_t to = -1,
               int32_t workChn = 0)
{
    // Only a negative end means the last frame. Any other value is passed on unchanged, so that
    // the refusal tests can hand over ranges that do not fit the document.
    if (to < 0)
        to = d.WavWaveINos;
    switch (w) {
    case Writer::Wave: return os.FileWriteWave(d, name);
    case Writer::WavePart: return os.FileWriteWavePart(d, from, to, workChn, name);
    case Writer::Au: return os.FileWriteAuSnd(d, name);
    case Writer::AuPart: return os.FileWriteAuSndPart(d, from, to, workChn, name);
    case Writer::Raw: return os.FileWriteRaw(d, name);
    case Writer::RawPart: return os.FileWriteRawPart(d, from, to, workChn, name);
    }
    return false;
}

QString errorTitleOf(Writer w) { return w == Writer::Au || w == Writer::AuPart ? AuErrorTitle : WaveErrorTitle; }

// Builds the text the writers must show: the name the caller gave, then the system's reason on a
// line of its own. Comparing it in full also checks which error number reached the message.
QString cannotWrite(const QString& name, int err)
{
    return q("Could not write ") + name + q("\n") + QString::fromLocal8Bit(std::strerror(err));
}

void truncateFile(const QString& path, int64_t length)
{
    // A failed ASSERT leaves only this helper, and the calling test goes on after recording the
    // failure.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(length)), 0);
}

// Every file in the folder, hidden ones too.
QStringList allFiles(const QString& dir)
{
    // Folders are listed as well, since one test puts a folder where the target file should be.
    // Sorting by name lets the list be compared as a whole.
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

// Records boxes in a child process, where the test's responder cannot report.
struct BoxRecorder : DialogResponder {
    // Only the last box's title and text are kept, so a caller has to check that count is 1 before
    // it relies on them.
    int count = 0;
    QString title, text;
    // Members are constructed before this body runs, so services is ready here although it is
    // declared further down.
    BoxRecorder() { services->dialogs = this; }
    ServicesOverride<PlatformServices> services{platform::Services()};
    int msgBox(const QString& t, int style, const QString& ti) override
    {
        ++count;
        text = t;
        title = ti;
        // Answers with the box's own default button, so the writer carries on without a scripted
        // answer.
        return MsgBoxDefaultAnswer(style);
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
};

// Runs fn in a child process whose files may not grow past limitBytes; its exit
// status, or 128 + the signal that ended it.
int runWithFileSizeLimit(rlim_t limitBytes, const std::function<int()>& fn)
{
    // The limit applies to a whole process, so setting it here would also stop the test program's
    // own output files. The child takes it along when it ends.
    return RunInChild([&] {
        rlimit rl{};
        ::getrlimit(RLIMIT_FSIZE, &rl);
        // Only the soft limit is lowered; the hard one stays as getrlimit read it. A write past
        // the limit raises SIGXFSZ, which ends a process that does not ignore or handle it, and
        // only otherwise fails with EFBIG. A status above 128 tells the first case from the
        // second.
        rl.rlim_cur = limitBytes;
        ::setrlimit(RLIMIT_FSIZE, &rl);
        return fn();
    });
}

// The store is declared first because the document and the writer are both built on it; members
// are destroyed in reverse order, so it also outlives them.
class Writers : public ::testing::Test {
protected:
    // Block size 1000: writes go in chunks of 2000 bytes, so short files take several.
    TempStore t{1000};
    QTemporaryDir user;
    FileMemoClass d{t.store};
    OpenSaveClass os{t.store};

    void SetUp() override
    {
        // Chunk counts and progress values in the tests are worked out for this block size, so
        // another one stops the test at once.
        ASSERT_EQ(os.BlockSize, 1000);
        // The choice belongs to the program and not to the fixture, so one left by another test
        // would suppress or cause a question. It is cleared again afterwards for the tests that
        // follow.
        AuEncodingChoice = 0;
    }
    void TearDown() override { AuEncodingChoice = 0; }
    QString path(const char* name) const { return user.filePath(q(name)); }
};

// ------------------------------------------------------------- round trips with sox

struct RoundTrip {
    int bits;
    int channels;
    int rate;
};

class WriterRoundTrip : public Writers, public ::testing::WithParamInterface<RoundTrip> {};

// A sox-made WAV read in place is written back byte for byte, and every format we write
// reads back in sox as the same samples. Writing reads the blocks where they lie.
TEST_P(WriterRoundTrip, SoxReadsBackWhatWasWritten)
{
    const RoundTrip p = GetParam();
    // As 16-bit stereo this is 9896 bytes: four chunks of 2000 and one of 1896. The count is even,
    // so 8-bit mono data needs no pad byte in sox's file.
    const int frames = 2474; // several chunks and a short last one
    const QString src = path("src.wav");
    ASSERT_TRUE(soxMakeWav(src, p.rate, p.bits, p.channels, frames));
    loadInPlace(d, src, 700);
    ASSERT_EQ(d.WavWaveINos, frames);
    const Samples want = soxDecode({src}); // 8-bit samples come out times 256

    const QString wav = path("out.wav");
    ASSERT_TRUE(os.FileWriteWave(d, wav));
    const QByteArray made = ReadAllBytes(src);
    const QByteArray ours = ReadAllBytes(wav);
    const auto [dataAt, dataSize] = WavDataChunk(made);
    // Whole files can be equal only if sox wrote the plain 44-byte header and nothing after the
    // data.
    if (dataAt == 44 && made.size() == 44 + dataSize) {
        EXPECT_EQ(ours, made);
    } else { // sox chose another layout: only the samples can match
        EXPECT_EQ(ours.mid(44), made.mid(qsizetype(dataAt), qsizetype(dataSize)));
    }
    EXPECT_EQ(soxDecode({wav}), want);
    EXPECT_EQ(t.store.MemoryUsed(), 0) << "blocks were loaded to be written";

    const QString raw = path("out.raw");
    ASSERT_TRUE(os.FileWriteRaw(d, raw));
    // A raw file has no header, so sox must be told the rate, sample size, channel count and
    // signedness.
    EXPECT_EQ(soxDecode({q("-t"), q("raw"), q("-r"), num(p.rate), q("-b"), num(p.bits), q("-c"), num(p.channels),
                         q("-e"), p.bits == 8 ? q("unsigned-integer") : q("signed-integer"), raw}),
              want);

    // Encoding 2 is left out for 16-bit documents, because it makes the writer ask the user and no
    // responder is installed here.
    const std::vector<int> encodings = p.bits == 8 ? std::vector<int>{2, 3, 1} : std::vector<int>{3, 1};
    for (int enc : encodings) {
        SCOPED_TRACE("AU encoding " + std::to_string(enc));
        // A choice already made lets the AU writer go on without a question. Each pass overwrites
        // the same out.au.
        AuEncodingChoice = enc;
        const QString au = path("out.au");
        ASSERT_TRUE(os.FileWriteAuSnd(d, au));
        EXPECT_EQ(AuEncodingChoice, enc);
        EXPECT_EQ(soxInfo(q("-r"), au), p.rate);
        EXPECT_EQ(soxInfo(q("-c"), au), p.channels);
        const QByteArray file = ReadAllBytes(au);
        EXPECT_EQ(be32At(file, 12), uint32_t(enc));
        if (enc == 1) {
            // Two separate checks follow. The first compares our codes with a search through the
            // whole table; the second compares our table with the one sox decodes by.
            Samples nearest;
            for (int16_t s : want)
                nearest.push_back(expansion()[size_t(nearestMuCode(s))]);
            const Samples decoded = soxDecode({au});
            EXPECT_EQ(decoded, nearest);
            EXPECT_EQ(decoded, muExpanded(file.mid(24)));
        } else if (enc == 2) {
            // Written unsigned, as the WAV data: sox must be told so.
            EXPECT_EQ(soxDecode({q("-e"), q("unsigned-integer"), au}), want);
        } else {
            EXPECT_EQ(soxDecode({au}), want);
        }
    }
    EXPECT_EQ(t.store.MemoryUsed(), 0);
    // Every block must still lie in the source file: writing may neither load blocks nor move them
    // to another kind of storage.
    EXPECT_EQ(blocksOfKind(d, BlkOrg), int(d.BlocksL().size() + d.BlocksR().size()));
}

// Two bit depths, two channel counts and five rates make 20 cases.
std::vector<RoundTrip> roundTrips()
{
    std::vector<RoundTrip> v;
    for (int bits : {8, 16})
        for (int channels : {1, 2})
            for (int rate : {1000, 8000, 44100, 192000, 200000})
                v.push_back({bits, channels, rate});
    return v;
}

INSTANTIATE_TEST_SUITE_P(BitsChannelsRates, WriterRoundTrip, ::testing::ValuesIn(roundTrips()),
                         [](const auto& info) {
                             // Gives names such as b16c2r44100. The framework needs them unique
                             // and made of letters, digits and underscores.
                             return "b" + std::to_string(info.param.bits) + "c" + std::to_string(info.param.channels)
                                 + "r" + std::to_string(info.param.rate);
                         });

// ------------------------------------------------------------- ranges and channels

struct PartCase {
    int docChannels;
    // 0 chooses both channels, 1 the left and 2 the right. In a mono document each of the three
    // gives its only channel.
    int workChn;
    int channelsWritten;
    char from; // 'L', 'R' or 'B' (both, interleaved)
};

struct PartParam {
    Writer writer;
    int bits;
    PartCase c;
};

class WriterParts : public Writers, public ::testing::WithParamInterface<PartParam> {};

// A range of one channel or both, in every format: the header's channel count and the
// samples of the chosen channel from the first position on.
TEST_P(WriterParts, WriteTheChosenChannelsOfTheRange)
{
    const PartParam p = GetParam();
    const int n = 3001;
    Samples left, right;
    // Left and right follow different ramps, so swapped or mixed channels show. The 16-bit ramps
    // run out of range and wrap, the left one after i = 1696, which does not matter because the
    // expected samples are cut from the same lists.
    for (int i = 0; i < n; ++i) {
        left.push_back(int16_t(p.bits == 8 ? (i * 7) % 256 - 128 : i * 37 - 30000));
        right.push_back(int16_t(p.bits == 8 ? 127 - (i * 3) % 256 : 29000 - i * 53));
    }
    loadSamples(d, p.bits, 11025, left, p.c.docChannels == 2 ? right : Samples{});
    // A 16-bit document would make the AU writer ask, so linear is chosen beforehand. An 8-bit one
    // is written linear without a question and can leave the choice at 0.
    AuEncodingChoice = p.bits == 16 ? 3 : 0;

    const int from = 37, to = 2345; // crosses chunks and blocks
    // Positions count from 1 and include both ends: 37..2345 is index 36 up to, but not including,
    // 2345, or 2309 frames.
    Samples l(left.begin() + from - 1, left.begin() + to), r(right.begin() + from - 1, right.begin() + to);
    const Samples want = p.c.from == 'B' ? interleave(l, r) : p.c.from == 'L' ? l : r;

    const QString out = path("part.out");
    ASSERT_TRUE(runWriter(p.writer, os, d, out, from, to, p.c.workChn));
    if (p.writer == Writer::RawPart) {
        QByteArray expect;
        if (p.bits == 16) {
            expect = le16Bytes(want);
        } else {
            // The file holds unsigned bytes, so -128 becomes 0 and 127 becomes 255.
            for (int16_t s : want)
                expect.append(char(s + 128));
        }
        EXPECT_EQ(ReadAllBytes(out), expect);
        return;
    }
    // sox tells the format by the extension, so the file written as part.out gets one that fits
    // before sox reads it.
    const QString typed = out + (p.writer == Writer::WavePart ? q(".wav") : q(".au"));
    ASSERT_TRUE(QFile::rename(out, typed));
    EXPECT_EQ(soxInfo(q("-c"), typed), p.c.channelsWritten);
    EXPECT_EQ(soxInfo(q("-r"), typed), 11025);
    const QStringList input = p.writer == Writer::AuPart && p.bits == 8
        ? QStringList{q("-e"), q("unsigned-integer"), typed}
        : QStringList{typed};
    EXPECT_EQ(soxDecode(input), p.bits == 8 ? times256(want) : want);
}

std::vector<PartParam> partParams()
{
    // The last row asks for the right channel of a mono document and expects the left one, the
    // only one it has.
    const PartCase cases[] = {
        {2, 0, 2, 'B'}, {1, 0, 1, 'L'}, {2, 1, 1, 'L'}, {1, 1, 1, 'L'}, {2, 2, 1, 'R'}, {1, 2, 1, 'L'},
    };
    std::vector<PartParam> v;
    for (Writer w : {Writer::WavePart, Writer::AuPart, Writer::RawPart})
        for (int bits : {8, 16})
            for (const PartCase& c : cases)
                v.push_back({w, bits, c});
    return v;
}

// Writer, bits, document channels and chosen channel together differ in every case, which keeps
// the names unique.
INSTANTIATE_TEST_SUITE_P(WritersBitsChannels, WriterParts, ::testing::ValuesIn(partParams()), [](const auto& info) {
    const PartParam& p = info.param;
    return std::string(writerName(p.writer)) + "_b" + std::to_string(p.bits) + "_doc" + std::to_string(p.c.docChannels)
        + "_chn" + std::to_string(p.c.workChn);
});

// The samples written are the ones WaveCollectBuff gives, whatever holds the blocks:
// the source file, memory, temporary files or nothing (silence). Nothing is loaded.
TEST_F(Writers, WritesWhatWaveCollectBuffGivesFromEveryKindOfBlock)
{
    TempStore small(1000, 6000); // a budget of 3000 samples: inserted blocks go to temporary files
    FileMemoClass doc(small.store);
    OpenSaveClass writer(small.store);
    const QString src = path("src.wav");
    ASSERT_TRUE(soxMakeWav(src, 8000, 16, 2, 5000));
    loadInPlace(doc, src, 900);
    Samples ramp(4000);
    // The index is unsigned, so the subtraction below wraps for small i; narrowing to int16_t
    // brings back the intended value, -20000 for i = 0.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(i * 11 - 20000);
    auto l = listOf(small.store, ramp, 500);
    auto r = listOf(small.store, ramp, 500);
    doc.SwitchUndoOff = true;
    doc.WaveDataInsert(1200, 0, l.get(), r.get(), QString(), true);
    auto quietL = std::make_unique<BlockCarrBuffClass>(small.store);
    auto quietR = std::make_unique<BlockCarrBuffClass>(small.store);
    // Lists that get a size but no values are silence. They supply the third kind of block checked
    // below.
    quietL->ReDimSize(777);
    quietR->ReDimSize(777);
    doc.WaveDataInsert(3000, 0, quietL.get(), quietR.get(), QString(), true);
    l.reset();
    r.reset();
    // If an edit or the memory budget stopped producing one of these kinds, the test would pass
    // without covering it, so each must be present before the save.
    ASSERT_GT(blocksOfKind(doc, BlkOrg), 0);
    ASSERT_GT(blocksOfKind(doc, BlkTmp), 0);
    ASSERT_GT(blocksOfKind(doc, BlkSilence), 0);

    // The inserted samples may still take up memory here, so the save is held to this figure and
    // not to zero.
    const int64_t memoryBefore = small.store.MemoryUsed();
    const QString out = path("mixed.wav");
    ASSERT_TRUE(writer.FileWriteWavePart(doc, 500, doc.WavWaveINos, 0, out));
    EXPECT_EQ(small.store.MemoryUsed(), memoryBefore);
    EXPECT_GT(blocksOfKind(doc, BlkOrg), 0);
    EXPECT_GT(blocksOfKind(doc, BlkTmp), 0);

    Samples cl, cr;
    // Collected only after the memory and block checks, so that nothing this read does to the
    // blocks can be taken for the writer's doing.
    doc.WaveCollectBuff(500, doc.WavWaveINos, 0, cl, cr);
    EXPECT_EQ(soxDecode({out}), interleave(cl, cr));
}

// Inside a command a stereo document's channels may differ in length for a while:
// positions past the shorter channel's end are written as silence. The document is
// longer than the writer's read buffers, so what they held before cannot pass.
TEST_F(Writers, PastTheShorterChannelIsSilence)
{
    const int32_t n = 70000, shortR = 65545;
    Samples left, right;
    for (int32_t i = 0; i < n; ++i) {
        // Left samples are 1 to 30000 and right ones -1 to -30000. None is zero, so a stale sample
        // written past the right channel's end cannot pass for silence.
        left.push_back(int16_t(i % 30000 + 1));
        right.push_back(int16_t(-(i % 30000) - 1));
    }
    loadSamples(d, 16, 8000, left, right);
    d.SwitchUndoOff = true;
    // Takes frames 65546 to 70000 off the right channel alone. The two asserts below make sure the
    // lengths really differ and that the document still counts the longer one.
    d.WaveDataDelete(shortR + 1, 2, n - shortR, QString(), false);
    ASSERT_EQ(d.LenR(), shortR);
    ASSERT_EQ(d.WavWaveINos, n);
    Samples padded(right.begin(), right.begin() + shortR);
    padded.resize(size_t(n), 0);
    // The whole document, then the right channel across its end (six real frames and five silent
    // ones in 65540..65550), then both channels wholly past it, and last the left alone, which
    // must not be silenced.
    for (const auto& [from, to, workChn] : {std::tuple{1, n, 0}, {shortR - 5, shortR + 5, 2}, {shortR + 2, n, 0},
                                            {shortR + 2, shortR + 4, 1}}) {
        SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to) + " channels " + std::to_string(workChn));
        const Samples l(left.begin() + from - 1, left.begin() + to), r(padded.begin() + from - 1, padded.begin() + to);
        ASSERT_TRUE(os.FileWriteWavePart(d, from, to, workChn, path("short.wav")));
        EXPECT_EQ(ReadAllBytes(path("short.wav")).mid(44),
                  le16Bytes(workChn == 0 ? interleave(l, r) : workChn == 1 ? l : r));
    }
}

// ------------------------------------------------------------- headers and sample values

TEST_F(Writers, OneFrameEightBitMonoIsAFortyFiveByteFile)
{
    loadSamples(d, 8, 22050, {-128});
    const QString out = path("one.wav");
    ASSERT_TRUE(os.FileWriteWave(d, out));
    QByteArray want("RIFF", 4);
    // The RIFF size is 37: the 36 header bytes after that field plus one byte of data.
    want += bytesOf({37, 0, 0, 0}) + QByteArray("WAVEfmt ", 8) + bytesOf({16, 0, 0, 0, 1, 0, 1, 0});
    // 0x22, 0x56 is 22050. It stands there twice because with one byte per frame the byte rate
    // equals the sample rate.
    want += bytesOf({0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0}) + QByteArray("data", 4);
    want += bytesOf({1, 0, 0, 0, 0});
    EXPECT_EQ(ReadAllBytes(out), want);
}

TEST_F(Writers, StereoRangeHeaderCountsTheFramesWritten)
{
    loadSamples(d, 16, 44100, {1, 2, 3, 4, 5}, {-1, -2, -3, -4, -5});
    const QString out = path("three.wav");
    // Frames 2 to 4 are 3 frames of 4 bytes. The data size is therefore 12 and the RIFF size 36 +
    // 12 = 48, whatever the length of the whole document.
    ASSERT_TRUE(os.FileWriteWavePart(d, 2, 4, 0, out));
    const QByteArray b = ReadAllBytes(out);
    ASSERT_EQ(b.size(), 44 + 12);
    EXPECT_EQ(le32At(b, 4), 48u);
    EXPECT_EQ(le16At(b, 22), 2u);
    EXPECT_EQ(le32At(b, 28), 4u * 44100);
    EXPECT_EQ(le16At(b, 32), 4u);
    EXPECT_EQ(le32At(b, 40), 12u);
    EXPECT_EQ(b.mid(44), le16Bytes({2, -2, 3, -3, 4, -4}));
}

// 8-bit values out of range (left by a bit-depth change or an effect) do not wrap.
TEST_F(Writers, EightBitSamplesAreOffsetAndClamped)
{
    // Each value gets 128 added and is held to 0..255: -129 would be -1 and gives 0, 128 would be
    // 256 and gives 255. Without the clamp that last one would wrap to 0, turning the loudest
    // sample into its opposite.
    const Samples values = {-300, -129, -128, -1, 0, 127, 128, 500};
    const QByteArray want = bytesOf({0, 0, 0, 127, 128, 255, 255, 255});
    loadSamples(d, 8, 8000, values);
    ASSERT_TRUE(os.FileWriteWave(d, path("clamp.wav")));
    ASSERT_TRUE(os.FileWriteRaw(d, path("clamp.raw")));
    AuEncodingChoice = 2;
    ASSERT_TRUE(os.FileWriteAuSnd(d, path("clamp.au")));
    EXPECT_EQ(ReadAllBytes(path("clamp.wav")).mid(44), want);
    EXPECT_EQ(ReadAllBytes(path("clamp.raw")), want);
    EXPECT_EQ(ReadAllBytes(path("clamp.au")).mid(24), want);
}

TEST_F(Writers, RawSixteenBitIsLittleEndianWithNoHeader)
{
    loadSamples(d, 16, 8000, {-2, 1, 32767, -32768}, {3, 4, 5, 6});
    ASSERT_TRUE(os.FileWriteRaw(d, path("s.raw")));
    // The first frame is -2 and 3, so the file starts 254, 255, 3, 0: left before right, low byte
    // before high.
    EXPECT_EQ(ReadAllBytes(path("s.raw")), bytesOf({254, 255, 3, 0, 1, 0, 4, 0, 255, 127, 5, 0, 0, 128, 6, 0}));
}

struct AuHeaderCase {
    int encoding;
    uint32_t dataSize;
};

TEST_F(Writers, AuHeaderIsBigEndianWithTheEncodingsDataSize)
{
    loadSamples(d, 16, 48000, {1000, -1000}, {256, -2});
    // Two stereo frames are four samples: 8 bytes as 16-bit linear and 4 as mu-law.
    for (const AuHeaderCase& c : {AuHeaderCase{3, 8}, AuHeaderCase{1, 4}}) {
        SCOPED_TRACE(c.encoding);
        AuEncodingChoice = c.encoding;
        ASSERT_TRUE(os.FileWriteAuSnd(d, path("h.au")));
        const QByteArray b = ReadAllBytes(path("h.au"));
        ASSERT_EQ(b.size(), qsizetype(24 + c.dataSize));
        EXPECT_EQ(b.left(4), QByteArray(".snd"));
        EXPECT_EQ(be32At(b, 4), 24u);
        EXPECT_EQ(be32At(b, 8), c.dataSize);
        EXPECT_EQ(be32At(b, 12), uint32_t(c.encoding));
        EXPECT_EQ(be32At(b, 16), 48000u);
        EXPECT_EQ(be32At(b, 20), 2u);
        if (c.encoding == 3) {
            // High bytes come first and the channels alternate: 1000 is 0x03E8, 256 is 0x0100,
            // -1000 is 0xFC18 and -2 is 0xFFFE.
            EXPECT_EQ(b.mid(24), bytesOf({0x03, 0xE8, 0x01, 0x00, 0xFC, 0x18, 0xFF, 0xFE}));
        }
    }
}

// Edge values, halfway values (to the lower code, the larger magnitude), and every
// expansion value written back as its own code (0 as 255).
TEST_F(Writers, MuLawTakesTheNearestCode)
{
    // Each value stands above its code in the next list. 32767 and -32768 lie beyond the largest
    // expansions and take the end codes 128 and 0, and 31612 is halfway between the expansions of
    // 128 and 129.
    Samples values = {0, 32767, -1, -32768, 4, -4, 31612, -31612};
    const QByteArray edges = bytesOf({255, 128, 127, 0, 254, 126, 128, 0});
    for (int16_t e : expansion())
        values.push_back(e);
    loadSamples(d, 16, 8000, values);
    AuEncodingChoice = 1;
    ASSERT_TRUE(os.FileWriteAuSnd(d, path("mu.au")));
    const QByteArray codes = ReadAllBytes(path("mu.au")).mid(24);
    ASSERT_EQ(codes.size(), qsizetype(values.size()));
    EXPECT_EQ(codes.left(edges.size()), edges);
    // The table's 256 values follow the edge values in the file, hence the offset. Code 127
    // expands to 0, and zero is written as 255, the one code that does not come back as itself.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(uint8_t(codes[edges.size() + c]), c == 127 ? 255 : c) << "code " << c;
    EXPECT_EQ(soxDecode({path("mu.au")}), muExpanded(codes));
}

// 8-bit documents saved in a remembered 16-bit encoding keep their loudness.
TEST_F(Writers, EightBitDocumentInSixteenBitAuEncodingsIsScaled)
{
    const Samples values = {-128, -1, 0, 1, 127};
    loadSamples(d, 8, 8000, values);
    AuEncodingChoice = 3;
    ASSERT_TRUE(os.FileWriteAuSnd(d, path("lin.au")));
    // Each sample is multiplied by 256, so its high byte is the sample itself and the low byte 0:
    // -128 gives 0x80, 0 and 1 gives 1, 0. Written unscaled, the sound would be 256 times quieter.
    EXPECT_EQ(ReadAllBytes(path("lin.au")).mid(24), bytesOf({0x80, 0, 0xFF, 0, 0, 0, 1, 0, 0x7F, 0}));
    AuEncodingChoice = 1;
    ASSERT_TRUE(os.FileWriteAuSnd(d, path("mu.au")));
    QByteArray want;
    for (int16_t v : values)
        want.append(char(nearestMuCode(v * 256)));
    EXPECT_EQ(ReadAllBytes(path("mu.au")).mid(24), want);
}

// ------------------------------------------------------------- the AU encoding choice

const QString AuQuestionTitle = q("Choose .au file compress option");

// Only the middle line differs between the two questions: the whole-document one has an ampersand
// that the range one lacks.
QString auQuestion(const char* middle)
{
    return q("Do you wish compress the 16-bit data to 8-bit uLaw?\n") + q(middle) + q("\nClick 'No' - retain quality");
}

// The encoding is the big-endian field at byte 12, so the file must have at least 16 bytes.
uint32_t auEncodingOf(const QString& file) { return be32At(ReadAllBytes(file), 12); }

void expectQuestion(const ScriptedResponder::Shown& s, const char* middle)
{
    EXPECT_EQ(s.title, AuQuestionTitle);
    EXPECT_EQ(s.text, auQuestion(middle));
    EXPECT_EQ(MsgBoxButtons(s.style), (QList<int>{vbYes, vbNo}));
    // The default button must be No, the answer that keeps 16-bit samples.
    EXPECT_EQ(MsgBoxDefaultAnswer(s.style), vbNo);
}

TEST_F(Writers, WholeDocumentAuAsksOnceThenUsesTheAnswerUntilAWavSave)
{
    loadSamples(d, 16, 8000, {1, 2, 3});
    // The second round relies on the first one's last step: the WAV save has set the choice back
    // to 0, so the question comes again.
    for (const auto& [answer, encoding] : {std::pair{vbYes, 1}, std::pair{vbNo, 3}}) {
        SCOPED_TRACE(encoding);
        ScriptedResponder ui;
        ui.answer(answer);
        ASSERT_TRUE(os.FileWriteAuSnd(d, path("a.au")));
        ASSERT_EQ(ui.shown().size(), 1u);
        expectQuestion(ui.shown()[0], "Click 'Yes' - save space & lose quality");
        EXPECT_EQ(AuEncodingChoice, encoding);
        EXPECT_EQ(auEncodingOf(path("a.au")), uint32_t(encoding));

        // The choice is not tied to a document: another one, and a range of it, are written in the
        // remembered encoding without a box.
        FileMemoClass other(t.store);
        loadSamples(other, 16, 8000, {4, 5});
        ASSERT_TRUE(os.FileWriteAuSnd(other, path("b.au")));
        ASSERT_TRUE(os.FileWriteAuSndPart(other, 1, 1, 0, path("c.au")));
        EXPECT_EQ(ui.shown().size(), 1u) << "a remembered encoding is used without asking";
        EXPECT_EQ(auEncodingOf(path("b.au")), uint32_t(encoding));
        EXPECT_EQ(auEncodingOf(path("c.au")), uint32_t(encoding));

        ASSERT_TRUE(os.FileWriteWavePart(d, 1, 2, 0, path("p.wav")));
        EXPECT_EQ(AuEncodingChoice, encoding) << "a range written as WAV keeps the choice";
        ASSERT_TRUE(os.FileWriteRaw(d, path("r.raw")));
        EXPECT_EQ(AuEncodingChoice, encoding);
        ASSERT_TRUE(os.FileWriteWave(d, path("w.wav")));
        EXPECT_EQ(AuEncodingChoice, 0) << "a document written as WAV asks again";
    }
}

TEST_F(Writers, EightBitDocumentIsWrittenLinearWithoutAQuestion)
{
    loadSamples(d, 8, 8000, {1, 2, 3});
    // The range goes first, while the choice is still 0. After the whole-document save, which
    // stores 2, it could no longer show that a range stores nothing.
    ASSERT_TRUE(os.FileWriteAuSndPart(d, 1, 3, 0, path("p.au")));
    EXPECT_EQ(AuEncodingChoice, 0) << "a range never stores the encoding";
    ASSERT_TRUE(os.FileWriteAuSnd(d, path("a.au")));
    EXPECT_EQ(AuEncodingChoice, 2);
    EXPECT_EQ(auEncodingOf(path("p.au")), 2u);
    EXPECT_EQ(auEncodingOf(path("a.au")), 2u);
}

TEST_F(Writers, RangeAsksEveryTimeAndStoresNothing)
{
    loadSamples(d, 16, 8000, {1, 2, 3});
    ScriptedResponder ui;
    // Opposite answers show that the second save really asks and does not reuse the first answer.
    ui.answer(vbYes);
    ui.answer(vbNo);
    ASSERT_TRUE(os.FileWriteAuSndPart(d, 1, 3, 0, path("y.au")));
    ASSERT_TRUE(os.FileWriteAuSndPart(d, 2, 3, 0, path("n.au")));
    ASSERT_EQ(ui.shown().size(), 2u);
    expectQuestion(ui.shown()[0], "Click 'Yes' - save space lose quality");
    expectQuestion(ui.shown()[1], "Click 'Yes' - save space lose quality");
    EXPECT_EQ(auEncodingOf(path("y.au")), 1u);
    EXPECT_EQ(auEncodingOf(path("n.au")), 3u);
    EXPECT_EQ(AuEncodingChoice, 0);
}

// 8-bit linear remembered from an 8-bit file cannot hold 16-bit samples: the user chooses.
TEST_F(Writers, RememberedEightBitLinearAsksForASixteenBitDocument)
{
    loadSamples(d, 16, 8000, {1000, -1000});
    AuEncodingChoice = 2;
    ScriptedResponder ui;
    // The range save gets No and leaves the 2 in place, so the whole-document save has to ask
    // again. Its Yes then replaces the 2 with 1.
    ui.answer(vbNo);
    ui.answer(vbYes);
    ASSERT_TRUE(os.FileWriteAuSndPart(d, 1, 2, 0, path("p.au")));
    EXPECT_EQ(AuEncodingChoice, 2);
    ASSERT_TRUE(os.FileWriteAuSnd(d, path("a.au")));
    EXPECT_EQ(AuEncodingChoice, 1);
    EXPECT_EQ(auEncodingOf(path("p.au")), 3u);
    EXPECT_EQ(auEncodingOf(path("a.au")), 1u);
    EXPECT_EQ(ui.shown().size(), 2u);
}

TEST_F(Writers, WholeDocumentAuChoosesBeforeAnyCheck)
{
    d.WavFmtBits = 16; // empty
    ScriptedResponder ui;
    // The first answer is for the encoding question, the second closes the error box. The choice
    // made is stored although the save then fails.
    ui.answer(vbNo);
    ui.answer(vbOK);
    EXPECT_FALSE(os.FileWriteAuSnd(d, path("e.au")));
    ASSERT_EQ(ui.shown().size(), 2u);
    EXPECT_EQ(ui.shown()[0].title, AuQuestionTitle);
    EXPECT_EQ(ui.shown()[1].text, q("Zero size wave found"));
    EXPECT_EQ(AuEncodingChoice, 3);
    EXPECT_TRUE(allFiles(user.path()).isEmpty());
}

// ------------------------------------------------------------- refusals before writing

struct Refusal {
    const char* what;
    Writer writer;
    int32_t frames; // 0: an empty document
    // Set on the document after its samples are loaded, so a row can give it a format the writers
    // do not support.
    int32_t bits;
    int32_t channels;
    int32_t from, to; // range writers
    bool noName;
    const char* text;
    const char* title; // nullptr: the program's title
};

const char* const NoName = "No file name given to write";
const char* const ZeroSize = "Zero size wave found";
const char* const ZeroSizeTitle = "Writing wave error";
const char* const BadRange = "Invalid selection to save selected";
const char* const BadFormat = "Format not Known to write wave file";

// Rows that are wrong in two ways fix the order of the checks. Without a name, an empty document
// is refused for its name by the whole-document WAV writer but for its size by the range writer,
// which also looks at the range before the name.
const Refusal refusals[] = {
    {"name before size", Writer::Wave, 0, 16, 1, 0, 0, true, NoName, nullptr},
    {"no name", Writer::Wave, 5, 16, 1, 0, 0, true, NoName, nullptr},
    {"zero size", Writer::Wave, 0, 16, 1, 0, 0, false, ZeroSize, ZeroSizeTitle},
    {"12 bits", Writer::Wave, 5, 12, 1, 0, 0, false, BadFormat, nullptr},
    {"3 channels", Writer::Wave, 5, 16, 3, 0, 0, false, BadFormat, nullptr},
    {"size before name", Writer::WavePart, 0, 16, 1, 1, 1, true, ZeroSize, ZeroSizeTitle},
    {"from 0", Writer::WavePart, 5, 16, 2, 0, 5, false, BadRange, nullptr},
    {"to beyond", Writer::WavePart, 5, 16, 2, 1, 6, false, BadRange, nullptr},
    {"to below from", Writer::WavePart, 5, 16, 2, 3, 2, false, BadRange, nullptr},
    {"range before name", Writer::WavePart, 5, 16, 2, 0, 5, true, BadRange, nullptr},
    {"no name", Writer::WavePart, 5, 16, 1, 1, 5, true, NoName, nullptr},
    {"12 bits", Writer::WavePart, 5, 12, 1, 1, 5, false, BadFormat, nullptr},
    {"zero size", Writer::Au, 0, 16, 1, 0, 0, false, ZeroSize, ZeroSizeTitle},
    {"no name", Writer::Au, 5, 16, 1, 0, 0, true, NoName, nullptr},
    {"12 bits", Writer::Au, 5, 12, 1, 0, 0, false, BadFormat, nullptr},
    {"zero size", Writer::AuPart, 0, 16, 1, 1, 1, false, ZeroSize, ZeroSizeTitle},
    {"from 0", Writer::AuPart, 5, 16, 1, 0, 3, false, BadRange, nullptr},
    {"to beyond", Writer::AuPart, 5, 16, 1, 2, 6, false, BadRange, nullptr},
    {"no name", Writer::AuPart, 5, 16, 1, 1, 5, true, NoName, nullptr},
    {"12 bits", Writer::AuPart, 5, 12, 1, 1, 5, false, BadFormat, nullptr},
    {"zero size", Writer::Raw, 0, 16, 1, 0, 0, false, ZeroSize, ZeroSizeTitle},
    {"no name", Writer::Raw, 5, 8, 2, 0, 0, true, NoName, nullptr},
    {"to below from", Writer::RawPart, 5, 16, 1, 4, 3, false, BadRange, nullptr},
    {"no name", Writer::RawPart, 5, 16, 1, 1, 5, true, NoName, nullptr},
    {"12 bits", Writer::RawPart, 5, 12, 1, 1, 5, false, BadFormat, nullptr},
};

TEST_F(Writers, RefusalsShowTheirMessageAndWriteNothing)
{
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(std::string(writerName(r.writer)) + ": " + r.what);
        FileMemoClass doc(t.store);
        if (r.frames > 0)
            loadSamples(doc, 16, 8000, Samples(size_t(r.frames), 9), r.channels == 2 ? Samples(size_t(r.frames), 8)
                                                                                     : Samples{});
        // Has to come after loadSamples, which sets the format itself. Three channels are set on a
        // document that holds samples for one.
        doc.WavFmtBits = r.bits;
        doc.WavFmtChannel = r.channels;
        // With an encoding already chosen the AU writers ask nothing, so the refusal is the single
        // box counted below.
        AuEncodingChoice = 3;
        ScriptedResponder ui;
        ui.answer(vbOK);
        const bool whole = r.writer == Writer::Wave || r.writer == Writer::Au || r.writer == Writer::Raw;
        EXPECT_FALSE(runWriter(r.writer, os, doc, r.noName ? QString() : path("x.out"), r.from,
                               whole ? -1 : r.to));
        ASSERT_EQ(ui.shown().size(), 1u);
        EXPECT_EQ(ui.shown()[0].text, q(r.text));
        // A row without a title expects the program's own.
        EXPECT_EQ(ui.shown()[0].title, r.title ? q(r.title) : ProgramTitleText);
        EXPECT_TRUE(allFiles(user.path()).isEmpty());
        // A refusal must not leave the progress display standing.
        EXPECT_FALSE(progress::Visible());
    }
}

// Sizes that do not fit the header's signed 32-bit fields are refused before writing;
// the largest that fits is written (here until a file-size limit stops it, in a child).
struct SizeCase {
    Writer writer;
    int auEncoding;
    int bits;
    int channels;
    int32_t frames;
    bool refused;
    const char* text;
};

TEST_F(Writers, DataTooLongForTheHeaderIsRefusedUpFront)
{
    // The cases sit on both sides of the limit. The RIFF size is the data plus 36, so a WAV holds
    // at most 2147483647 - 36 = 2147483611 bytes: 536870902 stereo frames take 2147483608 and
    // pass, one more takes 2147483612. AU stores the data size alone, so its limit is 2147483647.
    const SizeCase cases[] = {
        {Writer::Wave, 0, 8, 1, 2147483611, false, ""},
        {Writer::Wave, 0, 8, 1, 2147483612, true,
         "Too long to write as a .wav file: its samples take 2147483612 bytes, and a .wav file holds at most "
         "2147483611."},
        {Writer::WavePart, 0, 16, 2, 536870902, false, ""},
        {Writer::WavePart, 0, 16, 2, 536870903, true,
         "Too long to write as a .wav file: its samples take 2147483612 bytes, and a .wav file holds at most "
         "2147483611."},
        {Writer::Au, 3, 16, 2, 536870911, false, ""},
        {Writer::Au, 3, 16, 2, 536870912, true,
         "Too long to write as a .au file: its samples take 2147483648 bytes, and a .au file holds at most "
         "2147483647."},
        {Writer::Au, 1, 16, 2, 1073741824, true,
         "Too long to write as a .au file: its samples take 2147483648 bytes, and a .au file holds at most "
         "2147483647."},
        {Writer::Raw, 0, 16, 2, 1073741824, false, ""}, // 4 GiB: no header to overflow
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::string(writerName(c.writer)) + " " + std::to_string(c.frames));
        FileMemoClass doc(t.store);
        loadSilence(doc, c.bits, c.channels, c.frames);
        AuEncodingChoice = c.auEncoding;
        const QString out = path("big.out");
        if (c.refused) {
            ScriptedResponder ui;
            ui.answer(vbOK);
            EXPECT_FALSE(runWriter(c.writer, os, doc, out));
            ASSERT_EQ(ui.shown().size(), 1u);
            EXPECT_EQ(ui.shown()[0].text, q(c.text));
            EXPECT_EQ(ui.shown()[0].title, errorTitleOf(c.writer));
        } else {
            // Accepted sizes would fill 2 to 4 GiB, so the child is stopped after 1 MiB. The box
            // must give EFBIG, which shows that writing had begun and the size was not refused.
            const int status = runWithFileSizeLimit(1 << 20, [&] {
                BoxRecorder boxes;
                const bool ok = runWriter(c.writer, os, doc, out);
                return ok ? 10 : boxes.count != 1 ? 11 : boxes.text != cannotWrite(out, EFBIG) ? 12 : 0;
            });
            EXPECT_EQ(status, 0) << "10 written, 11 wrong number of boxes, 12 another message";
        }
        // Holds for both kinds of case: a save broken off partway must clear up what it had
        // written.
        EXPECT_TRUE(allFiles(user.path()).isEmpty());
    }
}

// ------------------------------------------------------------- failures while writing

class WriterFailures : public Writers {
protected:
    QString target;
    QByteArray old;
    void SetUp() override
    {
        // Goes first because it sets the AU choice to 0; the 3 set at the end of this method would
        // otherwise be lost.
        Writers::SetUp();
        // As 16-bit stereo this makes 80000 bytes, well past the 30000-byte limit used below, so
        // the write fails with many chunks already behind it.
        Samples s(20000);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = int16_t(i * 3);
        loadSamples(d, 16, 8000, s, s);
        target = path("old.out");
        old = QByteArray("an old file that must survive");
        ASSERT_TRUE(WriteAllBytes(target, old));
        AuEncodingChoice = 3;
    }
    // Checks both halves of a failed save: the target still has its old bytes, and nothing else,
    // hidden or not, lies beside it.
    void expectOldFileAlone()
    {
        EXPECT_EQ(ReadAllBytes(target), old);
        EXPECT_EQ(allFiles(user.path()), QStringList{q("old.out")}) << "a temporary file was left";
    }
};

TEST_F(WriterFailures, FileSizeLimitLeavesTheOldFile)
{
    for (Writer w : {Writer::Wave, Writer::WavePart, Writer::Au, Writer::RawPart}) {
        SCOPED_TRACE(writerName(w));
        // The boxes are judged inside the child, because its expectations would not reach this
        // process; the exit status carries the result.
        const int status = runWithFileSizeLimit(30000, [&] {
            BoxRecorder boxes;
            const bool ok = runWriter(w, os, d, target);
            if (ok)
                return 10;
            if (boxes.count != 1 || boxes.title != errorTitleOf(w))
                return 11;
            return boxes.text == cannotWrite(target, EFBIG) ? 0 : 12;
        });
        EXPECT_EQ(status, 0) << "10 written, 11 wrong box or title, 12 another message, over 128 a signal";
        expectOldFileAlone();
    }
}

TEST_F(WriterFailures, ReadOnlyFolderLeavesTheOldFile)
{
    // Permission bits do not hold root back, so the save would succeed there.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const QByteArray folder = QFile::encodeName(user.path());
    // The old file itself stays as it was; what the folder now forbids is creating or renaming
    // entries in it. EACCES therefore has to come from the new file the writer makes beside the
    // target.
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    // Gives the folder back its permissions however the test ends, an ASSERT that returns early
    // included. Otherwise the temporary folder could not be emptied and removed.
    struct Writable {
        const QByteArray& folder;
        ~Writable() { ::chmod(folder.constData(), 0700); }
    } writableAgain{folder};
    for (Writer w : {Writer::Wave, Writer::AuPart, Writer::Raw}) {
        SCOPED_TRACE(writerName(w));
        ScriptedResponder ui;
        ui.answer(vbOK);
        EXPECT_FALSE(runWriter(w, os, d, target));
        ASSERT_EQ(ui.shown().size(), 1u);
        EXPECT_EQ(ui.shown()[0].title, errorTitleOf(w));
        EXPECT_EQ(ui.shown()[0].text, cannotWrite(target, EACCES));
        expectOldFileAlone();
    }
}

// Samples that cannot be read (the source file cut short behind the document's back)
// are written as silence only when the user says so; refused, nothing is written.
TEST_F(WriterFailures, UnreadableSamplesLeaveTheOldFile)
{
    // The source lives in a folder of its own, so that the old file is still alone in the one
    // being listed.
    QTemporaryDir elsewhere;
    const QString src = elsewhere.filePath(q("src.wav"));
    ASSERT_TRUE(soxMakeWav(src, 8000, 16, 2, 9000));
    FileMemoClass doc(t.store);
    loadInPlace(doc, src, 1000);
    // Keeps about 5000 of the 9000 frames, so blocks further on point past the end of the file.
    truncateFile(src, 44 + 4 * 5000);
    ScriptedResponder ui;
    ui.answer(vbNo);
    EXPECT_FALSE(os.FileWriteWave(doc, target));
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].title, WaveErrorTitle);
    EXPECT_TRUE(ui.shown()[0].text.startsWith(src + q("\nhas changed on disk since it was opened")))
        << ui.shown()[0].text.toStdString();
    expectOldFileAlone();
}

TEST_F(WriterFailures, TargetThatCannotBeReplacedIsReportedAndCleanedUp)
{
    ASSERT_TRUE(QFile::remove(target));
    // A folder with something in it now has the target's name. Renaming a file over it fails with
    // EISDIR, and only at the last step, after the samples have been written.
    ASSERT_TRUE(QDir(user.path()).mkpath(q("old.out/inside")));
    for (Writer w : {Writer::Wave, Writer::WavePart, Writer::Au, Writer::Raw}) {
        SCOPED_TRACE(writerName(w));
        ScriptedResponder ui;
        ui.answer(vbOK);
        EXPECT_FALSE(runWriter(w, os, d, target));
        ASSERT_EQ(ui.shown().size(), 1u);
        // The whole-document WAV writer has its own message for a target it cannot replace; the
        // other writers in this loop name the system's reason.
        if (w == Writer::Wave) {
            EXPECT_EQ(ui.shown()[0].title, q("Failed to write wave file"));
            EXPECT_EQ(ui.shown()[0].text, q("This file ") + target
                                              + q(" is locked,\nmay be used by another program.\n"
                                                  "Release that file and try again"));
        } else {
            EXPECT_EQ(ui.shown()[0].title, errorTitleOf(w));
            EXPECT_EQ(ui.shown()[0].text,
                      q("Could not replace ") + target + q("\n") + QString::fromLocal8Bit(std::strerror(EISDIR)));
        }
        // The one entry is the folder standing in the target's place, so no temporary file is
        // left.
        EXPECT_EQ(allFiles(user.path()), QStringList{q("old.out")});
        EXPECT_TRUE(QFileInfo(target + q("/inside")).isDir());
    }
}

TEST_F(WriterFailures, MissingFolderIsReported)
{
    ScriptedResponder ui;
    ui.answer(vbOK);
    const QString name = path("no/such/folder.wav");
    EXPECT_FALSE(os.FileWriteWave(d, name));
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text, cannotWrite(name, ENOENT));
    // A WAV save of a whole document clears the choice when it succeeds; the 3 from SetUp must
    // survive this failure.
    EXPECT_EQ(AuEncodingChoice, 3) << "a WAV save that failed leaves the AU choice";
}

// ------------------------------------------------------------- saving over files

// The document read in place from the file it is saved over keeps its samples.
TEST_F(Writers, SavingOverTheInPlaceSourceKeepsTheDocument)
{
    for (Writer w : {Writer::Wave, Writer::WavePart, Writer::Au}) {
        SCOPED_TRACE(writerName(w));
        FileMemoClass doc(t.store);
        const QString src = path("src.wav");
        ASSERT_TRUE(soxMakeWav(src, 8000, 16, 2, 4321));
        loadInPlace(doc, src, 1000);
        doc.SwitchUndoOff = true;
        ASSERT_TRUE(doc.WaveDataDelete(1, 0, 100, QString(), true)); // shifts every sample in the file
        // Taken before the save, since afterwards the file these blocks read from is gone.
        const Samples want = docFrames(doc);
        AuEncodingChoice = 3;

        ASSERT_TRUE(runWriter(w, os, doc, src));
        // No block may still point at the source path, whose bytes now lie elsewhere: with 100
        // frames deleted, each old position would read a sample 100 frames too far on.
        EXPECT_EQ(blocksOfKind(doc, BlkOrg), 0);
        EXPECT_EQ(docFrames(doc), want);
        // The type is given outright because the AU file is written under a name ending in .wav.
        EXPECT_EQ(soxDecode({q("-t"), w == Writer::Au ? q("au") : q("wav"), src}), want);
        // Fills the new file with one byte value at the same length. A block still reading from
        // that path would now give other samples.
        ASSERT_TRUE(WriteAllBytes(src, QByteArray(int(QFileInfo(src).size()), '\x5A')));
        EXPECT_EQ(docFrames(doc), want);
        EXPECT_EQ(t.store.CheckConsistency(true), std::string());
        EXPECT_EQ(allFiles(user.path()), QStringList{q("src.wav")});
    }
}

struct ModeCase {
    mode_t existing; // 0: no file yet
    mode_t umask;
    mode_t want;
};

TEST_F(Writers, NewFileHasOrdinaryPermissionsAndAReplacedOneKeepsItsOwn)
{
    loadSamples(d, 16, 8000, {1, 2});
    // A new file gets 0666 less the umask: 022 leaves 0644, 077 leaves 0600 and 002 leaves 0664.
    // In the last two rows the existing mode must win, so 0755 stays even under 077.
    const ModeCase cases[] = {
        {0, 022, 0644}, {0, 077, 0600}, {0, 002, 0664}, {0604, 022, 0604}, {0755, 077, 0755},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.existing) + " " + std::to_string(c.umask));
        const QString out = path("m.wav");
        QFile::remove(out);
        if (c.existing) {
            ASSERT_TRUE(WriteAllBytes(out, "old"));
            // chmod is not affected by the umask, so the old file has exactly the mode of the row.
            ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), c.existing), 0);
        }
        // The umask belongs to the whole process. The result is kept in a variable so that the old
        // mask is back before an ASSERT can leave the test.
        const mode_t saved = ::umask(c.umask);
        const bool ok = os.FileWriteWave(d, out);
        ::umask(saved);
        ASSERT_TRUE(ok);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &st), 0);
        // Masks out the file type, which st_mode holds beside the permission bits.
        EXPECT_EQ(st.st_mode & 07777, c.want);
    }
}

TEST_F(Writers, SymbolicLinkStaysALinkToTheReplacedFile)
{
    // The real file lies in another folder than the link, so a temporary file left beside either
    // could be told apart.
    QTemporaryDir elsewhere;
    const QString real = elsewhere.filePath(q("real.wav"));
    ASSERT_TRUE(WriteAllBytes(real, "old"));
    const QString link = path("link.wav");
    ASSERT_TRUE(QFile::link(real, link));
    loadSamples(d, 16, 8000, {1, 2});
    ASSERT_TRUE(os.FileWriteWave(d, link));
    // Renaming the new file onto the link's own name would replace the link with a plain file and
    // leave the real one old.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // 44 header bytes and two mono frames of 2 bytes.
    EXPECT_EQ(ReadAllBytes(real).size(), 48);
    EXPECT_EQ(allFiles(elsewhere.path()), QStringList{q("real.wav")});
}

// ------------------------------------------------------------- progress

struct ProgressLog : ProgressView {
    std::vector<uint32_t> shows;
    std::vector<float> sets;
    int hides = 0;
    ServicesOverride<StorageServices> services{storage::Services()};
    // Only the progress view is replaced, in services that are already built when this body runs.
    ProgressLog() { services->progress = this; }
    void ShowProgress(uint32_t c) override { shows.push_back(c); }
    void SetProgress(float v) override { sets.push_back(v); }
    void HideProgress() override { ++hides; }
};

TEST_F(Writers, ProgressIsRedOnceAChunkAndHiddenAtTheEnd)
{
    loadSamples(d, 16, 8000, Samples(1234, 5), Samples(1234, 6)); // chunks of 500 frames
    ProgressLog log;
    ASSERT_TRUE(os.FileWriteWave(d, path("p.wav")));
    EXPECT_EQ(log.shows, std::vector<uint32_t>{ProgressColorWrite});
    // The 1234 frames go out as 500, 500 and 234. After an initial 0 the position is set at the
    // start of each chunk, so the last value is 1000/1234 and 1 is never reached. The floats are
    // compared exactly.
    EXPECT_EQ(log.sets, (std::vector<float>{0.0f, 0.0f, 500.0f / 1234, 1000.0f / 1234}));
    // Hidden once and no more, to match the single show above.
    EXPECT_EQ(log.hides, 1);
    EXPECT_FALSE(progress::Visible());
}

} // namespace
