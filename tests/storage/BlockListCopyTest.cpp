// Copies of another instance's blocks (BlockListDecode with takeCopy): blocks of
// the copying store's own size whatever the descriptor's blocks are, and forged
// descriptors refused before a sample is read.

#include "DescBuilder.h"

#include "../support/BlockLists.h"
#include "../support/TempStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every sample of blocks one after another, where they lie.
std::vector<int16_t> SamplesOf(WaveBlockMod& s, const std::vector<int32_t>& blocks)
{
    std::vector<int16_t> out;
    for (const int32_t b : blocks) {
        std::vector<int16_t> part(size_t(s.Block(b).Len));
        // Both ends are included: a block at position 257 with 256 samples is read from 257 to
        // 512.
        s.BlockReadInto(b, s.Block(b).WavPos, s.Block(b).WavPos + s.Block(b).Len - 1, part.data());
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

TEST(BlockListDecode, ACopyOfManyShortBlocksMakesFewBlocksAndLongSilenceStaysSilence)
{
    TempStore a;
    const std::vector<int16_t> samples = Ramp(3000, -1500);
    // A block size of 3000 puts all samples into one block, and so into one file that the items
    // below can point into.
    const auto source = ListOf(a.store, samples, 3000);
    const int32_t file = source->BuffBlocksGet()[0];
    a.store.BlockWriteToFile(file);
    const QString name = a.store.TmpFile(a.store.Block(file).FileNo).Name;

    // One-sample blocks of the file between one-sample silences, then a long silence.
    std::vector<Item> items;
    std::vector<int16_t> want;
    int32_t pos = 1;
    for (int32_t k = 0; k < 3000; ++k) {
        // Samples take two bytes and file positions count from 1, so sample k starts at byte 1 + 2
        // * k: 1 for the first, 5999 for the last. In the list it sits at position 2k + 1, with
        // its silence at 2k + 2.
        items.push_back({name, 1, 3, pos++, 1 + 2 * k, 0, 0});
        items.push_back({QStringLiteral(" "), 1, 5, pos++, 0, 0, 0});
        want.insert(want.end(), {samples[size_t(k)], 0});
    }
    // The loop used positions 1 to 6000, so this silence covers 6001 to 6500 and the next item
    // starts at 6501.
    items.push_back({QStringLiteral(" "), 500, 5, pos, 0, 0, 0});
    want.insert(want.end(), 500, 0);
    items.push_back({name, 10, 3, pos + 500, 1, 0, 0});
    want.insert(want.end(), samples.begin(), samples.begin() + 10);

    TempStore b(256);
    QString error;
    const auto got = BlockListDecode(b.store, Desc(items), true, &error);
    ASSERT_TRUE(got) << error.toStdString();
    std::vector<int32_t> types, lengths;
    for (const int32_t n : *got) {
        types.push_back(b.store.Block(n).Type);
        lengths.push_back(b.store.Block(n).Len);
    }
    EXPECT_EQ(SamplesOf(b.store, *got), want);
    // The last one-sample silence joins the long run.
    std::vector<int32_t> wantTypes(24, BlkMem), wantLengths(23, 256);
    // Of the 6000 short items the last is silence and joins the long run, which leaves 5999
    // samples. 23 full blocks take 5888 of them and the 24th holds the other 111. The single
    // silences in between become zeros in these memory blocks.
    wantLengths.push_back(5999 - 23 * 256);
    wantTypes.insert(wantTypes.end(), {BlkSilence, BlkMem});
    wantLengths.insert(wantLengths.end(), {501, 10});
    EXPECT_EQ(types, wantTypes);
    EXPECT_EQ(lengths, wantLengths);
    EXPECT_EQ(b.store.CheckConsistency(true), "");
    // No list took over the decoded blocks, so they are released here one by one.
    for (const int32_t n : *got)
        b.store.BlockRelease(n);
}

TEST(BlockListDecode, ACopyIsRefusedBeforeAnySampleIsReadOrBlockMade)
{
    QTemporaryDir dir;
    // 1 MB that holds nothing on disk.
    const QString sparse = dir.filePath(QStringLiteral("sparse.raw"));
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(1 << 20));
    }
    // 2^19 samples of two bytes fill the file's 2^20 bytes exactly. The block is valid, and the
    // next one must start at list position 524289.
    const Item whole{sparse, 1 << 19, 3, 1, 1, 0, 0};
    // The first case wants 4 bytes where only 2 are left. The second wants 262145 frames of two
    // 16-bit channels, 1048580 bytes, 4 more than the file has. In the third each block is also
    // too long for the file and starts at position 1, yet the error must name the total of 5 *
    // 2^29.
    const struct {
        const char* what;
        std::vector<Item> items;
        const char* reason;
    } cases[] = {
        {"the last block past its file's end",
         {whole, {QStringLiteral(" "), 5, 5, (1 << 19) + 1, 0, 0, 0}, {sparse, 2, 3, (1 << 19) + 6, (1 << 20) - 1, 0, 0}},
         "holds 1048576 bytes, too few for 2 samples from byte 1048575"},
        {"a source block past its file's end", {whole, {sparse, (1 << 18) + 1, 4, (1 << 19) + 1, 1, 2, 16}},
         "holds 1048576 bytes, too few for 262145 samples from byte 1"},
        {"five blocks of 2^29 samples",
         std::vector<Item>(5, {sparse, 1 << 29, 3, 1, 1, 0, 0}),
         "its blocks hold 2684354560 samples, more than 2147483647"},
        {"a block not where the one before ends", {whole, {QStringLiteral(" "), 5, 5, 100, 0, 0, 0}},
         "block 2 should start at list position 524289"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempStore b;
        QString error;
        EXPECT_FALSE(BlockListCopyCheck(Desc(c.items), &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        EXPECT_FALSE(BlockListDecode(b.store, Desc(c.items), true, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        // The count includes free entries, so zero means that no block was made at all, not that
        // one was made and released.
        EXPECT_EQ(b.store.BlockCount(), 0);
        EXPECT_EQ(b.files(), QStringList());
    }
    // A valid descriptor yields its total length, 524288 + 5 = 524293; -1 would stand for a
    // refusal.
    EXPECT_EQ(BlockListCopyCheck(Desc({whole, {QStringLiteral(" "), 5, 5, (1 << 19) + 1, 0, 0, 0}})).value_or(-1),
              (1 << 19) + 5);
}

TEST(BlockListDecode, ACopyThatFailsMidwayLeavesNoBlockAndNoFile)
{
    TempStore a;
    const auto source = ListOf(a.store, Ramp(3000, 7), 3000);
    const int32_t file = source->BuffBlocksGet()[0];
    a.store.BlockWriteToFile(file);
    const QString name = a.store.TmpFile(a.store.Block(file).FileNo).Name;
    // This descriptor is valid, so the failure has to come while copying: 3000 samples in blocks
    // of 64 need 47 blocks.
    const std::vector<int32_t> desc = Desc({{name, 3000, 3, 1, 1, 0, 0}});

    // A budget of a few blocks: the copy must move blocks to files, and the folder is gone.
    TempStore b(64, 1024);
    // Made before the copy, so cleaning up after the failure must tell it apart from the copy's
    // own blocks.
    const int32_t keep = b.store.BlockCreate(10, BlkMem);
    b.store.SetWorkDir(b.path(QStringLiteral("gone")));
    QString error;
    EXPECT_FALSE(BlockListDecode(b.store, desc, true, &error));
    EXPECT_FALSE(error.isEmpty());
    // The real folder is put back before the store checks itself.
    b.store.SetWorkDir(b.dir.path());
    // Released blocks stay as entries of type BlkFree, so entries in use are counted rather than
    // taken from BlockCount; only keep may remain.
    int inUse = 0;
    for (int32_t n = 1; n <= b.store.BlockCount(); ++n)
        inUse += b.store.Block(n).Type != BlkFree;
    EXPECT_EQ(inUse, 1);
    EXPECT_EQ(b.store.Block(keep).Type, BlkMem) << "the block that was there before is as it was";
    EXPECT_EQ(b.files(), QStringList());
    EXPECT_EQ(b.store.CheckConsistency(true), "");
}

} // namespace
