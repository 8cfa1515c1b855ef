/*
 * Exercises the settings files and the file helpers against a real file system. The settings tests
 * write into the folder given by sys::SettingsDir(), and what one writes stays there for the next.
 * The helper tests work in temporary folders that vanish at the end of the test. Those that
 * redirect AppTmpDir, TempRootDir or TMPDIR save the old value first and put it back last, because
 * this state is shared by the whole process.
 */
#include "storage/STD1.h"

#include "platform/System.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>
#include <thread>

namespace {

// Creates the file or replaces its content. The function must return void for ASSERT_TRUE to
// compile, and a failed open leaves only this helper, not the calling test.
void touch(const QString& path, const QByteArray& data = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

TEST(Settings, EmptySectionAndKeyMeanGeneralAndEnd)
{
    // The default comes back only while the settings hold no END key under General, so this read
    // has to precede the write below.
    EXPECT_EQ(SettingRead(QString(), QString(), QStringLiteral("x")), QStringLiteral("x"));
    ASSERT_TRUE(SettingWrite(QString(), QStringLiteral("END"), QStringLiteral("e")));
    EXPECT_EQ(SettingRead(QString(), QString(), QStringLiteral("x")), QStringLiteral("e"));
    ASSERT_TRUE(SettingWrite(QString(), QStringLiteral("K"), QStringLiteral("1")));
    // Section and key are found whatever their case: general/k reads what was stored as General/K.
    EXPECT_EQ(SettingRead(QStringLiteral("general"), QStringLiteral("k"), QString()), QStringLiteral("1"));
    QFile f(ProgramIniPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The raw text shows that the empty section was written under the name General, with the keys
    // in the order they were added.
    EXPECT_TRUE(f.readAll().contains("[General]\nEND=e\nK=1\n"));
    EXPECT_TRUE(ProgramIniPath().startsWith(sys::SettingsDir()));
}

TEST(Settings, LongValuesComeBackWhole)
{
    const QString path = QStringLiteral("/music/") + QString(150, QLatin1Char('a')) + QStringLiteral(".wav");
    ASSERT_TRUE(SettingWrite(QStringLiteral("LastFiles"), QStringLiteral("1"), path));
    EXPECT_EQ(SettingRead(QStringLiteral("LastFiles"), QStringLiteral("1"), QString()), path);
    EXPECT_EQ(SettingReadLongText(QStringLiteral("LastFiles"), QStringLiteral("1"), QString()), path);
    // Each round overwrites the same key, so a shorter or longer value must fully replace the one
    // before it.
    for (int len : {48, 49, 50, 1200}) {
        const QString v(len, QLatin1Char('v'));
        ASSERT_TRUE(IniFileWrite(QStringLiteral("I Know"), QStringLiteral("tip"), v, QStringLiteral("UserGuide.ini")));
        EXPECT_EQ(IniFileRead(QStringLiteral("I Know"), QStringLiteral("tip"), QStringLiteral("No"), QStringLiteral("UserGuide.ini")), v);
    }
    EXPECT_TRUE(QFileInfo::exists(sys::SettingsDir() + QStringLiteral("/UserGuide.ini")));
}

TEST(Settings, FileNameWithLineFeedCannotAddLines)
{
    // Written as it stands, this value would put a section header and a TmpDir0 line of its own
    // into the file. The write is refused, and the read below shows that no such setting appeared.
    EXPECT_FALSE(SettingWrite(QStringLiteral("LastFiles"), QStringLiteral("2"), QStringLiteral("/a\n[General]\nTmpDir0=/etc")));
    EXPECT_EQ(SettingRead(QStringLiteral("General"), QStringLiteral("TmpDir0"), QStringLiteral("none")), QStringLiteral("none"));
}

TEST(FileHelpers, FileExists)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.wav"));
    touch(file);
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(QStringLiteral("   ")));
    EXPECT_FALSE(FileExists(QString()));
    // A folder does not count as a file, even though the path exists.
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_FALSE(FileExists(dir.filePath(QStringLiteral("missing.wav"))));
    EXPECT_FALSE(FileExists(dir.filePath(QStringLiteral("A.wav")))) << "names are case-sensitive";
}

TEST(FileHelpers, FileDeleteIfExists)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.tmp"));
    touch(file);
    // True means that no file is left under the name, so an empty name succeeds as well.
    EXPECT_TRUE(FileDeleteIfExists(QString()));
    EXPECT_TRUE(FileDeleteIfExists(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(FileDeleteIfExists(file)) << "already gone";
    // Root may delete regardless of folder permissions, so the refusal can only be seen as another
    // user.
    if (geteuid() != 0) {
        touch(file);
        // Deleting needs write permission on the folder, not on the file. It is taken away after
        // touch, which needs it too, and returned below so that the temporary folder can be
        // cleaned up.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(FileDeleteIfExists(file));
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST(FileHelpers, TempFileNameNewReservesFreshNames)
{
    QTemporaryDir dir;
    const QString saved = AppTmpDir;
    AppTmpDir = dir.path();
    // Occupy the next few names: they must be skipped, not reused.
    const QString first = TempFileNameNew();
    ASSERT_FALSE(first.isEmpty());
    // Drops the leading "tm" to get the number. If the first name is tm7.tmp, the loop occupies
    // tm8 to tm10 and the next call must give tm11.
    const int n = QFileInfo(first).completeBaseName().mid(2).toInt();
    for (int i = 1; i <= 3; ++i)
        touch(dir.filePath(QStringLiteral("tm%1.tmp").arg(n + i)), "keep");
    const QString second = TempFileNameNew();
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("tm%1.tmp").arg(n + 4));
    for (int i = 1; i <= 3; ++i) {
        QFile f(dir.filePath(QStringLiteral("tm%1.tmp").arg(n + i)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("keep")) << "an existing file was touched";
    }
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(second).constData(), &st), 0);
    // The call creates the file itself, empty and open to its owner alone, which is what keeps the
    // name reserved.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);

    // Many threads at once: every name handed out is distinct and exists.
    std::vector<QString> names(8 * 50);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                names[size_t(t * 50 + i)] = TempFileNameNew();
        });
    for (auto& th : threads)
        th.join();
    std::set<QString> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size());
    for (const QString& name : names)
        EXPECT_TRUE(QFileInfo::exists(name));

    AppTmpDir = dir.filePath(QStringLiteral("missing"));
    // With no folder to create the file in, the result is an empty name.
    EXPECT_EQ(TempFileNameNew(), QString());
    AppTmpDir = saved;
}

TEST(FileHelpers, FileTruncate)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("r.tmp"));
    touch(file, QByteArray(1000, 'a'));
    FileTruncate(file, 100);
    EXPECT_EQ(QFileInfo(file).size(), 100);
    // The size is set exactly, so a shorter file grows: 100 bytes become 4096.
    FileTruncate(file, 4096);
    EXPECT_EQ(QFileInfo(file).size(), 4096);
    // A missing file is left missing, not created at the requested size.
    FileTruncate(dir.filePath(QStringLiteral("none.tmp")), 10);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none.tmp"))));
}

TEST(FileHelpers, TempPathInitFallsBackToProgramFolder)
{
    const QByteArray saved = qgetenv("TMPDIR");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("not-a-folder"));
    touch(file);
    // Neither a plain file nor a missing path can serve as the temporary folder, so both end at
    // AppPathDir.
    for (const QString& bad : {file, dir.filePath(QStringLiteral("nothing-here"))}) {
        qputenv("TMPDIR", QFile::encodeName(bad));
        TempPathInit();
        EXPECT_EQ(SysTempDir, AppPathDir) << bad.toStdString();
    }
    qputenv("TMPDIR", QFile::encodeName(dir.path() + QStringLiteral("/")));
    TempPathInit();
    // The canonical path is compared because the temporary folder may be reached through a
    // symbolic link.
    EXPECT_EQ(SysTempDir, QDir(dir.path()).canonicalPath());
    EXPECT_FALSE(SysTempDir.endsWith(QLatin1Char('/')));
    qputenv("TMPDIR", saved);
    // Run once more so that SysTempDir stops naming the folder about to be removed.
    TempPathInit();
}

TEST(FileHelpers, TempDiskFreeSpace)
{
    const QString saved = TempRootDir;
    TempRootDir = QStringLiteral("/nonexistent/folder/here");
    // A folder that does not exist reports 0 bytes free.
    EXPECT_EQ(TempDiskFreeSpace(), 0);
    QTemporaryDir dir;
    TempRootDir = dir.path();
    EXPECT_GT(TempDiskFreeSpace(), 0);
    TempRootDir = saved;
}

} // namespace
