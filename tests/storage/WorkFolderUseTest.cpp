// The work folder is held by its descriptor from the moment it is made: another
// user who renames it, or a folder above it, and puts folders and files of their
// own in its place changes nothing. The store goes on reading and writing its own
// block files, and the clean-up deletes only those. A folder opened to everyone
// by its owner takes no new file.

#include "platform/HeldFolder.h"
#include "platform/PrivateFolders.h"
#include "platform/ReplaceFile.h"
#include "storage/FileCarrBuffClass.h"
#include "storage/STD1.h"
#include "storage/WaveBlockMod.h"

#include "../support/BlockLists.h"
#include "../support/OtherUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList Entries(const QString& dir)
{
    QStringList e = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    e.sort();
    return e;
}

// Every file of a folder tree with its bytes, as one map to compare before and after.
std::map<QString, QByteArray> Contents(const QString& dir)
{
    std::map<QString, QByteArray> out;
    for (const QString& name : Entries(dir)) {
        const QString path = dir + QLatin1Char('/') + name;
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
            for (const auto& [sub, bytes] : Contents(path))
                out[name + QLatin1Char('/') + sub] = bytes;
        } else {
            QFile f(path);
            out[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?");
        }
    }
    return out;
}

TEST(WorkFolderUse, AFolderOpenedToEveryoneTakesNoFile)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::unique_ptr<sys::HeldFolder> held = sys::WorkFolderMake(root.path());
    ASSERT_TRUE(held);
    const QString work = held->Path();
    WaveBlockMod store(StoreMode::Editor);
    store.SetWorkDir(work);
    const int32_t b = store.BlockCreate(8, BlkMem);
    store.BlockMutable(b).Samples = SampleBuffer(Ramp(8));
    QTemporaryDir music;
    const QString song = music.filePath(QStringLiteral("song.wav"));
    ReplaceFile::SetNoteFolder(work);
    ASSERT_EQ(::chmod(QFile::encodeName(work).constData(), 0777), 0);

    const QString fault = sys::WorkFolderFault(work);
    EXPECT_EQ(fault, QStringLiteral("The work folder %1 may be written by other users").arg(work));
    try {
        store.BlockWriteToFile(b);
        ADD_FAILURE() << "a block file was written";
    } catch (const StorageError& e) {
        EXPECT_EQ(QString::fromLocal8Bit(e.what()), fault);
    }
    EXPECT_EQ(store.Block(b).Type, BlkMem);
    EXPECT_EQ(store.Block(b).Samples, Ramp(8));
    EXPECT_THROW(store.TmpFileNew(), StorageError);
    EXPECT_EQ(TempFileNameNewIn(work, QStringLiteral(".tmp")), QString());
    ReplaceFile save;
    EXPECT_EQ(save.Create(song), fault);
    EXPECT_EQ(Entries(music.path()), QStringList()) << "a new file beside the target";
    EXPECT_EQ(Entries(work), QStringList()) << "something was written into the folder";
    EXPECT_EQ(store.CheckConsistency(), "");
    ReplaceFile::SetNoteFolder(QString());
}

// What another user may do when the folder above the root is theirs: rename the
// root away and put one of their own in its place, or a link to theirs, holding a
// folder of the work folder's name with block files of the same names and sizes.
struct Swap {
    const char* what;
    const char* script; // run as the other user in the root's parent; argv[1] the root, argv[2] the work folder
};

const Swap Swaps[] = {
    {"the root replaced by a folder of theirs",
     "import os, sys\n"
     "root, work = sys.argv[1], sys.argv[2]\n"
     "os.rename(root, root + '.moved')\n"
     "os.mkdir(root, 0o755); os.mkdir(os.path.join(root, work), 0o755)\n"
     "for n in range(1, 60):\n"
     "    with open(os.path.join(root, work, 'tm%d.tmp' % n), 'wb') as f: f.write(b'\\xd2\\x04' * 4096)\n"},
    {"the root replaced by a link to a folder of theirs",
     "import os, sys\n"
     "root, work = sys.argv[1], sys.argv[2]\n"
     "os.rename(root, root + '.moved')\n"
     "os.mkdir('theirs', 0o777); os.mkdir(os.path.join('theirs', work), 0o777)\n"
     "for n in range(1, 60):\n"
     "    with open(os.path.join('theirs', work, 'tm%d.tmp' % n), 'wb') as f: f.write(b'\\xd2\\x04' * 4096)\n"
     "os.symlink(os.path.abspath('theirs'), root)\n"},
};

TEST(WorkFolderUse, AnotherUsersSwapChangesNothingTheStoreReadsOrWrites)
{
    if (const QString missing = OtherUserMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    for (const Swap& swap : Swaps) {
        SCOPED_TRACE(swap.what);
        // The root's parent is the other user's; the root itself is ours, 0700.
        SharedFolder shared;
        ASSERT_TRUE(shared.isValid());
        const QString parent = shared.filePath(QStringLiteral("theirs"));
        ASSERT_TRUE(QDir().mkdir(parent));
        ASSERT_EQ(::chown(QFile::encodeName(parent).constData(), OtherUid, OtherGid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(parent).constData(), 0755), 0);
        const QString root = parent + QStringLiteral("/root");
        ASSERT_EQ(::mkdir(QFile::encodeName(root).constData(), 0700), 0);

        auto held = sys::WorkFolderMake(root);
        ASSERT_TRUE(held);
        const QString work = held->Path();
        WaveBlockMod store(StoreMode::Editor);
        store.SetWorkDir(work);
        ReplaceFile::SetNoteFolder(work);
        // Three blocks in files, none of them open in the store any more.
        std::vector<std::vector<int16_t>> samples;
        std::vector<int32_t> blocks;
        // And the recorder's file, open since before the swap.
        auto recording = std::make_unique<FileCarrBuffClass>(store);
        for (int i = 0; i < 3; ++i) {
            samples.push_back(Ramp(4096, 1 + 5000 * i));
            const int32_t b = store.BlockCreate(4096, BlkMem);
            store.BlockMutable(b).Samples = SampleBuffer(samples.back());
            store.BlockMutable(b).WavPos = 1;
            store.BlockMoveToFile(b);
            ASSERT_EQ(store.Block(b).Type, BlkTmp);
            store.TmpFileReadClose(store.Block(b).FileNo);
            blocks.push_back(b);
        }

        ASSERT_EQ(AsOtherUser(parent, QStringLiteral("import sys; sys.argv = ['', 'root', '%1']\n").arg(QFileInfo(work).fileName())
                                          + QLatin1String(swap.script)),
                  0);
        const QString moved = root + QStringLiteral(".moved/") + QFileInfo(work).fileName();
        ASSERT_TRUE(QFileInfo(moved).isDir());
        // Everything under the parent but our own folder, moved away within it.
        const auto othersFiles = [&] {
            std::map<QString, QByteArray> c = Contents(parent);
            std::erase_if(c, [](const auto& kv) { return kv.first.startsWith(QStringLiteral("root.moved/")); });
            return c;
        };
        const std::map<QString, QByteArray> theirs = othersFiles();
        ASSERT_EQ(theirs.size(), 59u + (QFileInfo(root).isSymLink() ? 1 : 0));

        // Read back where they lie, written anew, and a save noted: all in our folder.
        for (size_t i = 0; i < blocks.size(); ++i) {
            std::vector<int16_t> got(4096);
            store.BlockReadInto(blocks[i], 1, 4096, got.data());
            EXPECT_EQ(got, samples[i]) << "block " << i;
        }
        // The recorder writes on, and its file, handed to the store, is opened again by name.
        recording->BuffPut(1, Ramp(3000, 9));
        EXPECT_EQ(QFileInfo(recording->FileName1()).path(), work);
        EXPECT_EQ(QFileInfo(moved + QLatin1Char('/') + QFileInfo(recording->FileName1()).fileName()).size(), 6000);
        {
            auto recorded = RecordFileToBlocks(*recording, store);
            ASSERT_EQ(recorded->WaveINos, 3000);
            EXPECT_EQ(ListSamples(*recorded), Ramp(3000, 9));
        }
        recording.reset();
        const int32_t fresh = store.BlockCreate(100, BlkMem);
        store.BlockMutable(fresh).Samples = SampleBuffer(Ramp(100, 77));
        store.BlockMutable(fresh).WavPos = 1;
        store.BlockMoveToFile(fresh);
        store.TmpFileReadClose(store.Block(fresh).FileNo);
        std::vector<int16_t> got(100);
        store.BlockReadInto(fresh, 1, 100, got.data());
        EXPECT_EQ(got, Ramp(100, 77));
        const QString freshName = QFileInfo(store.TmpFile(store.Block(fresh).FileNo).Name).fileName();
        EXPECT_EQ(QFileInfo(moved + QLatin1Char('/') + freshName).size(), 200);
        QTemporaryDir music;
        {
            ReplaceFile save;
            ASSERT_EQ(save.Create(music.filePath(QStringLiteral("song.wav"))), QString());
            EXPECT_EQ(Entries(moved).filter(QStringLiteral(".note")).size(), 1) << Entries(moved).join(' ').toStdString();
        }
        EXPECT_EQ(sys::WorkFolderFault(work), QString());
        EXPECT_EQ(othersFiles(), theirs) << "the other user's files were touched";

        // The clean-up deletes our files through the descriptor; the folder now at
        // our folder's old path is theirs and stays as it is.
        store.TmpFilesDeleteAll();
        EXPECT_FALSE(held->RemoveWithEntries(sys::WorkFolderLockName));
        EXPECT_EQ(Entries(moved), QStringList());
        EXPECT_EQ(othersFiles(), theirs) << "the other user's files were touched";
        ReplaceFile::SetNoteFolder(QString());
        held.reset();
        // Without the descriptor the name would lead to their files.
        EXPECT_EQ(QFileInfo(work + QStringLiteral("/tm1.tmp")).size(), 8192);
        AsOtherUser(parent, QStringLiteral("import shutil, os\n"
                                           "shutil.rmtree('root', ignore_errors=True)\n"
                                           "os.path.islink('root') and os.unlink('root')\n"
                                           "shutil.rmtree('theirs', ignore_errors=True)\n"));
    }
}

TEST(WorkFolderUse, TheFolderGoesAtTheEndOnlyWhileItsPathNamesIt)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    auto held = sys::WorkFolderMake(root.path());
    ASSERT_TRUE(held);
    const QString work = held->Path();
    int fd = -1;
    ASSERT_FALSE(TempFileCreateIn(work, QStringLiteral(".tmp"), &fd).isEmpty());
    ::close(fd);
    const int lock = sys::WorkFolderLock(work);
    ASSERT_GE(lock, 0);
    EXPECT_TRUE(held->RemoveWithEntries(sys::WorkFolderLockName));
    ::close(lock);
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_EQ(Entries(root.path()), QStringList());
}

} // namespace
