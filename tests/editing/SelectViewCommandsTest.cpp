// The Select and View menus through the main window's actions, and the zoom steps
// they share with the keys, on documents with their windows.

#include "editing/EditingServices.h"
#include "editing/SelectCommands.h"
#include "editing/ViewCommands.h"
#include "editor_window/MouseModes.h"
#include "editor_window/ViewZoom.h"
#include "platform/ControlName.h"
#include "platform/ServicesOverride.h"
#include "shell/MotherFrm.h"
#include "shell/PictureButton.h"

#include "../editor_window/EditorFixture.h"
#include "../support/ScriptedResponder.h"

#include <QAction>
#include <QtTest/QTest>

#include <climits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Decodes the literal as UTF-8, for the item names, toolbar names and message texts the tests
// compare.
QString q(const char* s) { return QString::fromUtf8(s); }

// Counts full redraws and channel-menu fits; keeps the real behaviour.
class CountingFrm : public WaveEditor_Frm {
public:
    using WaveEditor_Frm::WaveEditor_Frm;
    int redraws = 0;
    int channelFits = 0;
    // Drag redraws arrive with dragging true and are passed on uncounted, so a test's redraw total
    // means finished updates only.
    void RefreshDisplayStatus(bool dragging) override
    {
        if (!dragging)
            ++redraws;
        WaveEditor_Frm::RefreshDisplayStatus(dragging);
    }
    void MainMenuSetForSelSingleOrBothChan() override
    {
        ++channelFits;
        WaveEditor_Frm::MainMenuSetForSelSingleOrBothChan();
    }
};

// Stands in for the bookmark list dialog. Constructing one puts it into the shared editing
// services through services_, and it gives the same fixed answer each time it is asked. The
// services hold its address, so it must be built where it stays and not be copied or moved.
class FakeChooser : public BookmarkChooser {
public:
    explicit FakeChooser(int32_t answer)
        : answer_(answer)
    {
        services_->bookmarkChooser = this;
    }
    int32_t ChooseBookmark(int32_t slot) override
    {
        asked.push_back(slot);
        return answer_;
    }
    // The slots it was asked about, in call order. An empty list shows that the command gave up
    // before it reached the chooser.
    std::vector<int32_t> asked;

private:
    int32_t answer_;
    // Declared last, so it is built after the other members and destroyed before them; the
    // override ends while the chooser's data is still alive.
    ServicesOverride<EditingServices> services_{editing::Services()};
};

// Gives each test a loaded main window with the Select and View commands installed. Tests open
// documents with Active, run items with Trigger, then read the document's record and the counters
// in frm.
class SelectViewTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Both settings are globals that outlive a test, so they are saved here and put back in
        // TearDown. The guide is turned off before the main window is created and loaded.
        savedGuide_ = ShowNewUserGuide;
        savedFreq_ = FrqScaleVisible;
        ShowNewUserGuide = false;
        main = std::make_unique<MotherFrm>();
        main->Load();
        InstallSelectCommands(*main);
        InstallViewCommands(*main);
    }
    void TearDown() override
    {
        EditorTest::TearDown();
        // The main window goes before the globals are restored, so nothing it does while closing
        // can change them for the next test.
        main.reset();
        ShowNewUserGuide = savedGuide_;
        FrqScaleVisible = savedFreq_;
    }

    // An active document of n samples of silence in a window; with len > 0 showing
    // from..from+len-1 (not drawn yet), else the whole document.
    int32_t Active(int32_t n, int32_t from = 1, int32_t len = 0, int channels = 1)
    {
        const int32_t slot = NewDoc(channels);
        LoadSilence(Doc(slot), n);
        frm = OpenWindow<CountingFrm>(slot);
        MonkRecord& rec = Rec(slot);
        // The view is written after the window is open, so that opening it cannot overwrite the
        // values under test.
        if (len > 0) {
            rec.ViewWholeFile = false;
            rec.ViewFrom = from;
            rec.ViewLen = len;
        }
        ActiveMonkNo = slot;
        // Zeroed last, so that redraws and menu fits caused by opening the window do not count
        // against the command being tested.
        frm->redraws = 0;
        frm->channelFits = 0;
        return slot;
    }

    // Runs a menu item as a click would. A disabled QAction ignores trigger(), which a test
    // expecting no change would not notice, so that is checked first. The ASSERT macros return
    // from this helper only: the calling test carries on after the failure is recorded.
    void Trigger(const QString& name)
    {
        QAction* a = main->MenuAction(name);
        ASSERT_NE(a, nullptr) << name.toStdString();
        ASSERT_TRUE(a->isEnabled()) << name.toStdString();
        a->trigger();
    }

    std::unique_ptr<MotherFrm> main;
    // The window of the latest Active call; a plain pointer that this class does not delete.
    CountingFrm* frm = nullptr;

private:
    bool savedGuide_ = false;
    bool savedFreq_ = false;
};

// ---- the zoom steps ----

TEST(ZoomAboutCentre, StaysInsideLongDocumentsWithoutWrapping)
{
    // Index 1 zooms in to 0.6 of the length and 2 zooms out by the same factor, both about the
    // centre. For the last zoom in, 147483647 * 0.6 is 88490188 rounded, and half of the 58993459
    // samples dropped, 29496729, is added to the start: 2029496729. A view of 20 samples is not
    // zoomed in further, and an index other than 1 or 2 gives the view back as it came.
    struct Case {
        const char* name;
        int16_t index;
        int32_t n, from, len;
        int32_t wantFrom, wantLen;
    } cases[] = {
        // ViewLen / 0.6 is 2.5e9: past 2^31 before the end rule gives the document.
        {"out past 2^31 from the start", 2, INT32_MAX, 1, 1500000000, 1, INT32_MAX},
        {"out past 2^31 in the middle", 2, INT32_MAX, 600000001, 1400000000, 1, INT32_MAX},
        // from + len is 2.3e9: the end rule moves the start back to n - len.
        {"out near the end of 2^31 - 1", 2, INT32_MAX, 1500000000, 600000000, INT32_MAX - 1000000000, 1000000000},
        {"in near the end of 2^31 - 1", 1, INT32_MAX, 2000000000, 147483647, 2029496729, 88490188},
        {"in at 20 samples", 1, 1000, 5, 20, 5, 20},
        {"out over the whole document", 2, 1000, 1, 1000, 1, 1000},
        {"another index", 3, 1000, 5, 20, 5, 20},
    };
    for (const Case& c : cases) {
        const ZoomedView v = ZoomAboutCentre(c.index, c.from, c.len, c.n);
        EXPECT_EQ(v.ViewFrom, c.wantFrom) << c.name;
        EXPECT_EQ(v.ViewLen, c.wantLen) << c.name;
    }
}

TEST_F(SelectViewTest, ZoomStepsOnTheActiveDocument)
{
    // Index 1 is in, 2 out, 3 is 1 : 1, 4 the whole file and 5 the selection. Zooming 1001, 1000
    // in gives 600 samples from 1001 + 200, and zooming out undoes it exactly. The limit of 20 is
    // tested on the length before the step, so 21 still shrinks to 13. Near the end, 100 / 0.6 is
    // 167 and the start moves back to 1000 - 167 = 833.
    struct Case {
        const char* name;
        const char* action; // the menu item that runs the step; "" calls View_Zoom directly
        int16_t index;
        int32_t n, from, len, selFrom, selTo;
        int32_t wantFrom, wantLen;
        // The flag after the step. It is false even for a whole file already shown, because the
        // step clears the flag and then finds nothing to change; it is set again only when the
        // view really moves to the whole document.
        bool wantWhole;
        // 0 where the view stays as it was; those rows also expect no new history entry.
        int wantRedraws;
        const char* wantMessage; // "" none
    } cases[] = {
        {"zoom in", "Zoom_Mnu(2)", 1, 100000, 1001, 1000, 0, 0, 1201, 600, false, 1, ""},
        {"zoom out back", "Zoom_Mnu(3)", 2, 100000, 1201, 600, 0, 0, 1001, 1000, false, 1, ""},
        {"zoom in at 20", "", 1, 1000, 1, 20, 0, 0, 1, 20, false, 0, ""},
        {"zoom in at 21", "", 1, 1000, 1, 21, 0, 0, 5, 13, false, 1, ""},
        {"zoom out over the whole", "", 2, 1000, 1, 1000, 0, 0, 1, 1000, false, 0, ""},
        {"zoom out near the end", "", 2, 1000, 901, 100, 0, 0, 833, 167, false, 1, ""},
        {"whole file already shown", "ViewAll_Mnu", 4, 1000, 1, 1000, 0, 0, 1, 1000, false, 0, ""},
        {"whole file", "ViewAll_Mnu", 4, 1000, 101, 100, 0, 0, 1, 1000, true, 1, ""},
        {"1 : 1 wider than the document", "View1to1_Mnu", 3, 100, 50, 20, 0, 0, 1, 100, true, 1, ""},
        {"selection range", "ViewSelection_Mnu", 5, 1000, 1, 1000, 101, 300, 101, 199, false, 1, ""},
        // Zero length; the redraw raises it to its minimum of 10 at the end.
        {"selection point at the last sample", "", 5, 1000, 1, 1000, 1000, 1000, 991, 10, false, 1, ""},
        {"selection point", "", 5, 1000, 1, 1000, 400, 400, 400, 600, false, 1, ""},
        {"no selection", "ViewSelection_Mnu", 5, 1000, 11, 100, 0, 0, 11, 100, false, 0, "No selection found"},
        {"other index", "", 9, 1000, 11, 100, 0, 0, 11, 100, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t slot = Active(c.n, c.from, c.len);
        MonkRecord& rec = Rec(slot);
        // The selection rows take the length as SelTo - SelFrom, so 101 to 300 gives 199. A point
        // has no length of its own, and the view runs from it to the document's end: 400 gives
        // 1000 - 400 = 600.
        rec.SelFrom = c.selFrom;
        rec.SelTo = c.selTo;
        rec.ViewWholeFile = true; // every step clears it first
        const int32_t histBefore = rec.ViewHistIndex;
        ScriptedResponder boxes;
        // An answer is queued only where a message is expected; a box with no answer waiting fails
        // the test.
        if (*c.wantMessage)
            boxes.answer(vbOK);
        if (*c.action)
            Trigger(q(c.action));
        else
            View_Zoom(c.index);
        EXPECT_EQ(rec.ViewFrom, c.wantFrom);
        EXPECT_EQ(rec.ViewLen, c.wantLen);
        EXPECT_EQ(rec.ViewWholeFile, c.wantWhole);
        EXPECT_EQ(frm->redraws, c.wantRedraws);
        EXPECT_EQ(boxes.texts(), q(c.wantMessage));
        // For the point at the last sample the two differ: 1000 is noted in the history, while the
        // redraw then moves the shown start to 991.
        if (c.wantRedraws) {
            // The selection is noted before the redraw clamps it; the others as shown.
            EXPECT_EQ(rec.ViewFromHist[size_t(rec.ViewHistIndex)], c.index == 5 ? c.selFrom : c.wantFrom) << "noted";
        } else {
            // A step without effect must not add an entry, or View Previous would seem to do
            // nothing the next time it is used.
            EXPECT_EQ(rec.ViewHistIndex, histBefore);
        }
    }
}

TEST_F(SelectViewTest, OneToOneShowsAPixelPerSampleAndKeepsTheEnd)
{
    const int32_t slot = Active(100000, 99900, 50);
    const int32_t width = frm->Wave_Pic(1)->width();
    // Guards the expectations below: the redraw raises a view shorter than 10 samples, so a tiny
    // picture would not show its own width.
    ASSERT_GT(width, 10);
    Trigger(q("View1to1_Mnu"));
    EXPECT_EQ(Rec(slot).ViewLen, width);
    // One sample per pixel from 99900 would run past the document, so the start is pulled back to
    // n - len, as in zooming out near the end.
    EXPECT_EQ(Rec(slot).ViewFrom, 100000 - width);
    EXPECT_EQ(frm->redraws, 1);
}

TEST_F(SelectViewTest, ViewPreviousStepsBackAZoom)
{
    const int32_t slot = Active(100000, 1001, 1000);
    // Active writes the view straight into the record, so it is noted by hand here. The zoom then
    // notes 1201, 600 on top, and View Previous has this entry to go back to.
    frm->ViewPrevNoteValues();
    Trigger(q("Zoom_Mnu(2)"));
    ASSERT_EQ(Rec(slot).ViewLen, 600);
    Trigger(q("ViewPrev_Mnu"));
    EXPECT_EQ(Rec(slot).ViewFrom, 1001);
    EXPECT_EQ(Rec(slot).ViewLen, 1000);
}

TEST_F(SelectViewTest, ZoomMouseModesOnlySetTheTemporaryMode)
{
    const int32_t slot = Active(1000, 11, 100);
    // Both items store a mode for the mouse to act on later. The start of the view and the redraw
    // count show that no zoom has run yet.
    for (auto [item, mode] : {std::pair{"Zoom_Mnu(0)", MouseZoomStart}, std::pair{"Zoom_Mnu(1)", MouseZoomClick}}) {
        Trigger(q(item));
        EXPECT_EQ(Rec(slot).MouseModeTemp, mode) << item;
    }
    EXPECT_EQ(frm->redraws, 0);
    EXPECT_EQ(Rec(slot).ViewFrom, 11);
}

TEST_F(SelectViewTest, ViewBookmarkIsTheBookmarkGoTo)
{
    QAction* go = main->MenuAction(q("Bookmark_Goto_Mnu"));
    QAction* view = main->MenuAction(q("ViewBookmark_Mnu"));
    int gone = 0;
    // Counts triggers of the bookmark menu's own item. The View item is expected to pass its click
    // on to that item, and to follow its enabled state in both directions, rather than carry a
    // command of its own.
    QObject::connect(go, &QAction::triggered, [&gone] { ++gone; });
    go->setEnabled(false);
    EXPECT_FALSE(view->isEnabled());
    go->setEnabled(true);
    ASSERT_TRUE(view->isEnabled());
    view->trigger();
    EXPECT_EQ(gone, 1);
}

TEST_F(SelectViewTest, ShowFrequencyGraphTwiceRedrawsEveryWindowEachTime)
{
    Active(1000);
    CountingFrm* first = frm;
    const int32_t freed = Active(1000);
    // The window stays open and keeps its counter, so a redraw that went by windows instead of by
    // slots in use would be seen.
    Monks[size_t(freed)].SlotFree = true; // a free slot's window is not drawn
    CountingFrm* freedFrm = frm;
    Active(2000, 1, 0, 2);
    CountingFrm* third = frm;
    QAction* item = main->MenuAction(q("View_FreqScale_Mnu"));
    // Read before the first click instead of assumed, since the setting is a global. Two clicks
    // bring it back to this value.
    const bool before = FrqScaleVisible;
    for (int round = 1; round <= 2; ++round) {
        item->trigger();
        const bool shown = round == 1 ? !before : before;
        EXPECT_EQ(FrqScaleVisible, shown) << round;
        EXPECT_EQ(item->isChecked(), shown) << round;
        EXPECT_EQ(first->redraws, round);
        // The third document is the active one and the first is not; both must be redrawn once per
        // click.
        EXPECT_EQ(third->redraws, round);
        EXPECT_EQ(freedFrm->redraws, 0);
    }
}

TEST_F(SelectViewTest, NoActiveDocumentNothingHappens)
{
    const int32_t slot = Active(1000, 11, 100);
    // The document and its window stay open with no slot active. Trigger requires the items to be
    // enabled, so each command has to notice for itself that there is nothing to work on.
    ActiveMonkNo = 0;
    ScriptedResponder boxes; // any box fails the test
    for (const char* item : {"SelectReset_Mnu", "SelectMouse_Mnu(2)", "SelectPrev_Mnu", "SelectAll_Mnu",
                             "SelectView_Mnu", "SelectPlay_Mnu", "SelectBookmark_Mnu", "SelectOther_Mnu",
                             "Zoom_Mnu(0)", "Zoom_Mnu(2)", "Zoom_Mnu(3)", "ViewPrev_Mnu", "View1to1_Mnu",
                             "ViewAll_Mnu", "ViewSelection_Mnu"})
        Trigger(q(item));
    EXPECT_EQ(frm->redraws, 0);
    EXPECT_EQ(Rec(slot).SelFrom, 0);
    EXPECT_EQ(Rec(slot).ViewFrom, 11);
    EXPECT_EQ(Rec(slot).MouseMode, 0);
    EXPECT_EQ(Rec(slot).MouseModeTemp, 0);
}

// ---- the Select menu ----

TEST_F(SelectViewTest, SelectViewAndSelectPlay)
{
    // Select View ends at viewFrom + viewLen - 1, so 10 samples from 991 end at 1000. Select Play
    // copies the two play positions as they stand.
    struct Case {
        const char* name;
        const char* action;
        int32_t viewFrom, viewLen, playFrom, playTo;
        int32_t wantFrom, wantTo;
    } cases[] = {
        // Both ends are included: 1000 samples from 1 end at 1000.
        {"view of 1000 from 1", "SelectView_Mnu", 1, 1000, 0, 0, 1, 1000},
        {"view of 10 from 991", "SelectView_Mnu", 991, 10, 0, 0, 991, 1000},
        {"play range", "SelectPlay_Mnu", 1, 1000, 200, 300, 200, 300},
        // Taken as it is: neither ordered nor brought into the document.
        {"backward play range", "SelectPlay_Mnu", 1, 1000, 300, 200, 300, 200},
        // The window's redraw then drops a selection past the document's end.
        {"play range past the end", "SelectPlay_Mnu", 1, 1000, 900, 500000, 900, 500000},
        {"play point", "SelectPlay_Mnu", 1, 1000, 7, 7, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t slot = Active(100000, c.viewFrom, c.viewLen);
        MonkRecord& rec = Rec(slot);
        // Draws the window once with its new view before the command, then clears the counter so
        // that only the command's own redraw is counted.
        frm->Refresh_Wave_View();
        frm->redraws = 0;
        rec.PlayFrom = c.playFrom;
        rec.PlayTo = c.playTo;
        // Both modes start at other values, so the checks below show that the command sets plain
        // selecting and drops the temporary mode.
        rec.MouseMode = MouseSelectEnd;
        rec.MouseModeTemp = MousePan;
        Trigger(q(c.action));
        // Only the row ending at 500000 lies past the 100000 samples. Its selection reads 0, 0
        // after the redraw, yet the history still holds 900 and 500000, because the range is noted
        // before the redraw drops it.
        const bool pastEnd = c.wantTo > 100000;
        EXPECT_EQ(rec.SelFrom, pastEnd ? 0 : c.wantFrom);
        EXPECT_EQ(rec.SelTo, pastEnd ? 0 : c.wantTo);
        EXPECT_EQ(rec.MouseMode, MouseSelect);
        EXPECT_EQ(rec.MouseModeTemp, 0);
        EXPECT_EQ(frm->redraws, 1);
        ASSERT_GT(rec.SelHistIndex, 0);
        EXPECT_EQ(rec.SelFromHist[size_t(rec.SelHistIndex)], c.wantFrom) << "noted";
        EXPECT_EQ(rec.SelToHist[size_t(rec.SelHistIndex)], c.wantTo);
    }
}

// With no play range the command shows one box and stops: the selection 5 to 9, the mouse mode and
// the redraw count are left alone.
TEST_F(SelectViewTest, SelectPlayWithoutARangeOnlyTellsSo)
{
    const int32_t slot = Active(1000);
    MonkRecord& rec = Rec(slot);
    rec.SelFrom = 5;
    rec.SelTo = 9;
    rec.MouseMode = MouseSelectStart;
    ScriptedResponder boxes;
    boxes.answer(vbOK);
    Trigger(q("SelectPlay_Mnu"));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, q(ProgramTitle));
    EXPECT_EQ(boxes.shown()[0].text, q("No play selection exists\r\nMake a selection on the scale to play,\r\n"
                                       "that can be transfered to waveform selection with this command"));
    EXPECT_EQ(rec.SelFrom, 5);
    EXPECT_EQ(rec.SelTo, 9);
    EXPECT_EQ(rec.MouseMode, MouseSelectStart);
    EXPECT_EQ(frm->redraws, 0);
}

TEST_F(SelectViewTest, MouseItemsSetTheModeAndNothingElse)
{
    const int32_t slot = Active(1000);
    MonkRecord& rec = Rec(slot);
    const int32_t modes[] = {MouseSelect, MouseSelectStart, MouseSelectEnd};
    // Counts down so that plain selecting is set last, after both other modes have been in force.
    // The temporary mode is planted again each time to see each item clear it.
    for (int i = 2; i >= 0; --i) {
        rec.MouseModeTemp = MouseZoomStart;
        Trigger(ControlName("SelectMouse_Mnu", i));
        EXPECT_EQ(rec.MouseMode, modes[i]) << i;
        EXPECT_EQ(rec.MouseModeTemp, 0) << i;
    }
    EXPECT_EQ(frm->redraws, 0);
}

TEST_F(SelectViewTest, ResetAllAndPrevious)
{
    const int32_t slot = Active(1000);
    MonkRecord& rec = Rec(slot);
    Trigger(q("SelectAll_Mnu"));
    EXPECT_EQ(rec.SelFrom, 1);
    EXPECT_EQ(rec.SelTo, 1000);
    rec.SelFrom = 10;
    rec.SelTo = 20;
    // The history now holds 1 to 1000 and, above it, 10 to 20. Select Previous steps below the top
    // entry, so it brings back 1 to 1000 and not the 10 to 20 that the reset removed.
    frm->SelectPrevNoteValues();
    Trigger(q("SelectReset_Mnu"));
    EXPECT_EQ(rec.SelFrom, 0);
    Trigger(q("SelectPrev_Mnu"));
    EXPECT_EQ(rec.SelFrom, 1);
    EXPECT_EQ(rec.SelTo, 1000);
    // One redraw each for Select All, Reset and Previous; noting values by hand causes none.
    EXPECT_EQ(frm->redraws, 3);
}

// Qt toggles a checkable item before its handler runs; the record follows the
// state the item shows after the click.
TEST_F(SelectViewTest, SelectBothChannelsFollowsTheCheckMark)
{
    // The mixed rows tell following from flipping. With the item unchecked and the record already
    // on both, a click checks the item and the record must stay true; a command that inverted the
    // record would give false.
    struct Case {
        bool checkedBefore, bothBefore;
    } cases[] = {{false, false}, {false, true}, {true, true}, {true, false}};
    QAction* both = main->MenuAction(q("SelectBoth_Mnu"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "checked " << c.checkedBefore << ", both " << c.bothBefore);
        const int32_t slot = Active(1000, 1, 0, 2);
        Rec(slot).SelBothChan = c.bothBefore;
        Rec(slot).SelChan = 2;
        // setChecked does not emit triggered, so this prepares the check mark without running the
        // command.
        both->setChecked(c.checkedBefore);
        Trigger(q("SelectBoth_Mnu"));
        EXPECT_EQ(Rec(slot).SelBothChan, !c.checkedBefore);
        EXPECT_EQ(Rec(slot).SelChan, 2);
        EXPECT_EQ(frm->channelFits, 1);
        EXPECT_EQ(frm->redraws, 1);
    }
}

TEST_F(SelectViewTest, SelectOtherChannelSwapsOnlyTheChannel)
{
    // Channel 1 goes to 2, while 2 and also 0, which names neither channel, go to 1.
    const std::pair<int16_t, int16_t> cases[] = {{1, 2}, {2, 1}, {0, 1}};
    for (auto [before, after] : cases) {
        const int32_t slot = Active(1000, 1, 0, 2);
        Rec(slot).SelBothChan = false;
        Rec(slot).SelChan = before;
        Trigger(q("SelectOther_Mnu"));
        EXPECT_EQ(Rec(slot).SelChan, after) << before;
        EXPECT_FALSE(Rec(slot).SelBothChan);
        EXPECT_EQ(frm->channelFits, 1);
        EXPECT_EQ(frm->redraws, 1);
    }
}

TEST_F(SelectViewTest, QuickTranscriptStaysPresentAndDisabled)
{
    QAction* qt = main->MenuAction(q("QTBoxMnu"));
    ASSERT_NE(qt, nullptr);
    EXPECT_FALSE(qt->isEnabled());
}

// The toolbars run the same commands as the menus, by button index.
TEST_F(SelectViewTest, ToolbarButtonsRunTheirCommands)
{
    main->show();
    // Sends real mouse clicks to the buttons instead of triggering the menu actions. The expected
    // numbers follow the menu commands: Select View on 1000 samples from 1001 ends at 2000, and
    // zooming in gives 600 from 1201.
    struct Case {
        const char* toolbar;
        int index;
        int32_t wantSelFrom, wantSelTo, wantViewFrom, wantViewLen, wantTemp;
    } cases[] = {
        {"SelectBtnPic", 6, 1001, 2000, 1001, 1000, 0}, // Select View
        {"SelectBtnPic", 0, 0, 0, 1001, 1000, 0},       // Reset
        {"ViewBtnPic", 2, 1001, 2000, 1201, 600, 0},    // Zoom In
        {"ViewBtnPic", 3, 1001, 2000, 1001, 1000, 0},   // Zoom Out
        {"ViewBtnPic", 0, 1001, 2000, 1001, 1000, MouseZoomStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.toolbar << " " << c.index);
        const int32_t slot = Active(100000, 1001, 1000);
        MonkRecord& rec = Rec(slot);
        // Select View starts without a selection so that the one it makes can be seen; the other
        // rows start with one, to show that Reset clears it and the View buttons keep it.
        if (c.index != 6) {
            rec.SelFrom = 1001;
            rec.SelTo = 2000;
        }
        // Zoom Out starts from the view that Zoom In produces, so its result is the opening view,
        // 1001 and 1000.
        if (c.index == 3) {
            rec.ViewFrom = 1201;
            rec.ViewLen = 600;
        }
        PictureButton* b = main->Button(q(c.toolbar), c.index);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        EXPECT_EQ(rec.SelFrom, c.wantSelFrom);
        EXPECT_EQ(rec.SelTo, c.wantSelTo);
        EXPECT_EQ(rec.ViewFrom, c.wantViewFrom);
        EXPECT_EQ(rec.ViewLen, c.wantViewLen);
        EXPECT_EQ(rec.MouseModeTemp, c.wantTemp);
    }
}

// ---- Select Bookmark ----

BookmarkRec Mark(int32_t type, int32_t from, int32_t to)
{
    BookmarkRec r;
    r.MarkType = type;
    r.MarkFrom = from;
    r.MarkTo = to;
    return r;
}

TEST_F(SelectViewTest, BookmarkSelectTakesTheChosenBookmark)
{
    // List positions count from 0, so with two bookmarks the answer 2 is the first one past the
    // list. Cancelling and a position past the list both leave the selection silently; having no
    // bookmarks or no chooser gives the same message.
    struct Case {
        const char* name;
        bool chooser;
        int32_t marks;  // bookmarks in the document: 1 a range 100..200, 2 also a point at 300
        int32_t answer; // the chooser's list position
        int32_t wantFrom, wantTo;
        bool wantAsked;
        const char* wantMessage;
    } cases[] = {
        {"a range", true, 2, 0, 100, 200, true, ""},
        // A point bookmark's MarkTo is not read.
        {"a point", true, 2, 1, 300, 300, true, ""},
        {"cancelled", true, 2, -1, 5, 9, true, ""},
        {"past the list", true, 2, 2, 5, 9, true, ""},
        {"no bookmarks", true, 0, 0, 5, 9, false, "Select bookmark failed: No bookmark exists"},
        {"no chooser", false, 2, 0, 5, 9, false, "Select bookmark failed: No bookmark exists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t slot = Active(1000);
        MonkRecord& rec = Rec(slot);
        if (c.marks >= 1)
            rec.Bookmarks.Append(Mark(2, 100, 200));
        if (c.marks >= 2)
            rec.Bookmarks.Append(Mark(1, 300, 777));
        rec.SelFrom = 5;
        rec.SelTo = 9;
        rec.MouseMode = MouseSelectEnd;
        rec.MouseModeTemp = MouseZoomStart;
        // emplace builds the chooser in place, which keeps the address it registers valid. It is
        // gone at the end of the row, so the row without a chooser does not find an earlier one.
        std::optional<FakeChooser> chooser;
        if (c.chooser)
            chooser.emplace(c.answer);
        ScriptedResponder boxes;
        if (*c.wantMessage)
            boxes.answer(vbOK);
        Trigger(q("SelectBookmark_Mnu"));
        // Joins title and text of each box shown, so one comparison covers both as well as the
        // number of boxes; an empty result means none appeared.
        QString shown;
        for (const ScriptedResponder::Shown& s : boxes.shown())
            shown += s.title + q(": ") + s.text;
        EXPECT_EQ(shown, q(c.wantMessage));
        EXPECT_EQ(rec.SelFrom, c.wantFrom);
        EXPECT_EQ(rec.SelTo, c.wantTo);
        EXPECT_EQ(rec.MouseMode, MouseSelectEnd) << "mouse modes are left";
        EXPECT_EQ(rec.MouseModeTemp, MouseZoomStart);
        // The rows that expect a new selection are those not starting at 5, the planted value.
        // Just these redraw and note a history entry.
        const bool changed = c.wantFrom != 5;
        EXPECT_EQ(frm->redraws, changed ? 1 : 0);
        if (chooser) {
            // The chooser is given the document's slot, once. With no bookmarks it must not be
            // asked at all.
            EXPECT_EQ(chooser->asked, c.wantAsked ? std::vector<int32_t>{slot} : std::vector<int32_t>{});
        }
        if (changed) {
            EXPECT_EQ(rec.SelFromHist[size_t(rec.SelHistIndex)], c.wantFrom);
        }
    }
}

} // namespace
