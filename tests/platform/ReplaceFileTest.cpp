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
// name that fits too and is still text an outside program is given whole.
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
        QStringList made = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        made.removeAll(c.name);
        ASSERT_EQ(made.size(), 1) << "the new file beside the target";
        EXPECT_LE(NameBytes(made[0]), 255);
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

} // namespace
