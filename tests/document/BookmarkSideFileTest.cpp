#include "document/BookmarkSideFile.h"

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

} // namespace
