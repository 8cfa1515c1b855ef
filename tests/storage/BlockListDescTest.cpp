/*
 * Checks that a store can pack a list of wave blocks into an array of 32-bit words and that the
 * same or another store can rebuild the blocks from it. Helpers make blocks with known samples and
 * WAV files with sox, and parse those files themselves, so the expected samples come from the file
 * bytes and not from the store. The tests go from packed names through encoding to decoding
 * between two stores, where samples, positions and file ownership are compared. Spoilt descriptors
 * come last and must be refused without leaving blocks in use. Block numbers, file entries, list
 * positions and file positions count from 1.
 */
#include "storage/BlockListDesc.h"

#include "DescBuilder.h"

#include "../support/ScriptedResponder.h"
#include "../support/TempStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <functional>

namespace {

using Words = std::vector<int32_t>;

// ---------------------------------------------------------------- helpers

int InUse(const WaveBlockMod& s)
{
    int n = 0;
    // A released record can stay in the table as BlkFree, so BlockCount alone would not show
    // whether a refused decode gave its blocks back.
    for (int32_t b = 1; b <= s.BlockCount(); ++b)
        n += s.Block(b).Type != BlkFree;
    return n;
}

// With a step other than 0 neighbouring values differ, so a read that is one sample off shows.
// Values must fit 16 bits: Ramp(300, -1000, 7) ends at -1000 + 299 * 7 = 1093.
std::vector<int16_t> Ramp(int n, int start, int step)
{
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = int16_t(start + i * step);
    return v;
}

// The block lies in memory only. BlockListEncode refuses it until BlockWriteToFile has given it a
// file.
int32_t MemBlock(WaveBlockMod& s, const std::vector<int16_t>& samples, int32_t wavPos)
{
    const int32_t b = s.BlockCreate(int32_t(samples.size()), BlkMem);
    s.BlockMutable(b).Samples = SampleBuffer(samples);
    s.BlockMutable(b).WavPos = wavPos;
    return b;
}

// Every sample of a block where it lies, one BlockSampleGet at a time.
std::vector<int16_t> SamplesOf(WaveBlockMod& s, int32_t b)
{
    const BlockRecord r = s.Block(b);
    std::vector<int16_t> out;
    // BlockSampleGet takes a list position, not an index within the block: 50 samples at WavPos
    // 401 are read as 401 to 450.
    for (int32_t p = r.WavPos; p < r.WavPos + r.Len; ++p)
        out.push_back(s.BlockSampleGet(b, p));
    return out;
}

// The samples of blocks one after another.
std::vector<int16_t> SamplesOf(WaveBlockMod& s, const std::vector<int32_t>& blocks)
{
    std::vector<int16_t> out;
    // The order is that of the numbers given and WavPos plays no part, so lists cut into blocks
    // differently compare equal when the sound is the same.
    for (const int32_t b : blocks) {
        const auto part = SamplesOf(s, b);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// The first vector is taken by value and extended, so the caller's own stays as it was.
template <typename T>
std::vector<T> Joined(std::vector<T> a, const std::vector<T>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// True when any file entry of the store names the file (compared as canonical paths).
bool StoreNames(const WaveBlockMod& s, const QString& path)
{
    // The file must exist: Qt gives an empty canonical path for a missing one, and that would
    // match any entry whose own file is gone.
    const QString want = QFileInfo(path).canonicalFilePath();
    for (int32_t e = 1; e <= s.TmpFileCount(); ++e)
        if (!s.TmpFile(e).Name.isEmpty() && QFileInfo(s.TmpFile(e).Name).canonicalFilePath() == want)
            return true;
    for (int32_t e = 1; e <= s.OrgFileCount(); ++e)
        if (!s.OrgFile(e).Name.isEmpty() && QFileInfo(s.OrgFile(e).Name).canonicalFilePath() == want)
            return true;
    return false;
}

// Word 0 holds the number of words after it. Tests that cut or lengthen a descriptor call this so
// that the size still agrees and only the intended fault is left. The array must not be empty.
void FixWord0(Words& d) { d[0] = int32_t(d.size()) - 1; }

// A WAV file made by sox, with its samples as the file holds them.
struct Wav {
    QString path;
    int64_t dataPos = 0; // 1-based byte of the first sample
    int channels = 0;
    // Either 8 or 16. The file stores 8-bit samples unsigned, while the samples below are shifted
    // to -128..127.
    int bits = 0;
    // Counted per channel: 300 frames of stereo hold 600 samples.
    int32_t frames = 0;
    std::vector<std::vector<int16_t>> samples; // per channel
};

// Returns false (with a failure added) when sox or the file lets us down.
bool MakeWav(Wav& w, const QString& path, int channels, int bits, int32_t frames, int freq)
{
    // The rate and channels go on the input too, so synth makes exactly that many frames.
    const QStringList format{QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"), QString::number(channels)};
    // Dither is switched off with -D, as its noise would change the samples. The first format
    // describes the null input -n, the second the output file.
    QStringList args = QStringList{QStringLiteral("-D")} + format + QStringList{QStringLiteral("-n")} + format;
    // The suffix s makes synth count samples instead of seconds. Two sines give the two channels
    // different tones, so that reading the wrong channel shows.
    args += QStringList{QStringLiteral("-b"), QString::number(bits),
                     QStringLiteral("-e"), bits == 8 ? QStringLiteral("unsigned-integer") : QStringLiteral("signed-integer"),
                     path, QStringLiteral("synth"), QString::number(frames) + QStringLiteral("s"),
                     QStringLiteral("sine"), QString::number(freq), QStringLiteral("sine"), QString::number(freq * 3)};
    // A mono file takes one tone, so the second "sine" and its frequency are dropped.
    if (channels == 1)
        args.removeLast(), args.removeLast();
    if (QProcess::execute(QStringLiteral("sox"), args) != 0) {
        ADD_FAILURE() << "sox failed for " << path.toStdString();
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    // Without the cast to unsigned, a byte of 128 or more could turn negative and spoil the higher
    // bytes when le32 puts them together.
    const auto u8 = [&](qsizetype i) { return uint8_t(bytes[i]); };
    const auto le32 = [&](qsizetype i) { return uint32_t(u8(i) | u8(i + 1) << 8 | u8(i + 2) << 16 | u8(i + 3) << 24); };
    qsizetype data = -1;
    // Chunks follow the 12-byte RIFF header, each with a 4-byte name, a 4-byte length and a body
    // padded to an even size: a body of 5 bytes moves on by 8 + 6 = 14. Other chunks may come
    // before the data, so its place has to be searched for.
    for (qsizetype at = 12; at + 8 <= bytes.size(); at += 8 + ((le32(at + 4) + 1) & ~1u)) {
        if (bytes.mid(at, 4) == "data") {
            data = at + 8;
            break;
        }
    }
    const qsizetype bpv = bits / 8;
    // The loop below indexes the bytes without a check of its own, so the whole sample area must
    // be known to fit first.
    if (data < 0 || data + qsizetype(frames) * channels * bpv > bytes.size()) {
        ADD_FAILURE() << "no complete data chunk in " << path.toStdString();
        return false;
    }
    // The local offset counts from 0, dataPos from 1 like the file positions of blocks.
    w = {path, data + 1, channels, bits, frames, {}};
    w.samples.assign(size_t(channels), {});
    for (int32_t k = 0; k < frames; ++k)
        for (int c = 0; c < channels; ++c) {
            // Channels are interleaved frame by frame. In 16-bit stereo, frame 3 of the right
            // channel lies at data + (3 * 2 + 1) * 2 = data + 14.
            const qsizetype at = data + (qsizetype(k) * channels + c) * bpv;
            // Silence is byte 128 in 8-bit WAV, so 128 becomes 0 and byte 0 becomes -128. 16-bit
            // samples are signed already, low byte first.
            w.samples[size_t(c)].push_back(bits == 8 ? int16_t(u8(at) - 128) : int16_t(uint16_t(u8(at) | u8(at + 1) << 8)));
        }
    return true;
}

// A block of one channel of a WAV file, read in place.
int32_t WavBlock(WaveBlockMod& s, const Wav& w, int channel, int32_t wavPos)
{
    const int32_t e = s.OrgFileRegister(w.path, w.channels, w.bits);
    EXPECT_NE(e, 0) << w.path.toStdString();
    const int32_t b = s.BlockCreate(w.frames, BlkSilence);
    // The block is made as silence of the right length and then pointed at the file. In a 16-bit
    // file, channel 1 starts 2 bytes after channel 0.
    s.BlockPlaceInFile(b, BlkOrg, e, w.dataPos + channel * (w.bits / 8));
    s.BlockMutable(b).WavPos = wavPos;
    return b;
}

// ---------------------------------------------------------------- packed text

TEST(PackedText, LayoutOfExamples)
{
    // Word 0 is the number of words after it, L / 4 + 2 for L bytes, with halves rounded to the
    // even number. Word 1 is L, and the bytes follow four to a word, lowest byte first. Depending
    // on the rounding a spare zero word is left at the end, as for "abcd", or none, as for "ab".
    const struct {
        QString text;
        Words words;
    } cases[] = {
        {QString(), {1, 0}},
        {QStringLiteral(" "), {2, 1, 32}},
        {QStringLiteral("ab"), {2, 2, 0x6261}},           // L/4 + 2 = 2.5 rounds to 2
        {QStringLiteral("abc"), {3, 3, 6513249, 0}},
        {QStringLiteral("abcd"), {3, 4, 0x64636261, 0}},
        {QStringLiteral("abcdef"), {4, 6, 0x64636261, 0x6665, 0}}, // 3.5 rounds to 4
        {QStringLiteral("abcdefghij"), {4, 10, 0x64636261, 0x68676665, 0x6a69}}, // 4.5 rounds to 4
        {QStringLiteral("abcdefghijklmn"), {6, 14, 0x64636261, 0x68676665, 0x6c6b6a69, 0x6e6d, 0}},
        // File system bytes (UTF-8); a high byte at the top of a word makes it negative.
        {QString::fromUtf8("\xc3\xa9"), {2, 2, 0xa9c3}},
        {QString::fromUtf8("abc\xc3\xa9"), {3, 5, int32_t(0xc3636261u), 0xa9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(StringToLongArray(c.text), c.words);
        EXPECT_EQ(LongArrayToString(c.words), c.text);
    }
}

// Characters of two and three UTF-8 bytes can be split between two words and must come together
// again.
TEST(PackedText, Utf8NamesSurvive)
{
    for (const char* utf8 : {"/home/zoë/Müsik/音楽 take №1.wav", "/tmp/sv1/tm12.tmp", "/ÄÖÜ/äöü/ß"}) {
        const QString name = QString::fromUtf8(utf8);
        EXPECT_EQ(LongArrayToString(StringToLongArray(name)), name);
    }
}

// The length inside the array may not agree with the words present. {3, 50, 6513249} claims 50
// bytes but has one word of text, and unpacking must stop there.
TEST(PackedText, UnpackingReadsOnlyTheArray)
{
    const struct {
        const char* what;
        Words words;
        QString text;
    } cases[] = {
        {"no words", {}, QString()},
        {"length only", {1, 3}, QString()},
        {"negative length", {3, -3, 6513249, 0}, QString()},
        {"length past the end", {3, 50, 6513249}, QStringLiteral("abc")},
        {"word 0 is not read", {77, 3, 6513249, 0}, QStringLiteral("abc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // NUL characters are dropped before comparing, so the test accepts a result padded up to
        // the claimed length as well as one cut short.
        EXPECT_EQ(LongArrayToString(c.words).remove(QChar(0)), c.text);
    }
}

// ---------------------------------------------------------------- encoding

TEST(BlockListEncode, EmptyListAndOneSilenceBlock)
{
    TempStore t;
    EXPECT_EQ(BlockListEncode(t.store, {}), (Words{1, 0}));
    const int32_t b = t.store.BlockCreate(1000, BlkSilence);
    t.store.BlockMutable(b).WavPos = 1;
    // In order: 10 words follow, 1 block, the packed name {2, 1, 32} (one space), length 1000,
    // code 5 for silence, list position 1, file position 0, no channels and no bits.
    EXPECT_EQ(BlockListEncode(t.store, {b}), (Words{10, 1, 2, 1, 32, 1000, 5, 1, 0, 0, 0}));
}

// Only source files set channels and bits, and blocks of other kinds repeat those of the last
// source file before them. Here the first block has 0 and 0, the blocks after the stereo file 2
// and 16, and the block after the mono file 1 and 8.
TEST(BlockListEncode, EveryKindInFileWithChannelsAndBitsCarriedForward)
{
    TempStore t;
    Wav stereo, mono;
    ASSERT_TRUE(MakeWav(stereo, t.path(QStringLiteral("stereo.wav")), 2, 16, 300, 440));
    ASSERT_TRUE(MakeWav(mono, t.path(QStringLiteral("mono.wav")), 1, 8, 200, 300));
    WaveBlockMod& s = t.store;

    // This block is in memory and in a file at once. The descriptor gives it code 3, the same as a
    // block that lies in its file only.
    const int32_t memFile = MemBlock(s, Ramp(100, 0, 3), 1);
    s.BlockWriteToFile(memFile);
    const int32_t right = WavBlock(s, stereo, 1, 101);
    const int32_t tmp = MemBlock(s, Ramp(50, -7, 5), 401);
    s.BlockWriteToFile(tmp);
    s.BlockMoveToFile(tmp);
    // The source block starts at list position 401, so 411 is its sample 11, which begins at byte
    // 10 * 2 + 1 = 21.
    const int32_t tmpPart = s.BlockCopyPart(tmp, 411, 420); // kind 3 at byte 21 of the same file
    s.BlockMutable(tmpPart).WavPos = 451;
    const int32_t silence = s.BlockCreate(40, BlkSilence);
    s.BlockMutable(silence).WavPos = 461;
    const int32_t monoBlock = WavBlock(s, mono, 0, 501);
    // The copy lies in the same file as the first block, so that name appears twice, with
    // different carried channels and bits.
    const int32_t last = s.BlockCopy(memFile);
    s.BlockMutable(last).WavPos = 701;
    // Blocks with and without a copy in memory both get code 3, so the expected words alone would
    // not show that these two had stayed in memory.
    ASSERT_EQ(s.Block(tmp).Type, BlkTmp);
    ASSERT_EQ(s.Block(tmpPart).Type, BlkTmp);

    const QString memFileName = s.TmpFile(s.Block(memFile).FileNo).Name;
    const QString tmpName = s.TmpFile(s.Block(tmp).FileNo).Name;
    // Source files are described by their canonical path, whatever spelling was registered.
    const QString stereoName = QFileInfo(stereo.path).canonicalFilePath();
    const QString monoName = QFileInfo(mono.path).canonicalFilePath();
    const int32_t stereoRight = int32_t(stereo.dataPos) + 2;
    const int32_t monoPos = int32_t(mono.dataPos);
    const Words expected = Desc({
        {memFileName, 100, 3, 1, 1, 0, 0},
        {stereoName, 300, 4, 101, stereoRight, 2, 16},
        {tmpName, 50, 3, 401, 1, 2, 16},
        {tmpName, 10, 3, 451, 21, 2, 16},
        {QStringLiteral(" "), 40, 5, 461, 0, 2, 16},
        {monoName, 200, 4, 501, monoPos, 1, 8},
        {memFileName, 100, 3, 701, 1, 1, 8},
    });
    EXPECT_EQ(BlockListEncode(s, {memFile, right, tmp, tmpPart, silence, monoBlock, last}), expected);
}

// One bad block refuses the whole list. The result then has no words at all, which sets it apart
// from an empty list, encoded as {1, 0}.
TEST(BlockListEncode, RefusesBlocksThatCannotBeDescribed)
{
    const QString notInFile = QStringLiteral("Error - Block should be written to file before converting");
    const struct {
        const char* what;
        std::function<int32_t(WaveBlockMod&)> make;
        QString message;
    } cases[] = {
        {"memory only", [](WaveBlockMod& s) { return MemBlock(s, Ramp(10, 0, 1), 1); }, notInFile},
        {"released", [](WaveBlockMod& s) { const int32_t b = s.BlockCreate(10, BlkSilence); s.BlockRelease(b); return b; }, notInFile},
        {"number 0", [](WaveBlockMod&) { return 0; }, notInFile},
        {"past the table", [](WaveBlockMod& s) { return s.BlockCount() + 5; }, notInFile},
        {"file position past 32 bits",
         [](WaveBlockMod& s) {
             // The store keeps file positions in 64 bits, the descriptor in one signed word.
             // 2147483648 is the first position that does not fit.
             const int32_t b = s.BlockCreate(10, BlkSilence);
             s.BlockPlaceInFile(b, BlkTmp, s.TmpFileNew(), int64_t(INT32_MAX) + 1);
             return b;
         },
         QStringLiteral("Error - Block lies beyond the first 2 GB of its file and can not be converted")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempStore t;
        const int32_t good = t.store.BlockCreate(5, BlkSilence);
        const int32_t bad = c.make(t.store);
        ScriptedResponder dialogs;
        // The refusal shows a message box, which gets this scripted answer; its text is compared
        // below.
        dialogs.answer(vbOK);
        EXPECT_TRUE(BlockListEncode(t.store, {good, bad, good}).empty());
        EXPECT_EQ(dialogs.texts(), c.message);
    }
}

// ---------------------------------------------------------------- two instances

// Store a holds one block of every kind that lies in a file; b decodes its descriptor.
class TwoInstances : public ::testing::Test {
protected:
    // The blocks lie end to end in the list: 300 samples at 1, 200 at 301, 400 at 501, 60 at 901
    // and 50 at 961, which makes 1010.
    void SetUp() override
    {
        ASSERT_TRUE(MakeWav(wav, QDir(source.path()).filePath(QStringLiteral("song.wav")), 2, 16, 400, 500));
        WaveBlockMod& s = a.store;
        blocks.push_back(MemBlock(s, Ramp(300, -1000, 7), 1));
        s.BlockWriteToFile(blocks.back()); // kind 1
        const int32_t evicted = MemBlock(s, Ramp(200, 2000, -11), 301);
        s.BlockWriteToFile(evicted);
        s.BlockMoveToFile(evicted); // kind 3
        blocks.push_back(evicted);
        blocks.push_back(WavBlock(s, wav, 1, 501)); // kind 4, right channel
        blocks.push_back(s.BlockCreate(60, BlkSilence));
        s.BlockMutable(blocks.back()).WavPos = 901;
        blocks.push_back(s.BlockCopyPart(evicted, 351, 400)); // kind 3 inside its file
        s.BlockMutable(blocks.back()).WavPos = 961;
        // Read before any decoding, so these samples can serve as the reference for both stores.
        for (const int32_t b : blocks)
            original.push_back(SamplesOf(s, b));
        // One file belongs to the first block, the other is shared by the evicted block and the
        // part cut from it. The WAV file lies in another folder.
        filesOfA = a.files();
        ASSERT_EQ(filesOfA.size(), 2);
        desc = BlockListEncode(s, blocks);
        ASSERT_FALSE(desc.empty());
    }

    // a's files and blocks are as they were.
    void ExpectAUntouched()
    {
        // Call this after the other store has released its blocks and cleaned up, since that is
        // when a file it wrongly took for its own would disappear.
        EXPECT_EQ(a.files(), filesOfA);
        EXPECT_TRUE(QFile::exists(wav.path));
        for (size_t i = 0; i < blocks.size(); ++i)
            EXPECT_EQ(SamplesOf(a.store, blocks[i]), original[i]) << "block " << i;
        EXPECT_EQ(a.store.CheckConsistency(true), "");
    }

    // Kept apart from the work folder of a, because a store treats source files inside its work
    // folder as its own.
    QTemporaryDir source;
    TempStore a;
    Wav wav;
    std::vector<int32_t> blocks;
    std::vector<std::vector<int16_t>> original;
    QStringList filesOfA;
    Words desc;
};

TEST_F(TwoInstances, TakeCopyStreamsForeignFilesIntoBlocksOfItsOwnSizeAndNeverOwnsThem)
{
    // Blocks of 64 samples do not match the lengths in the list, so the decoder has to cut the
    // sound anew: 1010 samples give (1010 + 63) / 64 = 16 blocks.
    TempStore b(64);
    QString error;
    const auto got = BlockListDecode(b.store, desc, true, &error);
    ASSERT_TRUE(got) << error.toStdString();
    std::vector<int16_t> want;
    for (const auto& o : original)
        want.insert(want.end(), o.begin(), o.end());
    // The 60 samples of silence are too few for a silence block: they are zeros among the rest.
    ASSERT_EQ(got->size(), (want.size() + 63) / 64);
    std::vector<int16_t> copied;
    for (size_t i = 0; i < got->size(); ++i) {
        SCOPED_TRACE(i);
        const BlockRecord& r = b.store.Block((*got)[i]);
        EXPECT_EQ(r.Type, BlkMem);
        EXPECT_EQ(r.WavPos, int32_t(64 * i + 1));
        // The last block takes what is left, 1010 - 15 * 64 = 50 samples; the others are full.
        EXPECT_EQ(r.Len, i + 1 < got->size() ? 64 : int32_t(want.size() - 64 * i));
        const auto s = SamplesOf(b.store, (*got)[i]);
        copied.insert(copied.end(), s.begin(), s.end());
    }
    EXPECT_EQ(copied, want);
    // An entry naming one of these files would put it within reach of b's clean-up.
    for (const QString& f : filesOfA)
        EXPECT_FALSE(StoreNames(b.store, a.path(f))) << f.toStdString();
    EXPECT_FALSE(StoreNames(b.store, wav.path));
    EXPECT_EQ(b.store.CheckConsistency(true), "");

    // Releasing the blocks first leaves nothing in use, so the two clean-up calls get their full
    // chance to delete a file that belongs to a.
    for (const int32_t n : *got)
        b.store.BlockRelease(n);
    b.store.FilesCleanUnused();
    b.store.TmpFilesDeleteAll();
    ExpectAUntouched();
}

// Without a copy (the playback server's way) every block reads a's files in place.
class InPlace : public TwoInstances, public ::testing::WithParamInterface<StoreMode> {};

TEST_P(InPlace, BlocksReferToTheNamedFilesAndCleanUpsLeaveThem)
{
    TempStore b(0, int64_t(1) << 30, GetParam());
    QString error;
    const auto got = BlockListDecode(b.store, desc, false, &error);
    ASSERT_TRUE(got) << error.toStdString();
    ASSERT_EQ(got->size(), blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        const BlockRecord& from = a.store.Block(blocks[i]);
        const BlockRecord& r = b.store.Block((*got)[i]);
        // What a holds in memory is not in the descriptor, only the file behind it, so a block
        // with both arrives as a plain file block.
        EXPECT_EQ(r.Type, from.Type == BlkMemFile ? BlkTmp : from.Type);
        EXPECT_EQ(r.Len, from.Len);
        EXPECT_EQ(r.WavPos, from.WavPos);
        EXPECT_EQ(r.FilePos, from.FilePos);
        EXPECT_EQ(SamplesOf(b.store, (*got)[i]), original[i]);
    }
    // The two blocks of one temporary file share one entry; no entry is b's own.
    EXPECT_EQ(b.store.Block((*got)[1]).FileNo, b.store.Block((*got)[4]).FileNo);
    // The entries name files of a, so none may be marked as b's own; the clean-up calls below must
    // leave those files alone.
    for (int32_t e = 1; e <= b.store.TmpFileCount(); ++e)
        EXPECT_FALSE(b.store.TmpFile(e).Owned);
    for (int32_t e = 1; e <= b.store.OrgFileCount(); ++e)
        EXPECT_FALSE(b.store.OrgFile(e).Owned);
    EXPECT_EQ(b.files(), QStringList()) << "no file of b's own is left behind";
    EXPECT_EQ(b.store.CheckConsistency(true), "");

    for (const int32_t n : *got)
        b.store.BlockRelease(n);
    b.store.TmpFileNew(); // reuses an entry that still names a's file
    b.store.FilesCleanUnused();
    b.store.TmpFilesDeleteAll();
    ExpectAUntouched();
}

// The lambda names the two runs Server and Editor, where gtest would otherwise number them.
INSTANTIATE_TEST_SUITE_P(BothModes, InPlace, ::testing::Values(StoreMode::Server, StoreMode::Editor),
                         [](const auto& info) { return info.param == StoreMode::Server ? "Server" : "Editor"; });

// Even when a copy is asked for, a store does not copy blocks that lie in files it already knows:
// it adds references to the existing entries. Files are matched by what the path leads to and not
// by its text.
TEST_F(TwoInstances, SameInstanceSharesItsEntriesUnderAnySpelling)
{
    // A second spelling of the same folders, through symbolic links.
    QTemporaryDir links;
    const QString aliasA = links.filePath(QStringLiteral("a"));
    const QString aliasSource = links.filePath(QStringLiteral("s"));
    ASSERT_TRUE(QFile::link(a.dir.path(), aliasA));
    ASSERT_TRUE(QFile::link(source.path(), aliasSource));
    WaveBlockMod& s = a.store;
    const int32_t firstEntry = s.Block(blocks[0]).FileNo;
    const int32_t tmpEntry = s.Block(blocks[1]).FileNo;
    const int32_t orgEntry = s.Block(blocks[2]).FileNo;
    const QString tmpFile = QFileInfo(s.TmpFile(tmpEntry).Name).fileName();
    const struct {
        const char* what;
        Words desc;
        std::vector<int32_t> types, entries;
        std::vector<std::vector<int16_t>> samples;
    } cases[] = {
        // The short silence is copied as zeros.
        {"as encoded", desc, {BlkTmp, BlkTmp, BlkOrg, BlkMem, BlkTmp}, {firstEntry, tmpEntry, orgEntry, 0, tmpEntry}, original},
        {"through links",
         Desc({{aliasA + QStringLiteral("/") + tmpFile, 200, 3, 1, 1, 0, 0},
               {aliasSource + QStringLiteral("/./song.wav"), 400, 4, 201, int32_t(wav.dataPos) + 2, 2, 16}}),
         {BlkTmp, BlkOrg}, {tmpEntry, orgEntry}, {original[1], original[2]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The counts are taken again for each case, because each decode is compared with the state
        // just before it.
        const int32_t tmpCount = s.TmpFileCount();
        const int32_t orgCount = s.OrgFileCount();
        const int32_t orgRefs = s.OrgFile(orgEntry).RefCount;
        QString error;
        const auto got = BlockListDecode(s, c.desc, true, &error);
        ASSERT_TRUE(got) << error.toStdString();
        ASSERT_EQ(got->size(), c.types.size());
        for (size_t i = 0; i < got->size(); ++i) {
            EXPECT_EQ(s.Block(got->at(i)).Type, c.types[i]) << i;
            EXPECT_EQ(s.Block(got->at(i)).FileNo, c.entries[i]) << i;
            EXPECT_EQ(SamplesOf(s, got->at(i)), c.samples[i]) << i;
        }
        // Each case has one source file block, so exactly one reference is added, while both file
        // tables keep their size.
        EXPECT_EQ(s.OrgFile(orgEntry).RefCount, orgRefs + 1);
        EXPECT_EQ(s.TmpFileCount(), tmpCount);
        EXPECT_EQ(s.OrgFileCount(), orgCount);
        EXPECT_EQ(s.CheckConsistency(true), "");
        // Gives the references back, so the blocks of one case do not pile up on those of the
        // next.
        for (const int32_t n : *got)
            s.BlockRelease(n);
    }
    ExpectAUntouched();
}

TEST(BlockListDecode, WithoutCopyTakesBackAFreedEntryOfItsOwnFile)
{
    // The freed entry is the first one a new entry would take, deleting its file.
    TempStore t;
    WaveBlockMod& s = t.store;
    const std::vector<int16_t> samples = Ramp(80, 5, 9);
    const int32_t b = MemBlock(s, samples, 1);
    s.BlockWriteToFile(b);
    const QString file = s.TmpFile(s.Block(b).FileNo).Name;
    const Words d = BlockListEncode(s, {b});
    s.BlockRelease(b);
    // The rest of the test relies on this: releasing the last block frees the entry but leaves the
    // file on disk.
    ASSERT_TRUE(QFile::exists(file));

    const auto got = BlockListDecode(s, d, false);
    ASSERT_TRUE(got);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(SamplesOf(s, got->at(0)), samples);
    EXPECT_EQ(s.CheckConsistency(true), "");
}

// The layouts differ in the step from one sample of a channel to the next (1, 2, 2 and 4 bytes)
// and in where the second channel starts (1 or 2 bytes on), so a mistake in either gives wrong
// samples.
TEST(BlockListDecode, SourceFilesOfEveryLayoutReadTheSameSamples)
{
    const struct {
        int channels, bits;
    } layouts[] = {{1, 8}, {1, 16}, {2, 8}, {2, 16}};
    for (const auto& l : layouts) {
        for (const bool takeCopy : {false, true}) {
            SCOPED_TRACE(std::to_string(l.channels) + " channels, " + std::to_string(l.bits) + " bits, copy " +
                         std::to_string(takeCopy));
            TempStore a;
            TempStore b(0, int64_t(1) << 30, takeCopy ? StoreMode::Editor : StoreMode::Server);
            QTemporaryDir dir;
            Wav w;
            ASSERT_TRUE(MakeWav(w, dir.filePath(QStringLiteral("in.wav")), l.channels, l.bits, 500, 700));
            for (int c = 0; c < l.channels; ++c) {
                const auto got = BlockListDecode(b.store, BlockListEncode(a.store, {WavBlock(a.store, w, c, 1)}), takeCopy);
                ASSERT_TRUE(got);
                ASSERT_EQ(got->size(), 1u);
                // The samples must be the same both ways; only the place differs, memory for a
                // copy and the source file otherwise.
                EXPECT_EQ(b.store.Block(got->at(0)).Type, takeCopy ? BlkMem : BlkOrg);
                EXPECT_EQ(SamplesOf(b.store, got->at(0)), w.samples[size_t(c)]) << "channel " << c;
            }
        }
    }
}

TEST(BlockListDecode, Utf8FileNamesRoundTrip)
{
    QTemporaryDir root;
    const QString work = root.filePath(QString::fromUtf8("wörk 音"));
    const QString music = root.filePath(QString::fromUtf8("Müsik №2"));
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_TRUE(QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(QDir().mkpath(music));
    // Held until the end of the test, since the store works in this folder all that time.
    const auto held = sys::FolderHold(work, nullptr, nullptr);
    ASSERT_TRUE(held);
    // Set up directly and not through TempStore, because the name of the work folder itself must
    // have characters outside ASCII.
    WaveBlockMod a;
    a.SetWorkDir(work);
    a.SetMemorySizeToUse(int64_t(1) << 30);
    Wav w;
    ASSERT_TRUE(MakeWav(w, music + QString::fromUtf8("/Zoë – take.wav"), 1, 16, 300, 250));
    const std::vector<int16_t> samples = Ramp(120, 40, -3);
    const int32_t tmp = MemBlock(a, samples, 1);
    a.BlockWriteToFile(tmp);
    const int32_t org = WavBlock(a, w, 0, 121);
    const Words d = BlockListEncode(a, {tmp, org});

    for (const bool takeCopy : {false, true}) {
        SCOPED_TRACE(takeCopy);
        TempStore b(0, int64_t(1) << 30, takeCopy ? StoreMode::Editor : StoreMode::Server);
        QString error;
        const auto got = BlockListDecode(b.store, d, takeCopy, &error);
        ASSERT_TRUE(got) << error.toStdString();
        // The sound is compared as one run, because with a copy the two described blocks may be
        // joined into one. For the same reason the entry of the second block is looked at only in
        // place.
        EXPECT_EQ(SamplesOf(b.store, *got), Joined(samples, w.samples[0]));
        if (!takeCopy) {
            EXPECT_EQ(b.store.OrgFile(b.store.Block(got->at(1)).FileNo).Name, QFileInfo(w.path).canonicalFilePath());
        }
    }
    // No TempStore looks after this store, so its block files are removed here, while the folder
    // is still held.
    a.TmpFilesDeleteAll();
}

TEST(BlockListDecode, NamesDifferingInLetterCaseAreDifferentFiles)
{
    TempStore b;
    WaveBlockMod& s = b.store;
    QTemporaryDir dir;
    Wav lower, upper;
    ASSERT_TRUE(MakeWav(lower, dir.filePath(QStringLiteral("take.wav")), 1, 16, 200, 300));
    ASSERT_TRUE(MakeWav(upper, dir.filePath(QStringLiteral("Take.wav")), 1, 16, 200, 900));
    // The sound differs but the data starts at the same byte. If the names were taken for one
    // file, the read would succeed and return the wrong samples, which the comparison below
    // catches.
    ASSERT_NE(lower.samples, upper.samples);
    ASSERT_EQ(lower.dataPos, upper.dataPos);
    // Registered before decoding, so a lookup that ignored letter case would find this entry for
    // Take.wav.
    const int32_t known = WavBlock(s, lower, 0, 1);
    const int32_t knownEntry = s.Block(known).FileNo;

    // A temporary file of this store and a file beside it whose name differs in case.
    const std::vector<int16_t> mine = Ramp(50, 1, 1);
    const std::vector<int16_t> other = Ramp(50, -100, 4);
    const int32_t tmp = MemBlock(s, mine, 1);
    s.BlockWriteToFile(tmp);
    const QString myName = s.TmpFile(s.Block(tmp).FileNo).Name;
    // Beside it in the same folder, so only the letter case tells the names apart.
    const QString otherInWork = QFileInfo(myName).path() + QStringLiteral("/") + QFileInfo(myName).fileName().toUpper();
    {
        // The inner scope closes the file, so its 100 bytes are written out before the decoder
        // reads them.
        QFile f(otherInWork);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(other.data()), qint64(other.size() * 2));
    }

    const Words d = Desc({{upper.path, 200, 4, 1, int32_t(upper.dataPos), 1, 16},
                          {otherInWork, 50, 3, 201, 1, 0, 0}});
    for (const bool takeCopy : {false, true}) {
        SCOPED_TRACE(takeCopy);
        const auto got = BlockListDecode(s, d, takeCopy);
        ASSERT_TRUE(got);
        const BlockRecord& org = s.Block(got->at(0));
        // In place the block needs an entry other than that of take.wav. With a copy it lies in
        // memory, and the samples alone decide.
        EXPECT_TRUE(org.Type == BlkMem || org.FileNo != knownEntry);
        EXPECT_EQ(SamplesOf(s, *got), Joined(upper.samples[0], other));
        for (const int32_t n : *got)
            s.BlockRelease(n);
    }
    // Blocks made before the decoding must still read their own files after the others are
    // released.
    EXPECT_EQ(SamplesOf(s, known), lower.samples[0]);
    EXPECT_EQ(SamplesOf(s, tmp), mine);
}

// ---------------------------------------------------------------- validation

// A valid descriptor naming real files, and every way of spoiling it.
class Validation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Outside the work folder: a source file in it is the store's own, deleted with its last block.
        ASSERT_TRUE(MakeWav(wav, QDir(music.path()).filePath(QStringLiteral("v.wav")), 2, 16, 100, 440));
        // These 100 samples fill 200 bytes of the file. The test of unreadable files depends on
        // that size.
        const int32_t b = MemBlock(t.store, Ramp(100, 0, 1), 1);
        t.store.BlockWriteToFile(b);
        tmpName = t.store.TmpFile(t.store.Block(b).FileNo).Name;
        // One block for each of the codes 3, 4 and 5, laid end to end: 100 samples at 1, 100 at
        // 101 and 10 at 201.
        items = {
            {tmpName, 100, 3, 1, 1, 0, 0},
            {wav.path, 100, 4, 101, int32_t(wav.dataPos), 2, 16},
            {QStringLiteral(" "), 10, 5, 201, 0, 2, 16},
        };
    }
    // The base descriptor with one field of block i changed.
    Words With(size_t i, const std::function<void(Item&)>& change)
    {
        // Works on a copy, so items stays valid for the next case. Desc packs the words again, so
        // the counts agree and the changed field is the only fault. Blocks are numbered from 0
        // here.
        std::vector<Item> s = items;
        change(s[i]);
        return Desc(s);
    }

    QTemporaryDir music;
    TempStore t;
    Wav wav;
    QString tmpName;
    std::vector<Item> items;
};

TEST_F(Validation, TheBaseAndTheEmptyFormsAreAccepted)
{
    for (const bool takeCopy : {false, true}) {
        QString error;
        const auto got = BlockListDecode(t.store, Desc(items), takeCopy, &error);
        ASSERT_TRUE(got) << error.toStdString();
        int32_t samples = 0;
        for (const int32_t n : *got)
            samples += t.store.Block(n).Len;
        // The total is 100 + 100 + 10. The number of blocks is checked in place only, as a copy
        // may join neighbours.
        EXPECT_EQ(samples, 210);
        if (!takeCopy) {
            EXPECT_EQ(got->size(), 3u);
        }
        for (const int32_t n : *got)
            t.store.BlockRelease(n);
        // Word 0 alone and a count of 0 both stand for an empty list. That is a success with no
        // blocks, not the empty optional of a refusal.
        for (const Words& empty : {Words{0}, Words{1, 0}}) {
            const auto none = BlockListDecode(t.store, empty, takeCopy, &error);
            ASSERT_TRUE(none);
            EXPECT_TRUE(none->empty());
        }
    }
}

TEST_F(Validation, MalformedDescriptorsAreRejectedWholeBeforeAnyBlockIsMade)
{
    const Words base = Desc(items);
    const auto edit = [&](const std::function<void(Words&)>& change) {
        Words d = base;
        change(d);
        return d;
    };
    // The name starts at word 2 and takes base[2] + 1 words. For a name of one space base[2] is 2,
    // which would put the length at word 2 + 2 + 1 = 5.
    const size_t firstFields = 2 + size_t(base[2]) + 1; // Len of block 1
    // Damage to the word array comes first, then fields out of range. The handwritten {9, 1, 1,
    // -1, 5, 5, 1, 0, 0, 0} is a proper silence block except for its name length of -1. The last
    // case fails at its end: 10 samples from INT32_MAX - 5 run past 32 bits.
    const struct {
        const char* what;
        Words desc;
    } cases[] = {
        {"no words", {}},
        {"word 0 one short", edit([](Words& d) { d[0] -= 1; })},
        {"word 0 one long", edit([](Words& d) { d[0] += 1; })},
        {"last word cut", edit([](Words& d) { d.pop_back(); FixWord0(d); })},
        {"cut inside the first name", edit([](Words& d) { d.resize(4); FixWord0(d); })},
        {"cut after the count", Words{1, 1}},
        {"a word after the last block", edit([](Words& d) { d.push_back(0); FixWord0(d); })},
        {"one block more than described", edit([](Words& d) { d[1] += 1; })},
        {"one block less than described", edit([](Words& d) { d[1] -= 1; })},
        {"negative count", edit([](Words& d) { d[1] = -1; })},
        {"absurd count", edit([](Words& d) { d[1] = INT32_MAX; })},
        {"name end word padded past its length",
         edit([&](Words& d) { d[2] += 1; d.insert(d.begin() + long(firstFields), 0); FixWord0(d); })},
        {"name length disagrees with its end word", edit([](Words& d) { d[3] += 1; })},
        {"negative name length", Words{9, 1, 1, -1, 5, 5, 1, 0, 0, 0}},
        {"zero length", With(0, [](Item& s) { s.len = 0; })},
        {"negative length", With(2, [](Item& s) { s.len = -5; })},
        {"temporary file position 0", With(0, [](Item& s) { s.filePos = 0; })},
        {"temporary file position between two samples", With(0, [](Item& s) { s.filePos = 2; })},
        {"source file position 0", With(1, [](Item& s) { s.filePos = 0; })},
        {"negative file position", With(1, [](Item& s) { s.filePos = -44; })},
        {"type 0", With(0, [](Item& s) { s.code = 0; })},
        {"type 1 (memory with file)", With(0, [](Item& s) { s.code = 1; })},
        {"type 2 (memory)", With(2, [](Item& s) { s.code = 2; })},
        {"type 6", With(2, [](Item& s) { s.code = 6; })},
        {"type -3", With(0, [](Item& s) { s.code = -3; })},
        {"no channels", With(1, [](Item& s) { s.channels = 0; })},
        {"3 channels", With(1, [](Item& s) { s.channels = 3; })},
        {"0 bits", With(1, [](Item& s) { s.bits = 0; })},
        {"24 bits", With(1, [](Item& s) { s.bits = 24; })},
        {"relative temporary file", With(0, [](Item& s) { s.name = QStringLiteral("tm1.tmp"); })},
        {"relative source file", With(1, [](Item& s) { s.name = QStringLiteral("music/v.wav"); })},
        {"empty temporary file name", With(0, [](Item& s) { s.name.clear(); })},
        {"NUL inside a name", With(0, [&](Item& s) { s.name = tmpName + QChar(0) + QStringLiteral("x"); })},
        {"NUL inside a silence name", With(2, [](Item& s) { s.name = QString(QChar(0)); })},
        {"negative list position", With(2, [](Item& s) { s.wavPos = -1; })},
        {"list position past 32 bits", With(2, [](Item& s) { s.wavPos = INT32_MAX - 5; })},
    };
    for (const auto& c : cases) {
        for (const bool takeCopy : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (takeCopy ? ", copy" : ", in place"));
            const int32_t records = t.store.BlockCount();
            const int inUse = InUse(t.store);
            const int32_t tmpEntries = t.store.TmpFileCount();
            const int32_t orgEntries = t.store.OrgFileCount();
            QString error;
            EXPECT_FALSE(BlockListDecode(t.store, c.desc, takeCopy, &error));
            EXPECT_FALSE(error.isEmpty());
            // The table itself may not grow, not even by a record that is free again. This shows
            // that the whole descriptor is checked before the first block is made.
            EXPECT_EQ(t.store.BlockCount(), records);
            EXPECT_EQ(InUse(t.store), inUse);
            EXPECT_EQ(t.store.TmpFileCount(), tmpEntries);
            EXPECT_EQ(t.store.OrgFileCount(), orgEntries);
        }
    }
    EXPECT_EQ(t.store.CheckConsistency(true), "");
}

// A block file holds whole samples from its first byte: a block at an even byte would
// read the halves of two, in whichever store reads it in place or copies it.
TEST(BlockListDecode, ATemporaryBlockSplittingSamplesIsRefusedByBothStores)
{
    for (const StoreMode mode : {StoreMode::Editor, StoreMode::Server}) {
        TempStore a;
        const QString file = a.path(QStringLiteral("tm1.tmp"));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // 64 bytes hold 32 samples, so positions 2 and 4 lie well inside the file and are
            // refused for being even, not for lack of data.
            f.write(QByteArray(64, '\x11'));
        }
        TempStore b(0, int64_t(1) << 30, mode);
        // Samples begin at bytes 1, 3, 5 and so on. The third position is far past the end of the
        // file, yet the same message is expected, so the check must come before the file's size
        // matters.
        for (const int32_t filePos : {2, 4, 1023410378}) {
            for (const bool takeCopy : {false, true}) {
                SCOPED_TRACE(testing::Message() << (mode == StoreMode::Server ? "server" : "editor") << ", position "
                                                << filePos << (takeCopy ? ", copy" : ", in place"));
                QString error;
                EXPECT_FALSE(BlockListDecode(b.store, Desc({{file, 4, 3, 1, filePos, 1, 16}}), takeCopy, &error));
                EXPECT_EQ(error, QStringLiteral("Bad block list descriptor: block 1: temporary file position %1 "
                                                "is not a sample's")
                                     .arg(filePos));
                EXPECT_EQ(InUse(b.store), 0);
                EXPECT_EQ(b.store.CheckConsistency(true), "");
            }
        }
        // The sample after, at an odd byte, is one.
        const auto got = BlockListDecode(b.store, Desc({{file, 4, 3, 1, 3, 1, 16}}), false);
        ASSERT_TRUE(got);
        EXPECT_EQ(b.store.CheckConsistency(true), "");
        for (const int32_t n : *got)
            b.store.BlockRelease(n);
    }
}

// Words of a descriptor that claims size words: head, then zeros, counting what is read.
class ClaimedWords : public DescWords {
public:
    // The size is only a claim and need not match the head, so a huge descriptor can be tried
    // without the memory for it.
    ClaimedWords(int64_t size, Words head) : size_(size), head_(std::move(head)) {}
    int64_t Size() const override { return size_; }
    // The total in read is left alone, so words read again after a rewind count again.
    void Rewind() override { next_ = 0; }
    bool Read(int32_t* out, int64_t n, QString& why) override
    {
        // A request for more words than are left fails as a whole and moves neither next_ nor
        // read.
        if (n > size_ - next_) {
            why = QStringLiteral("the descriptor ends early");
            return false;
        }
        for (int64_t i = 0; i < n; ++i, ++next_)
            out[i] = size_t(next_) < head_.size() ? head_[size_t(next_)] : 0;
        read += n;
        return true;
    }
    int64_t read = 0;

private:
    int64_t size_;
    Words head_;
    int64_t next_ = 0;
};

// A descriptor read as a stream is refused from its first words when its size does
// not go with its block count or a name is longer than any path: the rest is never read.
TEST_F(Validation, ALongDescriptorIsRefusedFromItsFirstWords)
{
    // Word 0 is one less than the size, as it should be, so the refusal has to come from the block
    // count of 0.
    const int32_t huge = 67108863;
    const QString longest(4095, QLatin1Char('x'));
    // The 10 MB name agrees with itself, 10000000 / 4 + 2 = 2500002, and 10000 blocks could fill
    // 2600000 words, so only the limit on names refuses it. Two words are enough to compare size
    // and count; four reach the length of the first name.
    const struct {
        const char* what;
        int64_t size;
        Words head;
        int64_t readAtMost; // 0: accepted
        const char* error;
    } cases[] = {
        {"67108864 words and no block", huge + 1, {huge, 0}, 2, "67108862 words follow the last block"},
        {"a million words and one block", 1000000, {999999, 1}, 2, "1 blocks cannot take up 1000000 words"},
        {"a name of 10 MB", 2600000, {2599999, 10000, 2500002, 10000000}, 4,
         "block 1: a name of 10000000 bytes is longer than any path"},
        {"a name one byte longer than a path", 0, {}, 4, "block 1: a name of 4096 bytes is longer than any path"},
        {"the longest name", 0, {}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Words head = c.head;
        int64_t size = c.size;
        // Cases without a head get a real descriptor here, with a name of 4096 bytes when it
        // should be refused and 4095 when accepted. A silence block is used because its name need
        // not lead to a file.
        if (head.empty()) { // a silence block named by a path of the length
            head = Desc({{c.readAtMost ? longest + QLatin1Char('x') : longest, 10, 5, 1, 0, 0, 0}});
            size = int64_t(head.size());
        }
        ClaimedWords words(size, head);
        QString error;
        const auto got = BlockListDecode(t.store, words, true, &error);
        if (c.readAtMost == 0) {
            ASSERT_TRUE(got) << error.toStdString();
            EXPECT_EQ(t.store.Block(got->at(0)).Len, 10);
            for (const int32_t b : *got)
                t.store.BlockRelease(b);
            continue;
        }
        EXPECT_FALSE(got);
        EXPECT_EQ(error, QStringLiteral("Bad block list descriptor: ") + QLatin1String(c.error));
        EXPECT_LE(words.read, c.readAtMost);
    }
    EXPECT_EQ(t.store.CheckConsistency(true), "");
}

// These descriptors are well formed and fail only over a file, when blocks may already have been
// made. So the number in use must return to what it was, while the table may have grown.
TEST_F(Validation, FilesThatCannotBeReadRejectTheDescriptorAndReleaseItsBlocks)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // Opening a FIFO for reading normally waits for a writer, and there is none, so a decoder that
    // simply opened it would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString missing = dir.filePath(QStringLiteral("missing.wav"));
    // The temporary file has 100 samples: 101 from byte 1 are one too many, and byte 201 is the
    // first past its end. Most cases run with a copy only, which has to read the samples while
    // decoding. A missing source file must be refused in place as well.
    const struct {
        const char* what;
        Item bad;
        std::vector<bool> copyModes;
    } cases[] = {
        {"missing temporary file", {dir.filePath(QStringLiteral("gone.tmp")), 10, 3, 11, 1, 0, 0}, {true}},
        {"temporary file too short", {tmpName, 101, 3, 11, 1, 0, 0}, {true}},
        {"region past the end", {tmpName, 2, 3, 11, 201, 0, 0}, {true}},
        {"a folder", {dir.path(), 10, 3, 11, 1, 0, 0}, {true}},
        {"a FIFO", {fifo, 10, 3, 11, 1, 0, 0}, {true}},
        {"missing source file", {missing, 10, 4, 11, 45, 2, 16}, {true, false}},
        {"source file too short", {wav.path, 101, 4, 11, int32_t(wav.dataPos), 2, 16}, {true}},
    };
    // Another store, so the files are foreign to it.
    TempStore b;
    for (const auto& c : cases) {
        for (const bool takeCopy : c.copyModes) {
            SCOPED_TRACE(std::string(c.what) + (takeCopy ? ", copy" : ", in place"));
            const int inUse = InUse(b.store);
            QString error;
            // The silence in front gives the decoder something to undo. The bad block follows at
            // 11 and the last one right after it, so the list positions leave no gap that could
            // cause the refusal.
            const Words d = Desc({{QStringLiteral(" "), 10, 5, 1, 0, 0, 0}, c.bad, {QStringLiteral(" "), 5, 5, 11 + c.bad.len, 0, 0, 0}});
            EXPECT_FALSE(BlockListDecode(b.store, d, takeCopy, &error));
            // The message has to name the file at fault, which also shows that the refusal came
            // from that file and not from another check.
            EXPECT_TRUE(error.contains(QFileInfo(c.bad.name).fileName())) << error.toStdString();
            EXPECT_EQ(InUse(b.store), inUse);
        }
    }
    EXPECT_EQ(b.store.CheckConsistency(), "");
}

} // namespace
