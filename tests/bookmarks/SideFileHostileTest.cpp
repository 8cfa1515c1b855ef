// Side files from outside: hostile sizes, files that are no files, huge sparse
// files, and writes that fail.
#include "SideFileFixture.h"
#include "../support/ChildProcess.h"
#include "../support/QtPrinters.h"

#include <QFileInfo>
#include <QtEndian>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Inside this unnamed namespace, lookup finds this function before the fixture's one of the same
// name.
QByteArray Ints(std::initializer_list<int64_t> values)
{
    QByteArray out;
    for (const int64_t v : values) {
        char b[4];
        qToLittleEndian<quint32>(quint32(uint32_t(v)), b);
        out.append(b, 4);
    }
    return out;
}

// The head stops right after "Data=", so the next byte starts the integer array. Word 0 is U, the
// highest index in the array, word 1 is the number of bookmarks, and the first name block starts
// at word 2.
QByteArray V1Head() { return "SvBok\r\nFile Version=1\r\nData="; }

// One bookmark "A" from 1 to 2: name block, empty remark block, six values.
QByteArray OneMark() { return Ints({2, 1, 'A', 1, 0, 255, 50, 0, 1, 2, 2}); }

// Takes the number from a line such as "VmRSS:   1234 kB". Where the value cannot be read, both
// calls give -1, the growth comes out as 0, and the memory check has no effect.
int64_t ResidentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A damaged array brings up this box and then FailedBox without a reason. A file refused for its
// kind, size or count gives its reason in the FailedBox entry itself.
const QString DoesNotFitBox =
    QStringLiteral("Error Loading Bookmark File: The bookmark data does not fit inside the file's array.");
const QString FailedBox = QStringLiteral("Sonvera Wave Editor: Failed Loading Bookmark");

// For each case the parent makes the file and a set of one bookmark, and a child process does the
// load. The child's boxes and its changed set stay in the child, so it makes the checks itself and
// reports the outcome as its exit code.
TEST_F(SideFileTest, HostileFilesAreRefusedQuicklyInLittleMemory)
{
    enum Kind { Bytes, Fifo, Folder, LinkTo, Sparse }; // LinkTo: bytes name the target
    // A text block is k, then the length L in bytes, then k - 1 words of text, so k is at least 1
    // and L at most 4(k - 1). With k = 2 there is room for 4 bytes, and L = 5 is refused. In
    // "block past U" the block starts at word 2 and k = 50 takes it to word 52, past U = 11. In
    // "values past U" the bookmark fills words 2 to 12, while U says 10.
    const struct {
        const char* what;
        const char* name;
        Kind kind;
        QByteArray bytes;
        QStringList boxes; // a box ending in "*" matches by its beginning
    } cases[] = {
        {"U = 0x7fffffff", "u.SvBok", Bytes, V1Head() + Ints({0x7fffffff, 3}) + OneMark() + Ints({0, 0, 0, 0}),
         {DoesNotFitBox, FailedBox}},
        {"Count = 10^9", "count.SvBok", Bytes, V1Head() + Ints({0x7fffffff, 1000000000}) + OneMark(),
         {FailedBox + ": the file lists 1000000000 bookmarks, more than the 25000 a bookmark file can hold"}},
        {"negative Count", "neg.SvBok", Bytes, V1Head() + Ints({100, -5}) + OneMark(), {DoesNotFitBox, FailedBox}},
        {"k = 0", "k0.SvBok", Bytes, V1Head() + Ints({40, 1, 0, 0}) + OneMark(), {DoesNotFitBox, FailedBox}},
        {"L > 4(k-1)", "len.SvBok", Bytes, V1Head() + Ints({40, 1, 2, 5, 'A'}) + OneMark(),
         {DoesNotFitBox, FailedBox}},
        {"negative L", "neglen.SvBok", Bytes, V1Head() + Ints({40, 1, 2, -1, 'A'}) + OneMark(),
         {DoesNotFitBox, FailedBox}},
        {"block past U", "pastu.SvBok", Bytes, V1Head() + Ints({11, 1, 50, 3, 'A'}) + OneMark(),
         {DoesNotFitBox, FailedBox}},
        {"values past U", "vals.SvBok", Bytes, V1Head() + Ints({10, 1}) + OneMark(), {DoesNotFitBox, FailedBox}},
        {"no Data=", "nodata.SvBok", Bytes, "SvBok\r\nFile Version=1\r\nDat=" + OneMark(),
         {"Error Loading Bookmark File: Filed to find Data", FailedBox}},
        {"FIFO side file", "fifo.SvBok", Fifo, {}, {FailedBox + ": not an ordinary file (a FIFO)"}},
        {"FIFO bok file", "fifo.bok", Fifo, {},
         {"Load Bookmark Error: not an ordinary file (a FIFO)", FailedBox + ": not an ordinary file (a FIFO)"}},
        {"folder", "folder.SvBok", Folder, {}, {FailedBox + ": not an ordinary file (a folder)"}},
        {"link to a device", "dev.SvBok", LinkTo, "/dev/null", {FailedBox + ": not an ordinary file (a character device)"}},
        {"link to a FIFO", "lfifo.SvBok", LinkTo, "fifo.SvBok", {FailedBox + ": not an ordinary file (a FIFO)"}},
        {"bok link to a folder", "lfolder.bok", LinkTo, "folder.SvBok",
         {"Load Bookmark Error: not an ordinary file (a folder)", FailedBox + ": not an ordinary file (a folder)"}},
        {"2 GiB sparse file", "sparse.SvBok", Sparse, V1Head() + Ints({0x7fffffff, 5}) + OneMark(),
         {FailedBox + ": the file takes 2147483648 bytes, more than the 2 MiB a bookmark file can take"}},
    };
    // The order of the cases matters: the links to a FIFO and to a folder point at files that
    // earlier cases have made.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Path(QString::fromLatin1(c.name));
        const QByteArray name = QFile::encodeName(path);
        switch (c.kind) {
        case Bytes:
            ASSERT_TRUE(WriteBytes(path, c.bytes));
            break;
        case Fifo:
            // Opening a FIFO for reading normally blocks until a writer comes, and none does here.
            // A loader that opened it that way would hang until the alarm.
            ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
            break;
        case Folder:
            ASSERT_TRUE(QDir().mkpath(path));
            break;
        case LinkTo: {
            const QString target = QString::fromLatin1(c.bytes);
            // Only a target with a leading slash is taken as it stands; other names are looked for
            // in the test's own folder.
            ASSERT_TRUE(QFile::link(target.startsWith('/') ? target : Path(target), path));
            break;
        }
        case Sparse: {
            ASSERT_TRUE(WriteBytes(path, c.bytes));
            // Extends the file to 2^31 = 2147483648 bytes without storing the added zeros, so the
            // case costs almost no disk space.
            ASSERT_EQ(::truncate(name.constData(), int64_t(2) << 30), 0);
            break;
        }
        }
        // With one known bookmark in the set, a load that replaced, emptied or added to it would
        // show up.
        Set() = SetOf({Mark("keep", "", 1, 2)});
        const BookmarkSet before = Set();
        const int rc = RunInChild([&]() -> int {
            ::alarm(30); // a hang ends the child instead of the test run
            bookmarksServices->chooseMerge = [](const QString&) { return 2; };
            BoxLog log;
            const int64_t rss = ResidentKiB();
            OpenSaveBookClass::LoadTimeLine(path, slot);
            const int64_t grown = ResidentKiB() - rss;
            // When the numbers of boxes differ, the loop does not run at all, so c.boxes[i] stays
            // within range.
            bool boxesOk = log.boxes.size() == c.boxes.size();
            for (qsizetype i = 0; boxesOk && i < log.boxes.size(); ++i)
                boxesOk = c.boxes[i].endsWith(QLatin1Char('*')) ? log.boxes[i].startsWith(c.boxes[i].chopped(1))
                                                                : log.boxes[i] == c.boxes[i];
            if (!boxesOk) {
                std::fprintf(stderr, "boxes: %s\n", qPrintable(log.boxes.join(QStringLiteral(" | "))));
                return 1;
            }
            // The limit is 10 MiB, far below what a loader would fill if it believed the file:
            // 0x7fffffff words are about 8 GiB.
            if (grown > 10 * 1024) {
                std::fprintf(stderr, "resident memory grew by %lld KiB\n", static_cast<long long>(grown));
                return 2;
            }
            const BookmarkSet& after = Set();
            // The sizes are compared first. The earlier set has one item, so Items[0] is read only
            // when the loaded set has one too.
            if (after.Count != before.Count || after.Items.size() != before.Items.size()
                || after.Items[0].Name != before.Items[0].Name)
                return 3;
            return 0;
        });
        // 142 is 128 + 14, the number of SIGALRM.
        EXPECT_EQ(rc, 0) << "1 boxes, 2 memory, 3 set changed, 142 hang";
    }
}

// The longest texts the boxes take, the most bookmarks and the largest file load as
// the editor writes them; one more of any is refused whole, in one box, and the
// list stays as it was.
TEST_F(SideFileTest, WhatTheEditorWritesAtTheLimitsLoadsAndOneMoreIsRefused)
{
    // A size pads the file to exactly that many bytes, so it must not be smaller than the file
    // without padding.
    const auto side = [](const std::vector<BookmarkRec>& marks, qsizetype size = 0) {
        QByteArray bytes = OpenSaveBookClass::BookmarkFileBytes(SetOf(marks));
        if (size > 0)
            bytes.append(QByteArray(size - bytes.size(), 'x')); // after "EOF": never read
        return bytes;
    };
    // As the play keys make them.
    const auto many = [](int n) {
        std::vector<BookmarkRec> marks;
        for (int i = 1; i <= n; ++i)
            marks.push_back(Mark(QStringLiteral("New-%1").arg(i), QStringLiteral("Hot keys [\\]"), i, i + 1));
        return marks;
    };
    // Appending one letter in the table below makes 32768 characters, the first length that is
    // refused.
    const QString name(32767, QLatin1Char('n'));
    // Each line end counts as two characters, which makes 65534. One more letter gives the 65535
    // named in the refusal.
    const QString remark = QStringLiteral("\r\n").repeated(32767); // 32767 line ends in the box
    const QString byName = QStringLiteral("bookmark 2 has a name of 32768 characters, longer than the 32767 a name can have");
    const QString byRemark =
        QStringLiteral("bookmark 1 has a remark of 65535 characters, longer than the 65534 a remark can have");
    // The Python script writes these files, so the old format is tested without relying on our own
    // code to produce it. The long name sits in the second bookmark, which is why the refusal
    // speaks of bookmark 2.
    const auto bok = [this](const QString& longName) {
        QByteArray out;
        const QJsonObject spec{{"bok", true}, {"marks", MarksJson({Mark("a", "", 1, 2), Mark(longName, "", 3, 4)})}};
        const QString path = Path(QStringLiteral("spec.bok"));
        return py.Write(spec, path) ? FileBytes(path) : QByteArray();
    };
    const struct {
        const char* what;
        const char* file;
        QByteArray bytes;
        // The number also selects the expected name of the last bookmark further down: 2 means the
        // longest name, 1 means "a", and anything else means "New-25000". A new case has to fit
        // that choice.
        int loaded;     // bookmarks loaded, 0 when refused
        QString reason; // of the refusal
    } cases[] = {
        {"the longest name", "name.SvBok", side({Mark("a", "", 1, 2), Mark(name, "", 3, 4)}), 2, {}},
        {"a name one longer", "name1.SvBok", side({Mark("a", "", 1, 2), Mark(name + 'n', "", 3, 4)}), 0, byName},
        {"the longest remark", "remark.SvBok", side({Mark("a", remark, 1, 2)}), 1, {}},
        {"a remark one longer", "remark1.SvBok", side({Mark("a", remark + 'r', 1, 2)}), 0, byRemark},
        {"the most bookmarks", "most.SvBok", side(many(25000)), 25000, {}},
        {"one bookmark more", "more.SvBok", side(many(25001)), 0,
         "the file lists 25001 bookmarks, more than the 25000 a bookmark file can hold"},
        {"a file of 2 MiB", "big.SvBok", side({Mark("a", "", 1, 2)}, 2 << 20), 1, {}},
        {"a file a byte larger", "big1.SvBok", side({Mark("a", "", 1, 2)}, (2 << 20) + 1), 0,
         "the file takes 2097153 bytes, more than the 2 MiB a bookmark file can take"},
        {"an old file's longest name", "name.bok", bok(name), 2, {}},
        {"an old file's name one longer", "name1.bok", bok(name + 'n'), 0, byName},
        {"an old file a byte larger", "big1.bok", bok(QStringLiteral("a")).leftJustified((2 << 20) + 1, '\0'), 0,
         "the file takes 2097153 bytes, more than the 2 MiB a bookmark file can take"},
    };
    bookmarksServices->random = [] { return 0.5; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Path(QString::fromLatin1(c.file));
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        // Starting each case empty makes the count after the load equal to what the file brought
        // in.
        Set() = BookmarkSet();
        BoxLog log;
        OpenSaveBookClass::LoadTimeLine(path, slot);
        if (c.loaded == 0) {
            EXPECT_EQ(log.boxes, QStringList{FailedBox + QStringLiteral(": ") + c.reason});
            EXPECT_EQ(Set().Count, 0);
            EXPECT_TRUE(Set().Items.empty());
            continue;
        }
        EXPECT_TRUE(log.boxes.isEmpty()) << qPrintable(log.boxes.join('|'));
        // This must stop the test on a mismatch, as back() on an empty list is undefined.
        ASSERT_EQ(Set().Count, c.loaded);
        const BookmarkRec& last = Set().Items.back();
        EXPECT_EQ(last.Name, c.loaded == 2 ? name : c.loaded == 1 ? QStringLiteral("a") : QStringLiteral("New-25000"));
        // Of the two files whose names begin with "remark", only the accepted one gets here; the
        // refused one has left the loop above.
        if (QByteArray(c.file).startsWith("remark")) {
            EXPECT_EQ(last.Remark, remark);
        }
    }
}

// The first four words are U = 40, an empty title block of k = 1 and length 0, and the count 3. In
// this format the four numbers (floating, from, to, type) stand before the two texts, so the first
// bookmark is 1, 10, 20, 2 with the name "ok", whose two letters share one word with the lower
// byte first. The second has sound numbers, but its name block cannot be read, so it must not be
// added half filled.
TEST_F(SideFileTest, FailedBokReadKeepsOnlyTheBookmarksReadBeforeIt)
{
    // Three promised; the second one's name block has k = 0.
    const QByteArray bok = Ints({40, 1, 0, 3}) + Ints({1, 10, 20, 2}) + Ints({2, 2, 'o' | 'k' << 8, 1, 0})
                           + Ints({0, 5, 5, 1}) + Ints({0, 0, 1, 0});
    ASSERT_TRUE(WriteBytes(Path("part.bok"), bok));
    BoxLog log;
    OpenSaveBookClass::LoadTimeLine(Path("part.bok"), slot);
    ASSERT_EQ(log.boxes.size(), 1);
    EXPECT_EQ(log.boxes[0], QStringLiteral("Load Bookmark Error: The bookmark data does not fit inside the file's array."));
    // The count and the list size are both checked before the first item is read, since both must
    // shrink from the promised 3 to 1.
    ASSERT_EQ(Set().Count, 1);
    ASSERT_EQ(Set().Items.size(), size_t(1));
    EXPECT_EQ(Set().Items[0].Name, QStringLiteral("ok"));
    EXPECT_EQ(Set().Items[0].MarkFloating, 1);
    EXPECT_EQ(Set().Items[0].MarkTo, 20);
}

// U = 200 would leave room for four bookmarks, so it is the end of the file that stops the load.
// The two bookmarks fill words 2 to 23, and a third would start at word 24, which is not there.
// Unlike a damaged block, this brings up no box.
TEST_F(SideFileTest, ShortFileStopsAtTheFirstBookmarkPastItsEnd)
{
    // Count says 4, the file holds two bookmarks and ends.
    ASSERT_TRUE(WriteBytes(Path("short.SvBok"), V1Head() + Ints({200, 4}) + OneMark() + OneMark()));
    BoxLog log;
    OpenSaveBookClass::LoadTimeLine(Path("short.SvBok"), slot);
    EXPECT_TRUE(log.boxes.isEmpty()) << qPrintable(log.boxes.join('|'));
    EXPECT_EQ(Set().Count, 2);
    EXPECT_EQ(Set().Items.size(), size_t(2));
}

// The old side file and its ".bok" twin, and what a failed write must leave of them.
struct OldFiles {
    // Plain text is enough, because the save cases compare these bytes and do not load them.
    QByteArray side = "old side file bytes";
    QByteArray bok = "old bok";
};

// The size limit and the ignored signal apply to a whole process, so both are set in a child. The
// files on disk are shared, which lets the parent look at them afterwards.
TEST_F(SideFileTest, SaveStoppedByTheFileSizeLimitKeepsTheOldFiles)
{
    const OldFiles old;
    ASSERT_TRUE(WriteBytes(Path("song.SvBok"), old.side));
    ASSERT_TRUE(WriteBytes(Path("song.bok"), old.bok));
    Set() = SetOf(VariedMarks());
    const int rc = RunInChild([&]() -> int {
        ::signal(SIGXFSZ, SIG_IGN);
        // By default, going over the limit kills the process with SIGXFSZ. With the signal
        // ignored, the write fails with an error the save can report. The remark of 300 letters
        // alone is more than 200 bytes, so the new file cannot fit.
        const rlimit lim{200, 200};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
            return 9;
        BoxLog log;
        const bool saved = OpenSaveBookClass::SaveTimeLine(Path("song.SvBok"), slot);
        if (saved)
            return 1;
        if (log.boxes.size() != 1 || !log.boxes[0].startsWith(QStringLiteral("Error Saving Bookmark File: ")))
            return 2;
        return 0;
    });
    ASSERT_EQ(rc, 0) << "1 saved, 2 boxes";
    EXPECT_EQ(FileBytes(Path("song.SvBok")), old.side);
    EXPECT_EQ(FileBytes(Path("song.bok")), old.bok);
    // Hidden files are included so that a leftover temporary file whose name starts with a dot is
    // seen as well.
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    // Capital letters sort before small ones, so song.SvBok comes first.
    EXPECT_EQ(left, (QStringList{"song.SvBok", "song.bok"})) << "no temporary file is left";
}

TEST_F(SideFileTest, SaveIntoAnUnwritableFolderKeepsTheOldFiles)
{
    // Permission bits do not hold root back, so the save would succeed and the test would mean
    // nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    const OldFiles old;
    const QString folder = Path("ro");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteBytes(folder + "/song.SvBok", old.side));
    ASSERT_TRUE(WriteBytes(folder + "/song.bok", old.bok));
    // Without write permission on the folder no file in it can be created, renamed or removed. The
    // two old files must therefore be written first. They stay writable themselves, so a save that
    // overwrote them in place would get through and fail the checks below.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // Saving an empty set must fail in the same way and leave both old files alone.
    for (const bool none : {false, true}) {
        SCOPED_TRACE(none ? "no bookmarks" : "bookmarks");
        Set() = none ? BookmarkSet() : SetOf({Mark("one", "", 1, 2)});
        BoxLog log;
        EXPECT_FALSE(OpenSaveBookClass::SaveTimeLine(folder + "/song.SvBok", slot));
        ASSERT_EQ(log.boxes.size(), 1);
        EXPECT_TRUE(log.boxes[0].startsWith(QStringLiteral("Error Saving Bookmark File: ")));
        EXPECT_EQ(FileBytes(folder + "/song.SvBok"), old.side);
        EXPECT_EQ(FileBytes(folder + "/song.bok"), old.bok);
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

} // namespace
