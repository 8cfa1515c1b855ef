// The work folder is checked to be this user's own each time a file is made in it
// after start-up: a folder opened to others, or swapped by another user for a link
// or a folder of their own, takes no block file, no reserved name and no save note.

#include "platform/PrivateFolders.h"
#include "platform/ReplaceFile.h"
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
#include <string>

#include <sys/stat.h>

namespace {

QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

struct Spoil {
    const char* what;
    bool otherUser; // done by another user, so root only
    std::function<void(const QString& root, const QString& work)> apply;
};

// What another user may do in a root anyone may write to without the sticky bit.
const char* const SwapForLink = "import os, sys\n"
                                "w = sys.argv[1]\n"
                                "os.rename(w, w + '.moved')\n"
                                "os.mkdir('theirs', 0o777); os.chmod('theirs', 0o777)\n"
                                "os.symlink(os.path.abspath('theirs'), w)\n";
const char* const SwapForFolder = "import os, sys\n"
                                  "w = sys.argv[1]\n"
                                  "os.rename(w, w + '.moved')\n"
                                  "os.mkdir(w, 0o700)\n";

int RunAsOther(const QString& root, const char* script, const QString& work)
{
    // The folder's name reaches the script as its argument.
    return AsOtherUser(root, QStringLiteral("import sys; sys.argv = ['', %1]\n").arg(
                                 QStringLiteral("'") + QFileInfo(work).fileName() + QStringLiteral("'"))
                                 + QLatin1String(script));
}

TEST(WorkFolderUse, AFolderThatIsNoLongerThisUsersOwnTakesNoFile)
{
    const std::vector<Spoil> spoils = {
        {"opened to everyone", false,
         [](const QString&, const QString& w) { ASSERT_EQ(::chmod(QFile::encodeName(w).constData(), 0777), 0); }},
        {"swapped for a link to a folder of its own", false,
         [](const QString& root, const QString& w) {
             const QString mine = root + QStringLiteral("/elsewhere");
             ASSERT_TRUE(QDir().mkdir(mine));
             ASSERT_TRUE(QDir().rename(w, w + QStringLiteral(".moved")));
             ASSERT_TRUE(QFile::link(mine, w));
         }},
        {"swapped by another user for a link to theirs", true,
         [](const QString& root, const QString& w) { ASSERT_EQ(RunAsOther(root, SwapForLink, w), 0); }},
        {"swapped by another user for a folder of theirs", true,
         [](const QString& root, const QString& w) { ASSERT_EQ(RunAsOther(root, SwapForFolder, w), 0); }},
    };
    const QString otherMissing = OtherUserMissing();
    for (const Spoil& spoil : spoils) {
        SCOPED_TRACE(spoil.what);
        if (spoil.otherUser && !otherMissing.isEmpty())
            continue;
        SharedFolder root(0777);
        ASSERT_TRUE(root.isValid());
        const QString work = sys::WorkFolderMake(root.path());
        ASSERT_FALSE(work.isEmpty());
        WaveBlockMod store(StoreMode::Editor);
        store.SetWorkDir(work);
        const int32_t b = store.BlockCreate(8, BlkMem);
        store.BlockMutable(b).Samples = SampleBuffer(Ramp(8));
        QTemporaryDir music;
        const QString song = music.filePath(QStringLiteral("song.wav"));
        ReplaceFile::SetNoteFolder(work);
        spoil.apply(root.path(), work);
        if (HasFatalFailure())
            return;
        const QString fault = sys::WorkFolderFault(work);
        ASSERT_FALSE(fault.isEmpty());
        EXPECT_TRUE(fault.startsWith(QStringLiteral("The work folder ") + work + QLatin1Char(' '))) << fault.toStdString();
        const QStringList before = Entries(work);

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

        EXPECT_EQ(Entries(work), before) << "something was written into the folder";
        EXPECT_EQ(store.CheckConsistency(), "");
        ReplaceFile::SetNoteFolder(QString());
    }
    // For comparison: in a root with the sticky bit the same swap is refused.
    if (otherMissing.isEmpty()) {
        SharedFolder sticky(01777);
        const QString work = sys::WorkFolderMake(sticky.path());
        ASSERT_FALSE(work.isEmpty());
        EXPECT_NE(RunAsOther(sticky.path(), SwapForLink, work), 0);
        EXPECT_EQ(sys::WorkFolderFault(work), QString());
    }
}

} // namespace
