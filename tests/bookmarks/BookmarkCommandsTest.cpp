// The Bookmark menu's commands through the main window's actions, the height
// pop-up menu and the keys typed while a document plays, on a document in the
// table with its window.

#include "bookmarks/BokMrkEdtFrm.h"
#include "bookmarks/BookmarkCommands.h"
#include "platform/ControlName.h"
#include "shell/MotherFrm.h"

#include "../editor_window/EditorFixture.h"
#include "../support/ModalDialogs.h"
#include "../support/ScriptedResponder.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <vector>

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// In these tests type 1 is a flag, placed by its start, and type 2 a range. The height is not set
// here; the height test finds 50 on marks made this way.
BookmarkRec Mark(int32_t type, int32_t from, int32_t to, const char* name = "m")
{
    BookmarkRec r;
    r.Name = q(name);
    r.MarkType = type;
    r.MarkFrom = from;
    r.MarkTo = to;
    return r;
}

// "name type from..to" of every bookmark, for compact comparisons.
QStringList Listed(const BookmarkSet& set)
{
    QStringList out;
    for (const BookmarkRec& b : set.Items)
        out << QStringLiteral("%1 %2 %3..%4").arg(b.Name).arg(b.MarkType).arg(b.MarkFrom).arg(b.MarkTo);
    return out;
}

// Gives each test a main window with the bookmark commands installed and one active document of
// 5000 samples with an open window.
class BookmarkCommandsTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The remark switch is a global that outlives the window, so its value is kept here and
        // put back in TearDown.
        savedRemarks_ = BmRemarkVis;
        main = std::make_unique<MotherFrm>();
        main->Load();
        InstallBookmarkCommands(*main);
        slot = NewDoc(1, 16, 44100);
        LoadSilence(Doc(slot), 5000);
        OpenWindow(slot);
        // The menu commands are triggered without naming a document; this makes the new one the
        // active one.
        ActiveMonkNo = slot;
        // The view covers samples 1001 to 1001 + 1000 - 1 = 2000, which is the range the add
        // command with index 1 is expected to offer.
        Rec(slot).ViewFrom = 1001;
        Rec(slot).ViewLen = 1000;
        Rec(slot).ViewWholeFile = false;
    }
    void TearDown() override
    {
        // Set back while the window and the document table still stand; the window goes next, and
        // the base fixture cleans up last.
        ActiveMonkNo = 0;
        main.reset();
        BmRemarkVis = savedRemarks_;
        EditorTest::TearDown();
    }

    // Looked up through main at each use, because the test of the show switches replaces the
    // window.
    QAction* Act(const QString& name) { return main->MenuAction(name); }
    void Menu(const QString& name) { Act(name)->trigger(); }
    // A reference to the document's own set, so assigning an empty BookmarkSet clears the list,
    // Current and Changed together.
    BookmarkSet& Set() { return Rec(slot).Bookmarks; }

    std::unique_ptr<MotherFrm> main;
    int32_t slot = 0;

private:
    bool savedRemarks_ = false;
};

TEST_F(BookmarkCommandsTest, AddCommandsAppendWhatTheDialogGives)
{
    // With the view at 1001 and 1000 samples long, index 1 gives 1001..2000 and index 3 ends one
    // sample later, at 2001. The cancelled round must leave the list empty and unchanged.
    const struct {
        int index;
        bool cancel;
        QStringList list;
    } cases[] = {
        {1, false, {q("New-1 2 1001..2000")}},
        {3, false, {q("New-1 2 1001..2001")}},
        {1, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        Set() = BookmarkSet{};
        EXPECT_TRUE(Act(ControlName("Bookmark_Add_Mnu", c.index))->isEnabled());
        QObject context;
        // The handler is set up before the menu item is triggered, since the dialog runs inside
        // the trigger and must be answered from there.
        OnModal<BokMrkEdtFrm>(&context, [&c](BokMrkEdtFrm* d) {
            EXPECT_EQ(d->NameTxt->text(), q("New-1"));
            d->findChild<QPushButton*>(c.cancel ? q("CancelBtn") : q("OkBtn"))->click();
        });
        Menu(ControlName("Bookmark_Add_Mnu", c.index));
        EXPECT_EQ(Listed(Set()), c.list);
        EXPECT_EQ(Set().Changed, !c.cancel);
    }
}

TEST_F(BookmarkCommandsTest, AddSelectionAndAddPlayNeedTheirRange)
{
    // Index 0 needs a selection and index 2 a play selection; the fixture's document has neither,
    // so both are refused with their own text.
    const struct {
        int index;
        const char* text;
    } cases[] = {{0, "No selection found"}, {2, "No play selection exists"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        Menu(ControlName("Bookmark_Add_Mnu", c.index)); // a dialog would fail OnModal-less: none may show
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, q(c.text));
        EXPECT_EQ(boxes.shown()[0].title, q("Add BookMark Failed"));
        EXPECT_EQ(Set().Count, 0);
        EXPECT_FALSE(Set().Changed);
    }
}

TEST_F(BookmarkCommandsTest, NewNamesCountTheListAfterDeletions)
{
    Rec(slot).SelFrom = 10;
    Rec(slot).SelTo = 20;
    QObject context;
    for (int i = 0; i < 2; ++i) {
        OnModal<BokMrkEdtFrm>(&context, [](BokMrkEdtFrm* d) { d->findChild<QPushButton*>(q("OkBtn"))->click(); });
        BookmarkAdd(0);
    }
    // Removing New-1 leaves New-2 alone in the list. The next name is the count plus one, 1 + 1,
    // so a second New-2 appears: names need not be unique.
    Set().Remove(1);
    OnModal<BokMrkEdtFrm>(&context, [](BokMrkEdtFrm* d) { d->findChild<QPushButton*>(q("OkBtn"))->click(); });
    BookmarkAdd(0);
    EXPECT_EQ(Listed(Set()), (QStringList{q("New-2 2 10..20"), q("New-2 2 10..20")}));
}

TEST_F(BookmarkCommandsTest, DeleteSelectedRemovesMarksWhollyInside)
{
    Rec(slot).SelFrom = 100;
    Rec(slot).SelTo = 200;
    // Against the selection 100..200, both borders count as inside, so flag100 and range100 go. A
    // range must have both ends inside, so range150 and range90 stay. A flag is judged by its
    // start alone, so flagEnd goes although its end is 300. A mark of another type stays even at
    // 150.
    Set().Append(Mark(1, 150, 150, "flag150"));
    Set().Append(Mark(2, 120, 180, "range120"));
    Set().Append(Mark(2, 150, 250, "range150"));
    Set().Append(Mark(1, 201, 201, "flag201"));
    Set().Append(Mark(1, 100, 100, "flag100"));
    Set().Append(Mark(2, 100, 200, "range100"));
    Set().Append(Mark(1, 99, 99, "flag99"));
    Set().Append(Mark(2, 90, 150, "range90"));
    Set().Append(Mark(3, 150, 150, "other"));
    Set().Append(Mark(1, 200, 300, "flagEnd"));
    // Points at range150, which survives, so the 0 expected afterwards shows that a deletion
    // clears the current bookmark even when that one is not deleted.
    Set().Current = 3;
    Menu(ControlName("Bookmark_Delete_Mnu", 0));
    EXPECT_EQ(Listed(Set()), (QStringList{q("range150 2 150..250"), q("flag201 1 201..201"), q("flag99 1 99..99"),
                                          q("range90 2 90..150"), q("other 3 150..150")}));
    EXPECT_EQ(Set().Current, 0);
    EXPECT_TRUE(Set().Changed);
}

TEST_F(BookmarkCommandsTest, DeleteSelectedRefusals)
{
    Rec(slot).SelFrom = 100;
    Rec(slot).SelTo = 200;
    {
        // The first responder lives in its own block so that it is gone before the second one
        // below takes over the boxes.
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        Menu(ControlName("Bookmark_Delete_Mnu", 0));
        EXPECT_EQ(boxes.texts(), q("No bookmark exists"));
        EXPECT_EQ(boxes.shown()[0].title, q("Delete bookmark failed"));
    }
    // 50..150 overlaps the selection 100..200 without lying inside it, and 300 is beyond it, so
    // nothing qualifies. The refusal must leave Count, Current and Changed as they were.
    Set().Append(Mark(2, 50, 150));
    Set().Append(Mark(1, 300, 300));
    Set().Current = 2;
    ScriptedResponder boxes;
    boxes.answer(vbOK);
    Menu(ControlName("Bookmark_Delete_Mnu", 0));
    EXPECT_EQ(boxes.texts(), q("No bookmark found with in the selection"));
    EXPECT_EQ(boxes.shown()[0].title, q("Delete bookmark failed"));
    EXPECT_EQ(Set().Count, 2);
    EXPECT_EQ(Set().Current, 2);
    EXPECT_FALSE(Set().Changed);
}

TEST_F(BookmarkCommandsTest, ShowSwitchesFlipAndGateTheRemarkItem)
{
    BmVisible = true;
    BmRemarkVis = false;
    // The new window is built before the old one is destroyed, and the commands have to be
    // installed again on the new one.
    main = std::make_unique<MotherFrm>(); // the items start from the switches
    main->Load();
    InstallBookmarkCommands(*main);
    EXPECT_TRUE(Act(q("Bookmark_ShowRem_Mnu"))->isEnabled());
    // The steps run on from each other. Hiding the bookmarks in the second step disables the
    // remark item but keeps its check mark and switch, so showing them again brings the remarks
    // back as they were.
    const struct {
        const char* item;
        bool visible, remarks;
    } steps[] = {
        {"Bookmark_ShowRem_Mnu", true, true},
        {"Bookmark_Show_Mnu", false, true},
        {"Bookmark_Show_Mnu", true, true},
        {"Bookmark_ShowRem_Mnu", true, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.item);
        Menu(q(s.item));
        EXPECT_EQ(BmVisible, s.visible);
        EXPECT_EQ(BmRemarkVis, s.remarks);
        EXPECT_EQ(Act(q("Bookmark_Show_Mnu"))->isChecked(), s.visible);
        EXPECT_EQ(Act(q("Bookmark_ShowRem_Mnu"))->isChecked(), s.remarks);
        EXPECT_EQ(Act(q("Bookmark_ShowRem_Mnu"))->isEnabled(), s.visible);
    }
    EXPECT_FALSE(Set().Changed) << "display switches change no bookmark";
}

TEST_F(BookmarkCommandsTest, HeightMenuSetsTheCurrentBookmarksHeight)
{
    // Items 7 and 1 give heights 70 and 10, ten times the item number. Current 0 means none and 3
    // lies past the two bookmarks, so both leave the height at 50 and the set unchanged.
    const struct {
        int32_t current;
        int item;
        int32_t height2;
        bool changed;
    } cases[] = {{2, 7, 70, true}, {2, 1, 10, true}, {0, 7, 50, false}, {3, 7, 50, false}};
    for (const auto& c : cases) {
        // Joins both numbers into one for the trace: bookmark 2 with item 7 reads 207.
        SCOPED_TRACE(c.current * 100 + c.item);
        Set() = BookmarkSet{};
        Set().Append(Mark(1, 10, 10));
        Set().Append(Mark(2, 20, 30));
        Set().Current = c.current;
        Menu(ControlName("BookmrkHeightPopMnu", c.item));
        EXPECT_EQ(Set().Item(1).Height, 50);
        EXPECT_EQ(Set().Item(2).Height, c.height2);
        EXPECT_EQ(Set().Changed, c.changed);
    }
}

// The play-time keys: each case types keys at play positions into an empty list.
TEST_F(BookmarkCommandsTest, PlayTimeKeysShapeTheLastBookmark)
{
    struct Key {
        // The key's character code; 8 is Backspace.
        int32_t character;
        // Wider than a bookmark's 32-bit fields. The table uses 1 << 40, whose low 32 bits are all
        // zero, so the position has to be limited to the document's 5000 samples before it is
        // narrowed.
        int64_t pos;
    };
    const struct {
        const char* what;
        std::vector<Key> keys;
        QStringList list;
        // Not looked at when the list ends up empty, hence the empty text in that row.
        const char* lastRemark;
    } cases[] = {
        {"\\ twice makes one range", {{'\\', 1000}, {'\\', 1500}}, {q("New-1 2 1000..1500")}, "Hot keys \\\\"},
        {"a third \\ appends a flag",
         {{'\\', 1000}, {'_', 1500}, {'\\', 1600}},
         {q("New-1 2 1000..1500"), q("New-2 1 1600..0")},
         "Hot key \\"},
        {"] before the flag swaps the ends", {{'\\', 1000}, {']', 900}}, {q("New-1 2 900..1000")}, "Hot keys [\\]"},
        {") after the flag", {{'-', 1000}, {')', 1200}}, {q("New-1 2 1000..1200")}, "Hot keys [\\]"},
        {"[ on a flag moves both ends", {{'*', 1000}, {'[', 700}}, {q("New-1 1 700..700")}, "Hot keys [\\]"},
        {"( past a range's end swaps", {{'\\', 1000}, {'\\', 1500}, {'(', 2000}}, {q("New-1 2 1500..2000")},
         "Hot keys [\\]"},
        {"Backspace on a range makes a flag", {{'\\', 1000}, {'\\', 1500}, {8, 0}}, {q("New-1 1 1000..1000")},
         "Hot keys \\\\"},
        {"a second Backspace removes it", {{'\\', 1000}, {'\\', 1500}, {8, 0}, {8, 0}}, {}, ""},
        {"- always appends", {{'\\', 1000}, {'-', 1100}}, {q("New-1 1 1000..0"), q("New-2 1 1100..0")}, "Hot key <"},
        // The document has 5000 samples.
        {"a position past the end is the last sample", {{'*', int64_t(1) << 40}}, {q("New-1 1 5000..0")}, "Hot key <"},
        {"\\ past the end ends there", {{'\\', 4000}, {'\\', 5001}}, {q("New-1 2 4000..5000")}, "Hot keys \\\\"},
        {"] past the end", {{'-', 1000}, {']', 9000}}, {q("New-1 2 1000..5000")}, "Hot keys [\\]"},
        {"[ before the start", {{'\\', 1000}, {'\\', 1500}, {'[', -3}}, {q("New-1 2 1..1500")}, "Hot keys [\\]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Set() = BookmarkSet{};
        for (const Key& k : c.keys)
            BookmarkPlayTimeKey(slot, k.character, k.pos);
        EXPECT_EQ(Listed(Set()), c.list);
        // Holds for the row whose last Backspace empties the list too: adding and removing again
        // still counts as a change.
        EXPECT_TRUE(Set().Changed) << "closing must ask about keyed bookmarks";
        // Keyed bookmarks do not become the current one; the keys work on the last in the list
        // instead.
        EXPECT_EQ(Set().Current, 0);
        // Items count from 1, so Item(Count) is the last bookmark, and an empty list has none to
        // look at.
        if (Set().Count > 0) {
            const BookmarkRec& last = Set().Item(Set().Count);
            EXPECT_EQ(last.Remark, q(c.lastRemark));
            // Keyed bookmarks get height 0, unlike the 50 seen on marks appended by the height
            // test.
            EXPECT_EQ(last.Height, 0);
            EXPECT_EQ(last.Color, 0);
            EXPECT_EQ(last.MarkFloating, 0);
        }
    }
}

TEST_F(BookmarkCommandsTest, PlayTimeKeysWithoutBookmarksExplain)
{
    // These keys work on an existing bookmark, so on an empty list each one explains itself in a
    // box and adds nothing.
    const struct {
        int32_t character;
        const char* text;
    } cases[] = {
        {'[', "First add a bookmark with \\ _ - or *\r\nafter that you can adjust its start - with [ or ("},
        {'(', "First add a bookmark with \\ _ - or *\r\nafter that you can adjust its start - with [ or ("},
        {']', "First add a bookmark with \\ _ - or *\r\nafter that you can adjust its end - with ] or )"},
        {'=', "No bookmark to rename\r\nIf you add bookmark with keys \\ _ - * [  ] (  ) while playing,\r\n"
              "that you can rename with = key while playing"},
        {8, "No bookmark to delete\r\nIf you add bookmark with keys \\ _ - * [  ] while playing,\r\n"
            "that you can delete with backspace while playing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.character);
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        BookmarkPlayTimeKey(slot, c.character, 1000);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, q(c.text));
        EXPECT_EQ(boxes.shown()[0].title, q("Sonvera Wave Editor"));
        EXPECT_EQ(Set().Count, 0);
        EXPECT_FALSE(Set().Changed);
    }
}

TEST_F(BookmarkCommandsTest, EqualsRenamesTheLastBookmarkThroughTheEditDialog)
{
    // Inside this test the name hides the fixture's Act helper, so menu actions cannot be fetched
    // with it here.
    enum Act { Cancel, OkUntouched, Rename };
    const struct {
        const char* what;
        Act act;
        const char* name;
        bool changed;
    } cases[] = {{"Cancel", Cancel, "New-2", false}, {"Ok untouched", OkUntouched, "New-2", false},
                 {"renamed", Rename, "Chorus", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Current stays 0 and two bookmarks are added, so finding New-2 in the dialog shows that
        // the key picks the last one and not the first or the current one.
        Set() = BookmarkSet{};
        Set().Append(Mark(2, 10, 20, "New-1"));
        Set().Append(Mark(2, 1000, 1500, "New-2"));
        QObject context;
        OnModal<BokMrkEdtFrm>(&context, [&c](BokMrkEdtFrm* d) {
            EXPECT_EQ(d->windowTitle(), q(" Edit Bookmark"));
            EXPECT_EQ(d->NameTxt->text(), q("New-2"));
            if (c.act == Rename)
                d->NameTxt->setText(q("Chorus"));
            d->findChild<QPushButton*>(c.act == Cancel ? q("CancelBtn") : q("OkBtn"))->click();
        });
        // The play position 1200 must not touch the bookmark: its range stays 1000..1500. Pressing
        // Ok without an edit does not count as a change either.
        BookmarkPlayTimeKey(slot, '=', 1200);
        EXPECT_EQ(Listed(Set()), (QStringList{q("New-1 2 10..20"), q(c.name) + q(" 2 1000..1500")}));
        EXPECT_EQ(Set().Changed, c.changed);
    }
}

} // namespace
