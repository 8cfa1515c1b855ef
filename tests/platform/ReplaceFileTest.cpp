#include "platform/ReplaceFile.h"

#include "../support/LongNames.h"
#include "../support/OtherUser.h"
#include "../support/RawFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies from another file sit between writes in order, and a copy past the end of
// its file says how far it got: the next write goes on from there.
TEST(ReplaceFile, CopiesFromAnotherFileContinueBetweenWrites)
{
    QTemporaryDir dir;
    QByteArray source;
    for (int i = 0; i < 300000; ++i)
        source.append(char(i * 7 + i / 251));
    const QString src = dir.filePath(QStringLiteral("src.bin"));
    ASSERT_TRUE(WriteAllBytes(src, source));
    const int fd = ::open(QFile::encodeName(src).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    const QString target = dir.filePath(QStringLiteral("out.bin"));
    ReplaceFile f;
    ASSERT_EQ(f.Create(target), QString());
    ASSERT_EQ(f.Write("head", 4), 0);
    int64_t copied = -1;
    EXPECT_EQ(f.CopyFrom(fd, 45, 200001, &copied), 0);
    EXPECT_EQ(copied, 200001);
    ASSERT_EQ(f.Write("mid", 3), 0);
    EXPECT_EQ(f.CopyFrom(fd, 299990, 50, &copied), ENODATA);
    EXPECT_EQ(copied, 10);
    ASSERT_EQ(f.Write("tail", 4), 0);
    ASSERT_EQ(f.Finish(), QString());
    ASSERT_EQ(f.Replace(), 0);
    ::close(fd);

    EXPECT_EQ(ReadAllBytes(target),
              QByteArray("head") + source.mid(45, 200001) + "mid" + source.mid(299990) + QByteArray("tail"));
    EXPECT_EQ(ReadAllBytes(src), source);
}

// Every name the file system takes can be replaced; the new file beside it has a
// name that fits too.
TEST(ReplaceFile, NamesAtTheLengthLimitAreReplaced)
{
    for (const LongName& c : LongWavNames()) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString target = dir.filePath(c.name);
        ASSERT_LE(NameBytes(c.name), 255);
        ASSERT_TRUE(WriteAllBytes(target, "old"));
        ReplaceFile f;
        ASSERT_EQ(f.Create(target), QString());
        const QStringList beside = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        ASSERT_EQ(beside.size(), 2);
        for (const QString& name : beside)
            EXPECT_LE(NameBytes(name), 255);
        ASSERT_EQ(f.Write("new", 3), 0);
        ASSERT_EQ(f.Finish(), QString());
        ASSERT_EQ(f.Replace(), 0);
        EXPECT_EQ(ReadAllBytes(target), QByteArray("new"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{c.name});
    }
}

struct PlantedName {
    const char* what;
    mode_t folderMode;
    const char* plant;  // the other user's python, run in the shared folder
    const char* name;   // the name saved under
    bool refused;
    const char* victim; // a file the save must leave as it was, in the shared folder ("" when mine)
};

// The other user's names at the place a save writes: their links are never followed,
// their files in a sticky folder never replaced; outside one, replacing keeps the
// owner. Whatever a link leads to keeps its own bytes.
TEST(ReplaceFile, AnotherUsersNamesAreNeitherFollowedNorReplacedInASharedFolder)
{
    const QString missing = OtherUserMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const PlantedName cases[] = {
        {"their link to my file", 01777, "import os, sys; os.symlink(sys.argv[1], 'take.SvBok')", "take.SvBok", true, ""},
        {"their link to their empty file", 01777,
         "import os, sys; os.close(os.open('theirs', os.O_CREAT | os.O_WRONLY, 0o600)); os.symlink('theirs', 'out.wav')",
         "out.wav", true, "theirs"},
        {"their dangling link", 01777, "import os; os.symlink('gone', 'new.wav')", "new.wav", true, ""},
        {"their file in a sticky folder", 01777, "open('report.wav', 'wb').write(b'theirs')", "report.wav", true,
         "report.wav"},
        {"their file outside a sticky folder", 0777, "open('report.wav', 'wb').write(b'theirs')", "report.wav", false,
         ""},
    };
    for (const PlantedName& c : cases) {
        SCOPED_TRACE(c.what);
        SharedFolder shared(c.folderMode);
        ASSERT_TRUE(shared.isValid());
        QTemporaryDir mine;
        const QString myFile = mine.filePath(QStringLiteral("private.wav"));
        ASSERT_TRUE(WriteAllBytes(myFile, "my own bytes"));
        ASSERT_EQ(::chmod(QFile::encodeName(myFile).constData(), 0600), 0);
        // The other user passes into my folder to name my file, as they would in /home.
        ASSERT_EQ(::chmod(QFile::encodeName(mine.path()).constData(), 0711), 0);
        const QString script = QString::fromLatin1(c.plant).replace(QStringLiteral("sys.argv[1]"), QLatin1Char('\'') + myFile + QLatin1Char('\''));
        ASSERT_EQ(AsOtherUser(shared.path(), script), 0);
        const QString victim = *c.victim ? shared.filePath(QLatin1String(c.victim)) : QString();
        const QByteArray victimBytes = victim.isEmpty() ? QByteArray() : ReadAllBytes(victim);
        const QString name = shared.filePath(QLatin1String(c.name));

        const ReplaceFile::Target look = ReplaceFile::Look(name);
        EXPECT_EQ(look.Refusal.isEmpty(), !c.refused) << look.Refusal.toStdString();
        ReplaceFile f;
        const QString why = f.Create(name);
        EXPECT_EQ(f.Refused(), c.refused);
        if (c.refused) {
            EXPECT_EQ(why, look.Refusal);
            EXPECT_TRUE(why.startsWith(name + QLatin1Char(' '))) << why.toStdString();
            EXPECT_TRUE(why.contains(QStringLiteral("another user (nobody)"))) << why.toStdString();
            EXPECT_TRUE(why.contains(QStringLiteral("Please choose another name."))) << why.toStdString();
        } else {
            ASSERT_EQ(why, QString());
            ASSERT_EQ(f.Write("new", 3), 0);
            ASSERT_EQ(f.Finish(), QString());
            ASSERT_EQ(f.Replace(), 0);
            EXPECT_EQ(ReadAllBytes(name), QByteArray("new"));
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(name).constData(), &st), 0);
            EXPECT_EQ(st.st_uid, OtherUid) << "replacing a file keeps its owner";
        }
        EXPECT_EQ(ReadAllBytes(myFile), QByteArray("my own bytes"));
        if (!victim.isEmpty()) {
            EXPECT_EQ(ReadAllBytes(victim), victimBytes);
        }
        // Nothing half-made is left beside the name.
        const QStringList left = QDir(shared.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& e : left)
            EXPECT_FALSE(e.startsWith(QLatin1Char('.'))) << e.toStdString();
    }
}

// A link of this user's own is written through: the file it leads to is replaced,
// keeps its mode, and is the one Look names; the link stays a link. A dangling one
// is replaced itself, as before.
TEST(ReplaceFile, ALinkOfThisUsersOwnIsWrittenThrough)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("elsewhere/real.wav"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(real).path()));
    ASSERT_TRUE(WriteAllBytes(real, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0600), 0);
    const QString link = dir.filePath(QStringLiteral("link.wav"));
    ASSERT_EQ(::symlink("elsewhere/real.wav", QFile::encodeName(link).constData()), 0);
    const QString chained = dir.filePath(QStringLiteral("chained.wav"));
    ASSERT_EQ(::symlink("link.wav", QFile::encodeName(chained).constData()), 0);

    const ReplaceFile::Target look = ReplaceFile::Look(chained);
    EXPECT_EQ(look.Refusal, QString());
    EXPECT_TRUE(look.Exists);
    EXPECT_EQ(look.Path, QFileInfo(real).canonicalFilePath());
    ReplaceFile f;
    ASSERT_EQ(f.Create(chained), QString());
    ASSERT_EQ(f.Write("new", 3), 0);
    ASSERT_EQ(f.Finish(), QString());
    ASSERT_EQ(f.Replace(), 0);
    EXPECT_EQ(ReadAllBytes(real), QByteArray("new"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(chained).isSymLink());

    const QString dangling = dir.filePath(QStringLiteral("dangling.wav"));
    ASSERT_EQ(::symlink("nowhere/none.wav", QFile::encodeName(dangling).constData()), 0);
    EXPECT_EQ(ReplaceFile::Look(dangling).Path, dangling);
    ReplaceFile g;
    ASSERT_EQ(g.Create(dangling), QString());
    ASSERT_EQ(g.Write("x", 1), 0);
    ASSERT_EQ(g.Finish(), QString());
    ASSERT_EQ(g.Replace(), 0);
    EXPECT_FALSE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(ReadAllBytes(dangling), QByteArray("x"));
}

// A name free when the new file was made, taken by another user's link before the
// rename, is neither followed nor replaced: the save fails, their link and what it
// leads to are as they were.
TEST(ReplaceFile, ALinkPlantedDuringTheSaveIsNotReplaced)
{
    const QString missing = OtherUserMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    SharedFolder shared;
    ASSERT_TRUE(shared.isValid());
    const QString name = shared.filePath(QStringLiteral("late.wav"));
    ReplaceFile f;
    ASSERT_EQ(f.Create(name), QString());
    ASSERT_EQ(f.Write("mine", 4), 0);
    ASSERT_EQ(f.Finish(), QString());
    ASSERT_EQ(AsOtherUser(shared.path(), QStringLiteral("import os; open('theirs', 'wb').write(b'theirs'); "
                                                        "os.symlink('theirs', 'late.wav')")),
              0);
    EXPECT_EQ(f.Replace(), EEXIST);
    EXPECT_TRUE(QFileInfo(name).isSymLink());
    EXPECT_EQ(ReadAllBytes(shared.filePath(QStringLiteral("theirs"))), QByteArray("theirs"));
    EXPECT_EQ(QDir(shared.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 2);
}

struct FolderLinkCase {
    const char* what;
    const char* plant; // the other user's python in the shared folder; MINE is our private folder
    const char* name;  // saved under, in the shared folder
    const char* link;  // the link the refusal names, in the shared folder
};

// The other user's link at a folder on the way to the name is never followed,
// whatever it leads to and however it is reached: nothing is written where it
// leads, and the refusal names that link and its owner.
TEST(ReplaceFile, AnotherUsersLinkAtAFolderOnTheWayIsNotFollowed)
{
    const QString missing = OtherUserMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const FolderLinkCase cases[] = {
        {"onto a file of ours", "import os; os.symlink(MINE, 'd')", "d/x.wav", "d"},
        {"onto a new name", "import os; os.symlink(MINE, 'd')", "d/new.wav", "d"},
        {"two folders deep", "import os; os.mkdir('a'); os.symlink(MINE, 'a/d')", "a/d/x.wav", "a/d"},
        {"through their link to their link", "import os; os.symlink(MINE, 'd'); os.symlink('d', 'e')", "e/x.wav", "e"},
        {"back out through '..'", "import os; os.mkdir('a'); os.symlink(MINE + '/sub', 'a/d')", "a/d/../x.wav", "a/d"},
    };
    for (const FolderLinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        SharedFolder shared;
        ASSERT_TRUE(shared.isValid());
        QTemporaryDir mine;
        ASSERT_TRUE(QDir(mine.path()).mkdir(QStringLiteral("sub")));
        const QString myFile = mine.filePath(QStringLiteral("x.wav"));
        ASSERT_TRUE(WriteAllBytes(myFile, "my own bytes"));
        const QString script = QString::fromLatin1(c.plant).replace(QStringLiteral("MINE"), QLatin1Char('\'') + mine.path() + QLatin1Char('\''));
        ASSERT_EQ(AsOtherUser(shared.path(), script), 0);
        const QStringList before = QDir(mine.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QString name = shared.filePath(QLatin1String(c.name));

        const ReplaceFile::Target look = ReplaceFile::Look(name);
        const QString link = QFileInfo(shared.filePath(QLatin1String(c.link))).absoluteFilePath();
        EXPECT_TRUE(look.Refusal.startsWith(link + QStringLiteral(" is a symbolic link of another user (nobody)")))
            << look.Refusal.toStdString();
        ReplaceFile f;
        EXPECT_EQ(f.Create(name), look.Refusal);
        EXPECT_TRUE(f.Refused());
        EXPECT_EQ(ReadAllBytes(myFile), QByteArray("my own bytes"));
        EXPECT_EQ(QDir(mine.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
}

// Folder links of this user's own are followed as the kernel follows them, ".."
// from where they lead: the name Look gives and the file replaced are the real
// ones, which keep their mode without set-id or sticky bits.
TEST(ReplaceFile, FolderLinksOfThisUsersOwnLeadToTheFileReplaced)
{
    QTemporaryDir dir;
    const QString real = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/real");
    ASSERT_TRUE(QDir().mkpath(real + QStringLiteral("/sub")));
    ASSERT_EQ(::symlink("real/sub", QFile::encodeName(dir.filePath(QStringLiteral("ln"))).constData()), 0);
    ASSERT_TRUE(WriteAllBytes(real + QStringLiteral("/x.wav"), "old x"));
    ASSERT_EQ(::chmod(QFile::encodeName(real + QStringLiteral("/x.wav")).constData(), 06751), 0);
    ASSERT_TRUE(WriteAllBytes(dir.filePath(QStringLiteral("x.wav")), "not this one"));

    const struct {
        const char* name;
        const char* replaced; // under real/
        bool exists;
    } rows[] = {
        {"ln/../x.wav", "x.wav", true},
        {"ln/new.wav", "sub/new.wav", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QString name = dir.filePath(QLatin1String(r.name));
        const QString replaced = real + QLatin1Char('/') + QLatin1String(r.replaced);
        const ReplaceFile::Target look = ReplaceFile::Look(name);
        EXPECT_EQ(look.Refusal, QString());
        EXPECT_EQ(look.Exists, r.exists);
        EXPECT_EQ(look.Path, replaced);
        ReplaceFile f;
        ASSERT_EQ(f.Create(name), QString());
        ASSERT_EQ(f.Write("new", 3), 0);
        ASSERT_EQ(f.Finish(), QString());
        ASSERT_EQ(f.Replace(), 0);
        EXPECT_EQ(ReadAllBytes(replaced), QByteArray("new"));
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real + QStringLiteral("/x.wav")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(ReadAllBytes(dir.filePath(QStringLiteral("x.wav"))), QByteArray("not this one"));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("ln"))).isSymLink());
    // A name without links is named as given.
    EXPECT_EQ(ReplaceFile::Look(dir.filePath(QStringLiteral("x.wav"))).Path, dir.filePath(QStringLiteral("x.wav")));
}

// In a folder the other user may write, they rename the new file aside and put a
// link of theirs at its name before the rename: the save fails, and their link is
// neither moved to the target nor removed.
TEST(ReplaceFile, ANewFileTakenOverBeforeTheRenameIsNotRenamed)
{
    const QString missing = OtherUserMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    SharedFolder shared(0777);
    ASSERT_TRUE(shared.isValid());
    const QString name = shared.filePath(QStringLiteral("out.wav"));
    ReplaceFile f;
    ASSERT_EQ(f.Create(name), QString());
    ASSERT_EQ(f.Write("mine", 4), 0);
    ASSERT_EQ(f.Finish(), QString());
    ASSERT_EQ(AsOtherUser(shared.path(), QStringLiteral("import os\n"
                                                        "new = [n for n in os.listdir('.') if n.startswith('.out.wav.')][0]\n"
                                                        "os.rename(new, 'aside')\n"
                                                        "os.symlink('/etc/passwd', new)\n")),
              0);
    EXPECT_EQ(f.Replace(), ENOENT);
    EXPECT_FALSE(QFileInfo::exists(name) || QFileInfo(name).isSymLink());
    const QStringList left = QDir(shared.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    ASSERT_EQ(left.size(), 2);
    for (const QString& e : left) {
        if (e != QLatin1String("aside")) {
            EXPECT_TRUE(QFileInfo(shared.filePath(e)).isSymLink()) << e.toStdString();
        }
    }
}

} // namespace
