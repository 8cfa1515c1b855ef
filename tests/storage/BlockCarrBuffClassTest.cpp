/*
 * Exercises lists of sample blocks that live in a shared store: growing, shrinking, reading and
 * writing single samples, copying a list and ending one. Most tests compare a list's samples with
 * a plain vector and then let the list or the store check itself, where an empty string means that
 * nothing was found. List positions count from 1, so position p matches vector index p - 1.
 * Several tests first move blocks to temporary files, because the rules at stake are when a file
 * is shared, loaded or deleted. The closing test takes random steps against a model.
 */
#include "storage/BlockCarrBuffClass.h"

#include "../support/RawFiles.h"
#include "../support/BlockLists.h"
#include "../support/ScriptedResponder.h"
#include "../support/StoreModel.h"
#include "../support/TempStore.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <random>

namespace {

std::vector<int16_t> readList(BlockCarrBuffClass& l) { return ListSamples(l); }

TEST(BlockList, GrowsWithSilenceBlocksOfBlockSize)
{
    TempStore t(8);
    BlockCarrBuffClass l(t.store);
    l.ReDimSize(20); // 2.5 blocks
    ASSERT_EQ(l.BlockCountInList(), 3);
    const auto blocks = l.BuffBlocksGet();
    // Each block starts where the one before ends: 1, 1 + 8 = 9, 9 + 8 = 17. The last one holds
    // the remaining 20 - 16 = 4 samples.
    const int32_t wantPos[] = {1, 9, 17};
    const int32_t wantLen[] = {8, 8, 4};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.store.Block(blocks[size_t(i)]).Type, BlkSilence);
        EXPECT_EQ(t.store.Block(blocks[size_t(i)]).WavPos, wantPos[i]);
        EXPECT_EQ(t.store.Block(blocks[size_t(i)]).Len, wantLen[i]);
    }
    EXPECT_EQ(t.store.MemoryUsed(), 0);
    EXPECT_EQ(l.WaveLR(10), 0);
    EXPECT_EQ(t.store.Block(blocks[1]).Type, BlkSilence) << "reading silence loads nothing";
    // Position 10 lies in the second block, which covers 9 to 16. Silence has no samples to
    // change, so the write must turn that block into a memory block.
    l.SetWaveLR(10, 77);
    EXPECT_EQ(t.store.Block(blocks[1]).Type, BlkMem);
    std::vector<int16_t> want(20, 0);
    want[9] = 77;
    EXPECT_EQ(readList(l), want);
    EXPECT_EQ(l.CheckTiling(), std::string());
}

TEST(BlockList, ZeroSizeIsRefused)
{
    TempStore t(8);
    BlockCarrBuffClass l(t.store);
    l.ReDimSize(5);
    ScriptedResponder r;
    // The answer is set up before the call, because the refusal comes as a message that expects
    // one.
    r.answer(vbOK);
    l.ReDimSize(0);
    EXPECT_EQ(r.texts(), QStringLiteral("Error:\nCan not create buffer with zero size"));
    EXPECT_EQ(l.WaveINos, 5);
}

TEST(BlockList, ShrinkSplitsOnlyWhenTheCutIsInsideABlock)
{
    TempStore t(8);
    WaveBlockMod& s = t.store;
    auto l = ListOf(s, Ramp(24), 8);
    // Exactly at a block end: no split.
    l->ReDimSize(16);
    // The cut at 16 falls on the end of the second block, so the third is dropped whole.
    EXPECT_EQ(l->BlockCountInList(), 2);
    EXPECT_EQ(readList(*l), Ramp(16));
    // Into the middle of a temporary-file block: a part sharing the same file.
    for (int32_t b : l->BuffBlocksGet()) {
        // Writing gives the block a file, and moving it then leaves the samples only there, as
        // type BlkTmp.
        s.BlockWriteToFile(b);
        s.BlockMoveToFile(b);
    }
    const int32_t fileNo = s.Block(l->BuffBlocksGet()[1]).FileNo;
    // 11 = 8 + 3, so the second block keeps 3 of its 8 samples. The file number noted above shows
    // that the shorter part still uses the same file.
    l->ReDimSize(11);
    ASSERT_EQ(l->BlockCountInList(), 2);
    EXPECT_EQ(s.Block(l->BuffBlocksGet()[1]).Type, BlkTmp);
    EXPECT_EQ(s.Block(l->BuffBlocksGet()[1]).FileNo, fileNo);
    EXPECT_EQ(s.Block(l->BuffBlocksGet()[1]).Len, 3);
    EXPECT_EQ(readList(*l), Ramp(11));
    // Into a silence block: a shorter silence block, still no memory.
    l->ReDimSize(30);
    // Taken after growing with silence and before the cut, so any samples allocated by the split
    // would change it.
    const int64_t mem = s.MemoryUsed();
    l->ReDimSize(14);
    EXPECT_EQ(s.Block(l->BuffBlocksGet().back()).Type, BlkSilence);
    // The silence starts at position 12, and a cut at 14 leaves positions 12, 13 and 14.
    EXPECT_EQ(s.Block(l->BuffBlocksGet().back()).Len, 3);
    EXPECT_EQ(s.MemoryUsed(), mem);
    std::vector<int16_t> want = Ramp(11);
    want.resize(14, 0);
    EXPECT_EQ(readList(*l), want);
    EXPECT_EQ(l->CheckTiling(), std::string());
    EXPECT_EQ(s.CheckConsistency(true), std::string());
}

TEST(BlockList, QuickBuffGetLeavesUncoveredPositionsAndLoadsNothing)
{
    TempStore t(4);
    WaveBlockMod& s = t.store;
    auto l = ListOf(s, Ramp(10), 4);
    for (int32_t b : l->BuffBlocksGet()) {
        s.BlockWriteToFile(b);
        s.BlockMoveToFile(b);
    }
    // -1 does not occur in the list, so it marks the places the call left alone.
    std::vector<int16_t> buf(8, -1);
    // Eight samples from position 6 would reach 13, but the list ends at 10: five are filled and
    // three keep their marker.
    l->QuickBuffGet(6, buf);
    EXPECT_EQ(buf, (std::vector<int16_t>{6, 7, 8, 9, 10, -1, -1, -1}));
    EXPECT_EQ(s.MemoryUsed(), 0);
    for (int32_t b : l->BuffBlocksGet())
        EXPECT_EQ(s.Block(b).Type, BlkTmp);
    EXPECT_EQ(l->WaveLR(6), 6);
    // Position 6 is in the second block, 5 to 8. After loading, the block has its samples in
    // memory and keeps its file.
    EXPECT_EQ(s.Block(l->BuffBlocksGet()[1]).Type, BlkMemFile) << "single-sample reads load";
}

TEST(BlockList, ChangingASampleNeverAltersSharingBlocks)
{
    TempStore t(4);
    WaveBlockMod& s = t.store;
    auto a = ListOf(s, Ramp(8), 4);
    for (int32_t b : a->BuffBlocksGet())
        s.BlockWriteToFile(b);
    BlockCarrBuffClass copy(s);
    // The copy is made once both blocks have files, so an edit through it must not reach samples
    // the first list still reads.
    copy.BuffBlocksPutFresh(a->BuffBlocksGetCopy());
    copy.SetWaveLR(2, -9);
    copy.SetWaveLR(99, 5); // outside: ignored
    EXPECT_EQ(readList(*a), Ramp(8));
    auto want = Ramp(8);
    want[1] = -9;
    EXPECT_EQ(readList(copy), want);
    EXPECT_EQ(s.CheckConsistency(true), std::string());
}

TEST(BlockList, EndingAListCleansItsFiles)
{
    TempStore t(4);
    WaveBlockMod& s = t.store;
    {
        auto a = ListOf(s, Ramp(8), 4);
        for (int32_t b : a->BuffBlocksGet())
            s.BlockWriteToFile(b);
        // Eight samples in blocks of four give two files; without this check the empty folder
        // below would prove nothing.
        EXPECT_EQ(t.files().size(), 2);
    }
    EXPECT_TRUE(t.files().isEmpty());
    EXPECT_EQ(s.CheckConsistency(), std::string());
}

TEST(BlockList, PutFreshReportsAnEmptySet)
{
    TempStore t(4);
    auto a = ListOf(t.store, Ramp(8), 4);
    // A false result does not mean the list is unchanged: its earlier blocks are gone, its size is
    // 0 and their memory is given back.
    EXPECT_FALSE(a->BuffBlocksPutFresh({}));
    EXPECT_EQ(a->WaveINos, 0);
    EXPECT_EQ(t.store.MemoryUsed(), 0);
}

// A WAV made by sox, read in place, edited, then released by name and overwritten:
// the lists still hold the original samples.
TEST(BlockList, InPlaceWavSurvivesReleaseAndOverwrite)
{
    TempStore t(1000);
    QTemporaryDir user;
    const QString wav = user.filePath(QStringLiteral("tone.wav"));
    // The two channels carry different tones, so mixing up left and right would show in the
    // comparison.
    ASSERT_TRUE(RunTool(QStringLiteral("sox"), {QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-r"),
                                                 QStringLiteral("8000"), QStringLiteral("-b"), QStringLiteral("16"),
                                                 QStringLiteral("-c"), QStringLiteral("2"), wav, QStringLiteral("synth"),
                                                 QStringLiteral("0.5"), QStringLiteral("sine"), QStringLiteral("440"),
                                                 QStringLiteral("sine"), QStringLiteral("660")}));
    QByteArray raw;
    // The expected samples come from sox decoding the file, independent of the store's own
    // reading.
    ASSERT_TRUE(RunTool(QStringLiteral("sox"), {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-")}, &raw));
    const std::vector<int16_t> inter = Int16sOf(raw);
    std::vector<int16_t> left, right;
    for (size_t i = 0; i + 1 < inter.size(); i += 2) {
        left.push_back(inter[i]);
        right.push_back(inter[i + 1]);
    }
    const auto [dataAt, dataSize] = WavDataChunk(ReadAllBytes(wav));
    ASSERT_GT(dataAt, 0);
    // A frame is two channels of two bytes, hence the division by 4.
    const int frames = int(dataSize / 4);
    ASSERT_EQ(frames, int(left.size()));

    WaveBlockMod& s = t.store;
    const int32_t e = s.OrgFileRegister(wav, 2, 16);
    std::vector<int32_t> lb, rb;
    for (int pos = 0; pos < frames; pos += 1000) {
        const int len = std::min(1000, frames - pos);
        const int32_t l = s.BlockCreate(len, BlkSilence);
        // File positions count from 1. In the first frame left starts at dataAt + 1 and right two
        // bytes later at dataAt + 3; each further frame adds 4, so pos 1000 puts left at dataAt +
        // 4001.
        s.BlockPlaceInFile(l, BlkOrg, e, dataAt + 1 + int64_t(pos) * 4);
        s.BlockMutable(l).WavPos = pos + 1;
        const int32_t r = s.BlockCreate(len, BlkSilence);
        s.BlockPlaceInFile(r, BlkOrg, e, dataAt + 3 + int64_t(pos) * 4);
        s.BlockMutable(r).WavPos = pos + 1;
        s.OrgFilePairAdd(l, r);
        lb.push_back(l);
        rb.push_back(r);
    }
    BlockCarrBuffClass L(s), R(s);
    L.BuffBlocksPutFresh(lb);
    R.BuffBlocksPutFresh(rb);
    EXPECT_EQ(readList(L), left);
    EXPECT_EQ(readList(R), right);
    L.SetWaveLR(1500, 1234); // an edit: that block pair loads
    left[1499] = 1234;
    // Cuts inside the last block, so a part of a block read from the source file also has to
    // survive the release.
    L.ReDimSize(frames - 7);
    left.resize(size_t(frames - 7));
    // Has to come before the overwrite: from here on the lists may no longer depend on the user's
    // file.
    s.OrgFileReleaseByName(wav);
    // A fixed seed gives the same junk on each run. It has the size of the old file, so a block
    // still reading there would get wrong samples rather than a short read.
    std::mt19937 rng(1);
    QByteArray junk(int(QFileInfo(wav).size()), 0);
    for (char& c : junk)
        c = char(rng());
    ASSERT_TRUE(WriteAllBytes(wav, junk));
    EXPECT_EQ(readList(L), left);
    EXPECT_EQ(readList(R), right);
    EXPECT_EQ(s.CheckConsistency(true), std::string());
}

TEST(BlockStoreRandomized, MatchesAVectorModel)
{
    std::map<std::string, int64_t> splits;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        // The seed also varies the model's parameters: seed 1 gives 4 and 6, seed 12 gives 15 and
        // 5.
        StoreModel m(seed, int32_t(3 + seed % 15), int(5 + seed % 4));
        m.newMemoryList();
        for (int step = 0; step < 700; ++step) {
            m.randomStep();
            // A fatal assertion inside a helper returns only from that helper, so the test has to
            // look for it and stop by itself.
            if (::testing::Test::HasFatalFailure())
                return;
            if (m.lists.size() > 12)
                m.release();
            m.check(step);
            if (::testing::Test::HasFatalFailure()) {
                ADD_FAILURE() << "seed " << seed;
                return;
            }
        }
        m.checkNoOrphans();
        // The run must have exercised every way a block can hold its samples.
        for (int kind = BlkMemFile; kind <= BlkSilence; ++kind)
            EXPECT_GT(m.kindsSeen[size_t(kind)], 0) << "seed " << seed << " never saw kind " << kind;
        // Splits are added up over all twelve seeds and judged after the loop, while the block
        // kinds above must each turn up in every single seed.
        for (const auto& [kind, n] : m.splitsSeen)
            splits[kind] += n;
        // The lists end before the files are deleted, so none of them is left holding blocks whose
        // files have gone.
        m.lists.clear();
        m.t.store.TmpFilesDeleteAll();
        EXPECT_TRUE(m.t.files().isEmpty()) << "seed " << seed;
    }
    // Every kind of block was split, and the splits were written into.
    for (const char* kind : {"memory", "memory with file", "temporary file", "silence", "source 8-bit mono",
                             "source 16-bit mono", "source 8-bit stereo", "source 16-bit stereo",
                             "stereo pair at one place", "stereo parts paired again", "write into a split part"})
        EXPECT_GT(splits[kind], 0) << kind;
}

} // namespace
