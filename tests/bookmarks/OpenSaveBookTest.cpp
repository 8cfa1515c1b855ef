/*
 * Checks how bookmark files are written and read, from single string blocks up to whole files in a
 * folder. A Python writer and reader, reached through py, gives the second opinion: a file saved
 * from Set() is compared with its bytes and parsed by it, and files it writes are loaded into
 * Set(). The save and load calls reach that same list through slot, so a test puts it in a known
 * state before a call that depends on it. A BoxLog gathers the message boxes, which are checked
 * along with the list and the files left behind.
 */
#include "bookmarks/OpenSaveBookClass.h"

#include "SideFileFixture.h"

#include "../support/OtherUser.h"
#include "../support/RawFiles.h"

#include <QRegularExpression>
#include <QtEndian>

#include <deque>

namespace {

// k counts the 32-bit words after the first: one for the length, the rest for the characters, four
// to a word. The rows fit length / 4 rounded half to even, plus 2, with 1 for empty text. Length
// 10 gives 2.5, so 2 and k = 4; length 11 gives 2.75, so 3 and k = 5.
TEST(StringBlockTest, BlockSizeFollowsTheLengthTable)
{
    // {text length, k}
    const int table[][2] = {{0, 1}, {1, 2}, {2, 2}, {3, 3}, {5, 3}, {6, 4}, {10, 4}, {11, 5}, {13, 5}, {14, 6}, {18, 6}};
    for (const auto& [len, k] : table) {
        const QString text = QStringLiteral("y").repeated(len);
        const StringBlock b = OpenSaveBookClass::StringToLongBlock(text);
        ASSERT_EQ(b.size(), size_t(k) + 1) << len;
        EXPECT_EQ(b[0], k) << len;
        EXPECT_EQ(b[1], len) << len;
        EXPECT_EQ(OpenSaveBookClass::LongBlockToString(b), text) << len;
    }
}

TEST(StringBlockTest, CharactersBecomeSingleWindows1252Bytes)
{
    // Five characters but six UTF-16 units, as the last one before 0x0081 takes a surrogate pair.
    // The stored length of 5 shows that the pair counts once and becomes one "?".
    const QString text = QStringLiteral("é€日𝄞") + QChar(0x0081);
    const StringBlock b = OpenSaveBookClass::StringToLongBlock(text);
    ASSERT_EQ(b[1], 5);
    EXPECT_EQ(uint32_t(b[2]), 0x3F3F80E9u); // é, €, then "?" for each unencodable character
    // The fifth byte opens a second word, whose upper bytes are zero. Windows-1252 assigns no
    // character to 0x81, yet the value must survive both ways.
    EXPECT_EQ(uint32_t(b[3]), 0x81u);
    EXPECT_EQ(OpenSaveBookClass::LongBlockToString(b), QStringLiteral("é€??") + QChar(0x0081));
}

TEST_F(SideFileTest, SavedFileMatchesThePythonWriterAndReader)
{
    const std::vector<BookmarkRec> marks = VariedMarks();
    Set() = SetOf(marks);
    const QString side = Path(QStringLiteral("song.SvBok"));
    BoxLog log;
    ASSERT_TRUE(OpenSaveBookClass::SaveTimeLine(side, slot));
    EXPECT_TRUE(log.boxes.isEmpty()) << log.boxes.join(QLatin1Char('|')).toStdString();

    const QByteArray saved = FileBytes(side);
    // The marker is 7 bytes long, so the data starts right after it. A missing marker gives -1 + 7
    // = 6, which the next check turns into a failure before the offset is used.
    const qsizetype data = saved.indexOf("\r\nData=") + 7;
    ASSERT_GT(data, 7);
    const QByteArray expected = py.DataArray(QJsonObject{{"marks", MarksJson(marks)}});
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(saved.mid(data, expected.size()).toHex(), expected.toHex());
    // Four zero bytes, a line break and EOF close the file. The explicit size of 9 is needed
    // because the literal begins with a null byte and would otherwise be taken as empty.
    EXPECT_EQ(saved.mid(data + expected.size()), QByteArray("\0\0\0\0\r\nEOF", 9));

    const QStringList head = QString::fromLatin1(saved.left(data)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(head.size(), 8);
    EXPECT_EQ(head.mid(0, 6), (QStringList{"SvBok", "File Description=Sonvera Audio Bookmark file",
                                           "Saved By=Sonvera Wave Editor", "Version=Aug2004", "Web Site=",
                                           "File Version=1"}));
    // The save time differs from run to run, so only its shape is compared.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Time=\\d\\d-[A-Z][a-z][a-z]-\\d{4}/[0-2]\\d:[0-5]\\d:[0-5]\\d$"))
                    .match(head[6])
                    .hasMatch())
        << head[6].toStdString();
    EXPECT_EQ(head[7], QStringLiteral("Data="));

    // The byte comparison above covers the data part only; reading the file back also shows that
    // the Python reader accepts the whole file, header included.
    const QJsonArray back = py.Read(side)[QStringLiteral("marks")].toArray();
    ASSERT_EQ(back.size(), qsizetype(marks.size()));
    for (size_t i = 0; i < marks.size(); ++i)
        EXPECT_EQ(back[qsizetype(i)].toObject(), MarkJson(marks[i])) << i;
}

TEST_F(SideFileTest, OneBookmarkNamedAGivesTheDocumentedArray)
{
    Set() = SetOf({Mark(QStringLiteral("A"), QString(), 4, 9)});
    const QByteArray bytes = OpenSaveBookClass::BookmarkFileBytes(Set());
    const qsizetype data = bytes.indexOf("\r\nData=") + 7;
    const QByteArray a = bytes.mid(data);
    // 23 words make 92 bytes, then come 4 zero bytes and 5 for the line break and EOF: 101 in all.
    // This check also guards at(), which reads from the raw pointer without testing the range.
    ASSERT_EQ(a.size(), 23 * 4 + 4 + 5);
    auto at = [&a](int i) { return int32_t(qFromLittleEndian<quint32>(a.constData() + 4 * i)); };
    // The leading word counts the words that follow it: 23 - 1 = 22.
    EXPECT_EQ(at(0), 22);
    EXPECT_EQ(at(1), 1);
    // Name and remark as string blocks: "A" is k 2, length 1 and one word of text; the empty
    // remark is k 1 and length 0, with no text word.
    EXPECT_EQ((std::vector<int32_t>{at(2), at(3), at(4), at(5), at(6)}), (std::vector<int32_t>{2, 1, 'A', 1, 0}));
    // Two more string blocks, each holding a single space (32).
    EXPECT_EQ((std::vector<int32_t>{at(13), at(14), at(15), at(16), at(17), at(18)}),
              (std::vector<int32_t>{2, 1, 32, 2, 1, 32}));
}

struct LoadCase {
    const char* what;
    QString file;
    QJsonObject spec;
    bool loads;      // the marks of the spec arrive
    // The exact boxes expected, in order; an empty list means the load must stay silent.
    QStringList boxes;
};

TEST_F(SideFileTest, ReadsWhatThePythonWriterWrites)
{
    const std::vector<BookmarkRec> marks = VariedMarks();
    const QJsonArray mj = MarksJson(marks);
    const QString later = QStringLiteral("Failed to Load Bookmark File: This Bookmark File is a later version\r\n(%1)\r\n"
                                         "Get the latest version software to use this file");
    const QString failed = QStringLiteral("Sonvera Wave Editor: Failed Loading Bookmark");
    // Versions 1 and 1.0 are both accepted. Version 2 gets the message that names the file, while
    // 0.5 or no version gets the general failure. A file cut off after its last bookmark still
    // loads in full, so the closing bytes are not required.
    const LoadCase cases[] = {
        {"version 1", "a.SvBok", {{"marks", mj}, {"version", "1"}}, true, {}},
        {"version 1.0", "b.SvBok", {{"marks", mj}, {"version", "1.0"}}, true, {}},
        {"lower-case keys", "c.SvBok", {{"marks", mj}, {"version", "1"}, {"lower", true}}, true, {}},
        {"truncated after the last bookmark", "d.SvBok", {{"marks", mj}, {"version", "1"}, {"truncate", true}}, true, {}},
        {"version 2", "e.SvBok", {{"marks", mj}, {"version", "2"}}, false, {later.arg(Path("e.SvBok"))}},
        {"version 0.5", "f.SvBok", {{"marks", mj}, {"version", "0.5"}}, false, {failed}},
        {"no version line", "g.SvBok", {{"marks", mj}}, false, {failed}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        Set().Clear();
        // Raised after Clear(), so that it is set when loading starts and the check below can tell
        // whether the load lowers it.
        Set().Changed = true;
        ASSERT_TRUE(py.Write(c.spec, Path(c.file)));
        BoxLog log;
        OpenSaveBookClass::LoadTimeLine(Path(c.file), slot);
        EXPECT_EQ(log.boxes, c.boxes);
        ASSERT_EQ(Set().Count, c.loads ? int32_t(marks.size()) : 0);
        // Count is held apart from Items, so the two have to agree before the loop uses Count as
        // its bound.
        ASSERT_EQ(Set().Items.size(), size_t(Set().Count));
        EXPECT_TRUE(Set().Changed) << "adding to an empty list keeps Changed";
        for (int32_t i = 0; i < Set().Count; ++i) {
            BookmarkRec want = marks[size_t(i)];
            // The type follows from the ends, not from the stored value: equal ends give 1, a span
            // gives 2.
            want.MarkType = want.MarkFrom == want.MarkTo ? 1 : 2;
            EXPECT_EQ(MarkJson(Set().Items[size_t(i)]), MarkJson(want)) << i;
        }
    }
}

TEST_F(SideFileTest, OldBokFileDrawsColoursAndHeightsFromTheTable)
{
    // The second mark is stored with type 2 although its ends are equal, and with a floating value
    // of 7; it must arrive as type 1 and not floating.
    const std::vector<BookmarkRec> marks = {Mark(QStringLiteral("Café"), QStringLiteral("r1\r\nr2"), 10, 20, 0, 0, 1),
                                            Mark(QString(), QString(), 30, 30, 0, 0, 7, 2),
                                            Mark(QStringLiteral("0123456789abcd"), QString(), 1, 5000, 0, 0, 0)};
    ASSERT_TRUE(py.Write(QJsonObject{{"bok", true}, {"title", "Old title"}, {"marks", MarksJson(marks)}},
                         Path("old.bok")));
    // Used in pairs, colour first: 0.0 and 0.09, then 0.1 and 0.11, then 0.3 and 0.5. The last two
    // are spares, so one draw too many shows up in the final count instead of calling front() on
    // an empty deque.
    std::deque<double> draws = {0.0, 0.09, 0.1, 0.11, 0.3, 0.5, 0.7, 0.99};
    bookmarksServices->random = [&draws] {
        const double d = draws.front();
        draws.pop_front();
        return d;
    };
    BoxLog log;
    OpenSaveBookClass::LoadTimeLine(Path("old.bok"), slot);
    EXPECT_TRUE(log.boxes.isEmpty()) << log.boxes.join('|').toStdString();
    ASSERT_EQ(Set().Count, 3);
    // Colour, then height, per bookmark: .1 x 5 = .5 and .5 x 5 = 2.5 round to even.
    const int32_t wantColor[] = {0x0000FF, 0x0000FF, 0xFF0000};
    // 0.09 x 5 = 0.45 gives row 0 and height 30, 0.11 x 5 = 0.55 gives row 1 and 40, and 0.5 gives
    // row 2 and 50.
    const int32_t wantHeight[] = {30, 40, 50};
    for (int i = 0; i < 3; ++i) {
        const BookmarkRec& got = Set().Items[size_t(i)];
        EXPECT_EQ(got.Name, marks[size_t(i)].Name);
        EXPECT_EQ(got.Remark, marks[size_t(i)].Remark);
        EXPECT_EQ(got.MarkFrom, marks[size_t(i)].MarkFrom);
        EXPECT_EQ(got.MarkTo, marks[size_t(i)].MarkTo);
        EXPECT_EQ(got.MarkFloating, i == 0 ? 1 : 0) << "only 1 is floating";
        EXPECT_EQ(got.MarkType, i == 1 ? 1 : 2) << "recomputed from the ends";
        EXPECT_EQ(got.Color, wantColor[i]) << i;
        EXPECT_EQ(got.Height, wantHeight[i]) << i;
    }
    EXPECT_EQ(draws.size(), size_t(2)) << "two draws per bookmark";
}

TEST(OldBookmarkTableTest, DrawPicksTheRowRoundingHalfToEven)
{
    // {draw, colour as 0x00BBGGRR, height}
    const struct {
        double draw;
        int32_t color;
        int32_t height;
    } table[] = {{0.0, 0x0000FF, 30},  {0.1, 0x0000FF, 30},  {0.11, 0x00FF00, 40}, {0.3, 0xFF0000, 50},
                 {0.5, 0xFF0000, 50},  {0.69, 0x808000, 60}, {0.7, 0x00FFFF, 70},  {0.89, 0x00FFFF, 70},
                 {0.9, 0x00FFFF, 70},  {0.91, 0xFF00FF, 80}, {0.999, 0xFF00FF, 80}};
    for (const auto& c : table) {
        EXPECT_EQ(OpenSaveBookClass::OldBookmarkColor(c.draw), c.color) << c.draw;
        EXPECT_EQ(OpenSaveBookClass::OldBookmarkHeight(c.draw), c.height) << c.draw;
    }
}

TEST_F(SideFileTest, MergeAsksWhenTheListHasBookmarks)
{
    // Only the first mark is valid: the second runs to 1001, past the limit, and the third starts
    // at 50, after its end at 40. The message therefore speaks of 3 new bookmarks with 2 invalid.
    const std::vector<BookmarkRec> file = {Mark("in", "", 10, 10, 1, 50, 0, 2), Mark("past end", "", 990, 1001),
                                           Mark("backwards", "", 50, 40)};
    ASSERT_TRUE(py.Write(QJsonObject{{"version", "1"}, {"marks", MarksJson(file)}}, Path("m.SvBok")));
    const std::vector<BookmarkRec> own = {Mark("own 1", "", 1, 2), Mark("own 2", "", 3, 4)};
    // Answer 0 keeps the list as it is, 1 appends the file's marks after the own ones, and 2
    // replaces the list, which also resets Current to 0 and lowers Changed. Invalid marks are only
    // counted in the message; they are still loaded.
    struct {
        int answer;
        std::vector<QString> names;
        int32_t current;
        bool changed;
    } cases[] = {
        {0, {"own 1", "own 2"}, 2, true},
        {1, {"own 1", "own 2", "in", "past end", "backwards"}, 2, true},
        {2, {"in", "past end", "backwards"}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Rebuilt for each answer, because the pass before may have appended to the list or
        // replaced it.
        Set() = SetOf(own);
        Set().Current = 2;
        Set().Changed = true;
        QStringList messages;
        bookmarksServices->chooseMerge = [&](const QString& m) {
            messages.append(m);
            return c.answer;
        };
        BoxLog log;
        OpenSaveBookClass::LoadTimeLine(Path("m.SvBok"), slot);
        EXPECT_TRUE(log.boxes.isEmpty());
        EXPECT_EQ(messages, QStringList{"Currently 2 bookmarks exists. 3 new  bookmarks being loaded\r\n"
                                        "out of which 2 are out of limit or invalid.\r\n"});
        std::vector<QString> names;
        for (const BookmarkRec& b : Set().Items)
            names.push_back(b.Name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(Set().Count, int32_t(names.size()));
        EXPECT_EQ(Set().Current, c.current);
        EXPECT_EQ(Set().Changed, c.changed);
        if (c.answer != 0) {
            // The file's first mark lands at index 2 behind the two own ones when appended, and at
            // index 0 when it replaces them. It was stored as type 2 with both ends at 10.
            EXPECT_EQ(Set().Items[c.answer == 1 ? 2 : 0].MarkType, 1) << "equal ends make a flag";
        }
    }

    // All valid: the note is a full stop.
    ASSERT_TRUE(py.Write(QJsonObject{{"version", "1"}, {"marks", MarksJson({file[0]})}}, Path("ok.SvBok")));
    Set() = SetOf(own);
    QString message;
    // The comma expression stores the text and then returns 1, the answer that appends.
    bookmarksServices->chooseMerge = [&](const QString& m) { return message = m, 1; };
    OpenSaveBookClass::LoadTimeLine(Path("ok.SvBok"), slot);
    EXPECT_EQ(message, QStringLiteral("Currently 2 bookmarks exists. 1 new  bookmarks being loaded\r\n."));
}

TEST_F(SideFileTest, SavingNoBookmarksLeavesNeitherFile)
{
    ASSERT_TRUE(WriteBytes(Path("song.SvBok"), "old"));
    ASSERT_TRUE(WriteBytes(Path("song.bok"), "old"));
    BoxLog log;
    EXPECT_TRUE(OpenSaveBookClass::SaveTimeLine(Path("song.SvBok"), slot));
    EXPECT_TRUE(log.boxes.isEmpty());
    // Saving an empty list counts as a success and removes both files, so no stale bookmarks come
    // back at the next open. Hidden files are listed too, so a leftover under a hidden name would
    // fail the test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(SideFileTest, SavingReplacesTheSideFileAndDropsTheBokTwin)
{
    ASSERT_TRUE(WriteBytes(Path("song.SvBok"), "old"));
    ASSERT_TRUE(WriteBytes(Path("song.bok"), "old"));
    Set() = SetOf({Mark("one", "", 1, 10)});
    BoxLog log;
    EXPECT_TRUE(OpenSaveBookClass::SaveTimeLine(Path("song.SvBok"), slot));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"song.SvBok"});
    EXPECT_EQ(py.Read(Path("song.SvBok"))["marks"].toArray().size(), 1);
}

// In a folder others share, a save removes only this user's old side files, and
// never writes through another user's link or over another user's file: the box
// names the bookmark file left unwritten and why.
TEST_F(SideFileTest, AnotherUsersSideFilesInASharedFolderAreLeftAsTheyAre)
{
    const QString missing = OtherUserMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    SharedFolder shared;
    ASSERT_TRUE(shared.isValid());
    const QString mine = Path("private.SvBok");
    ASSERT_TRUE(WriteBytes(mine, "my own bytes"));
    // Mode 0711 lets other users pass through this folder without listing it, so the links made
    // below can really lead to the files inside.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
    // Run as the other user, so that user owns everything it makes: two plain side files, an empty
    // file only that user can open, and three links. take.SvBok points at our private file,
    // out.SvBok at the empty file, and d at our whole test folder.
    ASSERT_EQ(AsOtherUser(shared.path(), QStringLiteral("import os\n"
                                                        "for n in ('report.SvBok', 'report.bok'): open(n, 'wb').write(b'theirs')\n"
                                                        "os.close(os.open('empty', os.O_CREAT | os.O_WRONLY, 0o600))\n"
                                                        "os.symlink('%1', 'take.SvBok')\n"
                                                        "os.symlink('empty', 'out.SvBok')\n"
                                                        "os.symlink('%2', 'd')\n")
                                             .arg(mine, dir.path())),
              0);
    // Side files of ours that their folder link d leads to.
    ASSERT_TRUE(WriteBytes(Path("x.SvBok"), "my own side file"));
    ASSERT_TRUE(WriteBytes(Path("x.bok"), "my own old side file"));
    ASSERT_TRUE(WriteBytes(shared.filePath(QStringLiteral("own.SvBok")), "old"));
    ASSERT_TRUE(WriteBytes(shared.filePath(QStringLiteral("own.bok")), "old"));
    // System is included so that links are listed even when their target cannot be resolved.
    // Sorting by name gives a fixed order to compare.
    const auto entries = [&] { return QDir(shared.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name); };
    BoxLog log;

    // No bookmarks: this user's old files go, the other user's stay.
    EXPECT_TRUE(OpenSaveBookClass::SaveTimeLine(shared.filePath(QStringLiteral("own.SvBok")), slot));
    // Leaving the other user's files in place is no failure: these saves return true and show no
    // box.
    EXPECT_TRUE(OpenSaveBookClass::SaveTimeLine(shared.filePath(QStringLiteral("report.SvBok")), slot));
    EXPECT_TRUE(OpenSaveBookClass::SaveTimeLine(shared.filePath(QStringLiteral("take.SvBok")), slot));
    EXPECT_TRUE(OpenSaveBookClass::SaveTimeLine(shared.filePath(QStringLiteral("d/x.SvBok")), slot));
    EXPECT_TRUE(log.boxes.isEmpty()) << log.boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(entries(), (QStringList{"d", "empty", "out.SvBok", "report.SvBok", "report.bok", "take.SvBok"}));
    // The path d/x.SvBok ends at files this user owns, but it gets there through the other user's
    // link, so the removal must not follow it.
    EXPECT_EQ(ReadAllBytes(Path("x.SvBok")), QByteArray("my own side file"));
    EXPECT_EQ(ReadAllBytes(Path("x.bok")), QByteArray("my own old side file"));

    // With a bookmark in the list the saves now have something to write, so the same paths must be
    // refused with a box instead of passed over.
    Set() = SetOf({Mark("secret name", "secret remark", 1, 10)});
    const struct {
        const char* name;
        const char* says;
        const char* link = nullptr; // the link the box names, when not the name
    } refused[] = {
        {"report.SvBok", " belongs to another user (nobody) in a shared folder"},
        {"take.SvBok", " is a symbolic link of another user (nobody)"},
        {"out.SvBok", " is a symbolic link of another user (nobody)"},
        {"d/x.SvBok", " is a symbolic link of another user (nobody)", "d"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        // Cleared for each path, so that the count of 1 belongs to this save alone.
        log.boxes.clear();
        const QString side = shared.filePath(QLatin1String(r.name));
        EXPECT_FALSE(OpenSaveBookClass::SaveTimeLine(side, slot));
        ASSERT_EQ(log.boxes.size(), 1);
        // For d/x.SvBok the box names the folder link d as the reason, while its first line still
        // names the side file that was asked for.
        const QString named = r.link ? shared.filePath(QLatin1String(r.link)) : side;
        EXPECT_TRUE(log.boxes[0].contains(QStringLiteral("The bookmark file ") + side + QStringLiteral(" was not written.\r\n")
                                          + named + QLatin1String(r.says)))
            << log.boxes[0].toStdString();
    }
    EXPECT_EQ(ReadAllBytes(Path("x.SvBok")), QByteArray("my own side file"));
    EXPECT_EQ(ReadAllBytes(mine), QByteArray("my own bytes"));
    // Still empty, so nothing went through out.SvBok into the other user's file.
    EXPECT_EQ(ReadAllBytes(shared.filePath(QStringLiteral("empty"))), QByteArray());
    EXPECT_EQ(ReadAllBytes(shared.filePath(QStringLiteral("report.SvBok"))), QByteArray("theirs"));
    EXPECT_EQ(ReadAllBytes(shared.filePath(QStringLiteral("report.bok"))), QByteArray("theirs"));
    // The same entries as before the refused saves: none of them left a new or temporary file in
    // the shared folder.
    EXPECT_EQ(entries(), (QStringList{"d", "empty", "out.SvBok", "report.SvBok", "report.bok", "take.SvBok"}));
}

} // namespace
