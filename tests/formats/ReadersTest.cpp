/*
 * Loads WAV, AU and raw files through the three readers and checks the document, the blocks of the
 * store and the message boxes that result. Expected samples come from sox's reading of the same
 * file or from bytes written by hand. Good WAVs are read in place from the file, while AU samples
 * are held in memory blocks. For refused files the fixture first builds an edited document, and
 * after each attempt it must be unchanged, undo data and block list included. The fixture ends
 * every test with a consistency check of both the document and the store.
 */
#include "formats/FormatsServices.h"
#include "formats/OpenSaveClass.h"
#include "platform/ServicesOverride.h"
#include "storage/StorageServices.h"

#include "storage/DiskSpace.h"
#include "storage/FileMemoClass.h"

#include "../support/RawFiles.h"
#include "../support/ExpectedBoxes.h"
#include "../support/ScriptedResponder.h"
#include "../support/TempStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using Samples = std::vector<int16_t>;

// Samples by channel, in the document's own values. For mono, right stays empty.
struct Audio {
    Samples left, right;
};

// ---------------------------------------------------------------- files

void PutU32(QByteArray& f, qsizetype at, uint32_t v)
{
    // Lowest byte first, as WAV headers store numbers: 0x12345678 is written as 78 56 34 12. The
    // four bytes must already exist, since they are overwritten and not inserted.
    for (int i = 0; i < 4; ++i)
        f[at + i] = char(v >> (8 * i));
}
void PutU16(QByteArray& f, qsizetype at, uint16_t v)
{
    f[at] = char(v);
    f[at + 1] = char(v >> 8);
}
QByteArray U32(uint32_t v)
{
    QByteArray b(4, 0);
    PutU32(b, 0, v);
    return b;
}
// Highest byte first, the order of the numbers in an AU header.
QByteArray U32be(uint32_t v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

// Builds a RIFF chunk: mark, length, body. The length leaves out the pad byte that brings an odd
// body to an even size, so "xyz" gives 12 bytes in all with a length field of 3. A reader that
// steps by the length alone would land one byte short of the next chunk.
QByteArray Chunk(const char* id, const QByteArray& body)
{
    QByteArray c = QByteArray(id, 4) + U32(uint32_t(body.size())) + body;
    if (body.size() % 2)
        c += '\0';
    return c;
}

// The chunk inserted at byte offset at, the RIFF size kept right.
QByteArray WithChunk(QByteArray f, qsizetype at, const QByteArray& chunk)
{
    f.insert(at, chunk);
    // The RIFF size counts what follows the first 8 bytes. The insertion moves everything behind
    // it, so header offsets past that point grow by the size of the chunk.
    PutU32(f, 4, uint32_t(f.size() - 8));
    return f;
}

// Sox's reading of a file as document values: 8-bit data as unsigned byte - 128.
Audio SoxRead(const QString& path, int bits, int channels, const QStringList& inputFormat = {})
{
    QByteArray raw;
    // Sox applies format options to the file name that follows them, so the input's options have
    // to come before the path and the output's after it.
    QStringList args = inputFormat;
    args << path << QStringLiteral("-t") << QStringLiteral("raw") << QStringLiteral("-L");
    if (bits == 8)
        args << QStringLiteral("-e") << QStringLiteral("unsigned") << QStringLiteral("-b") << QStringLiteral("8");
    else
        args << QStringLiteral("-e") << QStringLiteral("signed") << QStringLiteral("-b") << QStringLiteral("16");
    args << QStringLiteral("-");
    EXPECT_TRUE(RunTool(QStringLiteral("sox"), args, &raw)) << "sox could not read " << path.toStdString();
    Samples all;
    // The byte is taken as unsigned before 128 is subtracted, so 0 becomes -128, 128 becomes 0 and
    // 200 becomes 72. A plain char could be signed and give other values.
    if (bits == 8)
        for (char c : raw)
            all.push_back(int16_t(int(uint8_t(c)) - 128));
    else
        all = Int16sOf(raw);
    Audio a;
    // In stereo the odd positions go to the right channel; in mono everything goes to the left.
    for (size_t i = 0; i < all.size(); ++i)
        (channels == 2 && i % 2 ? a.right : a.left).push_back(all[i]);
    return a;
}

// Reads one channel from position 1 to the end by way of QuickBuffGet. The result is then brought
// to the channel's own length, so a comparison with the expected samples checks the count along
// with the values.
Samples Channel(FileMemoClass& d, int c)
{
    Samples l, r;
    d.QuickBuffGet(1, d.WavWaveINos, c, l, r);
    Samples got = c == 1 ? l : r;
    got.resize(size_t(c == 1 ? d.LenL() : d.LenR()));
    return got;
}

// The first n samples, or all of them if there are fewer.
Samples Head(const Samples& s, size_t n) { return Samples(s.begin(), s.begin() + long(std::min(n, s.size()))); }

// Block numbers start at 1 and freed slots stay in the table, so the count has to skip those of
// type BlkFree. The tests compare it before and after a load to find blocks that were left behind.
int BlocksInUse(const WaveBlockMod& s)
{
    int n = 0;
    for (int32_t b = 1; b <= s.BlockCount(); ++b)
        n += s.Block(b).Type != BlkFree;
    return n;
}

// ---------------------------------------------------------------- boxes

const QString Program = QString::fromLatin1(ProgramTitle);
// The title of boxes that name the file; other messages carry the program's title.
QString Loading(const QString& path) { return QStringLiteral("Error Loading ") + path; }

// ---------------------------------------------------------------- fixture

class Readers : public ::testing::Test {
protected:
    ServicesOverride<StorageServices> storageServices{storage::Services()};
    static constexpr int32_t Block = 1000;

    void SetUp() override
    {
        ASSERT_TRUE(files.isValid());
        storageServices->diskFreeSpace = [] { return int64_t(1) << 50; };
        // A value that none of the loads tested here leaves behind, so a check for 0 after a WAV
        // load shows that the reader really set it.
        AuEncodingChoice = 9;
    }
    // Runs after every test on this fixture, so a load or a refusal that upsets the block lists
    // fails even where the test itself looks at samples only.
    void TearDown() override
    {
        EXPECT_EQ(doc.CheckConsistency(), std::string());
        EXPECT_EQ(t.store.CheckConsistency(true), std::string());
    }

    QString Path(const QString& name) const { return files.filePath(name); }

    // Runs sox with no dither: sox -D -r rate -c channels -n <output...> synth <synth...>
    QString Sox(const QString& name, int rate, int channels, const QStringList& output, const QStringList& synth)
    {
        const QString p = Path(name);
        QStringList args{QStringLiteral("-D"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
                         QString::number(channels), QStringLiteral("-n")};
        // Output options come before the output's name and the synth effect after it, as sox's
        // command line requires.
        args << output << p << QStringLiteral("synth") << synth;
        EXPECT_TRUE(RunTool(QStringLiteral("sox"), args)) << "sox failed making " << name.toStdString();
        return p;
    }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString p = Path(name);
        EXPECT_TRUE(WriteAllBytes(p, bytes));
        return p;
    }

    // Each load gets a new OpenSaveClass, so nothing can pass from one load to the next except
    // through the document, the store and the program's global settings.
    bool LoadWave(const QString& p) { return OpenSaveClass(t.store).FileLoadWave(doc, p); }
    bool LoadAu(const QString& p) { return OpenSaveClass(t.store).FileLoadAuSnd(doc, p); }
    bool LoadRaw(const QString& p) { return OpenSaveClass(t.store).FileLoadRaw(doc, p); }

    // A document as the program would hold it after an edit: loaded, then changed with undo.
    void Previous()
    {
        // 8-bit mono at 11025 Hz, unlike the 8000 Hz files of the refused loads, so a rate, width
        // or channel count taken over too early shows in the snapshot. The delete takes 5 of 1500
        // samples and leaves 1495.
        const QString p = Sox(QStringLiteral("previous.wav"), 11025, 1, {QStringLiteral("-b"), QStringLiteral("8")},
                              {QStringLiteral("1500s"), QStringLiteral("sine"), QStringLiteral("300")});
        ASSERT_TRUE(LoadWave(p));
        doc.WaveDataDelete(10, 1, 5, QStringLiteral("Delete"), true);
        // Without undo data here, the later comparison could not tell whether a refused load had
        // thrown it away.
        ASSERT_TRUE(doc.HasUndoData());
        before = Snapshot();
        inUseBefore = BlocksInUse(t.store);
    }
    // What a refused load has to leave alone. The block numbers are part of it, so the same
    // samples held in other blocks count as a change. The left channel is enough because the
    // document from Previous is mono.
    struct State {
        int32_t rate, channels, bits, len, org;
        bool changed;
        size_t undo;
        std::vector<int32_t> blocks;
        Samples left;
        bool operator==(const State&) const = default;
    };
    State Snapshot()
    {
        return {doc.WavFmtFreq,   doc.WavFmtChannel, doc.WavFmtBits, doc.LenL(),   doc.OrgRoFileInUse,
                doc.DataChanged, doc.UndoRecs().size(), doc.BlocksL(), Channel(doc, 1)};
    }

    // Checks the samples and also that the load starts a clean history: no undo data, no undo
    // steps and the changed flag off.
    void ExpectSamples(const Audio& want, int channels)
    {
        EXPECT_EQ(doc.WavFmtChannel, channels);
        EXPECT_EQ(Channel(doc, 1), want.left);
        if (channels == 2) {
            EXPECT_EQ(Channel(doc, 2), want.right);
        }
        EXPECT_FALSE(doc.HasUndoData());
        EXPECT_EQ(doc.UndoCount(), 0);
        EXPECT_FALSE(doc.DataChanged);
    }

    // Every block read in place from dataStart (1-based), cut by the layout's block length.
    void ExpectInPlace(const QString& path, int64_t dataStart, int bits, int channels)
    {
        const int32_t bps = bits / 8;
        // Frames per block shrink with the size of a frame: with Block at 1000 it is 500 for
        // 16-bit stereo, 1000 for 8-bit stereo or 16-bit mono, and 2000 for 8-bit mono.
        const int64_t perBlock = 2 * int64_t(Block) / (bps * channels);
        const int32_t entry = doc.OrgRoFileInUse;
        ASSERT_GT(entry, 0);
        EXPECT_EQ(t.store.OrgFile(entry).Name, QFileInfo(path).canonicalFilePath());
        EXPECT_EQ(t.store.OrgFile(entry).Channels, channels);
        EXPECT_EQ(t.store.OrgFile(entry).Bits, bits);
        // Each block of each channel counts as one use of the file. 2503 stereo frames of 16 bits
        // need 6 blocks for a channel, so the count must be 12.
        EXPECT_EQ(t.store.OrgFile(entry).RefCount, int32_t(doc.BlocksL().size() * size_t(channels)));
        for (int c = 1; c <= channels; ++c) {
            const auto& blocks = c == 1 ? doc.BlocksL() : doc.BlocksR();
            const int64_t total = c == 1 ? doc.LenL() : doc.LenR();
            // Division rounded up, so that a short last block is counted: 2503 frames in blocks of
            // 500 make 6.
            ASSERT_EQ(int64_t(blocks.size()), (total + perBlock - 1) / perBlock);
            for (size_t i = 0; i < blocks.size(); ++i) {
                const BlockRecord& r = t.store.Block(blocks[i]);
                // o is the number of frames before block i. With 16-bit stereo and samples from
                // byte 45, block 1 begins after 500 frames: its WavPos is 501, its left samples
                // start at byte 45 + 2000 = 2045 and its right ones at 2047. The last of 6 blocks
                // begins after 2500 frames and is 3 long.
                const int64_t o = int64_t(i) * perBlock;
                EXPECT_EQ(r.Type, BlkOrg);
                EXPECT_EQ(r.FileNo, entry);
                EXPECT_EQ(r.WavPos, o + 1);
                EXPECT_EQ(r.Len, std::min(perBlock, total - o));
                EXPECT_EQ(r.FilePos, dataStart + o * bps * channels + (c - 1) * bps) << "block " << i;
            }
        }
        if (channels == 2) {
            // The blocks at the same place in both channels form a pair, in document order. The
            // pairs let one read of the interleaved file serve both channels.
            ASSERT_EQ(t.store.BlockPairs().size(), doc.BlocksL().size());
            for (size_t i = 0; i < doc.BlocksL().size(); ++i) {
                EXPECT_EQ(t.store.BlockPairs()[i].LeftBlock, doc.BlocksL()[i]);
                EXPECT_EQ(t.store.BlockPairs()[i].RightBlock, doc.BlocksR()[i]);
            }
        }
        EXPECT_EQ(BlocksInUse(t.store), int(doc.BlocksL().size() * size_t(channels)))
            << "the reader's own lists are gone";
    }

    QTemporaryDir files; // not the store's work folder: the store may delete files there
    // The store is declared before the document that refers to it, so it is built first and
    // destroyed last.
    TempStore t{Block};
    FileMemoClass doc{t.store};
    State before{};
    int inUseBefore = 0;
};

// ---------------------------------------------------------------- WAV

TEST_F(Readers, SoxWavsLoadInPlaceWithTheSamplesSoxReads)
{
    // The rates include 1000 and 200000, the lowest and highest that are accepted; 999 and 200001
    // are refused in a test below.
    for (int bits : {8, 16})
        for (int channels : {1, 2})
            for (int rate : {1000, 8000, 44100, 192000, 200000}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, " << channels << " channels, " << rate << " Hz");
                // 2503 is no multiple of any block length used here, so every layout ends in a
                // short block: 3 frames in 16-bit stereo, 503 in the other three.
                QStringList synth{QStringLiteral("2503s"), QStringLiteral("whitenoise")};
                if (channels == 2)
                    synth << QStringLiteral("sine") << QStringLiteral("1000");
                const QString p = Sox(QStringLiteral("w%1_%2_%3.wav").arg(bits).arg(channels).arg(rate), rate,
                                      channels, {QStringLiteral("-b"), QString::number(bits)}, synth);
                const Audio want = SoxRead(p, bits, channels);
                ASSERT_EQ(want.left.size(), 2503u);

                // Set again on every turn, because the load before has left 0 here and the check
                // below would pass without a write.
                AuEncodingChoice = 9;
                ASSERT_TRUE(WithBoxes({}, [&] { return LoadWave(p); }));
                EXPECT_EQ(doc.WavFmtFreq, rate);
                EXPECT_EQ(doc.WavFmtBits, bits);
                EXPECT_EQ(doc.WavWaveINos, 2503);
                EXPECT_EQ(AuEncodingChoice, 0);
                EXPECT_EQ(t.store.MemoryUsed(), 0) << "nothing is copied on open";
                // WavDataChunk counts bytes from 0 and the blocks' file positions count from 1,
                // hence the added 1.
                ExpectInPlace(p, WavDataChunk(ReadAllBytes(p)).first + 1, bits, channels);
                ExpectSamples(want, channels);
                EXPECT_EQ(t.store.MemoryUsed(), 0) << "reading samples for a view loads no block";
            }
}

TEST_F(Readers, WavLoadReplacesAnEditedDocumentAndLeavesNoUndoStep)
{
    Previous();
    // Differs from the previous document in rate, channels, bits and length, so that anything kept
    // from the old one is noticed.
    const QString p = Sox(QStringLiteral("next.wav"), 22050, 2, {QStringLiteral("-b"), QStringLiteral("16")},
                          {QStringLiteral("300s"), QStringLiteral("sine"), QStringLiteral("200"),
                           QStringLiteral("square"), QStringLiteral("50")});
    ASSERT_TRUE(LoadWave(p));
    ExpectSamples(SoxRead(p, 16, 2), 2);
    EXPECT_EQ(doc.WavFmtFreq, 22050);
    EXPECT_EQ(BlocksInUse(t.store), int(doc.BlocksL().size() + doc.BlocksR().size()))
        << "the previous document's blocks and undo data are released";
    // A stereo block pair read once fills both channels.
    t.store.BlockMoveToBuff(doc.BlocksL()[0]);
    EXPECT_EQ(t.store.Block(doc.BlocksR()[0]).Type, BlkMem);
    // The samples must be the same now that the first pair lies in memory while later blocks may
    // still be read from the file.
    ExpectSamples(SoxRead(p, 16, 2), 2);
}

TEST_F(Readers, WavHeadersThatLoad)
{
    const QString basePath = Sox(QStringLiteral("base.wav"), 8000, 2, {QStringLiteral("-b"), QStringLiteral("16")},
                                 {QStringLiteral("203s"), QStringLiteral("whitenoise"), QStringLiteral("sine"),
                                  QStringLiteral("700")});
    const QByteArray base = ReadAllBytes(basePath);
    // 203 stereo frames of 4 bytes make 812 bytes behind the plain 44-byte header. The cases below
    // patch fixed offsets and rely on this layout: channels at 22, rate at 24, bits at 34, the
    // data mark at 36 and its length at 40.
    ASSERT_EQ(base.size(), 44 + 812);
    ASSERT_EQ(WavDataChunk(base).first, 44);
    const Audio all = SoxRead(basePath, 16, 2);
    // The file's samples in their stored order, which is what a reader gets when it takes the
    // stereo file for mono.
    Samples interleaved;
    for (size_t i = 0; i < all.left.size(); ++i)
        interleaved.insert(interleaved.end(), {all.left[i], all.right[i]});

    // The text has 12 letters and its closing zero makes 13 bytes, so this chunk is odd-sized and
    // padded too. It holds the word "data", which a plain search for the tag would hit before the
    // real chunk.
    const QByteArray listBody = QByteArray("INFO") + Chunk("ICMT", QByteArray("my data here", 13));
    const QByteArray bext = Chunk("bext", QByteArray("a description with data in it").leftJustified(602, '\0'));
    struct Case {
        const char* name;
        std::function<QByteArray()> make;
        int64_t dataStart; // 1-based; 0: where the RIFF walk of the test finds it
        size_t frames;
        std::vector<Box> boxes;
        bool soxReads = true; // sox reads the same file to the same samples
        int channels = 2;
    };
    // A declared length is held against the real one. 812 + 400 bytes claim 303 frames where 203
    // exist, and a box says so; 0 and FFFFFFFF mean up to the end and bring no box. A length that
    // is not a whole number of frames is rounded to the nearest, ties to even: 42 / 4 = 10.5 gives
    // 10 and 46 / 4 = 11.5 gives 12. Channel field 257 is 0x0101, whose low byte 1 makes the 203
    // stereo frames into 406 mono samples.
    const std::vector<Case> cases = {
        {"a LIST chunk holding 'data' before the samples, and an odd-sized chunk",
         [&] { return WithChunk(base, 36, Chunk("LIST", listBody) + Chunk("abcd", "xyz")); }, 0, 203,
         {}},
        {"JUNK before fmt", [&] { return WithChunk(base, 12, Chunk("JUNK", QByteArray(28, '\0'))); }, 0,
         203, {}},
        {"bext with 'data' in it before fmt", [&] { return WithChunk(base, 12, bext); }, 0, 203, {}},
        {"a JUNK chunk of 100 KB before fmt",
         [&] { return WithChunk(base, 12, Chunk("JUNK", QByteArray(100000, '\0'))); }, 0, 203, {}},
        {"fmt after the samples",
         [&] {
             // The 12-byte RIFF start, then the data chunk, then the 24 bytes of fmt. The samples
             // begin after 12 + 8 bytes, so at byte 21 counted from 1.
             QByteArray f = base.left(12) + base.mid(36) + base.mid(12, 24);
             return f;
         },
         21, 203, {}, false},
        {"declared size 0: to the end", [&] { QByteArray f = base; PutU32(f, 40, 0); return f; }, 45, 203, {}, false},
        {"declared size FFFFFFFF: to the end", [&] { QByteArray f = base; PutU32(f, 40, 0xFFFFFFFF); return f; }, 45,
         203, {}, false},
        {"declared larger than the file",
         [&] { QByteArray f = base; PutU32(f, 40, 812 + 400); return f; }, 45, 203,
         {{Program, QStringLiteral("Header shows that the size of audio is\n303 Samples (0.038 Seconds)\n"
                                   "But as per the size of the file it will be\n203 Samples (0.025 Seconds)")}},
         false},
        {"cut inside the samples", [&] { return base.left(44 + 101 * 4 + 3); }, 45, 101,
         {{Program, QStringLiteral("Header shows that the size of audio is\n203 Samples (0.025 Seconds)\n"
                                   "But as per the size of the file it will be\n101 Samples (0.013 Seconds)")}},
         false},
        {"declared smaller than the file", [&] { QByteArray f = base; PutU32(f, 40, 40); return f; }, 45, 10, {},
         false},
        {"declared 10.5 frames: ties to even", [&] { QByteArray f = base; PutU32(f, 40, 42); return f; }, 45, 10, {},
         false},
        {"declared 11.5 frames: ties to even", [&] { QByteArray f = base; PutU32(f, 40, 46); return f; }, 45, 12, {},
         false},
        {"no RIFF mark: fixed offsets and the tag search",
         [&] { QByteArray f = base; f.replace(0, 4, "RIFQ"); return f; }, 45, 203, {}, false},
        {"no RIFF mark, tag in capitals", [&] { QByteArray f = base; f.replace(0, 4, "XXXX"); f.replace(36, 4, "DATA"); return f; },
         45, 203, {}, false},
        {"channel field 257 reads as one channel", [&] { QByteArray f = base; PutU16(f, 22, 257); return f; }, 45,
         406, {}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = Write(QStringLiteral("case.wav"), c.make());
        const Audio want = c.channels == 2 ? Audio{Head(all.left, c.frames), Head(all.right, c.frames)}
                                           : Audio{Head(interleaved, c.frames), {}};
        // Checks the test's own file first: if sox reads other samples from it, the case was built
        // wrongly and the reader is not to blame.
        if (c.soxReads) {
            const Audio sox = SoxRead(p, 16, 2);
            ASSERT_EQ(sox.left, want.left) << "the test made a file sox reads differently";
        }
        ASSERT_TRUE(WithBoxes(c.boxes, [&] { return LoadWave(p); }));
        ExpectSamples(want, c.channels);
        EXPECT_EQ(doc.WavFmtFreq, 8000);
        EXPECT_EQ(doc.WavFmtBits, 16);
        // A chunk put before the samples moves their start, so for those cases the position is
        // looked up in the finished file instead of being written out.
        ExpectInPlace(p, c.dataStart ? c.dataStart : WavDataChunk(ReadAllBytes(p)).first + 1, 16, c.channels);
    }
}

TEST_F(Readers, WavOfFortyFiveBytesLoadsItsOneSample)
{
    QByteArray f = ReadAllBytes(Sox(QStringLiteral("one.wav"), 8000, 1, {QStringLiteral("-b"), QStringLiteral("8")},
                                    {QStringLiteral("1s"), QStringLiteral("sine"), QStringLiteral("100")}));
    // The header takes 44 bytes and the one 8-bit sample the 45th. This is the smallest WAV that
    // loads here; the next test shows 44 bytes refused.
    f.resize(45); // drops sox's pad byte
    const QString p = Write(QStringLiteral("45.wav"), f);
    ASSERT_TRUE(LoadWave(p));
    EXPECT_EQ(Channel(doc, 1), Samples{int16_t(int(uint8_t(f[44])) - 128)});
}

TEST_F(Readers, RefusedWavsShowTheirMessagesAndLeaveTheDocumentAsItWas)
{
    Previous();
    const QString basePath = Sox(QStringLiteral("base.wav"), 8000, 2, {QStringLiteral("-b"), QStringLiteral("16")},
                                 {QStringLiteral("203s"), QStringLiteral("sine"), QStringLiteral("440"),
                                  QStringLiteral("sine"), QStringLiteral("700")});
    const QByteArray base = ReadAllBytes(basePath);
    // Turns a change into a function that makes the file. Each call works on its own copy of the
    // base, so the changes of one case do not reach the next.
    const auto with = [&](std::function<void(QByteArray&)> change) {
        return [=] {
            QByteArray f = base;
            change(f);
            return f;
        };
    };
    const QString failed = QStringLiteral("Wave file loading failed");
    const QString notWave = QStringLiteral("This is not a Wave (wav) file");
    struct Case {
        const char* name;
        std::function<QByteArray()> make; // empty: the path names no file
        // The list is made from the path because some boxes carry the path in their title, and the
        // path is known only once the file has been written.
        std::function<std::vector<Box>(const QString&)> boxes;
        QString path = {};                 // used instead of the written file when set
    };
    // A refusal shows its boxes in a fixed order: the particular reason first, titled with the
    // path or with the program's name, then the general failure. A file that cannot be opened has
    // the general one alone, and a failed decoding only its own.
    const auto general = [&](const QString&) { return std::vector<Box>{{Program, failed}}; };
    const auto named = [&](QString text) {
        return [=](const QString& p) { return std::vector<Box>{{Loading(p), text}, {Program, failed}}; };
    };
    const auto plain = [&](QString text) {
        return [=](const QString&) { return std::vector<Box>{{Program, text}, {Program, failed}}; };
    };
    // The decoding failure message ends with the format tag's lines; no general message follows.
    const auto undecoded = [&](QString tagLines) {
        return [=](const QString&) {
            return std::vector<Box>{{Program, QStringLiteral("Failed to decode the compressed wave file.\n"
                                                             "You need to install the codec needed to open this file.\n"
                                                             "Contact us if you need help and write us the format tag "
                                                             "number.\n\nFormat Tag No = ")
                                                  + tagLines}};
        };
    };
    // Several cases hold two faults at once to fix the order of the checks: with rate 0 and 3
    // channels the message is about the rate. 47 bytes leave 3 bytes of data, less than a 4-byte
    // frame, and so count as no data. Tag 65534 is shown as -2, its value as a signed 16-bit
    // number.
    const std::vector<Case> cases = {
        {"44 bytes", [&] { return base.left(44); }, named(QStringLiteral("No wave Data found in file"))},
        {"header only, no whole frame", [&] { return base.left(47); },
         named(QStringLiteral("No wave Data found in file"))},
        {"declared less than one frame", with([](QByteArray& f) { PutU32(f, 40, 2); }),
         named(QStringLiteral("No wave Data found in file"))},
        {"no data tag", with([](QByteArray& f) { f.replace(36, 4, "dat_"); }),
         named(QStringLiteral("The String 'Data' - is not found"))},
        {"data tag after position 100000 without a RIFF mark",
         [&] {
             // The inserted chunk is 100008 bytes long and pushes the data mark beyond position
             // 100000. Once the RIFF mark is spoiled there is no chunk walk to find it, and the
             // search for the tag does not reach that far.
             QByteArray f = WithChunk(base, 36, Chunk("JUNK", QByteArray(100000, '\0')));
             f.replace(0, 4, "RIFQ");
             return f;
         },
         named(QStringLiteral("The String 'Data' - is not found"))},
        {"rate 999", with([](QByteArray& f) { PutU32(f, 24, 999); }),
         plain(QStringLiteral("Sampling rate 999 Hz is not supported"))},
        {"rate 200001", with([](QByteArray& f) { PutU32(f, 24, 200001); }),
         plain(QStringLiteral("Sampling rate 200001 Hz is not supported"))},
        {"rate checked before channels", with([](QByteArray& f) { PutU32(f, 24, 0); PutU16(f, 22, 3); }),
         plain(QStringLiteral("Sampling rate 0 Hz is not supported"))},
        {"3 channels", with([](QByteArray& f) { PutU16(f, 22, 3); }),
         named(QStringLiteral("Channel info invalid at byte location 23"))},
        {"0 channels", with([](QByteArray& f) { PutU16(f, 22, 0); }),
         named(QStringLiteral("Channel info invalid at byte location 23"))},
        {"channels after a JUNK chunk name where they stand",
         [&] {
             QByteArray f = WithChunk(base, 12, Chunk("JUNK", QByteArray(28, '\0')));
             // A 28-byte JUNK chunk takes up 36 bytes with its head, so the channel field moves
             // from 22 to 58. The message counts from 1 and says 59, which shows that it names the
             // real place and not a fixed one.
             PutU16(f, 22 + 36, 5);
             return f;
         },
         named(QStringLiteral("Channel info invalid at byte location 59"))},
        {"24 bits", with([](QByteArray& f) { PutU16(f, 34, 24); }),
         named(QStringLiteral("Bits per sample 24 is invalid or not supported (at byte location 35)"))},
        {"12 bits", with([](QByteArray& f) { PutU16(f, 34, 12); }),
         named(QStringLiteral("Bits per sample 12 is invalid or not supported (at byte location 35)"))},
        // No work folder here: the decoding of a non-PCM file cannot start.
        {"float samples", with([](QByteArray& f) { PutU16(f, 20, 3); }),
         undecoded(QStringLiteral("3\nFormat Tag Hex No = 0003\nFormat Name = WAVE_FORMAT_IEEE_FLOAT\n"
                                  "Format's Company Name = Microsoft Corporation\n"
                                  "Codec Description = PCM audio in IEEE floating-point format"))},
        {"extensible format", with([](QByteArray& f) { PutU16(f, 20, 65534); }),
         undecoded(QStringLiteral("-2\nFormat Tag Hex No = ????\nFormat Name = Unknown\n"
                                  "Format's Company Name = Unknown\nCodec Description = Unknown"))},
        // Without the RIFF and WAVE marks only a registered tag makes the file a WAV.
        {"a text file renamed .wav",
         [] { return QByteArray("Shopping list for the weekend:\neggs, milk, bread and some tea\n"); },
         named(notWave)},
        {"no RIFF mark, a tag not registered",
         with([](QByteArray& f) { f.replace(0, 4, "RIFQ"); PutU16(f, 20, 26980); }),
         named(notWave)},
        {"no WAVE mark, a tag not registered",
         with([](QByteArray& f) { f.replace(8, 4, "WAVF"); PutU16(f, 20, 26980); }),
         named(notWave)},
        {"both marks, a tag not registered", with([](QByteArray& f) { PutU16(f, 20, 26980); }),
         undecoded(QStringLiteral("26980\nFormat Tag Hex No = ????\nFormat Name = Unknown\n"
                                  "Format's Company Name = Unknown\nCodec Description = Unknown"))},
        {"no RIFF mark, a registered tag", with([](QByteArray& f) { f.replace(0, 4, "RIFQ"); PutU16(f, 20, 2); }),
         undecoded(QStringLiteral("2\nFormat Tag Hex No = 0002\nFormat Name = WAVE_FORMAT_ADPCM\n"
                                  "Format's Company Name = Microsoft Corporation\n"
                                  "Codec Description = Microsoft adaptive PCM"))},
        {"no RIFF mark, the extensible format",
         with([](QByteArray& f) { f.replace(0, 4, "RIFQ"); PutU16(f, 20, 65534); }),
         undecoded(QStringLiteral("-2\nFormat Tag Hex No = ????\nFormat Name = Unknown\n"
                                  "Format's Company Name = Unknown\nCodec Description = Unknown"))},
        {"no file", {}, general, QStringLiteral("missing.wav")},
        {"blank path", {}, general, QStringLiteral("   ")},
        {"a folder", {}, general, QStringLiteral("folder.wav")},
    };
    // A folder whose name ends in .wav, for the case where the path exists but cannot be read as a
    // file.
    ASSERT_TRUE(QDir(files.path()).mkdir(QStringLiteral("folder.wav")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString p;
        if (c.make)
            p = Write(QStringLiteral("bad.wav"), c.make());
        else
            p = c.path.trimmed().isEmpty() ? c.path : Path(c.path);
        EXPECT_FALSE(WithBoxes(c.boxes(p), [&] { return LoadWave(p); }));
        EXPECT_TRUE(Snapshot() == before) << "the document changed";
        // Compared after every case, so blocks leaked by one refusal are reported under that
        // case's name.
        EXPECT_EQ(BlocksInUse(t.store), inUseBefore) << "blocks were left behind";
    }
}

// Two limits meet here: one on the bytes taken from a file and one on the samples in a channel.
// Files past either are cut with a message and still load in place, so no large buffer is needed.
TEST(WavReader, FilesOfTwoGigabytesAndMoreLoadTheirFirstTwoGigabytes)
{
    constexpr int64_t GiB = int64_t(1) << 30;
    struct Case {
        const char* name;
        int channels, bits;
        int64_t fileSize;
        uint32_t declared;
        int32_t frames;
        std::vector<Box> boxes;
    };
    const QString large = QStringLiteral("This wav file is too large\nOnly about 2GB will be opened");
    const QString longer = QStringLiteral("This wav file is too long\nOnly about 2GB will be opened");
    // The first file is cut at 2146435072 bytes, which after the 44-byte header leaves 536608757
    // frames of 4 bytes. The second is cut too, but 8-bit mono would still have more samples than
    // the count limit, so that limit decides. The third is short enough in bytes, yet its
    // 2145999956 samples exceed 2143289344, which brings the other message.
    const std::vector<Case> cases = {
        {"16-bit stereo over 4 GiB", 2, 16, 4 * GiB + 100, 0xFFFFFFFF, (2146435072 - 44) / 4, {{Program, large}}},
        {"8-bit mono over 4 GiB: the count limit too", 1, 8, 4 * GiB + 100, 0xFFFFFFFF, 2143289344,
         {{Program, large}}},
        {"8-bit mono under the length limit, over the count limit", 1, 8, 2146000000, 2146000000 - 44, 2143289344,
         {{Program, longer}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir files;
        TempStore t;
        FileMemoClass doc(t.store);
        ServicesOverride services(storage::Services());
        services->diskFreeSpace = [] { return int64_t(1) << 50; };
        const int bpf = c.bits / 8 * c.channels;
        // The offset, counted from 0, of the last frame that should be loaded.
        const int64_t lastFrame = 44 + int64_t(c.frames - 1) * bpf;
        {
            QFile f(files.filePath(QStringLiteral("big.wav")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // 12 bytes of RIFF start, 24 of the fmt chunk and 8 of the data head make the 44 bytes
            // checked below. The fmt fields are filled in afterwards at their usual offsets.
            QByteArray h = QByteArray("RIFF") + U32(0xFFFFFFFF) + "WAVE" + Chunk("fmt ", QByteArray(16, '\0'))
                         + "data" + U32(c.declared);
            PutU16(h, 20, 1);
            PutU16(h, 22, uint16_t(c.channels));
            PutU32(h, 24, 8000);
            PutU16(h, 34, uint16_t(c.bits));
            ASSERT_EQ(f.write(h), 44);
            ASSERT_TRUE(f.resize(c.fileSize)); // sparse: costs no disk
            // A mark in the last frame loaded and one just after it.
            ASSERT_TRUE(f.seek(lastFrame));
            // In 16-bit stereo the first four bytes are the last frame, left a1c8 and right c3b2,
            // and the other four lie behind it. In 8-bit mono only c8 belongs to it, giving 200 -
            // 128 = 72. A cut one frame off in either direction would show another value.
            ASSERT_EQ(f.write(QByteArray::fromHex("c8a1b2c3d4e5f607")), 8);
        }
        OpenSaveClass os(t.store);
        ASSERT_TRUE(WithBoxes(c.boxes, [&] { return os.FileLoadWave(doc, files.filePath(QStringLiteral("big.wav"))); }));
        EXPECT_EQ(doc.LenL(), c.frames);
        EXPECT_EQ(doc.WavFmtChannel, c.channels);
        const BlockRecord& last = t.store.Block(doc.BlocksL().back());
        // The block's file position counts from 1, so the first byte of its last frame has to be
        // one more than the offset computed above. The samples alone would not show a block that
        // is placed wrongly but ends in the same bytes.
        EXPECT_EQ(last.FilePos + int64_t(last.Len - 1) * bpf, lastFrame + 1);
        if (c.bits == 8) {
            EXPECT_EQ(doc.WaveL(c.frames), 0xc8 - 128);
        } else {
            EXPECT_EQ(doc.WaveL(c.frames), int16_t(0xa1c8));
            EXPECT_EQ(doc.WaveR(c.frames), int16_t(0xc3b2));
        }
        EXPECT_EQ(t.store.MemoryUsed(), 0);
        EXPECT_EQ(doc.CheckConsistency(), std::string());
    }
}

// ---------------------------------------------------------------- AU

TEST_F(Readers, SoxAuFilesLoadIntoMemoryBlocks)
{
    struct Case {
        const char* encodingName;
        QStringList output;
        int32_t encoding, docBits, bytesRead;
    };
    // Mu-law has one byte for a sample in the file but becomes 16-bit in the document, so the
    // bytes read and the document's bits are held apart.
    const std::vector<Case> cases = {
        {"mu-law", {QStringLiteral("-e"), QStringLiteral("mu-law"), QStringLiteral("-b"), QStringLiteral("8")}, 1, 16, 1},
        {"8-bit linear", {QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("8")}, 2, 8, 1},
        {"16-bit linear", {QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("16")}, 3, 16, 2},
    };
    for (const Case& c : cases)
        for (int channels : {1, 2})
            for (int rate : {8000, 48000}) {
                SCOPED_TRACE(testing::Message() << c.encodingName << ", " << channels << " channels, " << rate);
                QStringList synth{QStringLiteral("2203s"), QStringLiteral("whitenoise")};
                if (channels == 2)
                    synth << QStringLiteral("sine") << QStringLiteral("300");
                const QString p = Sox(QStringLiteral("a.au"), rate, channels, c.output, synth);
                Audio want;
                if (c.encoding == 2) {
                    // Read as unsigned byte - 128, the form the AU writer writes, where sox
                    // takes the byte as signed: the top bit of sox's value is turned.
                    const Audio sox = SoxRead(p, 16, channels);
                    // The shift brings back sox's signed byte, and the cast keeps its bits while
                    // reading them as unsigned. A sample that sox takes as 16 gives 16 - 128 =
                    // -112, and one it takes as -1 is byte 255 and gives 127.
                    for (auto* ch : {&want.left, &want.right})
                        for (int16_t v : ch == &want.left ? sox.left : sox.right)
                            ch->push_back(int16_t(int(uint8_t(v >> 8)) - 128));
                } else {
                    want = SoxRead(p, 16, channels);
                }
                ASSERT_EQ(want.left.size(), 2203u);
                // None of the three encodings is 0, so the check below shows that the reader set
                // the choice.
                AuEncodingChoice = 0;
                ASSERT_TRUE(WithBoxes({}, [&] { return LoadAu(p); }));
                EXPECT_EQ(doc.WavFmtFreq, rate);
                EXPECT_EQ(doc.WavFmtBits, c.docBits);
                EXPECT_EQ(AuEncodingChoice, c.encoding);
                ExpectSamples(want, channels);
                // Block lengths follow the bytes of the file and not those of the document. Mono
                // mu-law gives 2000 samples for a block although each takes two bytes once
                // decoded, so 2203 samples make one block of 2000 and one of 203.
                const int64_t perBlock = 2 * Block / (c.bytesRead * channels);
                ASSERT_EQ(int64_t(doc.BlocksL().size()), (2203 + perBlock - 1) / perBlock);
                for (size_t i = 0; i < doc.BlocksL().size(); ++i) {
                    const BlockRecord& r = t.store.Block(doc.BlocksL()[i]);
                    EXPECT_EQ(r.Type, BlkMem);
                    EXPECT_EQ(r.Len, std::min<int64_t>(perBlock, 2203 - int64_t(i) * perBlock));
                }
                // Pairs serve blocks that are read from an interleaved file; the channels of an AU
                // file are already separate in memory.
                EXPECT_TRUE(t.store.BlockPairs().empty());
            }
}

QByteArray AuHeader(uint32_t offset, uint32_t size, int32_t encoding, int32_t rate, int32_t channels,
                    const char* mark = ".snd")
{
    QByteArray h = QByteArray(mark, 4) + U32be(offset) + U32be(size) + U32be(uint32_t(encoding)) + U32be(uint32_t(rate))
                 + U32be(uint32_t(channels));
    // Six fields of 4 bytes make 24. Zeros fill the gap up to the data offset, but to 64 bytes at
    // most, so that a huge offset such as 0x80000000 does not ask for a huge header. An offset
    // below 24 leaves the header whole, since leftJustified does not cut here.
    return h.leftJustified(qsizetype(std::min<uint32_t>(offset, 64)), '\0');
}

TEST_F(Readers, HandMadeAuFilesLoad)
{
    // Three codes with known values and 18 equal ones, 21 bytes in all. With the 24-byte header
    // this makes 45 bytes; a file of 44 bytes is refused in the test below.
    const QByteArray codes = QByteArray::fromHex("ff0080") + QByteArray(18, '\x55');
    struct Case {
        const char* name;
        QByteArray file;
        int32_t bits, rate, channels;
        Samples left, right;
        std::vector<Box> boxes;
    };
    // The filler's value is taken from the table the program itself builds. The three codes ahead
    // of it are checked against written numbers.
    const int16_t mu55 = [] {
        int16_t table[256];
        OpenSaveClass::ULawTableMake(table);
        return table[0x55];
    }();
    const Samples mu(size_t(18), mu55);
    auto cat = [](Samples a, const Samples& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // 8-bit bytes are held as their unsigned value less 128: 80, 00 and ff give 0, -128 and 127.
    // The stereo case starts its data at 28 and declares 8 bytes, so the 13 bytes after them are
    // ignored. A declared size of 3000 claims 1500 samples where 26 bytes hold 13; at 3000 Hz the
    // box has to say 0.500 and 0.004 seconds.
    const std::vector<Case> cases = {
        {"mu-law codes, capital mark, 45 bytes", AuHeader(24, 21, 1, 48000, 1, ".SND") + codes, 16, 48000, 1,
         cat({0, -32124, 32124}, mu), {}, {}},
        {"8-bit linear codes", AuHeader(24, 21, 2, 8000, 1) + QByteArray::fromHex("8000ff") + QByteArray(18, '\x80'),
         8, 8000, 1, cat({0, -128, 127}, Samples(18, 0)), {}, {}},
        {"16-bit big-endian stereo", AuHeader(28, 8, 3, 11025, 2) + QByteArray::fromHex("1234fffe80007fff") + QByteArray(13, 0),
         16, 11025, 2, {0x1234, -32768}, {-2, 32767}, {}},
        {"size 0: to the end", AuHeader(24, 0, 2, 8000, 1) + QByteArray(21, '\x81'), 8, 8000, 1, Samples(21, 1), {}, {}},
        {"size FFFFFFFF: to the end", AuHeader(24, 0xFFFFFFFF, 2, 8000, 1) + QByteArray(21, '\x81'), 8, 8000, 1,
         Samples(21, 1), {}, {}},
        {"size smaller than the data", AuHeader(24, 5, 2, 8000, 1) + QByteArray(21, '\x81'), 8, 8000, 1,
         Samples(5, 1), {}, {}},
        {"size larger than the data: durations at the file's rate", AuHeader(24, 3000, 3, 3000, 1) + QByteArray(26, 0),
         16, 3000, 1, Samples(13, 0), {},
         {{Program, QStringLiteral("Header shows that the size of audio is\n1500 Samples (0.500 Seconds)\n"
                                   "But as per the size of the file it will be\n13 Samples (0.004 Seconds)")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = Write(QStringLiteral("h.au"), c.file);
        ASSERT_TRUE(WithBoxes(c.boxes, [&] { return LoadAu(p); }));
        EXPECT_EQ(doc.WavFmtBits, c.bits);
        EXPECT_EQ(doc.WavFmtFreq, c.rate);
        ExpectSamples({c.left, c.right}, c.channels);
    }
}

TEST_F(Readers, RefusedAuFilesShowTheirMessagesAndLeaveTheDocumentAsItWas)
{
    Previous();
    const QString failed = QStringLiteral("Sound Clip (Au) file loading failed");
    const QByteArray data(40, '\x10');
    struct Case {
        const char* name;
        QByteArray file;
        QString text;
        bool named; // titled with the path, else the program's title
    };
    const QString noData = QStringLiteral("No audio Data found in file");
    const QString cannot = QStringLiteral("Could not open this format .au file");
    // The order of the checks is the mark, the rate, the channels, then the encoding, and a file
    // with two faults shows the first. In the case with offset 61 only 3 bytes follow the header,
    // one short of a 16-bit stereo frame. A declared size of 1 is less than one 16-bit sample and
    // counts as no data.
    const std::vector<Case> cases = {
        {"44 bytes", AuHeader(24, 20, 2, 8000, 1) + QByteArray(20, 0), noData, true},
        {"no mark", AuHeader(24, 40, 2, 8000, 1, "RIFF") + data, QStringLiteral("This is not a Sound Clip (au) file"), true},
        {"mark checked before the rate", AuHeader(24, 40, 2, 5, 1, "snd.") + data,
         QStringLiteral("This is not a Sound Clip (au) file"), true},
        {"rate 999", AuHeader(24, 40, 2, 999, 1) + data, QStringLiteral("Sampling rate 999 Hz is not supported"), false},
        {"rate 200001", AuHeader(24, 40, 2, 200001, 1) + data, QStringLiteral("Sampling rate 200001 Hz is not supported"),
         false},
        {"rate before channels", AuHeader(24, 40, 2, -1, 3) + data, QStringLiteral("Sampling rate -1 Hz is not supported"),
         false},
        {"3 channels", AuHeader(24, 40, 2, 8000, 3) + data, QStringLiteral("Channel info invalid"), true},
        {"channels before the encoding", AuHeader(24, 40, 9, 8000, 0) + data, QStringLiteral("Channel info invalid"), true},
        {"encoding 4", AuHeader(24, 40, 4, 8000, 1) + data, cannot + QStringLiteral("\n24-bit linear PCM"), false},
        {"encoding 5", AuHeader(24, 40, 5, 8000, 1) + data, cannot + QStringLiteral("\n32-bit linear PCM"), false},
        {"encoding 6", AuHeader(24, 40, 6, 8000, 1) + data, cannot + QStringLiteral("\n32-bit IEEE floating point"), false},
        {"encoding 7", AuHeader(24, 40, 7, 8000, 1) + data, cannot + QStringLiteral("\n64-bit IEEE floating point"), false},
        {"encoding 23", AuHeader(24, 40, 23, 8000, 1) + data,
         cannot + QStringLiteral("\n8-bit ISDN u-law compressed (CCITT)"), false},
        {"encoding 27", AuHeader(24, 40, 27, 8000, 1) + data, cannot, false},
        {"encoding 0", AuHeader(24, 40, 0, 8000, 1) + data, cannot, false},
        {"data offset below 24", AuHeader(20, 40, 2, 8000, 1) + data, noData, true},
        {"data offset past the end", AuHeader(24, 40, 2, 8000, 1) + data, noData, true},
        {"data offset at the end", AuHeader(24, 40, 2, 8000, 1) + data, noData, true},
        {"negative data offset", AuHeader(0x80000000u, 40, 2, 8000, 1) + data, noData, true},
        {"less than one 16-bit stereo frame", AuHeader(61, 40, 3, 8000, 2) + QByteArray(3, 0), noData, true},
        {"size field of one byte in 16-bit", AuHeader(24, 1, 3, 8000, 1) + data, noData, true},
    };
    for (const Case& c0 : cases) {
        SCOPED_TRACE(c0.name);
        Case c = c0;
        // These two offsets depend on the file's own size, so they are written into the finished
        // bytes at offset 4. The file has 24 + 40 = 64 bytes: 65 points past its end and 64 just
        // behind its last byte, and neither leaves any data.
        if (QByteArray(c.name).startsWith("data offset past"))
            c.file.replace(4, 4, U32be(uint32_t(c.file.size() + 1)));
        if (QByteArray(c.name).startsWith("data offset at"))
            c.file.replace(4, 4, U32be(uint32_t(c.file.size())));
        const QString p = Write(QStringLiteral("bad.au"), c.file);
        // Two boxes in this order: the reason, titled with the path or the program's name, and
        // then the general failure.
        EXPECT_FALSE(WithBoxes({{c.named ? Loading(p) : Program, c.text}, {Program, failed}}, [&] { return LoadAu(p); }));
        EXPECT_TRUE(Snapshot() == before) << "the document changed";
    }
    // A file that cannot be opened has no reason box of its own, only the general one.
    EXPECT_FALSE(WithBoxes({{Program, failed}}, [&] { return LoadAu(Path(QStringLiteral("missing.au"))); }));
    EXPECT_TRUE(Snapshot() == before);
}

// ---------------------------------------------------------------- RAW

struct FakeAsker : RawFormatAsker {
    // Takes the place of the dialog for as long as the object lives. The services member is
    // already built when this body runs, so the pointer goes into the overridden set.
    FakeAsker() { services->rawFormat = this; }
    bool AskRawFormat(RawFormat& f) override
    {
        // Counted before the answer is looked at, so a cancelled question counts too.
        ++asked;
        // No answer stands for a cancelled dialog, and f is left as it came.
        if (!answer)
            return false;
        f = *answer;
        return true;
    }
    std::optional<RawFormat> answer;
    int asked = 0;
    ServicesOverride<FormatsServices> services{formats::Services()};
};

TEST_F(Readers, RawFilesLoadWithEveryOffsetAndLayout)
{
    FakeAsker asker;
    for (int bits : {8, 16})
        for (int channels : {1, 2}) {
            QStringList synth{QStringLiteral("1001s"), QStringLiteral("whitenoise")};
            if (channels == 2)
                synth << QStringLiteral("sine") << QStringLiteral("440");
            // Used twice, to write the file and to read it back: a raw file has no header, so sox
            // must be told the same format both times.
            const QStringList enc{QStringLiteral("-e"), bits == 8 ? QStringLiteral("unsigned") : QStringLiteral("signed"),
                                  QStringLiteral("-b"), QString::number(bits), QStringLiteral("-L"),
                                  QStringLiteral("-t"), QStringLiteral("raw")};
            const QString made = Sox(QStringLiteral("made.raw"), 22050, channels, enc, synth);
            const QStringList inputFormat = QStringList{QStringLiteral("-r"), QStringLiteral("22050"), QStringLiteral("-c"),
                                                        QString::number(channels)}
                                          + enc;
            const Audio want = SoxRead(made, bits, channels, inputFormat);
            ASSERT_EQ(want.left.size(), 1001u);
            const QByteArray samples = ReadAllBytes(made);
            // One byte less than a frame is the longest tail that must be ignored: 3 bytes in
            // 16-bit stereo. In 8-bit mono it is 0, so that layout has no part frame.
            const int bpf = bits / 8 * channels;
            // With an odd skip the 16-bit samples start at odd bytes of the file, so the reader
            // cannot count on their being aligned.
            for (int32_t offset = 0; offset <= 3; ++offset) {
                SCOPED_TRACE(testing::Message() << bits << " bits, " << channels << " channels, skip " << offset);
                // Bytes before the skip and a part frame at the end are not audio.
                const QString p = Write(QStringLiteral("x.raw"),
                                        QByteArray(offset, '\x7f') + samples + QByteArray(bpf - 1, '\x7f'));
                asker.answer = RawFormat{22050, channels, bits, offset};
                AuEncodingChoice = 3;
                ASSERT_TRUE(WithBoxes({}, [&] { return LoadRaw(p); }));
                EXPECT_EQ(doc.WavFmtFreq, 22050);
                EXPECT_EQ(doc.WavFmtBits, bits);
                EXPECT_EQ(AuEncodingChoice, 0);
                ExpectSamples(want, channels);
            }
        }
}

TEST_F(Readers, RawSmallestFilesAndCancel)
{
    FakeAsker asker;
    QByteArray twelve;
    for (int i = 1; i <= 12; ++i)
        twelve += char(i);
    // After one skipped byte 11 remain, enough for five 16-bit samples. The first is made of bytes
    // 02 03, lowest first, which is 0x0302.
    asker.answer = RawFormat{8000, 1, 16, 1};
    ASSERT_TRUE(LoadRaw(Write(QStringLiteral("12.raw"), twelve)));
    EXPECT_EQ(Channel(doc, 1), (Samples{0x0302, 0x0504, 0x0706, 0x0908, 0x0b0a})) << "bytes 2 to 11; 12 is left over";

    // Eight bytes is the smallest raw file that loads here. After a skip of 3 come 01 02 for the
    // left and fe ff for the right, that is 0x0201 and -2, and one byte is left over.
    asker.answer = RawFormat{8000, 2, 16, 3};
    ASSERT_TRUE(LoadRaw(Write(QStringLiteral("8.raw"), QByteArray::fromHex("aabbcc0102feff00"))));
    EXPECT_EQ(Channel(doc, 1), Samples{0x0201});
    EXPECT_EQ(Channel(doc, 2), Samples{-2});

    Previous();
    const int askedBefore = asker.asked;
    // One byte below the smallest size. It is refused before the format is asked for, so the user
    // does not choose a format for nothing.
    const QString seven = Write(QStringLiteral("7.raw"), QByteArray(7, 1));
    EXPECT_FALSE(WithBoxes({{Loading(seven), QStringLiteral("File size is too small to load")},
                            {Program, QStringLiteral("Raw file loading failed")}},
                           [&] { return LoadRaw(seven); }));
    EXPECT_EQ(asker.asked, askedBefore) << "no format is asked for a file too small";
    EXPECT_FALSE(WithBoxes({{Program, QStringLiteral("Raw file loading failed")}},
                           [&] { return LoadRaw(Path(QStringLiteral("missing.raw"))); }));
    // Without an answer the asker reports a cancel. The question is put once, no box appears and
    // the document stays as it was.
    asker.answer.reset();
    EXPECT_FALSE(WithBoxes({}, [&] { return LoadRaw(Write(QStringLiteral("c.raw"), QByteArray(100, 1))); }))
        << "a cancelled choice ends without a message";
    EXPECT_EQ(asker.asked, askedBefore + 1);
    EXPECT_TRUE(Snapshot() == before);
}

// ---------------------------------------------------------------- all readers

TEST_F(Readers, LowDiskSpaceIsToldAndTheLoadGoesOn)
{
    FakeAsker asker;
    asker.answer = RawFormat{8000, 1, 8, 0};
    const QString wav = Sox(QStringLiteral("d.wav"), 8000, 1, {QStringLiteral("-b"), QStringLiteral("16")},
                            {QStringLiteral("100s"), QStringLiteral("sine"), QStringLiteral("100")});
    const QString au = Sox(QStringLiteral("d.au"), 8000, 1, {QStringLiteral("-e"), QStringLiteral("mu-law")},
                           {QStringLiteral("100s"), QStringLiteral("sine"), QStringLiteral("100")});
    // Overrides the plenty set in SetUp. The files are made before this line; the low space is
    // reported to the readers only.
    storageServices->diskFreeSpace = [] { return int64_t(0); };
    const std::vector<Box> low{{Program, QStringLiteral("Free disk space for this is low.")}};
    // One box, and the load still returns true: low space is a warning and no reason to refuse.
    EXPECT_TRUE(WithBoxes(low, [&] { return LoadWave(wav); }));
    EXPECT_EQ(doc.LenL(), 100);
    EXPECT_TRUE(WithBoxes(low, [&] { return LoadAu(au); }));
    EXPECT_EQ(doc.LenL(), 100);
    // The AU file is read here as raw 8-bit mono without a skip, so its header bytes count as
    // samples too and the length is the size of the whole file.
    EXPECT_TRUE(WithBoxes(low, [&] { return LoadRaw(au); }));
    EXPECT_EQ(doc.LenL(), int(QFileInfo(au).size()));
}

// Makes the store fail in the middle of a load. The reader has to catch this, show it under its
// own title, return false and leave an empty document with no blocks in use.
TEST(ReaderTrap, AStorageFailureIsShownUnderTheReadersTitle)
{
    // Blocks pushed out of a tiny budget go to a work folder that does not exist.
    QTemporaryDir files;
    TempStore t(64, 256);
    t.store.SetWorkDir(files.filePath(QStringLiteral("gone")));
    FileMemoClass doc(t.store);
    ServicesOverride services(storage::Services());
    services->diskFreeSpace = [] { return int64_t(1) << 50; };
    FakeAsker asker;
    asker.answer = RawFormat{8000, 1, 16, 0};
    const QString au = files.filePath(QStringLiteral("t.au"));
    // 2000 bytes of 16-bit mono make 1000 samples, more than the store's small budget can hold, so
    // blocks must be written out to the folder that does not exist.
    ASSERT_TRUE(WriteAllBytes(au, AuHeader(24, 0, 3, 8000, 1) + QByteArray(2000, 1)));

    struct Case {
        const char* title;
        std::function<bool(OpenSaveClass&)> load;
    };
    // Both readers take the same file. The raw one treats its header as sound, which does not
    // matter here, because only the failure is looked at.
    const Case cases[] = {
        {"Sound Clip (Au) file load error", [&](OpenSaveClass& os) { return os.FileLoadAuSnd(doc, au); }},
        {"Raw file load error", [&](OpenSaveClass& os) { return os.FileLoadRaw(doc, au); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScriptedResponder r;
        r.answer(vbOK);
        OpenSaveClass os(t.store);
        EXPECT_FALSE(c.load(os));
        ASSERT_EQ(r.shown().size(), 1u);
        EXPECT_EQ(r.shown()[0].title, QString::fromLatin1(c.title));
        // The text has to name the folder that could not be used, so the user can see where the
        // trouble lies.
        EXPECT_TRUE(r.shown()[0].text.contains(QStringLiteral("gone"))) << r.shown()[0].text.toStdString();
        EXPECT_EQ(doc.LenL(), 0);
        EXPECT_EQ(BlocksInUse(t.store), 0) << "the blocks made before the failure are released";
        EXPECT_EQ(doc.CheckConsistency(), std::string());
    }
}

TEST(AudioFileExt, KnowsTheFiveExtensions)
{
    // Case does not matter, and only the part after the last dot counts, so "x.au.txt" is no audio
    // file. A bare "wav" passes as an extension, but "dir.x/wav" does not, and a dot in a folder's
    // name does not count for the file. Blanks are not trimmed: "x.mp3 " is refused.
    const struct {
        const char* path;
        bool audio;
    } cases[] = {
        {"song.WAV", true},      {"a/b/c.au", true},     {"x.mp3", true},       {"x.Raw", true},
        {"x.snd", true},         {"wav", true},          {"x.wave", false},     {"x.mp3 ", false},
        {"", false},             {"   ", false},         {"dir.wav/file", false}, {"dir.x/file.au", true},
        {"dir.x/wav", false},    {"x.", false},          {".au", true},         {"x.au.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAudioFileExt(QString::fromLatin1(c.path)), c.audio) << c.path;
}

} // namespace
