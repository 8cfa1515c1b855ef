#include "platform/ReplaceFile.h"

#include "../support/LongNames.h"
#include "../support/RawFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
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
        const QString tmp = f.PathForOthers();
        EXPECT_EQ(QFileInfo(tmp).path(), dir.path());
        EXPECT_LE(NameBytes(QFileInfo(tmp).fileName()), 255);
        EXPECT_TRUE(QFileInfo::exists(tmp)) << "the text names the file made";
        ASSERT_TRUE(WriteAllBytes(tmp, "new"));
        f.OthersDone();
        ASSERT_EQ(f.Finish(), QString());
        ASSERT_EQ(f.Replace(), 0);
        EXPECT_EQ(ReadAllBytes(target), QByteArray("new"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{c.name});
    }
}

} // namespace
