// The mouse modes against a fake document view: what each gesture writes into the
// record and which window operations it asks for, in order, before any redraw
// brings the view back into the document.

#include "document/SettingsGlobals.h"
#include "editor_window/MouseDrawing.h"
#include "editor_window/MouseModes.h"
#include "shell/GuideMessages.h"

#include "FakeDocumentView.h"

#include <QMetaObject>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Drives the mouse handlers directly, without window events: Down, Up and Move turn a sample
// number into the pointer position handed to MouseModes, and Tick ends the wait after a press. The
// handlers write into v.record and v.Press, while v.calls collects, in order, what they ask of the
// window. Tests clear v.calls between steps, so that a comparison covers just the calls made
// since.
class MouseModesView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // HintChance and BmVisible are shared by the whole program, so both are saved here and put
        // back in TearDown; otherwise later tests would inherit the values set for this fixture.
        savedChance_ = MouseModes::HintChance;
        MouseModes::HintChance = [] { return 0.5; }; // no hint left to chance
        savedBmVisible_ = BmVisible;
        BmVisible = false;
        modes.Build();
    }
    void TearDown() override
    {
        UserGuideClose();
        MouseModes::HintChance = savedChance_;
        BmVisible = savedBmVisible_;
    }

    // 400 samples, sample s at x = s - 1.
    void Doc400(bool stereo = false)
    {
        Samples s(400);
        // A ramp from -10000 to 9950 in steps of 50, which stays inside int16_t.
        for (int i = 0; i < 400; ++i)
            s[size_t(i)] = int16_t(i * 50 - 10000);
        v.Load(s, stereo ? s : Samples{});
    }

    // Works from the record as it stands at the call: with ViewFrom 1 and XScale 1, sample 100
    // gives x = 99. A test may therefore move the view and go on naming samples.
    float X(int32_t s) const { return float((s - v.record.ViewFrom) * v.record.XScale); }
    float Y() const { return float(v.record.CenterY); }
    void Down(int16_t button, int32_t s) { modes.Wave_Pic_MouseDown(1, button, 0, X(s), Y()); }
    void Up(int16_t button, int32_t s) { modes.Wave_Pic_MouseUp(1, button, 0, X(s), Y()); }
    void Move(int32_t s) { modes.Wave_Pic_MouseMove(1, 1, 0, X(s), Y()); }
    // MouseMoveWaitTimer's tick.
    void Tick() { QMetaObject::invokeMethod(v.ui.mouseMoveWaitTimer, "timeout"); }

    // The order of these three matters: members are built as declared, drawing takes v and its ui,
    // and modes takes those and drawing.
    FakeDocumentView v;
    MouseDrawing drawing{v, v.ui};
    MouseModes modes{v, v.ui, drawing};

private:
    std::function<double()> savedChance_;
    bool savedBmVisible_ = true;
};

TEST_F(MouseModesView, ADragAsksForStatusNotesAndOneRedrawInOrder)
{
    Doc400();
    MonkRecord& rec = v.record;
    Down(1, 100);
    EXPECT_EQ(v.calls, (Calls{"status drag", "note selection"}));
    EXPECT_EQ(rec.MouseMode, MouseSelectSecond);
    EXPECT_TRUE(v.Press.WaveMouseDown);
    EXPECT_TRUE(v.Press.MouseMoveWait);
    EXPECT_TRUE(v.ui.mouseMoveWaitTimer->isActive());
    // The range being dragged is kept in Press; the record's own SelFrom and SelTo are expected to
    // hold it after the release.
    EXPECT_EQ(v.Press.DragSelFrom, 100);
    EXPECT_EQ(v.Press.DragSelTo, 100);

    v.calls.clear();
    Move(150);
    EXPECT_TRUE(v.calls.empty()) << "a move during the wait does nothing";

    Tick();
    EXPECT_FALSE(v.Press.MouseMoveWait);
    // The same move as before the tick now takes effect. It asks for no redraw: the gesture's one
    // redraw comes with the release.
    Move(150);
    EXPECT_EQ(v.calls, (Calls{"flag toolbar closed", "meter 150 1", "status drag"}));
    EXPECT_TRUE(v.Press.WaveMouseDragged);
    EXPECT_EQ(v.Press.DragSelFrom, 100);
    EXPECT_EQ(v.Press.DragSelTo, 150);

    v.calls.clear();
    Up(1, 150);
    EXPECT_EQ(v.calls, (Calls{"note selection", "redraw"}));
    EXPECT_EQ(rec.SelFrom, 100);
    EXPECT_EQ(rec.SelTo, 150);
    EXPECT_EQ(rec.MouseMode, MouseSelect);
    EXPECT_FALSE(v.Press.WaveMouseDown);
    EXPECT_FALSE(v.Press.WaveMouseDragged);
    EXPECT_FALSE(v.Press.MouseMoveWait);
}

TEST_F(MouseModesView, DragFeedbackInvertsTheBackupColumnsOfTheChannelsShown)
{
    struct Case {
        const char* what;
        bool stereo, both;
        int16_t chan;
        bool left, right; // the pictures inverted
    };
    // SelBothChan matters only in stereo: the mono case has it set and still expects the second
    // picture to stay untouched.
    const Case cases[] = {
        {"mono", false, true, 1, true, false},
        {"stereo, both channels", true, true, 1, true, true},
        {"stereo, the right channel", true, false, 2, false, true},
        {"stereo, the left channel", true, false, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doc400(c.stereo);
        v.record.SelBothChan = c.both;
        for (int i : {1, 2}) {
            // The two fills differ so that a black pixel means the picture was not touched, and
            // (10, 20, 30) means the column came from the backup.
            v.ui.waveBakPic[size_t(i)]->Image().fill(QColor(10, 20, 30));
            v.ui.wavePic[size_t(i)]->Image().fill(Qt::black);
        }
        // Calls the handler itself, because Down passes channel 1 whatever the case asks for.
        modes.Wave_Pic_MouseDown(c.chan, 1, 0, X(100), Y());
        Tick();
        modes.Wave_Pic_MouseMove(c.chan, 1, 0, X(150), Y());
        for (int i : {1, 2}) {
            const QImage& img = v.ui.wavePic[size_t(i)]->Image();
            const bool shown = i == 1 ? c.left : c.right;
            SCOPED_TRACE(i);
            // Columns 99..148 (samples 100..149) inverted, the rest the backup.
            EXPECT_EQ(img.pixelColor(98, 5), shown ? QColor(10, 20, 30) : QColor(Qt::black));
            // Inverting takes each component from 255, so 10, 20, 30 become 245, 235, 225. The
            // drag's end, sample 150 at column 149, is left out of the inverted range.
            EXPECT_EQ(img.pixelColor(99, 5), shown ? QColor(245, 235, 225) : QColor(Qt::black));
            EXPECT_EQ(img.pixelColor(148, 5), shown ? QColor(245, 235, 225) : QColor(Qt::black));
            EXPECT_EQ(img.pixelColor(149, 5), shown ? QColor(10, 20, 30) : QColor(Qt::black));
        }
        // Ends the gesture, so that the next case does not begin with a button held.
        modes.Wave_Pic_MouseUp(c.chan, 1, 0, X(150), Y());
    }
}

TEST_F(MouseModesView, PressesInTheOtherSelectModesNoteAndRedraw)
{
    struct Case {
        const char* what;
        int32_t mode;
        int16_t button;
        int32_t from, to, at;
        int32_t wantFrom, wantTo;
    };
    // A right press moves the nearer end: 190 is 90 from the start and 10 from the end, so the end
    // moves; 150 is 50 from both and the end moves too. A start set past the old end runs to the
    // last sample, 250..400, and an end set before the old start begins at the first, 1..50.
    const Case cases[] = {
        {"right button nearer the end", MouseSelect, 2, 100, 200, 190, 100, 190},
        {"right button without a selection", MouseSelect, 2, 0, 0, 150, 1, 150},
        {"right button in the second-point mode, a tie moves the end", MouseSelectSecond, 2, 100, 200, 150, 100, 150},
        {"start mode", MouseSelectStart, 1, 100, 200, 150, 150, 200},
        {"start mode past the end", MouseSelectStart, 1, 100, 200, 250, 250, 400},
        {"end mode", MouseSelectEnd, 1, 100, 200, 150, 100, 150},
        {"end mode before the start", MouseSelectEnd, 1, 100, 200, 50, 1, 50},
    };
    Doc400();
    MonkRecord& rec = v.record;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must be set anew for each case, since each gesture here leaves the mode at MouseSelect.
        rec.MouseMode = c.mode;
        rec.SelFrom = c.from;
        rec.SelTo = c.to;
        v.calls.clear();
        Down(c.button, c.at);
        Up(c.button, c.at);
        EXPECT_EQ(rec.SelFrom, c.wantFrom);
        EXPECT_EQ(rec.SelTo, c.wantTo);
        EXPECT_EQ(rec.MouseMode, MouseSelect);
        // The list covers press and release together, so the pair asks for one redraw, not two.
        EXPECT_EQ(v.calls, (Calls{"note selection", "redraw"}));
    }
}

TEST_F(MouseModesView, ZoomClicksScaleTheViewAboutThePointerBeforeTheRedrawLimitsIt)
{
    struct Case {
        const char* what;
        int16_t button;
        int32_t len, at;
        int32_t wantFrom, wantLen;
    };
    // The view is centred on the pointer: the new start is the sample minus half the new length.
    // From 400 samples a left click at 100 gives 240, and 100 - 120 = -20; from 120 a right click
    // gives 200, and 100 - 100 = 0. Starts below 1 are expected here, because the handler leaves
    // the limiting to the redraw.
    const Case cases[] = {
        {"left zooms in", 1, 400, 100, -20, 240},
        {"right zooms out", 2, 120, 100, 0, 200},
        {"left on 20 samples keeps the length", 1, 20, 100, 90, 20},
        {"right on the whole document keeps the length", 2, 400, 300, 100, 400},
        {"the middle button leaves the view", 4, 100, 50, 1, 100},
    };
    Doc400();
    MonkRecord& rec = v.record;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec.MouseModeTemp = MouseZoomClick;
        rec.ViewFrom = 1;
        rec.ViewLen = c.len;
        // Starts as true so that the check below shows the press clearing it, even for the middle
        // button, which moves nothing.
        rec.ViewWholeFile = true;
        v.calls.clear();
        Down(c.button, c.at);
        EXPECT_EQ(rec.ViewFrom, c.wantFrom);
        EXPECT_EQ(rec.ViewLen, c.wantLen);
        EXPECT_FALSE(rec.ViewWholeFile);
        EXPECT_EQ(v.calls, (Calls{"note view", "redraw"}));
    }
}

TEST_F(MouseModesView, TwoZoomPressesMakeTheViewInEitherOrder)
{
    Doc400();
    MonkRecord& rec = v.record;
    for (auto [first, second] : {std::pair{300, 100}, std::pair{100, 300}}) {
        // The first round leaves the view at 100, so it is put back for both orders to start
        // alike.
        rec.ViewFrom = 1;
        rec.MouseModeTemp = MouseZoomStart;
        v.calls.clear();
        Down(1, first);
        EXPECT_EQ(rec.MouseModeTemp, MouseZoomEnd);
        EXPECT_TRUE(v.calls.empty()) << "the first press only marks the start";
        Down(1, second);
        // The view starts at the smaller sample and its length is the difference, 300 - 100 = 200,
        // whichever point came first.
        EXPECT_EQ(rec.ViewFrom, 100);
        EXPECT_EQ(rec.ViewLen, 200);
        EXPECT_EQ(rec.MouseModeTemp, 0);
        EXPECT_EQ(v.calls, (Calls{"note view", "redraw"}));
    }
}

TEST_F(MouseModesView, PanMovesTheViewByThePointerAndStopsAtTheEnds)
{
    struct Case {
        const char* what;
        int32_t viewFrom, grab, to;
        int32_t wantFrom;
        bool redraw;
    };
    // The new start is viewFrom + grab - to: 101 + 200 - 150 = 151. It is held between 1 and the
    // document length less the view length, 400 - 100 = 300, so 251 + 260 - 210 = 301 becomes 300,
    // while 251 + 260 - 211 = 300 passes as it is.
    const Case cases[] = {
        {"dragged left shows later samples", 101, 200, 150, 151, true},
        {"dragged right shows earlier samples", 101, 150, 200, 51, true},
        {"past the start", 51, 100, 200, 1, true},
        {"past the end", 251, 260, 100, 300, true},
        {"one past the end", 251, 260, 210, 300, true},
        {"onto the end", 251, 260, 211, 300, true},
        {"at the start already", 1, 50, 100, 1, false},
    };
    Doc400();
    MonkRecord& rec = v.record;
    // Set once, outside the loop, because panning keeps its mode after the release.
    rec.MouseMode = MousePan;
    rec.ViewLen = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec.ViewFrom = c.viewFrom;
        v.calls.clear();
        Down(1, c.grab);
        EXPECT_EQ(v.Press.MouseDownPos, c.grab);
        Tick();
        Move(c.to);
        EXPECT_EQ(rec.ViewFrom, c.wantFrom);
        // A move that leaves the start where it was asks for no redraw: 1 + 50 - 100 = -49 is held
        // at 1, the value it had.
        EXPECT_EQ(v.Count("redraw"), c.redraw ? 1 : 0);
        Up(1, c.to);
        EXPECT_EQ(rec.MouseMode, MousePan);
    }
}

TEST_F(MouseModesView, DoubleClickSelectsAllOnlyInTheSelectModes)
{
    struct Case {
        const char* what;
        int32_t mode, temp;
        int16_t lastButton;
        bool selects;
    };
    const Case cases[] = {
        {"select mode", MouseSelect, 0, 1, true},
        {"second-point mode", MouseSelectSecond, 0, 1, true},
        {"after a right press", MouseSelect, 0, 2, false},
        {"a temporary zoom mode", MouseSelect, MouseZoomClick, 1, false},
        {"start mode", MouseSelectStart, 0, 1, false},
        {"pan mode", MousePan, 0, 1, false},
    };
    Doc400(true);
    MonkRecord& rec = v.record;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec.MouseMode = c.mode;
        rec.MouseModeTemp = c.temp;
        // The double-click handler gets no button, only a channel, so the last button kept in the
        // record decides whether it was a left one.
        rec.LastMouseButton = c.lastButton;
        rec.SelChan = 1;
        v.calls.clear();
        modes.Wave_Pic_DblClick(2);
        EXPECT_EQ(v.calls, c.selects ? Calls{"select all"} : Calls{});
        EXPECT_EQ(rec.SelChan, c.selects ? 2 : 1);
    }
}

TEST_F(MouseModesView, WithoutADocumentNothingHappens)
{
    MonkRecord& rec = v.record;
    for (int32_t mode : {MouseSelect, MouseSelectStart, MouseZoomClick, MousePan}) {
        SCOPED_TRACE(mode);
        rec.MouseMode = mode;
        Down(1, 100);
        Move(120);
        Up(1, 120);
        modes.Wave_Pic_DblClick(1);
        EXPECT_TRUE(v.calls.empty());
        EXPECT_EQ(rec.SelFrom, 0);
        // Still 0 after the press, so the handler turns back before it notes even the button.
        EXPECT_EQ(rec.LastMouseButton, 0);
        EXPECT_FALSE(v.Press.WaveMouseDown);
    }
}

TEST_F(MouseModesView, MovesOverThePanelHideTheCursorLines)
{
    // No document is loaded here, so hiding the lines does not depend on one.
    modes.Bottom_Frame_MouseMove();
    EXPECT_EQ(v.calls, Calls{"lines hidden"});
    v.calls.clear();
    modes.Form_MouseMove();
    EXPECT_TRUE(v.calls.empty());
}

TEST_F(MouseModesView, ThePointerSampleStaysInTheDocument)
{
    Doc400();
    // Raw positions are used because X would give just those of samples. At x = 99.4 the sum 99.4
    // + 1 = 100.4 gives sample 100; positions off either side give the first or last sample.
    for (auto [x, want] : {std::pair{-500.0f, 1}, std::pair{0.0f, 1}, std::pair{99.4f, 100}, std::pair{5000.0f, 400}}) {
        SCOPED_TRACE(x);
        v.record.MouseMode = MouseSelect;
        modes.Wave_Pic_MouseDown(1, 1, 0, x, Y());
        EXPECT_EQ(v.Press.MouseDownPos, want);
        modes.Wave_Pic_MouseUp(1, 1, 0, x, Y());
    }
}

} // namespace
