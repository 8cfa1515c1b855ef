#include "platform/System.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(System, FoldersFollowXdg)
{
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    EXPECT_EQ(sys::SettingsDir(), QString::fromLocal8Bit(config) + QStringLiteral("/SonveraWaveEditor"));
    EXPECT_EQ(sys::WorkDir(), QString::fromLocal8Bit(data) + QStringLiteral("/SonveraWaveEditor/Work"));
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(sys::SettingsDir(), QDir::homePath() + QStringLiteral("/.config/SonveraWaveEditor"));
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
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(sys::MakeDirs(deep)) << "existing is fine";
    EXPECT_FALSE(sys::MakeDirs(QString()));
}

} // namespace
