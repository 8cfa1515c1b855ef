/*
 * Checks deletion of files on a worker thread, first with the queue alone and then through a block
 * store that hands it the temporary files of released blocks. Holding the worker freezes the
 * queue, so a test can count the pending names while the files still lie on disk. The store tests
 * keep one order: write each block to its own file, note the names, release the blocks, call
 * FilesCleanUnused, then look at the queue. The names have to be noted before the release, because
 * the store's entries no longer carry them once the files are queued.
 */
#include "storage/BackgroundUnlink.h"
#include "storage/WaveBlockMod.h"

#include "../support/RawFiles.h"
#include "../support/TempStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

namespace {

// count blocks, each written to a temporary file of its own.
std::vector<int32_t> fileBlocks(WaveBlockMod& s, int count)
{
    std::vector<int32_t> blocks;
    for (int i = 0; i < count; ++i) {
        const int32_t b = s.BlockCreate(8, BlkMem);
        // All eight samples hold the block's index, so a later read can tell whose data a file
        // contains.
        s.BlockMutable(b).Samples = SampleBuffer(std::vector<int16_t>(8, int16_t(i)));
        s.BlockMutable(b).WavPos = 1;
        s.BlockWriteToFile(b);
        blocks.push_back(b);
    }
    return blocks;
}

// Keeps the order of the blocks, so names[i] belongs to blocks[i]. Call it while the blocks still
// have their files.
QStringList namesOf(WaveBlockMod& s, const std::vector<int32_t>& blocks)
{
    QStringList names;
    for (int32_t b : blocks)
        names << s.TmpFile(s.Block(b).FileNo).Name;
    return names;
}

} // namespace

TEST(BackgroundUnlink, DeletesEverythingQueuedByDrainAndDestruction)
{
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < 50; ++i) {
        names << dir.filePath(QStringLiteral("f%1").arg(i));
        QFile f(names.back());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    {
        BackgroundUnlink u;
        // Held before the first Enqueue; otherwise the worker could take names early and the count
        // of 25 would depend on timing.
        u.SetHeld(true);
        for (int i = 0; i < 25; ++i)
            u.Enqueue(names[i]);
        EXPECT_EQ(u.Pending(), 25u);
        EXPECT_TRUE(QFileInfo::exists(names[0])) << "a held worker deletes nothing";
        // The hold is still on here, so Drain has to delete the files without waiting for it to be
        // lifted.
        u.Drain();
        EXPECT_EQ(u.Pending(), 0u);
        for (int i = 0; i < 25; ++i)
            EXPECT_FALSE(QFileInfo::exists(names[i])) << names[i].toStdString();
        EXPECT_TRUE(QFileInfo::exists(names[25]));
        // These names are left to the destructor at the end of the scope, again with the worker
        // held.
        for (int i = 25; i < 50; ++i)
            u.Enqueue(names[i]);
        u.Enqueue(names[0]); // already gone: no error
    }
    for (const QString& n : names)
        EXPECT_FALSE(QFileInfo::exists(n)) << n.toStdString();
}

TEST(BackgroundUnlink, WorkerDeletesWithoutDrain)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("f"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    BackgroundUnlink u;
    u.Enqueue(name);
    // No Drain: the worker alone must empty the queue.
    while (u.Pending() != 0)
        std::this_thread::yield();
    // Checked as soon as Pending reaches zero, so a name must stay counted until its file is
    // really gone, not just until the worker has picked it up.
    EXPECT_FALSE(QFileInfo::exists(name));
}

// The editor starts encoders and its playback server as child processes; the
// caller and the worker still hand the queue over under their lock afterwards.
TEST(BackgroundUnlink, DeletesAfterAChildProcessStarted)
{
    // The child runs before the deleter is constructed, so all queue traffic below happens after a
    // process start.
    ASSERT_TRUE(RunTool(QStringLiteral("sox"), {QStringLiteral("--version")}));
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        names << dir.filePath(QStringLiteral("f%1").arg(i));
        ASSERT_TRUE(WriteAllBytes(names.back(), "x"));
    }
    BackgroundUnlink u;
    for (int i = 0; i < 10; ++i)
        u.Enqueue(names[i]);
    // The first ten files go through Drain and the next ten through the worker alone, which covers
    // both ways of emptying the queue.
    u.Drain();
    for (int i = 10; i < 20; ++i)
        u.Enqueue(names[i]);
    while (u.Pending() != 0)
        std::this_thread::yield();
    for (const QString& n : names)
        EXPECT_FALSE(QFileInfo::exists(n)) << n.toStdString();
}

TEST(BackgroundDeletes, ReleaseHandsFilesOverAndDrainDeletesThem)
{
    TempStore t(8);
    WaveBlockMod& s = t.store;
    s.SetBackgroundDeletes(true);
    s.Deleter().SetHeld(true);
    const std::vector<int32_t> blocks = fileBlocks(s, 300);
    const QStringList names = namesOf(s, blocks);
    for (int32_t b : blocks)
        s.BlockRelease(b);
    s.FilesCleanUnused();
    EXPECT_EQ(s.Deleter().Pending(), 300u) << "the release only queues the files";
    for (int32_t e = 1; e <= s.TmpFileCount(); ++e)
        EXPECT_TRUE(s.TmpFile(e).Name.isEmpty()) << "no entry still names a queued file";
    s.Deleter().SetHeld(false);
    s.DeletesDrain();
    for (const QString& n : names)
        EXPECT_FALSE(QFileInfo::exists(n)) << n.toStdString();
    // Lists the folder itself, so a file missing from names would show up too.
    EXPECT_TRUE(t.files().isEmpty());
    EXPECT_EQ(s.CheckConsistency(true), std::string());
}

TEST(BackgroundDeletes, NewFilesNeverTakeTheNameOfAQueuedOne)
{
    TempStore t(8);
    WaveBlockMod& s = t.store;
    s.SetBackgroundDeletes(true);
    s.Deleter().SetHeld(true);
    const std::vector<int32_t> old = fileBlocks(s, 40);
    const QStringList oldNames = namesOf(s, old);
    for (int32_t b : old)
        s.BlockRelease(b);
    s.FilesCleanUnused();
    // Stops here if the count differs, since the name comparison only means something while all 40
    // old files are still waiting.
    ASSERT_EQ(s.Deleter().Pending(), 40u);
    // New block files reuse the freed entries while the old files still lie on disk.
    const std::vector<int32_t> fresh = fileBlocks(s, 40);
    const QStringList freshNames = namesOf(s, fresh);
    const QSet<QString> queued(oldNames.begin(), oldNames.end());
    for (const QString& n : freshNames)
        EXPECT_FALSE(queued.contains(n)) << n.toStdString();
    s.Deleter().SetHeld(false);
    s.DeletesDrain();
    for (size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_TRUE(QFileInfo::exists(freshNames[int(i)])) << "a live block's file survives the queued deletes";
        // Reads the whole block, positions 1 to 8, and expects its index in each sample. For i = 3
        // that is eight threes, so a file with another block's contents fails even though it
        // exists.
        EXPECT_EQ(s.BlockReadForQuickBuff(fresh[i], 1, 8), std::vector<int16_t>(8, int16_t(i)));
    }
    EXPECT_EQ(s.CheckConsistency(true), std::string());
}

TEST(BackgroundDeletes, DeleteAllAndStoreDestructionLeaveNoFile)
{
    QTemporaryDir dir;
    QStringList names;
    {
        // The directory is declared outside this scope and outlives the store, so the files
        // checked below were removed by the store and not along with their folder.
        auto s = std::make_unique<WaveBlockMod>();
        s->SetWorkDir(dir.path());
        s->SetMemorySizeToUse(int64_t(1) << 30);
        s->SetBlockSizeOverride(8);
        s->SetBackgroundDeletes(true);
        s->Deleter().SetHeld(true);
        const std::vector<int32_t> blocks = fileBlocks(*s, 100);
        names = namesOf(*s, blocks);
        for (int i = 0; i < 50; ++i)
            s->BlockRelease(blocks[size_t(i)]);
        s->FilesCleanUnused();
        ASSERT_EQ(s->Deleter().Pending(), 50u);
        // Destroyed with the worker held and files queued.
    }
    // Only the 50 released blocks are checked; the other 50 were still live when the store was
    // destroyed.
    for (const QString& n : names.mid(0, 50))
        EXPECT_FALSE(QFileInfo::exists(n)) << n.toStdString();

    TempStore t(8);
    WaveBlockMod& s = t.store;
    s.SetBackgroundDeletes(true);
    s.Deleter().SetHeld(true);
    const std::vector<int32_t> blocks = fileBlocks(s, 60);
    for (int i = 0; i < 30; ++i)
        s.BlockRelease(blocks[size_t(i)]);
    s.FilesCleanUnused();
    // The worker is never let go, so this call must deal with 30 queued files as well as the 30 of
    // live blocks.
    s.TmpFilesDeleteAll();
    EXPECT_TRUE(t.files().isEmpty()) << "queued and live files are all gone when it returns";
}
