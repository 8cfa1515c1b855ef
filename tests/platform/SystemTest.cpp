/*
 * Checks the `sys` functions against the running machine: folder locations, memory, free disk
 * space and folder creation. The folder test reads and briefly changes the process environment,
 * while the others work mostly in temporary directories. Part of the last test runs only as root.
 */
#include "platform/System.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(System, FoldersFollowXdg)
{
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    EXPECT_EQ(sys::SettingsDir(), QString::fromLocal8Bit(config) + QStringLiteral("/SonveraWaveEditor"));
    EXPECT_EQ(sys::WorkDir(), QString::fromLocal8Bit(data) + QStringLiteral("/SonveraWaveEditor/Work"));
    // A relative path in this variable is passed over, so the settings fall back to `.config` in
    // the home folder.
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(sys::SettingsDir(), QDir::homePath() + QStringLiteral("/.config/SonveraWaveEditor"));
    // The environment belongs to the whole process, so the old value goes back before other tests
    // read it.
    qputenv("XDG_CONFIG_HOME", config);
    EXPECT_FALSE(sys::SystemTempDir().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(sys::ProgramDir()).isDir());
}

TEST(System, MemoryAndDisk)
{
    EXPECT_GT(sys::PhysicalMemoryBytes(), int64_t(1) << 27);
    EXPECT_GE(sys::MemoryLoadPercent(), 0);
    EXPECT_LE(sys::MemoryLoadPercent(), 100);
    QTemporaryDir dir;
    EXPECT_GT(sys::FreeDiskBytes(dir.path()), 0);
    EXPECT_EQ(sys::FreeDiskBytes(QStringLiteral("/no/such/folder")), -1);
}

TEST(System, MakeDirsCreatesPrivateFolders)
{
    QTemporaryDir dir;
    const QString deep = dir.filePath(QStringLiteral("a/b/c"));
    EXPECT_TRUE(sys::MakeDirs(deep));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(deep).constData(), &st), 0);
    // The mask drops the file type bits, leaving permissions that must be the owner's alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(sys::MakeDirs(deep)) << "existing is fine";
    EXPECT_FALSE(sys::MakeDirs(QString()));
}

// A folder that cannot be made says why, another user's link on the way included.
TEST(System, MakeDirsTellsWhyNot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile(dir.filePath(QStringLiteral("file"))).open(QIODevice::WriteOnly));
    QString why;
    EXPECT_FALSE(sys::MakeDirs(dir.filePath(QStringLiteral("file/a")), 0700, &why));
    EXPECT_EQ(why, QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    // Only root can give a link to another user, so an ordinary run ends here.
    if (::geteuid() != 0)
        return;
    // The link points to its own folder, so following it would create `a` directly in `dir`; the
    // last check shows that nothing was.
    const QByteArray link = QFile::encodeName(dir.filePath(QStringLiteral("theirs")));
    ASSERT_EQ(::symlink(".", link.constData()), 0);
    ASSERT_EQ(::lchown(link.constData(), 65534, 65534), 0);
    why.clear();
    EXPECT_FALSE(sys::MakeDirs(dir.filePath(QStringLiteral("theirs/a/b")), 0700, &why));
    EXPECT_EQ(why, dir.filePath(QStringLiteral("theirs")) + QStringLiteral(" is a symbolic link of another user (nobody)"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a"))));
}

} // namespace
