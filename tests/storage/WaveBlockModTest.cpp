/*
 * Exercises the block store through its public calls: making, copying, splitting, loading, writing
 * out and releasing blocks of 16-bit samples held in memory, in temporary files, in source files
 * read in place, or as silence. A typical test makes a small store with a chosen block size and
 * budget, builds blocks with memBlock or by placing silence blocks in a file written by
 * makeSource, and compares what readBlock returns with values worked out in the test. Block kinds,
 * reference counts, file positions and memory totals are checked beside the samples, since they
 * show whether data was shared or loaded. Many tests end with the store's own consistency report,
 * which must be empty.
 */
#include "storage/WaveBlockMod.h"

#include "../support/ChildProcess.h"
#include "../support/BlockLists.h"
#include "../support/RawFiles.h"
#include "../support/ScriptedResponder.h"
#include "../support/TempStore.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

// A kind-2 block holding the given samples at WavPos 1.
int32_t memBlock(WaveBlockMod& s, const std::vector<int16_t>& samples, int32_t wavPos = 1)
{
    // Creation takes the memory and does the evicting this may need, before the samples and the
    // position are filled in. When no room can be made it is this helper's call that throws, and
    // the tests on failed eviction expect no half-made block to remain.
    const int32_t b = s.BlockCreate(int32_t(samples.size()), BlkMem);
    s.BlockMutable(b).Samples = SampleBuffer(samples);
    s.BlockMutable(b).WavPos = wavPos;
    return b;
}

// Reads a whole block by asking for its own list positions, WavPos to WavPos + Len - 1, so WavPos
// must be set first. Reading this way does not load the block: later tests read file blocks like
// this and then find their kind and the memory total unchanged.
std::vector<int16_t> readBlock(WaveBlockMod& s, int32_t b)
{
    const BlockRecord& r = s.Block(b);
    return s.BlockReadForQuickBuff(b, r.WavPos, r.WavPos + r.Len - 1);
}

// CheckConsistency answers with a report of what is wrong, so an empty string means no fault, and
// a failing test prints the report itself. Being a macro, it makes a failure point at the calling
// test.
#define EXPECT_CONSISTENT(store) EXPECT_EQ((store).CheckConsistency(true), std::string())

TEST(BlockSize, DerivedFromBudget)
{
    // The size is a twentieth of the budget, rounded, cut down to a multiple of 4, and not below
    // the floor given. With no budget the floor alone decides. 100 MiB is 104857600 bytes, and a
    // twentieth of that is 5242880, well above the floor.
    EXPECT_EQ(BlockSizeFor(0, BlockSizeFloor), 524288);
    EXPECT_EQ(BlockSizeFor(int64_t(100) << 20, BlockSizeFloor), 5242880);
    EXPECT_EQ(BlockSizeFor(1000090, 0), 50004);   // 50004.5 rounds to 50004, a multiple of 4
    EXPECT_EQ(BlockSizeFor(1000130, 0), 50004);   // 50006.5 -> 50006 -> cut to 50004
    // The twentieth is 524289, one above the floor, and the cut to a multiple of 4 brings it back
    // to 524288.
    EXPECT_EQ(BlockSizeFor(int64_t(20) * 524289, BlockSizeFloor), 524288);
    TempStore editor(0, int64_t(8) << 20);
    TempStore server(0, int64_t(8) << 20, StoreMode::Server);
    // Both stores have 8 MiB, whose twentieth is 419430.4. The editor is lifted to the floor; the
    // server has no such floor and keeps 419430 cut to a multiple of 4, which is 419428.
    EXPECT_EQ(editor.store.BlockSize(), 524288);
    EXPECT_EQ(server.store.BlockSize(), 419428);
}

TEST(Blocks, NumbersReuseTheFirstFreeRecord)
{
    TempStore t(8);
    WaveBlockMod& s = t.store;
    const int32_t a = s.BlockCreate(4, BlkSilence);
    const int32_t b = s.BlockCreate(4, BlkMem);
    const int32_t c = s.BlockCreate(4, BlkSilence);
    EXPECT_EQ(std::vector<int32_t>({a, b, c}), std::vector<int32_t>({1, 2, 3}));
    // Block 2 is released before block 1, yet 1 is handed out first: the lowest free number wins,
    // not the one released last. With 1 and 2 taken again and 3 still in use, the next block needs
    // a new record, 4.
    s.BlockRelease(b);
    s.BlockRelease(a);
    EXPECT_EQ(s.BlockCreate(2, BlkSilence), 1);
    EXPECT_EQ(s.BlockCreate(2, BlkSilence), 2);
    EXPECT_EQ(s.BlockCreate(2, BlkSilence), 4);
    // Number 0 is what calls return for "no block", so its record must stay free and empty, and
    // reading a sample from it must give 0 instead of failing.
    EXPECT_EQ(s.Block(0).Type, BlkFree);
    EXPECT_EQ(s.Block(0).Len, 0);
    EXPECT_EQ(s.BlockSampleGet(0, 0), 0);
    EXPECT_CONSISTENT(s);
}

TEST(Blocks, WrongCallsShowTheirMessage)
{
    TempStore t(8);
    WaveBlockMod& s = t.store;
    ScriptedResponder r;
    // One answer for each of the eight messages the wrong calls below bring up, in the order of
    // the joined text further down.
    for (int i = 0; i < 8; ++i)
        r.answer(vbOK);
    const int32_t before = s.BlockCount();
    // Asking for a free block shows a message but still returns a record number, and that record
    // stays free. It serves below as the free block which copying, writing and loading must
    // refuse.
    const int32_t f0 = s.BlockCreate(5, BlkFree);
    EXPECT_EQ(s.Block(f0).Type, BlkFree);
    s.BlockCreate(5, BlkMemFile);
    s.BlockCreate(5, BlkOrg);
    s.BlockCopy(f0);
    s.BlockWriteToFile(f0);
    s.BlockMoveToBuff(f0);
    const int32_t m = memBlock(s, Ramp(4));
    EXPECT_EQ(m, f0) << "the spare free record is the next one taken";
    // The break position becomes the first sample of the second part. The block covers 1..4, so
    // breaking at 1 would leave the first part empty and breaking at 5 the second; only 2..4 are
    // valid, and a refused break returns two zeros.
    EXPECT_EQ(s.BlockBreak(m, 1), std::make_pair(0, 0));
    EXPECT_EQ(s.BlockBreak(m, 5), std::make_pair(0, 0));
    EXPECT_EQ(r.texts(), QStringLiteral("Error - can not make free block | "
                                        "Error - Can not create buffer block in both (memory and file) or in Orgfile | "
                                        "Error - Can not create buffer block in both (memory and file) or in Orgfile | "
                                        "Error - free block can not be copied | "
                                        "Error - Free block can not be written to file | "
                                        "Error - Free block can not be copied to buffer | "
                                        "Error - Could not brake a block | Error - Could not brake a block"));
    // Only the first call added a record. The refused creations of the other two kinds added none,
    // and the memory block took over the spare one.
    EXPECT_EQ(s.BlockCount(), before + 1);
    EXPECT_CONSISTENT(s);
}

struct PartCase {
    int32_t from, to;        // requested range; the block covers 11..20
    int32_t first, last;     // expected part, 0 when none
};

TEST(Blocks, CopyPartTakesTheOverlap)
{
    // The cases cover ranges inside the block, over both ends, over one end, equal to it and a
    // single sample. The ranges 1..10 and 21..30 just touch the block without overlapping it, and
    // 15..14 is empty though it lies inside; these three must give no block.
    const PartCase cases[] = {{12, 15, 12, 15}, {5, 30, 11, 20}, {15, 25, 15, 20}, {5, 14, 11, 14},
                              {11, 20, 11, 20}, {20, 20, 20, 20}, {1, 10, 0, 0},   {21, 30, 0, 0},
                              {5, 20, 11, 20},  {16, 20, 16, 20}, {15, 14, 0, 0}};
    for (int kind : {BlkMem, BlkMemFile, BlkTmp, BlkSilence}) {
        TempStore t(16);
        WaveBlockMod& s = t.store;
        const int32_t b = memBlock(s, Ramp(10, 100), 11);
        // The kinds are reached in steps: writing a memory block to a file gives it a file copy,
        // and moving it to the file then drops the samples from memory. So the temporary-file kind
        // needs both calls, in this order.
        if (kind == BlkMemFile || kind == BlkTmp)
            s.BlockWriteToFile(b);
        if (kind == BlkTmp)
            s.BlockMoveToFile(b);
        if (kind == BlkSilence) {
            // Releasing the memory block frees number 1 in this fresh store, so the silence block
            // made next gets that number. This is why the source below is block 1 for silence.
            s.BlockRelease(b);
            const int32_t z = s.BlockCreate(10, BlkSilence);
            s.BlockMutable(z).WavPos = 11;
        }
        const int32_t src = kind == BlkSilence ? 1 : b;
        ASSERT_EQ(s.Block(src).Type, kind);
        for (const PartCase& c : cases) {
            const int32_t p = s.BlockCopyPart(src, c.from, c.to);
            if (c.first == 0) {
                EXPECT_EQ(p, 0) << kind << " " << c.from << ".." << c.to;
                continue;
            }
            ASSERT_NE(p, 0);
            const BlockRecord& r = s.Block(p);
            // A part's position counts from the start of the requested range, not from the source
            // block. Asking for 5..30 gives samples 11..20 at position 11 - 5 + 1 = 7, while
            // 12..15 gives a part at position 1.
            EXPECT_EQ(r.WavPos, c.first - c.from + 1);
            EXPECT_EQ(r.Len, c.last - c.first + 1);
            EXPECT_EQ(r.Type, kind == BlkTmp ? BlkTmp : kind) << "a file block part reads the same region";
            std::vector<int16_t> want;
            // The ramp starts at 100 on position 11, so position v holds 100 + v - 11; the part
            // 12..15 must read 101, 102, 103, 104. Silence reads as zeros of the same count.
            for (int v = c.first; v <= c.last; ++v)
                want.push_back(kind == BlkSilence ? 0 : int16_t(100 + v - 11));
            EXPECT_EQ(readBlock(s, p), want);
            s.BlockRelease(p);
        }
        EXPECT_CONSISTENT(s);
    }
}

TEST(Blocks, BreakByKind)
{
    TempStore t(16);
    WaveBlockMod& s = t.store;
    // Temporary-file block: both parts share the file and nothing is loaded.
    const int32_t tb = memBlock(s, Ramp(10), 5);
    s.BlockWriteToFile(tb);
    s.BlockMoveToFile(tb);
    const int64_t mem = s.MemoryUsed();
    // The block covers positions 5..14. Breaking at 8 leaves 5..7 in the first part, which is 3
    // samples, and 8..14 in the second, which is 7. The second therefore starts 3 * 2 = 6 bytes
    // further into the shared file.
    auto [a, b] = s.BlockBreak(tb, 8);
    EXPECT_EQ(s.Block(a).Type, BlkTmp);
    EXPECT_EQ(s.Block(b).Type, BlkTmp);
    EXPECT_EQ(s.Block(a).FileNo, s.Block(tb).FileNo);
    EXPECT_EQ(s.Block(b).FilePos, s.Block(tb).FilePos + 6);
    EXPECT_EQ(s.Block(a).WavPos, 5);
    EXPECT_EQ(s.Block(b).WavPos, 8);
    EXPECT_EQ(s.MemoryUsed(), mem);
    EXPECT_EQ(readBlock(s, a), Ramp(3));
    EXPECT_EQ(readBlock(s, b), Ramp(7, 4));
    // The split does not release the block it splits: the old block and its two parts each hold
    // the file. Whoever splits must release the old block, or its file stays in use.
    EXPECT_EQ(s.TmpFile(s.Block(tb).FileNo).RefCount, 3);

    // Silence: two silence blocks, still holding no memory.
    const int32_t z = s.BlockCreate(6, BlkSilence);
    s.BlockMutable(z).WavPos = 1;
    auto [z1, z2] = s.BlockBreak(z, 3);
    EXPECT_EQ(s.Block(z1).Type, BlkSilence);
    EXPECT_EQ(s.Block(z2).Type, BlkSilence);
    EXPECT_EQ(s.Block(z1).Len, 2);
    EXPECT_EQ(s.Block(z2).WavPos, 3);
    EXPECT_EQ(readBlock(s, z2), std::vector<int16_t>(4, 0));
    EXPECT_EQ(s.MemoryUsed(), mem);

    // Memory with a file copy: two kind-1 blocks on the same file.
    const int32_t m = memBlock(s, Ramp(10, 50));
    s.BlockWriteToFile(m);
    auto [m1, m2] = s.BlockBreak(m, 5);
    EXPECT_EQ(s.Block(m1).Type, BlkMemFile);
    // File positions count from 1. The first part keeps samples 1..4, which take 8 bytes, so the
    // second starts at byte 1 + 8 = 9 and holds the six values from 54 on.
    EXPECT_EQ(s.Block(m2).FilePos, 9);
    EXPECT_EQ(s.Block(m2).Samples, Ramp(6, 54));
    EXPECT_CONSISTENT(s);
}

// A stereo 16-bit or 8-bit raw file outside the work folder, with its blocks read in place.
struct SourceFile {
    QString path;
    std::vector<int16_t> left, right;
};

// Writes frames one after another, with the channels of each frame side by side, and keeps the
// sample values a reader should get back. The seed shifts the whole pattern, so two files made
// with different seeds can be told apart when a block reads the wrong one.
SourceFile makeSource(const QString& dir, const QString& name, int frames, int channels, int bits, int seed)
{
    SourceFile f;
    f.path = dir + QLatin1Char('/') + name;
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // The remainder and the subtraction keep the value in the 16-bit range, -32768..32767.
            // The 1000 added for the second channel makes a mix-up of left and right show, even
            // after 8-bit samples drop the low byte.
            const int v = (seed * 7919 + i * 31 + c * 1000) % 65536 - 32768;
            if (bits == 16) {
                // 16-bit samples go into the file low byte first.
                data.append(char(v & 0xFF));
                data.append(char((v >> 8) & 0xFF));
                (c == 0 ? f.left : f.right).push_back(int16_t(v));
            } else {
                // 8-bit samples are stored unsigned around 128, and the expected value is the
                // signed one, not scaled up to 16 bits. With seed 3 the first left value is 23757
                // - 32768 = -9011; shifted right by 8 it is -36, stored as byte 92 and expected
                // back as -36.
                const int u = (v >> 8) + 128;
                data.append(char(u));
                (c == 0 ? f.left : f.right).push_back(int16_t(u - 128));
            }
        }
    }
    EXPECT_TRUE(WriteAllBytes(f.path, data));
    return f;
}

TEST(SourceFiles, StereoPairLoadsBothWithOneRead)
{
    for (int bits : {8, 16}) {
        TempStore t(64);
        QTemporaryDir user;
        WaveBlockMod& s = t.store;
        const SourceFile src = makeSource(user.path(), QStringLiteral("take.raw"), 40, 2, bits, 3);
        const int32_t e = s.OrgFileRegister(src.path, 2, bits);
        ASSERT_GT(e, 0);
        const int32_t bpf = s.OrgBytesPerFrame(e);
        EXPECT_EQ(bpf, bits / 8 * 2);
        // BlockCreate refuses to make a source-file block directly, so one is made as silence,
        // which takes no memory, and then placed in the file.
        const int32_t l = s.BlockCreate(40, BlkSilence);
        s.BlockPlaceInFile(l, BlkOrg, e, 1);
        s.BlockMutable(l).WavPos = 1;
        const int32_t r = s.BlockCreate(40, BlkSilence);
        // Positions in a file are bytes counted from 1. The left channel starts at byte 1 and the
        // right one sample later: byte 2 for 8 bits, byte 3 for 16.
        s.BlockPlaceInFile(r, BlkOrg, e, 1 + bits / 8);
        s.BlockMutable(r).WavPos = 1;
        s.OrgFilePairAdd(l, r);
        EXPECT_EQ(s.BlockSampleGet(r, 7), src.right[6]);
        EXPECT_EQ(readBlock(s, l), src.left);
        // Loading the right block also loads its partner from the same read. The stamp is noted
        // here because being loaded along must not count as a use of the left block, or it would
        // look more recent to eviction than it is.
        const int64_t leftStamp = s.Block(l).LastUse;
        s.BlockMoveToBuff(r);
        EXPECT_EQ(s.Block(l).Type, BlkMem);
        EXPECT_EQ(s.Block(r).Type, BlkMem);
        EXPECT_EQ(s.Block(l).Samples, src.left);
        EXPECT_EQ(s.Block(r).Samples, src.right);
        EXPECT_EQ(s.Block(l).LastUse, leftStamp) << "the partner keeps its stamp";
        // Once both channels are in memory there is nothing left to read together, so the pair
        // record goes. Both blocks have also let go of the source entry, which stays behind unused
        // but still named until a clean-up.
        EXPECT_TRUE(s.BlockPairs().empty());
        EXPECT_EQ(s.OrgFile(e).RefCount, 0);
        EXPECT_EQ(s.OrgFile(e).Name, QFileInfo(src.path).canonicalFilePath()) << "kept until released";
        EXPECT_CONSISTENT(s);
        s.FilesCleanUnused();
        EXPECT_TRUE(QFileInfo::exists(src.path)) << "a user's file is never deleted";
        EXPECT_TRUE(s.OrgFile(e).Name.isEmpty());
    }
}

TEST(SourceFiles, UnpairedStereoAndMonoReadTheirOwnChannel)
{
    TempStore t(64);
    QTemporaryDir user;
    WaveBlockMod& s = t.store;
    const SourceFile st = makeSource(user.path(), QStringLiteral("s.raw"), 30, 2, 16, 5);
    const SourceFile mono = makeSource(user.path(), QStringLiteral("m.raw"), 30, 1, 8, 6);
    const int32_t es = s.OrgFileRegister(st.path, 2, 16);
    const int32_t r = s.BlockCreate(20, BlkSilence);
    s.BlockPlaceInFile(r, BlkOrg, es, 1 + 2 + 4 * 10); // right channel from frame 11
    s.BlockMutable(r).WavPos = 1;
    // Registered after the first file has its block: a free entry would be reused.
    const int32_t em = s.OrgFileRegister(mono.path, 1, 8);
    EXPECT_NE(em, es);
    const int32_t m = s.BlockCreate(20, BlkSilence);
    // One byte per frame here, so byte 6 is frame 6, matching the expected samples from index 5
    // on.
    s.BlockPlaceInFile(m, BlkOrg, em, 1 + 5);
    s.BlockMutable(m).WavPos = 1;
    const std::vector<int16_t> wantR(st.right.begin() + 10, st.right.end());
    const std::vector<int16_t> wantM(mono.left.begin() + 5, mono.left.begin() + 25);
    EXPECT_EQ(readBlock(s, r), wantR);
    s.BlockMoveToBuff(r);
    s.BlockMoveToBuff(m);
    EXPECT_EQ(s.Block(r).Samples, wantR);
    EXPECT_EQ(s.Block(m).Samples, wantM);
    EXPECT_CONSISTENT(s);
}

TEST(SourceFiles, OnlyProgramFilesInTheWorkFolderAreDeleted)
{
    QTemporaryDir root;
    // A work folder whose name is a prefix of a user's folder: the user's file is not "in" it.
    const QString work = root.filePath(QStringLiteral("sv4000"));
    const QString lookalike = root.filePath(QStringLiteral("sv40001"));
    QDir().mkpath(work);
    QDir().mkpath(lookalike);
    WaveBlockMod s;
    s.SetWorkDir(work);
    s.SetMemorySizeToUse(int64_t(1) << 30);
    s.SetBlockSizeOverride(16);
    const SourceFile mine = makeSource(work, QStringLiteral("decoded.tmp"), 10, 1, 16, 1);
    const SourceFile users = makeSource(lookalike, QStringLiteral("x.wav"), 10, 1, 16, 2);
    // The test on the folder must compare whole path components: a plain prefix comparison would
    // take sv40001/x.wav for a file inside sv4000 and delete it below.
    EXPECT_TRUE(s.IsInWorkDir(mine.path));
    EXPECT_FALSE(s.IsInWorkDir(users.path));
    for (const SourceFile* f : {&mine, &users}) {
        const int32_t e = s.OrgFileRegister(f->path, 1, 16);
        const int32_t b = s.BlockCreate(10, BlkSilence);
        s.BlockPlaceInFile(b, BlkOrg, e, 1);
        s.BlockMutable(b).WavPos = 1;
        // This releases the last block of the entry, which clears the entry at once. Loading a
        // block lets go of its entry too, but leaves the name in place until a later clean-up or
        // registration.
        s.BlockRelease(b);
        EXPECT_TRUE(s.OrgFile(e).Name.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(mine.path)) << "the program's own decoded file goes with its last block";
    EXPECT_TRUE(QFileInfo::exists(users.path));
    EXPECT_CONSISTENT(s);
}

TEST(SourceFiles, RegisterDeletesOldWorkFilesOfAllFreeEntriesAndTakesTheLast)
{
    TempStore t(16);
    WaveBlockMod& s = t.store;
    QTemporaryDir user;
    const SourceFile a = makeSource(t.dir.path(), QStringLiteral("a.tmp"), 4, 1, 16, 1);
    const SourceFile b = makeSource(t.dir.path(), QStringLiteral("b.tmp"), 4, 1, 16, 2);
    const SourceFile c = makeSource(user.path(), QStringLiteral("c.wav"), 4, 1, 16, 3);
    std::vector<int32_t> entries, blocks;
    for (const SourceFile* f : {&a, &b}) {
        entries.push_back(s.OrgFileRegister(f->path, 1, 16));
        blocks.push_back(s.BlockCreate(4, BlkSilence));
        s.BlockPlaceInFile(blocks.back(), BlkOrg, entries.back(), 1);
    }
    ASSERT_NE(entries[0], entries[1]);
    // Loading leaves both entries free but still naming their files.
    for (int32_t x : blocks)
        s.BlockMoveToBuff(x);
    EXPECT_FALSE(s.OrgFile(entries[0]).Name.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(a.path));
    // Registering first sweeps the unused entries: both old files lie in the work folder and are
    // deleted, and the first entry is emptied. The new file then goes into the last unused entry,
    // unlike block numbers, where the first free one is taken.
    const int32_t ec = s.OrgFileRegister(c.path, 1, 16);
    EXPECT_EQ(ec, entries[1]);
    EXPECT_FALSE(QFileInfo::exists(a.path));
    EXPECT_FALSE(QFileInfo::exists(b.path));
    EXPECT_TRUE(QFileInfo::exists(c.path));
    EXPECT_TRUE(s.OrgFile(entries[0]).Name.isEmpty());
    EXPECT_CONSISTENT(s);
}

TEST(SourceFiles, RegisterRefusesWhatItCannotRead)
{
    TempStore t(16);
    // Entry numbers start at 1, so 0 reports a refusal: a file that does not exist, more than two
    // channels, or a sample size other than 8 or 16 bits.
    EXPECT_EQ(t.store.OrgFileRegister(t.path(QStringLiteral("missing.wav")), 1, 16), 0);
    const SourceFile a = makeSource(t.dir.path(), QStringLiteral("a.raw"), 4, 1, 16, 1);
    EXPECT_EQ(t.store.OrgFileRegister(a.path, 3, 16), 0);
    EXPECT_EQ(t.store.OrgFileRegister(a.path, 1, 24), 0);
}

TEST(SourceFiles, ReleaseByNameLoadsBlocksAndIsCaseSensitive)
{
    TempStore t(8);
    QTemporaryDir user;
    WaveBlockMod& s = t.store;
    const SourceFile lower = makeSource(user.path(), QStringLiteral("take.raw"), 20, 1, 16, 1);
    // The two names differ only in case, so the test needs a file system that keeps them apart.
    const SourceFile upper = makeSource(user.path(), QStringLiteral("Take.raw"), 20, 1, 16, 2);
    std::vector<int32_t> blocks;
    for (const SourceFile* f : {&lower, &upper}) {
        const int32_t e = s.OrgFileRegister(f->path, 1, 16);
        const int32_t b = s.BlockCreate(20, BlkSilence);
        s.BlockPlaceInFile(b, BlkOrg, e, 1);
        s.BlockMutable(b).WavPos = 1;
        blocks.push_back(b);
    }
    // A second registration of the same file under another spelling of its path.
    const int32_t e3 = s.OrgFileRegister(user.path() + QStringLiteral("/./take.raw"), 1, 16);
    const int32_t b3 = s.BlockCreate(20, BlkSilence);
    s.BlockPlaceInFile(b3, BlkOrg, e3, 1);
    s.BlockMutable(b3).WavPos = 1;
    // The release works on the file and not on one entry: it finds both registrations of take.raw,
    // though one was spelled with "/./", and loads the blocks of each into memory.
    s.OrgFileReleaseByName(lower.path);
    EXPECT_EQ(s.Block(blocks[0]).Type, BlkMem);
    EXPECT_EQ(s.Block(b3).Type, BlkMem);
    EXPECT_EQ(s.Block(blocks[1]).Type, BlkOrg) << "Take.raw is another file";
    EXPECT_EQ(s.Block(b3).Samples, lower.left);
    // The file can now be overwritten: the blocks keep their samples.
    ASSERT_TRUE(WriteAllBytes(lower.path, QByteArray(40, '\x55')));
    // The file was overwritten with the same number of bytes, so a block still reading from it
    // would return wrong samples without any read error. Only the comparison of samples can tell.
    EXPECT_EQ(readBlock(s, blocks[0]), lower.left);
    EXPECT_CONSISTENT(s);
}

TEST(SourceFiles, AReplacedFileIsStillReadFromTheOneRegistered)
{
    TempStore t(8);
    QTemporaryDir user;
    WaveBlockMod& s = t.store;
    const SourceFile f = makeSource(user.path(), QStringLiteral("a.raw"), 20, 1, 16, 9);
    const int32_t e = s.OrgFileRegister(f.path, 1, 16);
    const int32_t b = s.BlockCreate(20, BlkSilence);
    s.BlockPlaceInFile(b, BlkOrg, e, 1);
    s.BlockMutable(b).WavPos = 1;
    // Another program writes a new file and renames it over the old name.
    const QString other = user.filePath(QStringLiteral("new.raw"));
    // 40 bytes, just as many as the 20 samples of the original. A store that opened the path again
    // would read these bytes without an error.
    ASSERT_TRUE(WriteAllBytes(other, QByteArray(40, '\x11')));
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(f.path).constData()), 0);
    // A rename gives the name to the new file, while the old one lives on for those who already
    // have it open. Both the direct read and the later load must use the file as it was at
    // registration, so opening it again by name would break this.
    EXPECT_EQ(readBlock(s, b), f.left);
    s.BlockMoveToBuff(b);
    EXPECT_EQ(s.Block(b).Samples, f.left);
}

// ---------------------------------------------------------------- splitting in place

// Positions from..to (1-based, both included) of v.
std::vector<int16_t> part(const std::vector<int16_t>& v, int from, int to)
{
    // Turns 1-based inclusive positions into iterators: the start moves back by one, and the end
    // needs no change because an iterator range leaves out its last place. Positions 6..18 become
    // indexes 5..17, 13 values.
    return std::vector<int16_t>(v.begin() + (from - 1), v.begin() + to);
}

struct InPlaceCase {
    int channels, bits;
    int channel; // 0 left, 1 right
};

// A block read in place splits into two blocks on the same source entry: no byte is
// read (the file is empty while it splits), no memory taken, no stamp given.
TEST(SplitInPlace, PartsReadTheSameFileRegionAndNothingIsRead)
{
    const InPlaceCase cases[] = {{1, 8, 0}, {1, 16, 0}, {2, 8, 0}, {2, 8, 1}, {2, 16, 0}, {2, 16, 1}};
    for (const InPlaceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits, channel " << c.channel);
        TempStore t(64);
        QTemporaryDir user;
        WaveBlockMod& s = t.store;
        const SourceFile src = makeSource(user.path(), QStringLiteral("take.raw"), 50, c.channels, c.bits, 4);
        const std::vector<int16_t>& samples = c.channel ? src.right : src.left;
        const int32_t e = s.OrgFileRegister(src.path, c.channels, c.bits);
        ASSERT_GT(e, 0);
        const int32_t bpf = s.OrgBytesPerFrame(e);
        // Frames 6..45, at positions 11..50 of a list.
        const int32_t b = s.BlockCreate(40, BlkSilence);
        // Five whole frames are skipped, then the left sample when the right channel is wanted.
        // For the right channel of a 16-bit stereo file this is 1 + 5 * 4 + 2 = 23.
        s.BlockPlaceInFile(b, BlkOrg, e, 1 + 5 * bpf + c.channel * c.bits / 8);
        s.BlockMutable(b).WavPos = 11;
        const QByteArray bytes = ReadAllBytes(src.path);
        // With the file emptied, a split that tried to read would fail or get wrong samples. The
        // bytes are put back before the parts are read.
        ASSERT_TRUE(WriteAllBytes(src.path, QByteArray()));
        const auto [first, second] = s.BlockBreak(b, 24);
        ASSERT_TRUE(WriteAllBytes(src.path, bytes));
        for (int32_t x : {first, second}) {
            EXPECT_EQ(s.Block(x).Type, BlkOrg);
            EXPECT_EQ(s.Block(x).FileNo, e);
            EXPECT_EQ(s.Block(x).LastUse, 0);
        }
        EXPECT_EQ(s.Block(first).FilePos, s.Block(b).FilePos);
        // The block covers positions 11..50 and is broken at 24, so the first part has 13 samples
        // and the second 27. The second starts 13 whole frames later, not 13 samples, because the
        // other channel lies in between.
        EXPECT_EQ(s.Block(second).FilePos, s.Block(b).FilePos + 13 * bpf);
        EXPECT_EQ(s.Block(first).WavPos, 11);
        EXPECT_EQ(s.Block(first).Len, 13);
        EXPECT_EQ(s.Block(second).WavPos, 24);
        EXPECT_EQ(s.Block(second).Len, 27);
        EXPECT_EQ(s.Block(b).LastUse, 0);
        EXPECT_EQ(s.MemoryUsed(), 0);
        EXPECT_EQ(s.OrgFile(e).RefCount, 3);
        // Position 11 of the list is frame 6 of the file, so positions 11..23 are frames 6..18 and
        // 24..50 are frames 19..45.
        EXPECT_EQ(readBlock(s, first), part(samples, 6, 18));
        EXPECT_EQ(readBlock(s, second), part(samples, 19, 45));
        EXPECT_CONSISTENT(s);
        s.BlockRelease(b);
        EXPECT_EQ(s.OrgFile(e).RefCount, 2);
        EXPECT_CONSISTENT(s);
    }
}

// Both channels of a stereo pair split at the same place: the parts pair again and
// read both channels with one read; loading one part loads its partner and nothing else.
TEST(SplitInPlace, StereoPartsSplitAtOnePlacePairAgain)
{
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        TempStore t(64);
        QTemporaryDir user;
        WaveBlockMod& s = t.store;
        const SourceFile src = makeSource(user.path(), QStringLiteral("st.raw"), 60, 2, bits, 8);
        const int32_t e = s.OrgFileRegister(src.path, 2, bits);
        const int32_t l = s.BlockCreate(60, BlkSilence);
        s.BlockPlaceInFile(l, BlkOrg, e, 1);
        s.BlockMutable(l).WavPos = 1;
        const int32_t r = s.BlockCreate(60, BlkSilence);
        s.BlockPlaceInFile(r, BlkOrg, e, 1 + bits / 8);
        s.BlockMutable(r).WavPos = 1;
        s.OrgFilePairAdd(l, r);
        // As a document splits: one channel, then the other, each old block released.
        const auto [l1, l2] = s.BlockBreak(l, 21);
        s.BlockRelease(l);
        const auto [r1, r2] = s.BlockBreak(r, 21);
        s.BlockRelease(r);
        // After the left block alone was split its parts had no partner. Splitting the right block
        // at the same place made parts covering the same frames, and these were paired with the
        // left ones; the pair of the two old blocks is gone.
        ASSERT_EQ(s.BlockPairs().size(), 2u);
        EXPECT_EQ(s.BlockPairs()[0].LeftBlock, l1);
        EXPECT_EQ(s.BlockPairs()[0].RightBlock, r1);
        EXPECT_EQ(s.BlockPairs()[1].LeftBlock, l2);
        EXPECT_EQ(s.BlockPairs()[1].RightBlock, r2);
        EXPECT_CONSISTENT(s);
        std::vector<int16_t> gotL(20), gotR(20);
        // The range is in list positions and must lie in both blocks, here 21..60. The blocks
        // start at frame 1 of the file, so list positions and frame numbers are the same.
        ASSERT_TRUE(s.BlockReadPairInto(l2, r2, 31, 50, gotL.data(), gotR.data()));
        EXPECT_EQ(gotL, part(src.left, 31, 50));
        EXPECT_EQ(gotR, part(src.right, 31, 50));

        // The right part split again elsewhere: its parts find no partner.
        const auto [r3, r4] = s.BlockBreak(r2, 40);
        s.BlockRelease(r2);
        // Only the pair of the first parts is left. The left block still covers 21..60, while the
        // new right parts cover 21..39 and 40..60, so neither matches it in length and the paired
        // read below must refuse, even for a range both blocks hold.
        ASSERT_EQ(s.BlockPairs().size(), 1u);
        EXPECT_FALSE(s.BlockReadPairInto(l2, r3, 21, 30, gotL.data(), gotR.data()));

        s.BlockMoveToBuff(r1);
        EXPECT_EQ(s.Block(l1).Type, BlkMem);
        EXPECT_EQ(s.Block(r1).Type, BlkMem);
        EXPECT_EQ(s.Block(l1).Samples, part(src.left, 1, 20));
        EXPECT_EQ(s.Block(r1).Samples, part(src.right, 1, 20));
        for (int32_t x : {l2, r3, r4})
            EXPECT_EQ(s.Block(x).Type, BlkOrg);
        // Two channels of 20 samples at 2 bytes each: 80 bytes. More would mean that a block
        // outside the pair was loaded too.
        EXPECT_EQ(s.MemoryUsed(), 2 * 2 * 20);
        EXPECT_TRUE(s.BlockPairs().empty());
        EXPECT_EQ(readBlock(s, r4), part(src.right, 40, 60));
        EXPECT_CONSISTENT(s);
    }
}

// A write into one part detaches that part alone: the other part, a copy standing for
// an undo group's saved block, the block file and the source file keep their samples.
TEST(SplitInPlace, AWriteIntoOnePartChangesNothingElse)
{
    enum Source { Tmp, MemFile, Mono16, Right8, Silence };
    for (Source k : {Tmp, MemFile, Mono16, Right8, Silence}) {
        SCOPED_TRACE(int(k));
        TempStore t(64);
        QTemporaryDir user;
        WaveBlockMod& s = t.store;
        // Zeros are the expected samples for silence; the other sources replace them.
        std::vector<int16_t> want(20, 0);
        int32_t b = 0;
        int32_t kind = BlkSilence;
        QString file;
        if (k == Tmp || k == MemFile) {
            want = Ramp(20, -7);
            b = memBlock(s, want);
            s.BlockWriteToFile(b);
            if (k == Tmp)
                s.BlockMoveToFile(b);
            kind = k == Tmp ? BlkTmp : BlkMemFile;
            file = s.TmpFile(s.Block(b).FileNo).Name;
        } else if (k == Mono16 || k == Right8) {
            const SourceFile src = makeSource(user.path(), QStringLiteral("s.raw"), 20, k == Mono16 ? 1 : 2,
                                              k == Mono16 ? 16 : 8, 3);
            want = k == Mono16 ? src.left : src.right;
            const int32_t e = s.OrgFileRegister(src.path, k == Mono16 ? 1 : 2, k == Mono16 ? 16 : 8);
            b = s.BlockCreate(20, BlkSilence);
            // The mono file is read from its first byte, and the right channel of the 8-bit stereo
            // file from byte 2.
            s.BlockPlaceInFile(b, BlkOrg, e, k == Mono16 ? 1 : 2);
            s.BlockMutable(b).WavPos = 1;
            kind = BlkOrg;
            file = src.path;
        } else {
            b = s.BlockCreate(20, BlkSilence);
            s.BlockMutable(b).WavPos = 1;
        }
        // The copy is made before the split and covers the whole block, so it shares the file,
        // where there is one, with both parts.
        const int32_t saved = s.BlockCopy(b);
        const QByteArray fileBefore = file.isEmpty() ? QByteArray() : ReadAllBytes(file);
        const auto [first, second] = s.BlockBreak(b, 8);
        s.BlockRelease(b);
        EXPECT_EQ(s.Block(first).Type, kind);
        EXPECT_EQ(s.Block(second).Type, kind);

        // This must come before any write to the samples. It gives the part memory of its own and
        // lets go of the file, whichever kind it had; even silence becomes a memory block here.
        s.BlockMakeWritable(first);
        ASSERT_EQ(s.Block(first).Type, BlkMem);
        s.BlockMutable(first).Samples[2] = 12345;
        std::vector<int16_t> changed = part(want, 1, 7);
        changed[2] = 12345;
        EXPECT_EQ(readBlock(s, first), changed);
        EXPECT_EQ(s.Block(second).Type, kind) << "the other part is not touched";
        EXPECT_EQ(readBlock(s, second), part(want, 8, 20));
        EXPECT_EQ(readBlock(s, saved), want);
        if (!file.isEmpty()) {
            EXPECT_EQ(ReadAllBytes(file), fileBefore);
        }
        // The part written to holds 7 samples, 14 bytes. When the source was in memory with a file
        // copy, the other part of 13 and the saved copy of 20 still hold theirs, which makes 14 +
        // 66 = 80. For the other sources they take nothing.
        EXPECT_EQ(s.MemoryUsed(), 2 * 7 + (k == MemFile ? 2 * (13 + 20) : 0)) << "only the part written is loaded";
        EXPECT_CONSISTENT(s);
    }
}

// A source file cut short under a block: loading it throws the store's read error and
// leaves the block, its partner and their pair record as they were.
TEST(SourceFiles, ALoadThatCannotReadLeavesTheBlocksAsTheyWere)
{
    for (bool paired : {false, true}) {
        SCOPED_TRACE(paired);
        TempStore t(64);
        QTemporaryDir user;
        WaveBlockMod& s = t.store;
        const SourceFile src = makeSource(user.path(), QStringLiteral("s.raw"), 30, 2, 16, 5);
        const int32_t e = s.OrgFileRegister(src.path, 2, 16);
        const int32_t l = s.BlockCreate(30, BlkSilence);
        s.BlockPlaceInFile(l, BlkOrg, e, 1);
        const int32_t r = s.BlockCreate(30, BlkSilence);
        s.BlockPlaceInFile(r, BlkOrg, e, 3);
        if (paired)
            s.OrgFilePairAdd(l, r);
        // 30 frames of 4 bytes made 120 bytes; 40 bytes leave only 10 frames, so the load starts
        // on good data and runs out partway.
        ASSERT_EQ(::truncate(QFile::encodeName(src.path).constData(), 40), 0);
        // In the paired run the right block is asked for, so the failed read concerns both
        // channels. Neither may change kind before the read has succeeded, or one channel would be
        // left in memory and the pair record would no longer fit.
        EXPECT_THROW(s.BlockMakeWritable(paired ? r : l), StorageError);
        EXPECT_EQ(s.Block(l).Type, BlkOrg);
        EXPECT_EQ(s.Block(r).Type, BlkOrg);
        EXPECT_EQ(s.BlockPairs().size(), paired ? 1u : 0u);
        EXPECT_EQ(s.MemoryUsed(), 0);
        EXPECT_EQ(s.OrgFile(e).RefCount, 2);
        EXPECT_CONSISTENT(s);
    }
}

// Each way sharing file regions can go wrong is caught by the invariant check.
struct Corruption {
    const char* what;
    std::function<void(WaveBlockMod&)> apply;
    const char* fault; // part of the report
};

TEST(Consistency, CatchesWhatSharingCanGetWrong)
{
    // Blocks 1, 2: left and right of frames 1..30 of a 40-frame stereo file, paired;
    // 3: a whole 20-sample mono file; 4: 8 samples in a block file; 5: silence.
    const Corruption cases[] = {
        {"healthy", [](WaveBlockMod&) {}, ""},
        {"source block longer than its file", [](WaveBlockMod& s) { s.BlockMutable(3).Len += 1; },
         "blocks read to byte 42 of a file of 40"},
        {"source block moved past its file", [](WaveBlockMod& s) { s.BlockMutable(3).FilePos += 2; },
         "blocks read to byte 42 of a file of 40"},
        {"source block before the file", [](WaveBlockMod& s) { s.BlockMutable(3).FilePos = 0; },
         "source file position below 1"},
        {"pair of different lengths", [](WaveBlockMod& s) { s.BlockMutable(2).Len -= 1; },
         "not the two channels of the same frames"},
        {"pair a frame apart", [](WaveBlockMod& s) { s.BlockMutable(2).FilePos += 4; },
         "not the two channels of the same frames"},
        {"pair with right before left", [](WaveBlockMod& s) { s.OrgFilePairAdd(s.BlockCopy(2), s.BlockCopy(1)); },
         "not the two channels of the same frames"},
        {"block in two pairs", [](WaveBlockMod& s) { s.OrgFilePairAdd(1, s.BlockCopy(2)); }, "a block is in two pairs"},
        {"pair in a mono file", [](WaveBlockMod& s) { s.OrgFilePairAdd(3, s.BlockCopy(3)); },
         "not in the same stereo file"},
        {"block file read from an odd byte", [](WaveBlockMod& s) { s.BlockMutable(4).FilePos += 1; },
         "is not a sample's"},
        {"block file shorter than its block", [](WaveBlockMod& s) { s.BlockMutable(4).Len += 1; },
         "blocks read to byte 18 of a file of 16"},
        {"silence with a file place", [](WaveBlockMod& s) { s.BlockMutable(5).FilePos = 7; },
         "file place on a block in no file"},
        {"source entry emptied under its block", [](WaveBlockMod& s) { s.OrgFileMutable(2).Name.clear(); },
         "source file entry 2 in use without a name"},
        {"source entry of an unknown sample size", [](WaveBlockMod& s) { s.OrgFileMutable(2).Bits = 24; },
         "source file entry 2 in use without a sample size"},
    };
    // The reported bytes follow from the sizes. The mono file has 20 samples, 40 bytes, so one
    // sample more or a start 2 bytes later reads to byte 42; the block file has 8 samples, 16
    // bytes, and one more gives 18. The stereo blocks use 30 of 40 frames, so moving one by a
    // frame stays inside the file and only the pair is wrong.
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.what);
        TempStore t(64);
        QTemporaryDir user;
        WaveBlockMod& s = t.store;
        const SourceFile st = makeSource(user.path(), QStringLiteral("st.raw"), 40, 2, 16, 1);
        const SourceFile mono = makeSource(user.path(), QStringLiteral("m.raw"), 20, 1, 16, 2);
        const int32_t es = s.OrgFileRegister(st.path, 2, 16);
        for (int ch = 0; ch < 2; ++ch) {
            const int32_t b = s.BlockCreate(30, BlkSilence);
            s.BlockPlaceInFile(b, BlkOrg, es, 1 + 2 * ch);
            s.BlockMutable(b).WavPos = 1;
        }
        s.OrgFilePairAdd(1, 2);
        const int32_t em = s.OrgFileRegister(mono.path, 1, 16);
        // The corruptions name blocks and entries by plain numbers, so the set-up order here is
        // fixed. Both assertions stop the test if the numbering ever changes, before a corruption
        // hits the wrong block.
        ASSERT_EQ(em, 2);
        const int32_t m = s.BlockCreate(20, BlkSilence);
        s.BlockPlaceInFile(m, BlkOrg, em, 1);
        const int32_t tb = memBlock(s, Ramp(8));
        s.BlockWriteToFile(tb);
        s.BlockMoveToFile(tb);
        const int32_t z = s.BlockCreate(5, BlkSilence);
        ASSERT_EQ(std::vector<int32_t>({m, tb, z}), std::vector<int32_t>({3, 4, 5}));
        c.apply(s);
        const std::string report = s.CheckConsistency(true);
        // The case without a fault shows that the set-up itself is consistent, so a report in the
        // other cases comes from the corruption.
        if (*c.fault == '\0')
            EXPECT_EQ(report, std::string());
        else
            EXPECT_NE(report.find(c.fault), std::string::npos) << report;
    }
}

TEST(Memory, BudgetEvictsTheLeastRecentButKeepsFour)
{
    TempStore t(10, 2 * 10 * 4 + 1); // room for four blocks of 10
    WaveBlockMod& s = t.store;
    std::vector<int32_t> b;
    for (int i = 0; i < 4; ++i)
        b.push_back(memBlock(s, Ramp(10, i * 100)));
    EXPECT_EQ(s.ResidentCount(), 4);
    // A budget of 10 bytes is less than a single block of 20, yet four blocks stay: the last four
    // in memory are never moved out, however small the budget.
    s.SetMemorySizeToUse(10); // far over budget with four: nothing may go
    s.MemoryLimitCheck();
    EXPECT_EQ(s.ResidentCount(), 4);
    s.SetMemorySizeToUse(2 * 10 * 4 + 1);
    // The block is already in memory, so this only renews its stamp. Without it the first block
    // would be the oldest and would be the one to go.
    s.BlockMoveToBuff(b[0]); // b[1] is now the least recent
    b.push_back(memBlock(s, Ramp(10, 400)));
    // The fifth block brings the total to 100 bytes against a budget of 81. Moving out one block
    // gives 80, which fits, so eviction must stop there.
    EXPECT_EQ(s.ResidentCount(), 4) << "exactly one evicted";
    EXPECT_EQ(s.Block(b[1]).Type, BlkTmp);
    EXPECT_EQ(readBlock(s, b[1]), Ramp(10, 100));
    EXPECT_EQ(s.MemoryUsed(), 80);
    EXPECT_EQ(t.files().size(), 1);
    EXPECT_CONSISTENT(s);
}

TEST(Memory, TiesEvictTheHigherNumberFirst)
{
    TempStore t(4, 1000);
    WaveBlockMod& s = t.store;
    std::vector<int32_t> b;
    for (int i = 0; i < 6; ++i)
        b.push_back(s.BlockCreate(4, BlkSilence));
    // Written silence becomes resident with stamp 0: all tie.
    for (int32_t x : b)
        s.BlockWriteToFile(x);
    // Six blocks of 8 bytes make 48, and the new budget of 41 has room for five. The check is
    // called by hand, since changing the budget evicts nothing by itself.
    s.SetMemorySizeToUse(2 * 4 * 5 + 1);
    s.MemoryLimitCheck();
    EXPECT_EQ(s.Block(b[5]).Type, BlkTmp);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.Block(b[size_t(i)]).Type, BlkMemFile) << i;
    EXPECT_CONSISTENT(s);
}

TEST(Memory, MakeWritableDetachesFromSharedFileRegion)
{
    TempStore t(16);
    WaveBlockMod& s = t.store;
    const int32_t a = memBlock(s, Ramp(8));
    s.BlockWriteToFile(a);
    const int32_t copy = s.BlockCopy(a);
    EXPECT_EQ(s.TmpFile(s.Block(a).FileNo).RefCount, 2);
    // The copy shares the file region with the original, so writing to it needs a detach first.
    // The detach drops the copy's hold on the file, and the count falls from 2 to 1.
    s.BlockMakeWritable(copy);
    EXPECT_EQ(s.Block(copy).Type, BlkMem);
    s.BlockMutable(copy).Samples[0] = -5;
    EXPECT_EQ(s.Block(a).Samples, Ramp(8));
    EXPECT_EQ(s.TmpFile(s.Block(a).FileNo).RefCount, 1);
    EXPECT_CONSISTENT(s);
}

// A memory block whose second part cannot be made within the budget leaves no part
// behind: the split throws and the block stays whole.
TEST(Memory, ASplitThatFailsLeavesNoPart)
{
    // The four blocks take 64 of 72 bytes. The first part of 8 bytes just fits; the second would
    // make 80, so a block must be moved to a file first.
    TempStore t(8, 2 * 8 * 4 + 2 * 4); // four blocks of 8 and one part of 4
    WaveBlockMod& s = t.store;
    std::vector<int32_t> b;
    for (int i = 0; i < 4; ++i)
        b.push_back(memBlock(s, Ramp(8, i * 10)));
    // This folder does not exist, so eviction cannot write its file. The failure thus comes after
    // the first part has been made, and the split has to take that part back.
    s.SetWorkDir(t.path(QStringLiteral("gone")));
    auto inUse = [&] {
        int n = 0;
        // BlockCount includes records that are free again, so blocks in use have to be counted by
        // kind.
        for (int32_t i = 1; i <= s.BlockCount(); ++i)
            n += s.Block(i).Type != BlkFree;
        return n;
    };
    EXPECT_THROW(s.BlockBreak(b[0], 5), StorageError);
    EXPECT_EQ(inUse(), 4);
    EXPECT_EQ(s.Block(b[0]).Samples, Ramp(8, 0));
    EXPECT_EQ(s.MemoryUsed(), 2 * 8 * 4);
    EXPECT_CONSISTENT(s);
}

TEST(Files, CleanUnusedAndDeleteAll)
{
    TempStore t(8);
    WaveBlockMod& s = t.store;
    const int32_t a = memBlock(s, Ramp(8));
    const int32_t b = memBlock(s, Ramp(8, 9));
    s.BlockWriteToFile(a);
    s.BlockWriteToFile(b);
    const QString fa = s.TmpFile(s.Block(a).FileNo).Name;
    const QString fb = s.TmpFile(s.Block(b).FileNo).Name;
    EXPECT_TRUE(QFileInfo(fa).fileName().startsWith(QStringLiteral("tm")));
    // Eight samples of 2 bytes and nothing else: a block file has no header, which is why its
    // first sample is at position 1.
    EXPECT_EQ(QFileInfo(fa).size(), 16);
    s.BlockRelease(b);
    EXPECT_TRUE(QFileInfo::exists(fb)) << "deleted only by the next clean-up";
    s.FilesCleanUnused();
    EXPECT_FALSE(QFileInfo::exists(fb));
    EXPECT_TRUE(QFileInfo::exists(fa));
    // The first file is still in use by its block here. Unlike the clean-up above, this call does
    // not spare such files, so it suits only a store whose blocks are no longer needed.
    s.TmpFilesDeleteAll();
    EXPECT_TRUE(t.files().isEmpty());
}

TEST(Files, ServerModeNeverCreatesOrDeletesFiles)
{
    TempStore editor(8);
    TempStore server(8, int64_t(1) << 30, StoreMode::Server);
    const int32_t a = memBlock(editor.store, Ramp(8));
    editor.store.BlockWriteToFile(a);
    const QString name = editor.store.TmpFile(editor.store.Block(a).FileNo).Name;
    // The server refers to the editor's file by name and reads it in place.
    const int32_t entry = server.store.TmpFileNew();
    EXPECT_TRUE(server.store.TmpFile(entry).Name.isEmpty());
    server.store.TmpFileMutable(entry).Name = name;
    const int32_t b = server.store.BlockCreate(8, BlkSilence);
    server.store.BlockPlaceInFile(b, BlkTmp, entry, 1);
    server.store.BlockMutable(b).WavPos = 1;
    EXPECT_EQ(readBlock(server.store, b), Ramp(8));
    server.store.BlockRelease(b);
    // After the release no block of the server uses the entry, which in an editor store would let
    // the clean-up delete the file. The server must leave it alone, as the editor still reads from
    // it.
    server.store.FilesCleanUnused();
    server.store.TmpFilesDeleteAll();
    EXPECT_TRUE(QFileInfo::exists(name));
    EXPECT_TRUE(server.files().isEmpty());
}

TEST(Files, BlockFilesArePrivateAndExclusive)
{
    TempStore t(8);
    WaveBlockMod& s = t.store;
    // A file already holding the next name is skipped, never overwritten.
    const int32_t a = memBlock(s, Ramp(8));
    s.BlockWriteToFile(a);
    const QString first = s.TmpFile(s.Block(a).FileNo).Name;
    // The name is "tm", a number and ".tmp"; skipping two characters leaves the number. Block
    // files are numbered upwards, so a file put at the next number is in the way of the second
    // write.
    const int n = QFileInfo(first).completeBaseName().mid(2).toInt();
    const QString squatter = t.path(QStringLiteral("tm%1.tmp").arg(n + 1));
    ASSERT_TRUE(WriteAllBytes(squatter, "keep"));
    const int32_t b = memBlock(s, Ramp(8));
    s.BlockWriteToFile(b);
    EXPECT_NE(s.TmpFile(s.Block(b).FileNo).Name, squatter);
    EXPECT_EQ(ReadAllBytes(squatter), QByteArray("keep"));
    EXPECT_EQ(QFileInfo(first).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

TEST(Files, AnUnusableWorkFolderFailsTheWriteAndKeepsTheBlock)
{
    // The budget of 64 bytes is exactly filled by four blocks of 16, so one more block or copy has
    // to move another out.
    TempStore t(8, 2 * 8 * 4);
    WaveBlockMod& s = t.store;
    std::vector<int32_t> b;
    for (int i = 0; i < 4; ++i)
        b.push_back(memBlock(s, Ramp(8, i * 10)));
    s.SetWorkDir(t.path(QStringLiteral("gone")));
    EXPECT_THROW(s.BlockWriteToFile(b[0]), StorageError);
    EXPECT_EQ(s.Block(b[0]).Type, BlkMem);
    // Eviction that cannot write throws from the call that went over budget, and the
    // block it was making does not stay behind.
    auto inUse = [&] {
        int n = 0;
        for (int32_t i = 1; i <= s.BlockCount(); ++i)
            n += s.Block(i).Type != BlkFree;
        return n;
    };
    // The count is taken before the failing calls. The store's records may grow while it tries,
    // but no more blocks may be in use afterwards than before.
    const int before = inUse();
    EXPECT_THROW(memBlock(s, Ramp(8)), StorageError);
    EXPECT_THROW(s.BlockCopy(b[1]), StorageError);
    EXPECT_EQ(inUse(), before);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.Block(b[size_t(i)]).Samples, Ramp(8, i * 10));
    EXPECT_CONSISTENT(s);
}

// A block file that would pass the file-size limit fails its write with an error
// the command can report; the editor is not ended by SIGXFSZ.
TEST(Files, AWritePastTheFileSizeLimitFailsAndKeepsTheBlock)
{
    TempStore t(1000, int64_t(1) << 30);
    WaveBlockMod& s = t.store;
    const int32_t b = memBlock(s, Ramp(1000));
    // The limit holds for a whole process, so it is lowered in a child, where it cannot make later
    // tests fail. The child also absorbs a possible SIGXFSZ, whose default action ends the
    // process, and this then shows in the status.
    const int status = RunInChild([&] {
        rlimit rl{};
        ::getrlimit(RLIMIT_FSIZE, &rl);
        rl.rlim_cur = 1000; // half of the block's 2000 bytes
        ::setrlimit(RLIMIT_FSIZE, &rl);
        try {
            s.BlockWriteToFile(b);
        } catch (const StorageError&) {
            return s.Block(b).Type == BlkMem && s.Block(b).Samples == Ramp(1000) ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(status, 0) << "1: the write did not fail; 2: the block changed; above 128: ended by a signal";
}

} // namespace

namespace {

// Arrays of odd lengths, so their pages are shared with whatever the heap put beside them.
TEST(Blocks, DeferredSampleFreesLeaveTheOtherBlocksIntact)
{
    TempStore t(8, int64_t(64) << 20);
    WaveBlockMod& s = t.store;
    auto ramp = [](size_t n, int16_t seed) {
        std::vector<int16_t> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = int16_t(seed + int16_t(i * 7));
        return v;
    };
    std::vector<int32_t> kept, keptLens;
    for (int round = 0; round < 3; ++round) {
        std::vector<int32_t> gone;
        for (int i = 0; i < 6; ++i) {
            // The blocks to release and those to keep are made in turn and with different lengths,
            // so that freed arrays tend to lie between arrays still in use. A helper freeing too
            // much would damage a neighbour, which the comparison at the end would show.
            const size_t n = 40001 + size_t(i) * 3001;
            gone.push_back(memBlock(s, ramp(n, int16_t(round * 100 + i))));
            kept.push_back(memBlock(s, ramp(n + 17, int16_t(-round * 100 - i))));
            keptLens.push_back(int32_t(n + 17));
        }
        const int64_t before = s.MemoryUsed();
        // Must come before the releases: from here until the hand-off, released samples are
        // collected instead of freed. Each round needs its own call, since a hand-off ends the
        // deferring.
        s.DeferSampleFrees();
        int64_t freed = 0;
        for (int32_t b : gone) {
            // The length is read before the release, which empties the record.
            freed += 2 * int64_t(s.Block(b).Len);
            s.BlockRelease(b);
        }
        EXPECT_EQ(s.MemoryUsed(), before - freed); // counted as gone before the helper runs
        s.HandOffSampleFrees();                     // a second hand-off waits for the first
        EXPECT_CONSISTENT(s);
    }
    s.HandOffSampleFrees(); // nothing deferred: no helper
    // Six blocks were kept in each round, so the index gives back the round and the place in it,
    // and with them the seed: block 8 is round 1, place 2, seed -102.
    for (size_t k = 0; k < kept.size(); ++k) {
        const int round = int(k / 6), i = int(k % 6);
        EXPECT_EQ(readBlock(s, kept[k]), ramp(size_t(keptLens[k]), int16_t(-round * 100 - i))) << "block " << k;
    }
    // A release after the hand-off frees at once again.
    const int64_t before = s.MemoryUsed();
    s.BlockRelease(kept.front());
    EXPECT_EQ(s.MemoryUsed(), before - 2 * int64_t(keptLens.front()));
    EXPECT_CONSISTENT(s);
}

} // namespace

namespace {

// Samples of blocks released while frees are deferred stay in memory until the
// helper frees them, and the budget counts them until then: blocks made meanwhile
// move others to files as if the released ones were still there.
TEST(Memory, SamplesNotYetFreedStillCountInTheBudget)
{
    constexpr int32_t Len = 1000;
    // Room for exactly ten blocks of 2000 bytes, so the budget is full once the first ten are
    // made.
    TempStore t(Len, 10 * 2 * Len);
    WaveBlockMod& s = t.store;
    std::vector<int32_t> first;
    for (int i = 0; i < 10; ++i)
        first.push_back(memBlock(s, Ramp(Len, int16_t(i))));
    ASSERT_EQ(s.MemoryUsed(), 10 * 2 * Len);
    s.DeferSampleFrees();
    for (int i = 0; i < 5; ++i)
        s.BlockRelease(first[size_t(i)]);
    // The two totals part here: used memory drops to 10000 bytes as soon as the blocks are
    // released, while held memory stays at 20000 until the samples are really freed.
    EXPECT_EQ(s.MemoryUsed(), 5 * 2 * Len);
    EXPECT_EQ(s.MemoryHeld(), 10 * 2 * Len);
    for (int i = 0; i < 5; ++i)
        memBlock(s, Ramp(Len, int16_t(100 + i)));
    int inFiles = 0;
    for (size_t i = 5; i < first.size(); ++i)
        inFiles += s.Block(first[i]).Type == BlkTmp;
    // Each of the five new blocks found 20000 bytes held and needed 2000 more, so each moved one
    // of the older blocks to a file. Counting only used memory would have moved none and let the
    // real memory grow to 30000 bytes.
    EXPECT_EQ(inFiles, 5);
    EXPECT_LE(s.MemoryHeldPeak(), 10 * 2 * Len);
    s.HandOffSampleFrees();
    for (int i = 5; i < 10; ++i)
        EXPECT_EQ(readBlock(s, first[size_t(i)]), Ramp(Len, int16_t(i)));
    EXPECT_CONSISTENT(s);
}

// A block made in the room of one moved to a file may take over its buffer: it
// still starts as zeros, and the block moved out reads back what it held.
TEST(Memory, ABlockMadeInTheRoomOfAnotherStartsAsZeros)
{
    constexpr int32_t Len = 1000;
    // Six blocks fill the budget, and each ramp starts at 1 or more and holds no zero, so any
    // sample left over in a reused buffer would show.
    TempStore t(Len, 6 * 2 * Len);
    WaveBlockMod& s = t.store;
    std::vector<int32_t> old;
    for (int i = 0; i < 6; ++i)
        old.push_back(memBlock(s, Ramp(Len, 1 + i)));
    for (int round = 0; round < 3; ++round) {
        int32_t b = 0;
        // Returns a pointer to the samples and passes the block number back through the argument.
        // The samples are read through the pointer only while the block is held.
        const int16_t* p = s.BlockCreateHeld(Len, &b);
        EXPECT_EQ(std::vector<int16_t>(p, p + Len), std::vector<int16_t>(size_t(Len), 0));
        s.BlockUnhold(b);
        // The old blocks were made in turn and not used since, so they leave in the same order,
        // one for each round. The new blocks are more recent and stay.
        EXPECT_EQ(s.Block(old[size_t(round)]).Type, BlkTmp);
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(readBlock(s, old[size_t(i)]), Ramp(Len, 1 + i)) << i;
    // The old block has to be moved out before memory for the new one is taken; the other way
    // round the peak would reach seven blocks.
    EXPECT_LE(s.MemoryHeldPeak(), 6 * 2 * Len);
    EXPECT_CONSISTENT(s);
}

// A held block cut short keeps its first samples, gives the rest back to the budget
// at once, and stays held; a cut that is not one (a block not held, a length of 0
// or past the end) is refused and changes nothing.
TEST(Memory, AHeldBlockCutShortKeepsItsFirstSamples)
{
    TempStore t(16, int64_t(1) << 20);
    WaveBlockMod& s = t.store;
    int32_t b = 0;
    int16_t* p = s.BlockCreateHeld(16, &b);
    for (int i = 0; i < 16; ++i)
        p[i] = int16_t(i * 3 - 20);
    EXPECT_THROW(s.BlockShortenHeld(b, 0), std::logic_error);
    EXPECT_THROW(s.BlockShortenHeld(b, 17), std::logic_error);
    // The refused cuts must leave the full 16 samples counted, 32 bytes.
    EXPECT_EQ(s.MemoryUsed(), 32);
    s.BlockShortenHeld(b, 16); // its whole length: nothing to do
    s.BlockShortenHeld(b, 5);
    EXPECT_EQ(s.MemoryUsed(), 10);
    EXPECT_EQ(s.Block(b).Len, 5);
    // The samples were written through the pointer as i * 3 - 20, so the first five run from -20
    // to -8. They must survive whether or not the buffer moved when it was cut.
    EXPECT_EQ(readBlock(s, b), std::vector<int16_t>({-20, -17, -14, -11, -8}));
    s.BlockUnhold(b);
    // A length of 2 would be a valid cut of the 5 samples, so the refusal can only come from the
    // block no longer being held.
    EXPECT_THROW(s.BlockShortenHeld(b, 2), std::logic_error);
    EXPECT_EQ(s.Block(b).Len, 5);
    EXPECT_CONSISTENT(s);
    s.BlockRelease(b); // would wait for ever were it still held
    EXPECT_EQ(s.MemoryUsed(), 0);
    EXPECT_CONSISTENT(s);
}

} // namespace
