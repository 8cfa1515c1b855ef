// The window's keys against a fake document view: the view they set before the
// redraw limits it, the Esc order and the window operations each key asks for, and
// which widgets' keys they take.

#include "editor_window/KeyboardCommands.h"
#include "editor_window/MouseModes.h"

#include "FakeDocumentView.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// The key handler takes the modifiers as one number made of bits, so they can be combined: Ctrl |
// Shift is 3, which must not be handled as plain Ctrl.
constexpr int32_t Shift = 1;
constexpr int32_t Ctrl = 2;
constexpr int32_t Alt = 4;

// Drives KeyboardCommands directly over a fake view. A test puts the record into a known state
// with View, sends one key, then compares the record and the log of calls the fake kept. The log
// is compared whole and in order, so an unexpected extra call fails a case just as a missing one
// does.
class KeysView : public ::testing::Test {
protected:
    void SetUp() override { v.Load(Samples(1000)); }

    // Sets the record by hand and empties the log last, so the log holds just what the next key
    // causes. Press.WaveMouseDragged is not reset here; a test that changes it has to set it for
    // each case.
    void View(int32_t from, int32_t len, int32_t selFrom = 0, int32_t selTo = 0)
    {
        MonkRecord& r = v.record;
        r.ViewFrom = from;
        r.ViewLen = len;
        r.SelFrom = selFrom;
        r.SelTo = selTo;
        r.MouseMode = MouseSelect;
        r.MouseModeTemp = 0;
        v.calls.clear();
    }

    // Declared before keys, which is constructed from it; members are built in declaration order
    // and destroyed in reverse.
    FakeDocumentView v;
    KeyboardCommands keys{v};
};

TEST_F(KeysView, ViewKeysSetTheStartWithinTheDocumentAndRedrawOnce)
{
    // Starts count from 1. The arrow steps fit a tenth of the view, 2.5 samples for a length of
    // 25, with halves rounded to the even number: 100 - 2.5 = 97.5 gives 98, and 976 + 2.5 = 978.5
    // gives 978, not 979. Results stay within 1 to 1000. Home and End put the selection's edge
    // half a view after the start: 300 - 50 = 250, and 20 - 50 falls back to 1. Ctrl+End gives
    // 1000 - 25 + 1 = 976.
    struct Case {
        const char* what;
        int key;
        int32_t shift;
        int32_t from, len, selFrom, selTo;
        int32_t expectFrom;
        Calls calls;
    };
    const Calls redraw{"redraw"};
    const std::vector<Case> cases = {
        {"Left 97.5", Qt::Key_Left, 0, 100, 25, 0, 0, 98, redraw},
        {"Right 103.5", Qt::Key_Right, 0, 101, 25, 0, 0, 104, redraw},
        {"Left past the start", Qt::Key_Left, 0, 1, 25, 0, 0, 1, redraw},
        // The last start that shows a whole view is the redraw's to find.
        {"Right near the end", Qt::Key_Right, 0, 976, 25, 0, 0, 978, redraw},
        {"Right past the end", Qt::Key_Right, 0, 999, 25, 0, 0, 1000, redraw},
        {"Ctrl+Left", Qt::Key_Left, Ctrl, 500, 25, 0, 0, 1, redraw},
        {"Ctrl+Right", Qt::Key_Right, Ctrl, 500, 25, 0, 0, 976, redraw},
        {"Ctrl+Home", Qt::Key_Home, Ctrl, 500, 25, 10, 20, 1, redraw},
        {"Ctrl+End", Qt::Key_End, Ctrl, 500, 25, 10, 20, 976, redraw},
        {"Home without a selection", Qt::Key_Home, 0, 500, 25, 0, 0, 500, redraw},
        {"Home centres the range's start", Qt::Key_Home, 0, 500, 100, 300, 400, 250, redraw},
        {"End centres the range's end", Qt::Key_End, 0, 500, 100, 300, 400, 350, redraw},
        {"Home near the start", Qt::Key_Home, 0, 500, 100, 20, 400, 1, redraw},
        {"Shift+Left hides the lines and redraws", Qt::Key_Left, Shift, 500, 25, 0, 0, 500,
         {"lines hidden", "redraw"}},
        {"Alt+Right redraws only", Qt::Key_Right, Alt, 500, 25, 0, 0, 500, redraw},
        {"Ctrl+Shift+Home redraws only", Qt::Key_Home, Ctrl | Shift, 500, 25, 10, 20, 500, redraw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        View(c.from, c.len, c.selFrom, c.selTo);
        // The key counts as taken even where the view stays put, as with Home without a selection
        // or Alt+Right.
        EXPECT_TRUE(keys.Form_KeyDown(c.key, c.shift));
        EXPECT_EQ(v.record.ViewFrom, c.expectFrom);
        EXPECT_EQ(v.record.ViewLen, c.len);
        EXPECT_EQ(v.record.SelFrom, c.selFrom);
        EXPECT_EQ(v.calls, c.calls) << "view keys note no history";
    }
}

TEST_F(KeysView, EscEndsTheModeThenTheDrawingThenTheSelection)
{
    // One press undoes one layer. In the first case drawing is also on, yet just the temporary
    // mode goes and MouseDraw stays. A running drag takes the key and changes nothing.
    struct Case {
        const char* what;
        int32_t mode, temp;
        bool dragged;
        int32_t wantMode, wantTemp;
        Calls calls;
    };
    const std::vector<Case> cases = {
        {"a temporary mode", MouseDraw, MouseZoomStart, false, MouseDraw, 0, {"pointers"}},
        {"a selection being dragged", MouseSelectSecond, 0, true, MouseSelectSecond, 0, {}},
        {"drawing", MouseDraw, 0, false, MouseSelect, 0, {"draw menu", "pointers"}},
        {"the selection", MouseSelect, 0, false, MouseSelect, 0, {"clear selection"}},
        {"the second-point mode", MouseSelectSecond, 0, false, MouseSelectSecond, 0, {"clear selection"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A selection of 10 to 20 exists in all the cases, so the first three show that Esc leaves
        // it alone while something else comes first.
        View(500, 25, 10, 20);
        v.record.MouseMode = c.mode;
        v.record.MouseModeTemp = c.temp;
        v.Press.WaveMouseDragged = c.dragged;
        EXPECT_TRUE(keys.Form_KeyDown(Qt::Key_Escape, 0));
        EXPECT_EQ(v.record.MouseMode, c.wantMode);
        EXPECT_EQ(v.record.MouseModeTemp, c.wantTemp);
        EXPECT_EQ(v.calls, c.calls);
    }
}

TEST_F(KeysView, ModeKeysSetTheTemporaryModeAndOtherKeysAreLeft)
{
    struct Case {
        int key;
        int32_t shift;
        bool taken;
        int32_t temp;
    };
    const Case cases[] = {
        {Qt::Key_X, 0, true, MouseZoomClick},
        {Qt::Key_Z, 0, true, MouseZoomStart},
        {Qt::Key_Z, Shift, true, MouseZoomStart},
        {Qt::Key_F4, Ctrl, false, 0}, // the main window closes the document
        {Qt::Key_A, 0, false, 0},
        {Qt::Key_Up, Alt, false, 0},
        {Qt::Key_Down, Shift, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " shift " + std::to_string(c.shift));
        View(500, 25, 10, 20);
        EXPECT_EQ(keys.Form_KeyDown(c.key, c.shift), c.taken);
        // View set the temporary mode to 0, so 0 here means the key did not touch it.
        EXPECT_EQ(v.record.MouseModeTemp, c.temp);
        EXPECT_EQ(v.record.ViewFrom, 500);
        EXPECT_EQ(v.record.SelFrom, 10);
    }
}

TEST_F(KeysView, KeysAreTakenInsideTheViewsWidgetOnly)
{
    v.window.show();
    QWidget outside;
    outside.show();
    View(500, 25);
    QTest::keyClick(&outside, Qt::Key_X);
    EXPECT_EQ(v.record.MouseModeTemp, 0);
    // The key goes to a child widget of the window, and no method of keys is called by the test:
    // the click has to reach it through the widgets.
    QTest::keyClick(v.ui.wavePic[2], Qt::Key_X);
    EXPECT_EQ(v.record.MouseModeTemp, MouseZoomClick);
    View(500, 25);
    QTest::keyClick(&v.window, Qt::Key_Right);
    // 500 + 2.5 = 502.5, rounded to the even 502. The window itself counts as inside, as its
    // children do.
    EXPECT_EQ(v.record.ViewFrom, 502);
}

} // namespace
