// The bookmark window in both modes and the Bookmark menu's Manage, Go to and
// Delete one from list, on documents with their windows and the real main window.

#include "bookmarks/BokMrkFrm.h"
#include "bookmarks/BookmarkManager.h"
#include "bookmarks/BookmarksServices.h"
#include "bookmarks/OpenSaveBookClass.h"
#include "editing/EditingHost.h"
#include "editing/EditingServices.h"
#include "editing/SelectCommands.h"
#include "platform/ControlName.h"
#include "platform/ServicesOverride.h"
#include "shell/HelpFrm.h"
#include "shell/MotherFrm.h"

#include "../editor_window/EditorFixture.h"
#include "../support/ModalDialogs.h"
#include "../support/ScriptedResponder.h"
#include "SvBokReference.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCursor>

#include <climits>
#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>

namespace {

// Exercises the bookmark window as a manager (mode 1) and as a chooser (mode 2), then the menu
// commands that open it. The fixture builds the real main window and installs the bookmark
// commands on it; each test creates a document with bookmarks and makes it active, since the
// window works on the active document. Direct tests set the mode before filling the form and click
// its buttons, while command tests queue their answers before triggering the menu item, which
// waits for the window to close. Results are read from the document's bookmark set, which the
// manager edits in place and puts back on Cancel.
QString q(const char* s) { return QString::fromUtf8(s); }

// The type follows from the ends: equal ones give a flag, 1, and different ones a range, 2.
// Nothing checks the positions, so tests can build bookmarks outside the document.
BookmarkRec Mark(const char* name, int32_t from, int32_t to, int32_t height = 50, const char* remark = "")
{
    BookmarkRec b;
    b.Name = q(name);
    b.Remark = q(remark);
    b.MarkFrom = from;
    b.MarkTo = to;
    b.MarkType = from == to ? 1 : 2;
    b.Height = height;
    b.Color = 0x00FF8040;
    return b;
}

QStringList Names(const BookmarkSet& s)
{
    QStringList out;
    for (const BookmarkRec& b : s.Items)
        out << b.Name;
    return out;
}

// Reads the list as displayed, which can differ from the set: a rename does not reach the row at
// once, and an empty set shows one row of plain text.
QStringList Rows(const BokMrkFrm& f)
{
    QStringList out;
    auto* list = f.findChild<QListWidget*>(q("BookMarkLst"));
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// A label that is not there gives a text no test expects, so the comparison fails with a readable
// message in place of a crash.
QString Text(const QWidget& f, const QString& name)
{
    auto* l = f.findChild<QLabel*>(name);
    return l ? l->text() : q("<missing>");
}

void Click(const QWidget& f, const QString& name)
{
    auto* b = f.findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name.toStdString();
    b->click();
}

// Selecting a row from code does not make Qt send the click signal, so it is sent by hand after
// the row has become current.
void ClickRow(const BokMrkFrm& f, int row)
{
    auto* list = f.findChild<QListWidget*>(q("BookMarkLst"));
    list->setCurrentRow(row);
    emit list->itemClicked(list->item(row));
}

// Answers the main window's file dialogs with a path, or cancels them.
class FileDialogs : public EditingHost {
public:
    // From here until this object ends, file dialogs asked for through the editing services come
    // to it. It must therefore live as long as any window whose Save or Load is clicked.
    FileDialogs() { services_->host = this; }
    bool ChooseFile(const FileChoice& choice, QString& path) override { return Answer(choice, path); }
    bool ChooseSaveFile(const FileChoice& choice, QString& path) override { return Answer(choice, path); }
    // Left empty, it makes both dialogs act as if the user had cancelled.
    std::optional<QString> next;
    std::vector<FileChoice> asked;

private:
    bool Answer(const FileChoice& choice, QString& path)
    {
        // The request is recorded before the answer is decided, so cancelled dialogs are counted
        // too.
        asked.push_back(choice);
        if (!next)
            return false;
        path = *next;
        return true;
    }
    ServicesOverride<EditingServices> services_{editing::Services()};
};

// Counts view notes and full redraws; keeps the real behaviour.
class CountingFrm : public WaveEditor_Frm {
public:
    using WaveEditor_Frm::WaveEditor_Frm;
    int viewNotes = 0;
    void ViewPrevNoteValues() override
    {
        ++viewNotes;
        // The real work is still done, so a test can check the view and the count in the same run.
        WaveEditor_Frm::ViewPrevNoteValues();
    }
};

class BookmarkManagerTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        bookmarksServices->chooseMerge = nullptr;
        // The window is loaded before the bookmark commands are installed on it. Tests reach those
        // commands later through its menu actions.
        main = std::make_unique<MotherFrm>();
        main->Load();
        InstallBookmarkManager(*main);
    }
    void TearDown() override
    {
        // The base class clears up first, while the main window still exists; only then is that
        // window destroyed.
        EditorTest::TearDown();
        main.reset();
    }

    // The active document of n samples at rate, with these bookmarks, in a window.
    int32_t Active(const std::vector<BookmarkRec>& marks, int32_t n = 10000, int32_t rate = 1000)
    {
        // At the default 1000 samples per second a position reads directly as milliseconds, so
        // sample 1001 is shown as 1.001 Sec.
        const int32_t slot = NewDoc(1, 16, rate);
        LoadSilence(Doc(slot), n);
        frm = OpenWindow<CountingFrm>(slot);
        for (const BookmarkRec& b : marks)
            Rec(slot).Bookmarks.Append(b);
        // The slot becomes active only once its window and bookmarks are in place. Each call makes
        // a new document, so table cases start from a fresh set.
        ActiveMonkNo = slot;
        return slot;
    }

    void Trigger(const QString& name)
    {
        QAction* a = main->MenuAction(name);
        ASSERT_NE(a, nullptr) << name.toStdString();
        // Qt ignores a trigger on a disabled action. Without this check a test that expects
        // nothing to happen could pass without running the command.
        ASSERT_TRUE(a->isEnabled()) << name.toStdString();
        a->trigger();
    }

    ServicesOverride<EditingServices> editingServices{editing::Services()};
    ServicesOverride<BookmarksServices> bookmarksServices{bookmarks::Services()};
    std::unique_ptr<MotherFrm> main;
    // Points to the window opened by the latest call of Active, so a test with several documents
    // sees only the last one here.
    CountingFrm* frm = nullptr;
    QObject context;
};

// ---- the manage window ----

TEST_F(BookmarkManagerTest, ManageStepsAsATable)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(q("fifo.SvBok"));
    // Opening a FIFO for reading normally waits for a writer. If the window opened the file before
    // looking at its kind, this case would hang and not fail.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The folder carries the bookmark extension, so a check of the name alone would let it
    // through.
    ASSERT_TRUE(QDir(dir.path()).mkdir(q("folder.SvBok")));

    struct Case {
        const char* what;
        // The steps get the window, the file dialogs and the message boxes, so each case can queue
        // its answers just before the click that needs them.
        std::function<void(BokMrkFrm&, FileDialogs&, ScriptedResponder&)> steps;
        QStringList names;   // the set's names afterwards
        // The number counts from 1, and 0 means no current bookmark. In these cases OK and Cancel
        // leave 0, while closing the window keeps the number the list had set.
        int32_t current;     // the set's Current afterwards
        bool changed;
        QStringList boxes;
    };
    const std::vector<Case> cases = {
        {"rename in place, then Cancel restores the name",
         [](BokMrkFrm& f, FileDialogs&, ScriptedResponder&) {
             ClickRow(f, 1);
             f.findChild<QLineEdit*>(q("NameTxt"))->setText(q("Renamed"));
             // Typing writes straight into the document's set and does not wait for OK. That is
             // why Cancel needs a backup to restore from.
             EXPECT_EQ(Monks[size_t(ActiveMonkNo)].Bookmarks.Item(2).Name, q("Renamed")) << "at once";
             EXPECT_EQ(Rows(f)[1], q("two")) << "the row keeps the old name";
             Click(f, q("EditCancelBtn"));
         },
         // The backup was taken before the list brought Current into range.
         {"one", "two", "three"}, 0, false, {}},
        {"rename and a remark, then OK keeps them and marks the set changed",
         [](BokMrkFrm& f, FileDialogs&, ScriptedResponder&) {
             ClickRow(f, 0);
             f.findChild<QLineEdit*>(q("NameTxt"))->setText(q("First"));
             f.findChild<QPlainTextEdit*>(q("RemarkTxt"))->setPlainText(q("a\nb"));
             // The box uses single line feeds, but the set holds CR LF already while the window is
             // open.
             EXPECT_EQ(Monks[size_t(ActiveMonkNo)].Bookmarks.Item(1).Remark, q("a\r\nb"));
             Click(f, q("EditOkBtn"));
         },
         {"First", "two", "three"}, 0, true, {}},
        {"OK with nothing touched still marks the set changed",
         [](BokMrkFrm& f, FileDialogs&, ScriptedResponder&) { Click(f, q("EditOkBtn")); },
         {"one", "two", "three"}, 0, true, {}},
        {"delete the last selects the new last",
         [](BokMrkFrm& f, FileDialogs&, ScriptedResponder& r) {
             ClickRow(f, 2);
             r.answer(vbYes);
             Click(f, q("DeleteBtn"));
             EXPECT_EQ(Rows(f), (QStringList{"one", "two"}));
             // Rows count from 0. With the third bookmark gone, row 2 no longer exists, so the
             // selection moves to row 1 and the labels show that bookmark, at 200.
             EXPECT_EQ(f.SelectedRow(), 1);
             EXPECT_EQ(Text(f, q("PosiLbl(0)")), q("200"));
             Click(f, q("EditOkBtn"));
         },
         {"one", "two"}, 0, true, {"Delete bookmark three ?"}},
        {"delete the middle one keeps the number, now the next; Cancel brings it back",
         [](BokMrkFrm& f, FileDialogs&, ScriptedResponder& r) {
             ClickRow(f, 1);
             r.answer(vbYes);
             Click(f, q("DeleteBtn"));
             // The number stays 2 while the items move up, so it now names "three". Cancel then
             // has to bring back both the deleted item and the old numbering.
             EXPECT_EQ(Monks[size_t(ActiveMonkNo)].Bookmarks.Current, 2);
             EXPECT_EQ(f.SelectedRow(), 1);
             EXPECT_EQ(Names(Monks[size_t(ActiveMonkNo)].Bookmarks), (QStringList{"one", "three"}));
             Click(f, q("EditCancelBtn"));
         },
         {"one", "two", "three"}, 0, false, {"Delete bookmark two ?"}},
        {"delete answered No",
         [](BokMrkFrm& f, FileDialogs&, ScriptedResponder& r) {
             ClickRow(f, 0);
             r.answer(vbNo);
             Click(f, q("DeleteBtn"));
             f.close();
         },
         {"one", "two", "three"}, 1, false, {"Delete bookmark one ?"}},
        {"loading a missing file",
         [&dir](BokMrkFrm& f, FileDialogs& d, ScriptedResponder& r) {
             // Nothing creates this path, so the load has to report it and leave the three
             // bookmarks alone.
             d.next = dir.filePath(q("none.SvBok"));
             r.answer(vbOK);
             Click(f, q("LoadBtn"));
             f.close();
         },
         {"one", "two", "three"}, 1, false, {"File Not found"}},
        {"loading a FIFO",
         [&fifo](BokMrkFrm& f, FileDialogs& d, ScriptedResponder& r) {
             d.next = fifo;
             r.answer(vbOK);
             Click(f, q("LoadBtn"));
             EXPECT_EQ(Rows(f), (QStringList{"one", "two", "three"}));
             f.close();
         },
         {"one", "two", "three"}, 1, false, {"Failed Loading Bookmark: not an ordinary file (a FIFO)"}},
        {"loading a folder",
         [&dir](BokMrkFrm& f, FileDialogs& d, ScriptedResponder& r) {
             d.next = dir.filePath(q("folder.SvBok"));
             r.answer(vbOK);
             Click(f, q("LoadBtn"));
             f.close();
         },
         {"one", "two", "three"}, 1, false, {"Failed Loading Bookmark: not an ordinary file (a folder)"}},
        {"loading a device",
         [](BokMrkFrm& f, FileDialogs& d, ScriptedResponder& r) {
             // Reading from this device never reaches an end, so the window has to refuse it by
             // its kind before reading.
             d.next = q("/dev/zero");
             r.answer(vbOK);
             Click(f, q("LoadBtn"));
             f.close();
         },
         {"one", "two", "three"}, 1, false, {"Failed Loading Bookmark: not an ordinary file (a character device)"}},
        {"the file dialogs cancelled",
         [](BokMrkFrm& f, FileDialogs& d, ScriptedResponder&) {
             Click(f, q("SaveBtn"));
             Click(f, q("LoadBtn"));
             // Both buttons did ask for a file, so the unchanged set comes from the cancelled
             // answers and not from clicks that had no effect.
             EXPECT_EQ(d.asked.size(), 2u);
             f.close();
         },
         {"one", "two", "three"}, 1, false, {}},
        {"Edit and Delete with no current bookmark",
         [](BokMrkFrm& f, FileDialogs&, ScriptedResponder& r) {
             // The number is cleared behind the window's back. Both buttons must check it and
             // refuse, even though the list was filled with a current bookmark.
             Monks[size_t(ActiveMonkNo)].Bookmarks.Current = 0;
             r.answer(vbOK);
             Click(f, q("EditBtn"));
             r.answer(vbOK);
             Click(f, q("DeleteBtn"));
             f.close();
         },
         {"one", "two", "three"}, 0, false, {"Select a bookmark to edit", "Select a bookmark to delete"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t slot = Active({Mark("one", 100, 100), Mark("two", 200, 250), Mark("three", 300, 300)});
        FileDialogs dialogs;
        bookmarksServices->chooseMerge = [](const QString& m) {
            ADD_FAILURE() << "no merge question expected: " << m.toStdString();
            return 0;
        };
        {
            ScriptedResponder r;
            // The form lives in an inner block, so it is destroyed before the set is checked and
            // the values are those that remain after it has gone.
            BokMrkFrm f(main.get());
            f.DowhatMode = 1;
            f.FillUpForm();
            c.steps(f, dialogs, r);
            QStringList boxes;
            for (const auto& s : r.shown())
                boxes << s.text;
            EXPECT_EQ(boxes, c.boxes);
        }
        const BookmarkSet& s = Rec(slot).Bookmarks;
        EXPECT_EQ(Names(s), c.names);
        // The count is held beside the items, so both are compared to show that deleting and
        // restoring keep them in step.
        EXPECT_EQ(s.Count, c.names.size());
        EXPECT_EQ(s.Current, c.current);
        EXPECT_EQ(s.Changed, c.changed);
    }
}

TEST_F(BookmarkManagerTest, DeletingTheOnlyBookmarkLeavesTheEmptyList)
{
    const int32_t slot = Active({Mark("only", 5, 9)});
    ScriptedResponder r;
    r.answer(vbYes);
    BokMrkFrm f(main.get());
    f.DowhatMode = 1;
    f.FillUpForm();
    Click(f, q("DeleteBtn"));
    EXPECT_EQ(Rows(f), QStringList{q("No bookmark exists")});
    // The text shown for an empty set is a row in the list but not a bookmark, so it must not
    // count as selected.
    EXPECT_EQ(f.SelectedRow(), -1);
    EXPECT_EQ(Rec(slot).Bookmarks.Count, 0);
    EXPECT_EQ(Rec(slot).Bookmarks.Current, 0);
    EXPECT_EQ(Text(f, q("NameLbl")), q("Add a bookmark,"));
}

// The list shows its rows whole, with no scroll bar along it: the empty list's row and
// a long name.
TEST_F(BookmarkManagerTest, TheListShowsItsRowsWhole)
{
    const char* longName = "Second movement, the slow part after the applause";
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "no bookmarks" : "a long name");
        Active(empty ? std::vector<BookmarkRec>{} : std::vector<BookmarkRec>{Mark("a", 5, 9), Mark(longName, 20, 30)});
        BokMrkFrm f(main.get());
        f.DowhatMode = 1;
        f.FillUpForm();
        // Qt settles the layout and the scroll bar ranges when the window is shown, so the widths
        // are measured only after this and a round of events.
        f.show();
        QCoreApplication::processEvents();
        auto* list = f.findChild<QListWidget*>(q("BookMarkLst"));
        ASSERT_NE(list, nullptr);
        const QString widest = q(empty ? "No bookmark exists" : longName);
        ASSERT_TRUE(Rows(f).contains(widest));
        // An item keeps a few pixels either side of its text.
        EXPECT_GE(list->viewport()->width(), list->fontMetrics().horizontalAdvance(widest) + 8);
        // A scroll range of 0 means the widest row fits and there is nothing to scroll sideways.
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        f.reject();
    }
}

TEST_F(BookmarkManagerTest, SaveThenLoadRoundTripsThroughTheSideFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(q("marks.SvBok"));
    const int32_t first = Active({Mark("Café", 1001, 3000, 70, "line one\r\nline two"), Mark("flag", 42, 42, 10)});
    // The suggested name is built from the document's own: "song.au" becomes "song.SvBok" in the
    // save dialog.
    Rec(first).FileName = q("song.au");
    FileDialogs dialogs;
    dialogs.next = path;
    {
        BokMrkFrm f(main.get());
        f.DowhatMode = 1;
        f.FillUpForm();
        ClickRow(f, 1);
        // The name is changed only in the open window. The file must contain "renamed", while
        // Cancel later gives the document its "flag" back.
        f.findChild<QLineEdit*>(q("NameTxt"))->setText(q("renamed"));
        Click(f, q("SaveBtn"));
        // A side file written stays written when the window is cancelled.
        Click(f, q("EditCancelBtn"));
    }
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, q("Choose file name to save bookmark"));
    EXPECT_EQ(dialogs.asked[0].filter, q("Sonvera Audio Bookmark files (*.SvBok)|*.svbok|All files (*.*)|*.*"));
    EXPECT_EQ(dialogs.asked[0].defaultExt, q("SvBok"));
    EXPECT_EQ(dialogs.asked[0].fileName.value_or(QString()), q("song.SvBok"));
    EXPECT_EQ(dialogs.asked[0].flags & 0x2, 0x2) << "asks before overwriting";

    // The independent reader sees what was in the window when Save was pressed.
    SvBokReference py;
    const QJsonArray read = py.Read(path)[q("marks")].toArray();
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].toObject()[q("name")].toString(), q("Café"));
    EXPECT_EQ(read[0].toObject()[q("remark")].toString(), q("line one\r\nline two"));
    EXPECT_EQ(read[1].toObject()[q("name")].toString(), q("renamed"));
    EXPECT_EQ(Names(Rec(first).Bookmarks), (QStringList{"Café", "flag"})) << "Cancel restored the name";

    // The second document has no bookmarks, so loading into it raises no merge question and takes
    // both marks straight away.
    const int32_t second = Active({});
    dialogs.asked.clear();
    {
        BokMrkFrm f(main.get());
        f.DowhatMode = 1;
        f.FillUpForm();
        Click(f, q("LoadBtn"));
        EXPECT_EQ(Rows(f), (QStringList{"Café", "renamed"}));
        Click(f, q("EditOkBtn"));
    }
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, q("Choose a file to load bookmark"));
    EXPECT_EQ(dialogs.asked[0].filter, q("Sonvera Audio Bookmark files (*.SvBok)|*.svbok;*.bok|All files (*.*)|*.*"));
    EXPECT_EQ(dialogs.asked[0].flags & 0x1000, 0x1000) << "the file must exist";
    const BookmarkSet& s = Rec(second).Bookmarks;
    // The count stops the test here if the load failed, before items 1 and 2 are read.
    ASSERT_EQ(s.Count, 2);
    EXPECT_EQ(s.Item(1).MarkFrom, 1001);
    EXPECT_EQ(s.Item(1).MarkTo, 3000);
    EXPECT_EQ(s.Item(1).Height, 70);
    EXPECT_EQ(s.Item(1).Color, 0x00FF8040);
    EXPECT_EQ(s.Item(2).MarkType, 1);
    EXPECT_TRUE(s.Changed);
}

// The longest name and remark the boxes take are saved and load back; a paste that
// would go beyond adds only what fits, where it was put.
TEST_F(BookmarkManagerTest, TheLongestTextsTheBoxesTakeSaveAndLoadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(q("long.SvBok"));
    Active({Mark("a", 1, 2)});
    FileDialogs dialogs;
    dialogs.next = path;
    // This comes to 1 + 32765 + 1 = 32767 characters, the most the box holds. Of the 40000 pasted
    // line ends only 32765 fit beside the two letters.
    const QString remark = q("a") + QString(32765, QLatin1Char('\n')) + q("b");
    {
        BokMrkFrm f(main.get());
        f.DowhatMode = 1;
        f.FillUpForm();
        ClickRow(f, 0);
        auto* name = f.findChild<QLineEdit*>(q("NameTxt"));
        name->clear();
        name->insert(QString(40000, QLatin1Char('n')));
        auto* box = f.findChild<QPlainTextEdit*>(q("RemarkTxt"));
        box->setPlainText(q("ab"));
        QTextCursor at = box->textCursor();
        // The paste goes in between "a" and "b". The "b" must survive at the end, which shows that
        // the pasted text is cut and not what was already there.
        at.setPosition(1);
        box->setTextCursor(at);
        box->insertPlainText(QString(40000, QLatin1Char('\n')));
        EXPECT_EQ(box->toPlainText(), remark);
        Click(f, q("SaveBtn"));
        Click(f, q("EditOkBtn"));
    }
    const int32_t second = Active({});
    {
        BokMrkFrm f(main.get());
        f.DowhatMode = 1;
        f.FillUpForm();
        Click(f, q("LoadBtn"));
        Click(f, q("EditOkBtn"));
    }
    const BookmarkSet& s = Rec(second).Bookmarks;
    ASSERT_EQ(s.Count, 1);
    EXPECT_EQ(s.Item(1).Name, QString(32767, QLatin1Char('n')));
    // Each of the 32765 line ends takes two characters in the set, so the file has to carry a
    // remark of 65532 characters, well beyond the box's own limit.
    EXPECT_EQ(s.Item(1).Remark, QString(remark).replace(QLatin1Char('\n'), q("\r\n")));
}

TEST_F(BookmarkManagerTest, LoadAsksToMergeAndCancelUndoesTheLoad)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(q("other.SvBok"));
    BookmarkSet file;
    file.Append(Mark("loaded", 7, 8));
    // Its end at 20000 lies past the document's 10000 samples. It is counted as out of limit in
    // the question but is still loaded when the user agrees.
    file.Append(Mark("beyond", 9000, 20000));
    ASSERT_TRUE(OpenSaveBookClass::SaveBookmarkFile(file, path));
    const struct {
        const char* what;
        // The answer is 0 to cancel, 1 to add to the present bookmarks and 2 to replace them.
        int answer;
        const char* closeWith;
        QStringList rows; // in the window after Load
        QStringList names; // the set after closing
    } cases[] = {
        {"merge cancelled", 0, "EditOkBtn", {"own"}, {"own"}},
        {"added, then OK", 1, "EditOkBtn", {"own", "loaded", "beyond"}, {"own", "loaded", "beyond"}},
        {"replaced, then Cancel", 2, "EditCancelBtn", {"loaded", "beyond"}, {"own"}},
    };
    FileDialogs dialogs;
    dialogs.next = path;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t slot = Active({Mark("own", 1, 2)});
        QStringList asked;
        // The question is recorded before it is answered, so the comparison below also proves that
        // it was asked just once.
        bookmarksServices->chooseMerge = [&](const QString& m) {
            asked << m;
            return c.answer;
        };
        BokMrkFrm f(main.get());
        f.DowhatMode = 1;
        f.FillUpForm();
        Click(f, q("LoadBtn"));
        EXPECT_EQ(asked, QStringList{q("Currently 1 bookmarks exists. 2 new  bookmarks being loaded\r\nout of which 1 "
                                       "are out of limit or invalid.\r\n")});
        EXPECT_EQ(Rows(f), c.rows);
        // OK keeps what the load left. Cancel after a replace brings "own" back, so the backup
        // must hold the set as it was before the load.
        Click(f, q(c.closeWith));
        EXPECT_EQ(Names(Rec(slot).Bookmarks), c.names);
    }
}

TEST_F(BookmarkManagerTest, SavingNoBookmarksDeletesOnlyABookmarkFile)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        bool kept;
    } cases[] = {
        {"song.wav", true},
        {"notes", true},
        {"old.SvBok", false},
        {"old.bok", false},
    };
    // One empty document serves all cases, since saving no bookmarks changes nothing in the set.
    Active({});
    FileDialogs dialogs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(q(c.name));
        {
            // The block closes the file before Save is clicked, so the window finds it complete
            // and no longer open.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("data");
        }
        dialogs.next = path;
        BokMrkFrm f(main.get());
        f.DowhatMode = 1;
        f.FillUpForm();
        Click(f, q("SaveBtn"));
        // With nothing to save, an existing file is removed only if its extension marks it as a
        // bookmark file. A sound file picked by mistake, or a name without an extension, is left
        // alone.
        EXPECT_EQ(QFile::exists(path), c.kept);
    }
}

TEST_F(BookmarkManagerTest, PropertiesOfTheCurrentBookmark)
{
    // Both ends count towards the duration: 1001 to 3000 is 2000 samples, or 2.000 Sec. The widest
    // range is 4294967296 samples long, which no 32-bit sum can hold. The half heights 60, 120 and
    // 360 fit 60 plus 6 for each percent, while 100 gives 600 and not 660.
    const struct {
        const char* what;
        BookmarkRec mark;
        QStringList labels; // FromToLbl(1), FromToLbl(2), PosiLbl(0)..PosiLbl(4)
        int32_t halfTwips;
    } cases[] = {
        {"a range at 1000 per second", Mark("r", 1001, 3000, 100),
         {"From:", "To:", "1001", "1.001 Sec", "3000", "3.000 Sec", "Duration: 2.000 Sec"}, 600},
        {"a flag", Mark("f", 500, 500, 10), {"At:", "", "500", "0.500 Sec", "", "", "(One Position)"}, 120},
        {"a height of 0 is raised", Mark("z", 1, 2, 0), {"From:", "To:", "1", "0.001 Sec", "2", "0.002 Sec",
                                                          "Duration: 0.002 Sec"}, 60},
        {"ends far apart", Mark("w", INT32_MIN, INT32_MAX, 50),
         {"From:", "To:", "-2147483648", "-2147483.648 Sec", "2147483647", "2147483.647 Sec",
          "Duration: 4294967.296 Sec"}, 360},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Active({c.mark});
        BokMrkFrm f(main.get());
        f.DowhatMode = 1;
        f.FillUpForm();
        QStringList got;
        got << Text(f, q("FromToLbl(1)")) << Text(f, q("FromToLbl(2)"));
        for (int i = 0; i <= 4; ++i)
            got << Text(f, ControlName("PosiLbl", i));
        EXPECT_EQ(got, c.labels);
        EXPECT_EQ(f.ColorShapeHalfTwips(), c.halfTwips);
        EXPECT_EQ(Text(f, q("NameLbl")), q("Name:"));
        EXPECT_EQ(f.findChild<QLineEdit*>(q("NameTxt"))->text(), c.mark.Name);
    }
}

TEST_F(BookmarkManagerTest, EmptyDocumentAndTheTwoLayouts)
{
    Active({});
    {
        BokMrkFrm f(main.get());
        f.DowhatMode = 1;
        f.FillUpForm();
        EXPECT_EQ(f.windowTitle(), q(" Manage Book Marks"));
        EXPECT_EQ(Rows(f), QStringList{q("No bookmark exists")});
        EXPECT_EQ(f.SelectedRow(), -1);
        EXPECT_EQ(Text(f, q("NameLbl")), q("Add a bookmark,"));
        EXPECT_EQ(Text(f, q("RemarkLbl")), q("to see its property here."));
        // The form is never shown here, and children of a window that is not shown are not visible
        // either. Asking whether they are hidden tells what the layout itself switched off.
        EXPECT_FALSE(f.findChild<QWidget*>(q("ButtonsFrame(0)"))->isHidden());
        EXPECT_TRUE(f.findChild<QWidget*>(q("ButtonsFrame(1)"))->isHidden());
        EXPECT_TRUE(f.findChild<QLineEdit*>(q("NameTxt"))->isHidden());
    }
    Active({Mark("a", 1, 1), Mark("b", 2, 3)});
    // With two bookmarks, 9 is brought down to 2, which is row 1 in the list.
    Rec(ActiveMonkNo).Bookmarks.Current = 9; // brought into 1..Count
    BokMrkFrm f(main.get());
    f.DowhatMode = 2;
    f.FillUpForm();
    EXPECT_EQ(f.windowTitle(), q(" Choose a bookmark name"));
    EXPECT_TRUE(f.findChild<QWidget*>(q("ButtonsFrame(0)"))->isHidden());
    EXPECT_FALSE(f.findChild<QWidget*>(q("ButtonsFrame(1)"))->isHidden());
    EXPECT_FALSE(f.findChild<QLineEdit*>(q("NameTxt"))->isEnabled());
    EXPECT_FALSE(f.findChild<QLabel*>(q("SelectRemLbl(1)"))->isHidden());
    EXPECT_TRUE(f.findChild<QLabel*>(q("ManageRemLbl(0)"))->isHidden());
    EXPECT_EQ(f.SelectedRow(), 1);
}

TEST_F(BookmarkManagerTest, BothHelpButtonsOpenTheBookmarkPage)
{
    Active({Mark("a", 1, 1)});
    for (int16_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        // Hides the help left open by the mode before, so that a visible window can only come from
        // this button.
        if (HelpFrm* help = HelpFrm::Loaded())
            help->hide();
        BokMrkFrm f(main.get());
        f.DowhatMode = mode;
        f.FillUpForm();
        // Each layout has its own help button: index 0 for mode 1 and index 1 for mode 2.
        Click(f, ControlName("HelpBtn", mode - 1));
        ASSERT_NE(HelpFrm::Loaded(), nullptr);
        EXPECT_TRUE(HelpFrm::Loaded()->isVisible());
        EXPECT_TRUE(HelpFrm::Loaded()->Browser()->source().toString().endsWith(q("bookmarks.html")));
    }
    // The help window is shared and outlives the forms, so it is hidden before the next test.
    HelpFrm::Loaded()->hide();
}

// ---- the commands ----

TEST_F(BookmarkManagerTest, ManageCommandRedrawsAndKeepsWhatTheWindowDid)
{
    const int32_t slot = Active({Mark("one", 10, 20)});
    // The answer is queued first because the menu item blocks until the window has been closed.
    OnModal<BokMrkFrm>(&context, [](BokMrkFrm* f) {
        EXPECT_EQ(f->windowTitle(), q(" Manage Book Marks"));
        f->findChild<QLineEdit*>(q("NameTxt"))->setText(q("kept"));
        Click(*f, q("EditOkBtn"));
    });
    Trigger(q("Bookmark_Manage_Mnu"));
    EXPECT_EQ(Rec(slot).Bookmarks.Item(1).Name, q("kept"));
    EXPECT_TRUE(Rec(slot).Bookmarks.Changed);
}

TEST_F(BookmarkManagerTest, GoToAFlagAndARange)
{
    // A flag moves only the start of the view, to 5000, and keeps its 500 samples. The range 1001
    // to 3000 gives a length of 3000 - 1001 + 1 = 2000. Cancel leaves the view at 101 and adds no
    // note.
    const struct {
        const char* what;
        int row; // -1 cancels
        int32_t wantFrom, wantLen;
        int notes;
    } cases[] = {
        {"a flag keeps the view's length", 0, 5000, 500, 1},
        {"a range shows exactly the range", 1, 1001, 2000, 1},
        {"cancelled", -1, 101, 500, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t slot = Active({Mark("flag", 5000, 5000), Mark("range", 1001, 3000)});
        MonkRecord& rec = Rec(slot);
        rec.ViewWholeFile = false;
        rec.ViewFrom = 101;
        rec.ViewLen = 500;
        rec.SelFrom = 7;
        rec.SelTo = 9;
        frm->Refresh_Wave_View();
        // Preparing the view may add notes of its own, so the counter starts at 0 just before the
        // command.
        frm->viewNotes = 0;
        OnModal<BokMrkFrm>(&context, [&c](BokMrkFrm* f) {
            EXPECT_EQ(f->windowTitle(), q(" Choose a bookmark name"));
            if (c.row < 0) {
                Click(*f, q("CancelBtn"));
                return;
            }
            ClickRow(*f, c.row);
            Click(*f, q("OKBtn"));
        });
        Trigger(q("Bookmark_Goto_Mnu"));
        EXPECT_EQ(rec.ViewFrom, c.wantFrom);
        EXPECT_EQ(rec.ViewLen, c.wantLen);
        EXPECT_FALSE(rec.ViewWholeFile);
        EXPECT_EQ(frm->viewNotes, c.notes);
        EXPECT_EQ(rec.SelFrom, 7) << "the selection stays";
        EXPECT_EQ(rec.SelTo, 9);
    }
}

TEST_F(BookmarkManagerTest, GoToLengthIsComputedIn64Bits)
{
    // MarkTo - MarkFrom + 1 is past 2^31: taken in 64 bits, then clamped, so the
    // view is never negative.
    const int32_t slot = Active({Mark("wide", -2000000000, 2000000000)});
    // No row is clicked: OK takes the bookmark that the window selected when it opened.
    OnModal<BokMrkFrm>(&context, [](BokMrkFrm* f) { Click(*f, q("OKBtn")); });
    Trigger(q("Bookmark_Goto_Mnu"));
    EXPECT_GE(Rec(slot).ViewLen, 1);
    EXPECT_GE(Rec(slot).ViewFrom, 1);
    // The sum is widened to 64 bits so that the check cannot overflow itself, whatever length the
    // command has set.
    EXPECT_LE(int64_t(Rec(slot).ViewFrom) + Rec(slot).ViewLen - 1, 10000);
}

TEST_F(BookmarkManagerTest, DeleteOneFromList)
{
    const struct {
        const char* what;
        int row; // -1 cancels; -2 the document has no bookmarks
        QStringList names;
        bool changed;
    } cases[] = {
        {"the chosen one goes", 1, {"a", "c"}, true},
        {"cancelled", -1, {"a", "b", "c"}, false},
        {"double click in the list is OK", -3, {"b", "c"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t slot = Active({Mark("a", 1, 1), Mark("b", 2, 3), Mark("c", 4, 4)});
        OnModal<BokMrkFrm>(&context, [&c](BokMrkFrm* f) {
            auto* list = f->findChild<QListWidget*>(q("BookMarkLst"));
            // Values below 0 stand for acts that pick no row by click: -1 presses Cancel and -3
            // double-clicks the first row, so "a" goes. That signal is sent by hand, as no mouse
            // is involved.
            if (c.row == -1)
                Click(*f, q("CancelBtn"));
            else if (c.row == -3)
                emit list->itemDoubleClicked(list->item(0));
            else {
                ClickRow(*f, c.row);
                Click(*f, q("OKBtn"));
            }
        });
        Trigger(ControlName("Bookmark_Delete_Mnu", 1));
        EXPECT_EQ(Names(Rec(slot).Bookmarks), c.names);
        // Only a real deletion marks the set as changed; a cancelled chooser must leave it as it
        // was.
        EXPECT_EQ(Rec(slot).Bookmarks.Changed, c.changed);
    }
}

TEST_F(BookmarkManagerTest, WithoutBookmarksTheCommandsRefuse)
{
    const struct {
        QString item;
        const char* title;
    } cases[] = {
        {q("Bookmark_Goto_Mnu"), "Go to bookmark failed"},
        {ControlName("Bookmark_Delete_Mnu", 1), "Delete bookmark failed"},
        {q("SelectBookmark_Mnu"), "Select bookmark failed"},
    };
    // Select bookmark belongs to the selection commands, which the fixture does not install, so
    // its menu item is connected here.
    InstallSelectCommands(*main);
    Active({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        ScriptedResponder r;
        r.answer(vbOK);
        // The items stay enabled without bookmarks, as the helper checks. The refusal therefore
        // comes from the command itself, before any chooser opens.
        Trigger(c.item);
        // The number of boxes is checked first because the lines below read the first one.
        ASSERT_EQ(r.shown().size(), 1u);
        EXPECT_EQ(r.shown()[0].title, q(c.title));
        EXPECT_EQ(r.shown()[0].text, q("No bookmark exists"));
    }
}

TEST_F(BookmarkManagerTest, TheChooserAnswersSelectBookmark)
{
    InstallSelectCommands(*main);
    const struct {
        const char* what;
        int row; // -1 cancels
        int32_t selFrom, selTo;
    } cases[] = {
        {"a range", 1, 200, 250},
        {"a point", 2, 300, 300},
        {"cancelled", -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t slot = Active({Mark("one", 100, 100), Mark("two", 200, 250), Mark("three", 300, 300)});
        // Bookmarks count from 1 and rows from 0, so the current bookmark 2 must come up as row 1.
        Rec(slot).Bookmarks.Current = 2;
        OnModal<BokMrkFrm>(&context, [&c](BokMrkFrm* f) {
            EXPECT_EQ(f->SelectedRow(), 1) << "the current bookmark comes preselected";
            if (c.row < 0) {
                Click(*f, q("CancelBtn"));
                return;
            }
            ClickRow(*f, c.row);
            Click(*f, q("OKBtn"));
        });
        Trigger(q("SelectBookmark_Mnu"));
        // The chosen bookmark's ends become the selection, and a flag gives the one point 300 to
        // 300. After Cancel the new document still has no selection, 0 and 0.
        EXPECT_EQ(Rec(slot).SelFrom, c.selFrom);
        EXPECT_EQ(Rec(slot).SelTo, c.selTo);
    }
}

} // namespace
