// Opening an audio file finds its bookmarks: the side file, else the old ".bok".
#include "SideFileFixture.h"
#include "bookmarks/BookmarksServices.h"
#include "platform/ServicesOverride.h"
#include "program/DocumentSlots.h"
#include "program/ProgramEditorHost.h"
#include "program/ProgramServices.h"
#include "program/SaveCommands.h"

namespace {

TEST_F(SideFileTest, OpenFindsTheSideFileThenTheBokFile)
{
    auto sideWith = [](const QString& name) {
        return QJsonObject{{"version", "1"}, {"marks", MarksJson({Mark(name, "", 1, 2)})}};
    };
    auto bokWith = [](const QString& name) {
        return QJsonObject{{"bok", true}, {"marks", MarksJson({Mark(name, "", 1, 2)})}};
    };
    // Both names come from the audio path with its extension replaced, so song.wav leads to
    // song.SvBok first and song.bok second. The last case holds two near misses, one that keeps
    // the .mp3 and one that lacks the dot, and neither may load.
    const struct {
        const char* audio;
        std::vector<std::pair<QString, QJsonObject>> files;
        QString loaded; // empty: nothing loaded
    } cases[] = {
        {"song.wav", {{"song.SvBok", sideWith("from side file")}, {"song.bok", bokWith("from bok")}}, "from side file"},
        {"song.wav", {{"song.bok", bokWith("from bok")}}, "from bok"},
        {"clip.au", {{"clip.SvBok", sideWith("clip side file")}, {"clip.bok", bokWith("clip bok")}}, "clip side file"},
        {"clip.au", {{"clip.bok", bokWith("clip bok")}}, "clip bok"},
        {"song.mp3", {{"song.mp3.SvBok", sideWith("wrong name")}, {"songSvBok", sideWith("wrong too")}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.audio);
        // A new folder for each case keeps the files of one case from being found by the next.
        QTemporaryDir folder;
        for (const auto& [name, spec] : c.files)
            ASSERT_TRUE(py.Write(spec, folder.filePath(name)));
        // The slot outlives the pass: bookmarks left from the case before would break the count of
        // 1 and could bring up the merge question.
        Set().Clear();
        BoxLog log;
        BookmarkSideFileLoad(folder.filePath(QString::fromLatin1(c.audio)), slot);
        EXPECT_TRUE(log.boxes.isEmpty()) << qPrintable(log.boxes.join('|'));
        if (c.loaded.isEmpty()) {
            EXPECT_EQ(Set().Count, 0);
        } else {
            // Stops here on a wrong count, because Items[0] must not be read from an empty list.
            ASSERT_EQ(Set().Count, 1);
            EXPECT_EQ(Set().Items[0].Name, c.loaded);
        }
    }
}

TEST_F(SideFileTest, ClosingWithChangedBookmarksWritesTheSideFile)
{
    MonkRecord& rec = Monks[size_t(slot)];
    rec.FilePath = Path("song.wav");
    rec.NeverWritten = false;
    for (const bool works : {true, false}) {
        SCOPED_TRACE(works);
        // A side file name inside a missing folder cannot be written.
        const QString side = works ? Path("song.SvBok") : Path("missing/song.SvBok");
        Set() = SetOf({Mark("one", "", 1, 2)});
        // Raised anew on each pass, since the successful write in the first pass leaves Changed
        // false and the failing pass has to start with it true.
        Set().Changed = true;
        BoxLog log;
        EXPECT_EQ(ProgramEditorHost::Instance().SaveBookmarksOnClose(side, slot), works);
        EXPECT_EQ(Set().Changed, !works) << "a failed write keeps Changed";
        // The failing pass must show exactly one box; the successful one stays silent.
        EXPECT_EQ(log.boxes.size(), works ? 0 : 1);
        if (works) {
            EXPECT_EQ(py.Read(side)["marks"].toArray().size(), 1);
        }
    }
}

TEST(SideFileInstallTest, SavesWriteSideFilesOnceInstalled)
{
    ServicesOverride programServices(program::Services());
    ServicesOverride bookmarkServices(bookmarks::Services());
    // Emptied first, so that the check below passes only if the install call itself puts a
    // function here.
    programServices->saveTimeLine = nullptr;
    InstallBookmarkSideFiles(nullptr);
    EXPECT_TRUE(bool(programServices->saveTimeLine));
    EXPECT_TRUE(bool(bookmarkServices->chooseMerge));
}

} // namespace
