#include "document/BookmarkSideFile.h"

#include "../support/LongNames.h"

#include <QFileInfo>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

TEST(BookmarkSideFile, NameDropsTheExtensionLettersAndAddsSvBok)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/music/song.wav", "/music/song.SvBok"},
        {"/music/song.mp3", "/music/song.SvBok"},
        {"/music/take.RAW", "/music/take.SvBok"},
        {"/music/clip.au", "/music/clip.SvBok"},
        {"/music/CLIP.AU", "/music/CLIP.SvBok"},
        {"/music/clip.Au", "/music/clip.SvBok"},
        {"/music/x.aiff", "/music/x.aSvBok"},   // not a three-letter extension: three characters all the same
        {"/music/beau", "/music/bSvBok"},       // ends in "au" without the dot
        {"/música/canción.wav", "/música/canción.SvBok"},
        {"ab", "SvBok"},
        {"", "SvBok"},
    };
    for (const auto& [audio, side] : cases)
        EXPECT_EQ(BookmarkSideFileName(QString::fromUtf8(audio)), QString::fromUtf8(side)) << audio;
}

// A side file's name must fit where its audio file's does: names longer than the 255
// bytes a name holds end in a short mark of the whole name instead, so two long
// names that differ only near their end keep two side files.
TEST(BookmarkSideFile, NamesPastTheLimitAreCutAndMarkedAndStayApart)
{
    const QString folder = QStringLiteral("/music/takes");
    const QString fits = QString(248, QLatin1Char('f')) + QStringLiteral(".wav"); // side file of 255 bytes
    EXPECT_EQ(BookmarkSideFileName(folder + QLatin1Char('/') + fits),
              folder + QLatin1Char('/') + QString(248, QLatin1Char('f')) + QStringLiteral(".SvBok"));

    std::vector<QString> sides;
    for (const LongName& c : LongWavNames()) {
        for (const QString& name : {c.name, c.name.left(c.name.size() - 5) + QStringLiteral("Z.wav")}) {
            SCOPED_TRACE(c.what);
            const QString side = BookmarkSideFileName(folder + QLatin1Char('/') + name);
            const QFileInfo info(side);
            EXPECT_EQ(info.path(), folder);
            EXPECT_LE(NameBytes(info.fileName()), 255);
            EXPECT_TRUE(side.endsWith(QStringLiteral(".SvBok")));
            EXPECT_EQ(QString::fromUtf8(QFile::encodeName(side)), side) << "cut between letters";
            EXPECT_EQ(BookmarkSideFileName(folder + QLatin1Char('/') + name), side);
            sides.push_back(side);
        }
    }
    std::sort(sides.begin(), sides.end());
    EXPECT_EQ(std::unique(sides.begin(), sides.end()), sides.end());
}

} // namespace
