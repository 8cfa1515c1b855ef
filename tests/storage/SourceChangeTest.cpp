// A source file read in place changed by another program: what the store reads of
// it afterwards and what it reports of the change.

#include "storage/BlockListReader.h"
#include "storage/SourceFileWatch.h"
#include "storage/WaveBlockMod.h"

#include "../support/TempStore.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A headerless file of bytes 1..100 over and over: no sample of either width reads as silence.
QString MakeSource(const TempStore& t, const char* name, int64_t n)
{
    QByteArray bytes(qsizetype(n), 0);
    for (int64_t i = 0; i < n; ++i)
        bytes[qsizetype(i)] = char(1 + i % 100);
    const QString path = t.path(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// The file's owner writes in place and sets the old times back: only the change time tells.
void WriteKeepingTimes(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat was {};
    ASSERT_EQ(::stat(name.constData(), &was), 0);
    ::usleep(20000); // the coarse clock that stamps the change time moves on
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(8);
    f.write("xyz");
    f.close();
    const struct timespec times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
    const sys::FileIdentity now = sys::FileIdentityAt(path);
    ASSERT_EQ(now.MtimeNs, int64_t(was.st_mtim.tv_sec) * 1000000000 + was.st_mtim.tv_nsec);
    ASSERT_EQ(now.Size, int64_t(was.st_size));
}

// One block of len samples of one channel of the source, placed at byte 1.
int32_t PlacedBlock(TempStore& t, int32_t entry, int32_t len, int64_t filePos = 1)
{
    const int32_t b = t.store.BlockCreate(len, BlkSilence);
    t.store.BlockPlaceInFile(b, BlkOrg, entry, filePos);
    t.store.BlockMutable(b).WavPos = 1;
    return b;
}

TEST(SourceChange, ACutSourceFailsAReadOrGivesSilenceWhereAgreedAndIsReportedOnce)
{
    for (const int bits : {8, 16}) {
        TempStore t;
        const int bps = bits / 8;
        const QString path = MakeSource(t, "src.raw", 2 * 1000 * bps);
        const int32_t entry = t.store.OrgFileRegister(path, 2, bits);
        ASSERT_GT(entry, 0);
        const int32_t left = PlacedBlock(t, entry, 1000);
        int heard = 0;
        t.store.SetShortSourceListener([&](int32_t e) {
            EXPECT_EQ(e, entry);
            ++heard;
        });
        EXPECT_EQ(t.store.OrgFileChange(entry), SourceChange::None);

        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(2 * 600 * bps)), 0);
        EXPECT_EQ(t.store.OrgFileChange(entry), SourceChange::Shortened);
        // A command's read fails, as any read error does.
        std::vector<int16_t> failed(1000);
        EXPECT_THROW(t.store.BlockReadInto(left, 1, 1000, failed.data()), StorageError);
        EXPECT_EQ(heard, 1);

        const CutSourcesReadAsSilence agreed(t.store);
        std::vector<int16_t> direct(1000, 77);
        t.store.BlockReadInto(left, 1, 1000, direct.data());
        BlockListReader reader(t.store, std::vector<int32_t>{left});
        std::vector<int16_t> streamed(1000, 77);
        reader.Read(1, 1000, streamed.data());
        EXPECT_EQ(streamed, direct) << bits << " bits";
        for (int i = 0; i < 1000; ++i) {
            if (i < 600)
                ASSERT_NE(direct[size_t(i)], 0) << bits << " bits, sample " << i;
            else
                ASSERT_EQ(direct[size_t(i)], 0) << bits << " bits, sample " << i;
        }
        EXPECT_EQ(heard, 1) << "one report however often it is read";

        // Loaded into memory, the silence is what the block holds from then on.
        t.store.BlockMoveToBuff(left);
        EXPECT_EQ(t.store.Block(left).Samples, direct);
        EXPECT_EQ(t.store.CheckConsistency(), "");
    }
}

TEST(SourceChange, ServerReadsOfACutSourceFail)
{
    TempStore t(0, int64_t(1) << 30, StoreMode::Server);
    const QString path = MakeSource(t, "src.raw", 4000);
    const int32_t entry = t.store.OrgFileRegister(path, 1, 16);
    const int32_t b = PlacedBlock(t, entry, 2000);
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 100), 0);
    const CutSourcesReadAsSilence drawing(t.store); // never in the server
    std::vector<int16_t> out(2000);
    EXPECT_THROW(t.store.BlockReadInto(b, 1, 2000, out.data()), StorageError);
}

TEST(SourceChange, EachKindOfChangeIsToldApart)
{
    const struct {
        const char* what;
        SourceChange want;
        void (*apply)(const QString& path, const QString& other);
    } cases[] = {
        {"cut", SourceChange::Shortened,
         [](const QString& p, const QString&) { ASSERT_EQ(::truncate(QFile::encodeName(p).constData(), 10), 0); }},
        {"written in place", SourceChange::Modified,
         [](const QString& p, const QString&) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.seek(8);
             f.write("xyz");
             // The coarse clock may not have moved since the file was made.
             ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
             f.close();
         }},
        {"written in place, its times set back", SourceChange::Modified,
         [](const QString& p, const QString&) { WriteKeepingTimes(p); }},
        {"replaced by rename", SourceChange::Replaced,
         [](const QString& p, const QString& o) {
             ASSERT_EQ(std::rename(QFile::encodeName(o).constData(), QFile::encodeName(p).constData()), 0);
         }},
        {"removed", SourceChange::Removed, [](const QString& p, const QString&) { ASSERT_TRUE(QFile::remove(p)); }},
    };
    for (const auto& c : cases) {
        TempStore t;
        const QString path = MakeSource(t, "src.raw", 4000);
        const QString other = MakeSource(t, "other.raw", 4000);
        const int32_t entry = t.store.OrgFileRegister(path, 1, 16);
        PlacedBlock(t, entry, 2000);
        c.apply(path, other);
        EXPECT_EQ(t.store.OrgFileChange(entry), c.want) << c.what;
        // What the editor reads of a replaced or removed file is still the file it opened.
        if (c.want == SourceChange::Replaced || c.want == SourceChange::Removed) {
            std::vector<int16_t> out(2000);
            t.store.BlockReadInto(1, 1, 2000, out.data());
            EXPECT_EQ(out[0], int16_t(1 | 2 << 8)) << c.what;
        }
    }
}

// This program's save renamed over another name of the source (a hard link), which
// moves the file's change time: no change, unless the file was changed before it.
TEST(SourceChange, OurRenameOverAnotherNameOfTheSourceIsNoChange)
{
    const struct {
        const char* what;
        bool forged;  // written with its times set back before the rename
        bool ours;    // the store is told of the rename
        bool closed;  // the entry's descriptor was let go: looked at by name
        SourceChange want;
    } cases[] = {
        {"our rename", false, true, false, SourceChange::None},
        {"our rename, looked at by name", false, true, true, SourceChange::None},
        // The rename alone moves the change time: untold, it shows.
        {"a rename not ours", false, false, false, SourceChange::Modified},
        {"written, then our rename", true, true, false, SourceChange::Modified},
        {"written, then our rename, looked at by name", true, true, true, SourceChange::Modified},
    };
    for (const auto& c : cases) {
        TempStore t;
        const QString path = MakeSource(t, "src.raw", 4000);
        const QString alias = t.path(QStringLiteral("alias.raw"));
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(alias).constData()), 0);
        const int32_t entry = t.store.OrgFileRegister(path, 1, 16);
        PlacedBlock(t, entry, 2000);
        if (c.closed)
            t.store.OrgFileReadClose(entry);
        ::usleep(20000); // the coarse clock that stamps the change time moves on
        if (c.forged)
            WriteKeepingTimes(path);
        const QString saved = MakeSource(t, "saved.raw", 100);
        const sys::FileIdentity was = sys::FileIdentityAt(alias);
        ASSERT_EQ(std::rename(QFile::encodeName(saved).constData(), QFile::encodeName(alias).constData()), 0);
        if (c.ours)
            t.store.OrgFilesRenamedOver(was);
        EXPECT_EQ(t.store.OrgFileChange(entry), c.want) << c.what;
    }
}

TEST(SourceChange, AnEntryTakenAgainStartsUnchanged)
{
    TempStore t;
    const QString path = MakeSource(t, "src.raw", 4000);
    const int32_t entry = t.store.OrgFileRegister(path, 1, 16);
    const int32_t b = PlacedBlock(t, entry, 2000);
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 100), 0);
    std::vector<int16_t> out(2000);
    EXPECT_THROW(t.store.BlockReadInto(b, 1, 2000, out.data()), StorageError);
    ASSERT_EQ(t.store.OrgFileChange(entry), SourceChange::Shortened);
    t.store.BlockRelease(b);

    const QString fresh = MakeSource(t, "fresh.raw", 4000);
    const int32_t again = t.store.OrgFileRegister(fresh, 1, 16);
    ASSERT_EQ(again, entry);
    PlacedBlock(t, again, 2000);
    EXPECT_EQ(t.store.OrgFileChange(again), SourceChange::None);
}

TEST(SourceChange, OnlyTheRangeThatReachesPastTheCutCounts)
{
    TempStore t;
    const QString path = MakeSource(t, "src.raw", 4000); // 16-bit mono: 2000 samples
    const int32_t entry = t.store.OrgFileRegister(path, 1, 16);
    const int32_t b = PlacedBlock(t, entry, 2000);
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 3000), 0); // samples 1..1500 left
    EXPECT_TRUE(SourcesCutShort(t.store, {b}, 1, 1500).empty());
    EXPECT_EQ(SourcesCutShort(t.store, {b}, 1400, 1501), std::vector<int32_t>{entry});
    EXPECT_EQ(SourcesCutShort(t.store, {b}, 1, 2000), std::vector<int32_t>{entry});
}

} // namespace
