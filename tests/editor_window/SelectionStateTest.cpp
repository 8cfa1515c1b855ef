// The selection and view of a document with their two history rings, and the
// operations that clear or fill the selection, checked on the record of a fake
// document view.

#include "editor_window/MouseModes.h"

#include "FakeDocumentView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The counts the state's operations are checked by.
class StateView : public WindowLikeView {
public:
    int redraws() const { return Count("redraw"); }
    int pointerResets() const { return Count("pointers"); }
    int channelButtons() const { return Count("channel buttons"); }
};

class SelectionStateTest : public ::testing::Test {
protected:
    // A mono document of 1000 samples as the shell leaves it: the whole view noted
    // once, no selection.
    StateView& Window()
    {
        // Replaces the previous view, so each case starts with unused history rings and call
        // counts at zero. References obtained from an earlier call are dead after this line.
        view = std::make_unique<StateView>();
        view->Load(Samples(1000));
        MonkRecord& r = view->record;
        r.SelBothChan = true;
        r.ViewFrom = 1;
        r.ViewWholeFile = true;
        // The note copies the view from the record, so the fields above must be set first. It
        // fills entry 1 of the view ring, while the selection ring stays empty; the two wrap one
        // step apart for that reason.
        view->state.ViewPrevNoteValues();
        return *view;
    }
    // Valid only after Window(), since view is null until then.
    MonkRecord& R() { return view->record; }
    std::unique_ptr<StateView> view;
};

// One step of a history script: note a selection or a view, or step back.
struct Step {
    char op; // 's' note selection, 'S' Select Previous, 'v' note view, 'V' View Previous
    // The steps back ignore both values, so {'S'} and {'V'} are complete steps.
    int32_t a = 0, b = 0; // selection from, to; view from, length
};

// Makes count notes that all differ in their start, so that each takes a new entry: selections (i,
// i + 1) or views from i with length 10 + i. The 50th view is (50, 60).
std::vector<Step> Notes(char op, int32_t count)
{
    std::vector<Step> out;
    for (int32_t i = 1; i <= count; ++i)
        out.push_back({op, i, op == 's' ? i + 1 : 10 + i});
    return out;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// rec must be the record of frm, because the state's operations work on that record and take no
// values as arguments.
void Play(StateView& frm, MonkRecord& rec, const std::vector<Step>& steps)
{
    for (const Step& s : steps) {
        switch (s.op) {
        case 's':
            // The selection is written before the note, as a gesture would leave it; the note then
            // decides whether to add an entry, overwrite the current one or do nothing.
            rec.SelFrom = s.a;
            rec.SelTo = s.b;
            frm.state.SelectPrevNoteValues();
            break;
        case 'S':
            frm.state.SelectPrevious();
            break;
        case 'v':
            rec.ViewFrom = s.a;
            rec.ViewLen = s.b;
            // A noted view counts as partial. A true flag at the end of a script therefore has to
            // come from stepping back.
            rec.ViewWholeFile = false;
            frm.state.ViewPrevNoteValues();
            break;
        case 'V':
            frm.state.ViewPrevious();
            break;
        }
    }
}

TEST_F(SelectionStateTest, SelectionHistoryRing)
{
    struct Entry {
        int32_t index, from, to;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int32_t index;             // SelHistIndex afterwards
        int32_t selFrom, selTo;    // the selection afterwards
        std::vector<Entry> entries; // entries that must hold these values
    };
    // The ring uses entries 1 to 50. The first note goes to entry 1, and one step back from there
    // lands on 50, which is still 0, 0 and so clears the selection. In the last case three notes
    // and two steps back leave the index at 1; the next note overwrites entry 2 and leaves entry 3
    // as it was.
    const Case cases[] = {
        {"a moved end overwrites the entry", {{'s', 100, 200}, {'s', 100, 350}}, 1, 100, 350,
         {{1, 100, 350}, {2, 0, 0}}},
        {"a moved start adds an entry", {{'s', 100, 200}, {'s', 150, 200}}, 2, 150, 200,
         {{1, 100, 200}, {2, 150, 200}}},
        {"the same selection twice adds nothing", {{'s', 100, 200}, {'s', 100, 200}}, 1, 100, 200,
         {{1, 100, 200}, {2, 0, 0}}},
        {"previous right after the first selection clears it", {{'s', 100, 200}, {'S'}}, 50, 0, 0,
         {{1, 100, 200}, {50, 0, 0}}},
        {"the 51st note wraps to entry 1", Notes('s', 51), 1, 51, 52, {{1, 51, 52}, {2, 2, 3}, {50, 50, 51}}},
        {"previous from entry 1 goes to entry 50", Notes('s', 51) + std::vector<Step>{{'S'}}, 50, 50, 51, {}},
        {"previous walks back, the next note goes after it",
         Notes('s', 3) + std::vector<Step>{{'S'}, {'S'}, {'s', 9, 9}}, 2, 9, 9, {{1, 1, 2}, {2, 9, 9}, {3, 3, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StateView& frm = Window();
        Play(frm, R(), c.steps);
        EXPECT_EQ(R().SelHistIndex, c.index);
        EXPECT_EQ(R().SelFrom, c.selFrom);
        EXPECT_EQ(R().SelTo, c.selTo);
        for (const Entry& e : c.entries) {
            EXPECT_EQ(R().SelFromHist[size_t(e.index)], e.from) << "entry " << e.index;
            EXPECT_EQ(R().SelToHist[size_t(e.index)], e.to) << "entry " << e.index;
        }
    }
}

TEST_F(SelectionStateTest, ViewHistoryRing)
{
    // The window starts with the whole view (1, 1000) noted in entry 1.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int32_t index;
        int32_t viewFrom, viewLen;
        bool wholeFile;
    };
    // Entry 1 is already taken, so the 50 notes fill entries 2 to 50 and then entry 1: the view
    // (50, 60) ends up in entry 1 and (49, 59) in entry 50. Unlike the selection ring, a step to
    // an unwritten entry is refused and the index stays.
    const Case cases[] = {
        {"previous before a second view does nothing", {{'V'}}, 1, 1, 1000, true},
        {"previous restores the view before", {{'v', 101, 200}, {'v', 301, 100}, {'V'}}, 2, 101, 200, false},
        {"previous twice reaches the first view", {{'v', 101, 200}, {'v', 301, 100}, {'V'}, {'V'}}, 1, 1, 1000,
         true},
        {"a third previous finds an unwritten entry", {{'v', 101, 200}, {'V'}, {'V'}}, 1, 1, 1000, true},
        {"the same view twice adds nothing", {{'v', 101, 200}, {'v', 101, 200}, {'V'}}, 1, 1, 1000, true},
        {"the 51st note wraps to entry 1", Notes('v', 50), 1, 50, 60, false},
        {"previous from entry 1 goes to entry 50", Notes('v', 50) + std::vector<Step>{{'V'}}, 50, 49, 59, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StateView& frm = Window();
        Play(frm, R(), c.steps);
        EXPECT_EQ(R().ViewHistIndex, c.index);
        EXPECT_EQ(R().ViewFrom, c.viewFrom);
        EXPECT_EQ(R().ViewLen, c.viewLen);
        // The flag fits the range restored: 1, 1000 gives true and 101, 200 gives false.
        EXPECT_EQ(R().ViewWholeFile, c.wholeFile);
    }
}

TEST_F(SelectionStateTest, UnwrittenViewPreviousLeavesEverythingAlone)
{
    StateView& frm = Window();
    // This view is not noted and differs from entry 1, so the checks would notice a restore from
    // entry 1 as well as one from the empty entry 50.
    R().ViewFrom = 201;
    R().ViewLen = 50;
    R().ViewWholeFile = false;
    R().ViewHistIndex = 1; // entry 50 before it was never written
    frm.state.ViewPrevious();
    EXPECT_EQ(R().ViewHistIndex, 1);
    EXPECT_EQ(R().ViewFrom, 201);
    EXPECT_EQ(R().ViewLen, 50);
    EXPECT_EQ(frm.redraws(), 0);
}

TEST_F(SelectionStateTest, ViewPreviousLeavesTheWholeFileUntilTheRedrawFindsIt)
{
    StateView& frm = Window();
    Play(frm, R(), {{'v', 101, 200}, {'v', 301, 100}});
    // Play left the flag false. Setting it by hand makes sure that the false found below was
    // written by ViewPrevious.
    R().ViewWholeFile = true;
    frm.state.ViewPrevious();
    EXPECT_FALSE(R().ViewWholeFile);
    // The count covers the whole script, so this also shows that noting a view does not redraw.
    EXPECT_EQ(frm.redraws(), 1);
    EXPECT_EQ(R().ViewFrom, 101);
}

TEST_F(SelectionStateTest, OneChannelSelectionRefreshesTheChannelButtonsOnEveryNote)
{
    for (bool both : {true, false}) {
        SCOPED_TRACE(both);
        StateView& frm = Window();
        R().SelBothChan = both;
        R().SelChan = 2;
        Play(frm, R(), {{'s', 10, 20}, {'s', 10, 20}});
        // The second note repeats the first and adds no entry, yet it must refresh the buttons
        // again, hence 2.
        EXPECT_EQ(frm.channelButtons(), both ? 0 : 2);
    }
}

TEST_F(SelectionStateTest, ClearAndSelectAllEndEveryGesture)
{
    struct Case {
        const char* what;
        int32_t mode, modeTemp;
        bool selectAll;
        int32_t selFrom, selTo;
        int32_t notes; // entries added to the selection history
    };
    // The operations must end in MouseSelect whatever mode was active, and a temporary mode such
    // as panning must not bring the earlier one back. Clearing adds no history entry; selecting
    // all adds one.
    const Case cases[] = {
        {"clear while drawing", MouseDraw, 0, false, 0, 0, 0},
        {"clear while panning", MouseSelectSecond, MousePan, false, 0, 0, 0},
        {"select all in zoom mode", MouseSelectEnd, MouseZoomEnd, true, 1, 1000, 1},
        {"select all while drawing", MouseDraw, 0, true, 1, 1000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StateView& frm = Window();
        Play(frm, R(), {{'s', 40, 60}});
        // Set after Play, so that the operation under test is the one that meets the active
        // gesture.
        R().MouseMode = c.mode;
        R().MouseModeTemp = c.modeTemp;
        frm.Press.WaveMouseDown = true;
        frm.Press.MouseMoveWait = true;
        // Read after the note of 40..60, so it names the entry that holds the old selection. A
        // select all must go to index + 1 and leave this one untouched.
        const int32_t index = R().SelHistIndex;
        if (c.selectAll)
            frm.state.SelectAllSub();
        else
            frm.state.ClearSelection();
        EXPECT_EQ(R().SelFrom, c.selFrom);
        EXPECT_EQ(R().SelTo, c.selTo);
        EXPECT_EQ(R().MouseMode, MouseSelect);
        EXPECT_EQ(R().MouseModeTemp, 0);
        EXPECT_EQ(R().SelHistIndex, index + c.notes);
        EXPECT_EQ(R().SelFromHist[size_t(index)], 40) << "the history keeps the old selection";
        if (c.notes) {
            EXPECT_EQ(R().SelToHist[size_t(index + 1)], 1000);
        }
        if (!c.selectAll) {
            EXPECT_FALSE(frm.Press.WaveMouseDown);
            EXPECT_FALSE(frm.Press.MouseMoveWait);
        }
        // One reset and one redraw for the whole operation, although it changes both the selection
        // and the mouse mode.
        EXPECT_EQ(frm.pointerResets(), 1);
        EXPECT_EQ(frm.redraws(), 1);
    }
}

TEST_F(SelectionStateTest, SelectAllOnAnEmptyDocumentSelectsNothing)
{
    // Uses its own view instead of Window(), which loads 1000 samples. The memo is built on this
    // view's store and nothing is loaded into it.
    StateView frm;
    frm.record.FileMemo = std::make_shared<FileMemoClass>(frm.store.store);
    // Select all normally gives 1 to the length. With length 0 that would be the reversed range
    // 1..0, so the expected result is 0, 0, the value for no selection.
    frm.state.SelectAllSub();
    EXPECT_EQ(frm.record.SelFrom, 0);
    EXPECT_EQ(frm.record.SelTo, 0);
}

} // namespace
