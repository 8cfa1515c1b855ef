// The time ruler: its ticks and quick-play mark as drawn pixels, and its gestures as
// the play requests and quick-play ranges they leave behind, on a fake document view.

#include "audio_io/PlayControlState.h"
#include "editor_window/LabelFont.h"
#include "editor_window/MouseDrawing.h"
#include "editor_window/MouseModes.h"
#include "editor_window/TimeRuler.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/GuideMessages.h"
#include "shell/MotherFrm.h"
#include "shell/ObjColors.h"
#include "shell/UserGuideFrm.h"
#include "storage/Numbers.h"

#include "../support/ExpectedBoxes.h"
#include "../support/RecordedStatusLine.h"
#include "../support/ScriptedMainHost.h"
#include "FakeDocumentView.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// The window's side of the ruler: ScalePic in the label font and the window's
// colours, its mouse events handed to the ruler as the window's filter does, the
// mouse modes owning the wait timer, and a redraw that draws the ruler too. Records
// the level meter's requests.
class RulerView : public WindowLikeView {
public:
    // The ruler, drawing and mouse modes are constructed before this body runs, so they receive ui
    // while scalePic is not yet set. The modes are built last, once the pane is ready.
    explicit RulerView(int w)
        : WindowLikeView(w, 200)
    {
        ui.scalePic = new PicturePane(QStringLiteral("ScalePic"), &window);
        ui.scalePic->setFont(LabelFont());
        ui.scalePic->setGeometry(0, 417, w + 4, 16);
        // Without tracking, Qt drops moves made with no button held, and the pointer test would
        // see no position at all.
        ui.scalePic->setMouseTracking(true);
        // The filter object is a member of this class and so is destroyed before the base class
        // and its window. Qt removes a destroyed filter from the widgets it watched.
        ui.scalePic->installEventFilter(&events_);
        ui.scalePic->SetBackColor(ObjColorQt(14));
        ui.scalePic->ForeColor = ObjColorQt(13);
        modes.Build();
    }
    // The ruler is drawn after the base redraw, and only when the document has at least one
    // sample. An empty document therefore gets no ticks, which the test for it checks.
    void Refresh_Wave_View() override
    {
        WindowLikeView::Refresh_Wave_View();
        if (Rec().FileMemo && Rec().FileMemo->WavWaveINos >= 1)
            ruler.RefreshPlayScale();
    }
    void RefreshPlayScale() override
    {
        WindowLikeView::RefreshPlayScale();
        ruler.RefreshPlayScale();
    }
    void ShowFreqVolAtPos(int32_t Pos, int16_t Index) override
    {
        WindowLikeView::ShowFreqVolAtPos(Pos, Index);
        meter.emplace_back(Pos, Index);
    }

    // The order of these members matters: modes is constructed from drawing, and events_ further
    // down from ruler, so each has to follow the object it refers to.
    TimeRuler ruler{*this, ui};
    MouseDrawing drawing{*this, ui};
    MouseModes modes{*this, ui, drawing};
    std::vector<std::pair<int32_t, int16_t>> meter;

private:
    class RulerEvents : public QObject {
    public:
        explicit RulerEvents(TimeRuler& ruler)
            : ruler_(ruler)
        {
        }
        // Returns the ruler's own answer for mouse events, where true stops Qt from passing the
        // event on to the pane. Events of other kinds go through untouched.
        bool eventFilter(QObject*, QEvent* e) override
        {
            return dynamic_cast<QMouseEvent*>(e) && ruler_.MouseEvent(static_cast<QMouseEvent*>(e));
        }

    private:
        TimeRuler& ruler_;
    };
    RulerEvents events_{ruler};
};

// One request to the player. In the gesture cases codes 11 and 12 come with position 0, while 13
// and 14 carry the offset of the click from the start of the range.
struct PlayCall {
    int32_t code;
    int32_t pos;
    bool operator==(const PlayCall&) const = default;
};

class TimeRulerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedChance_ = MouseModes::HintChance;
        // A draw of 0.5 lies above the chance of a tip, so no guide window appears by accident in
        // the tests that do not set their own.
        MouseModes::HintChance = [] { return 0.5; };
        savedTip_ = TimeRuler::TipChance;
        TimeRuler::TipChance = [] { return 0.5; };
        savedQuick_ = QuickPlay;
        // Requests are collected in calls in the order they arrive, so a test that goes through
        // several gestures has to empty the list between them.
        MainHooks::PlayControl = [this](int32_t code, int32_t pos) { calls.push_back({code, pos}); };
    }
    void TearDown() override
    {
        UserGuideClose();
        // The windows go before the chance functions are put back, so nothing they do while
        // closing can make a random draw.
        views_.clear();
        TimeRuler::TipChance = savedTip_;
        MouseModes::HintChance = savedChance_;
        QuickPlay = savedQuick_;
        // The gesture cases leave these two globals at various values, so they return to a fixed
        // state here.
        PlayDirection = 1;
        PlayChanMode = 0;
    }

    // A document of n samples of silence at the given rate in pictures w wide, shown
    // whole.
    RulerView* Open(int32_t channels, int32_t rate, int32_t n, int w)
    {
        // The vector owns the view by pointer, so the address handed out stays valid when later
        // calls to Open make the vector grow. All views live until TearDown.
        auto& v = views_.emplace_back(std::make_unique<RulerView>(w));
        v->Load(Samples(size_t(n)), channels == 2 ? Samples(size_t(n)) : Samples{}, rate);
        // Set before the redraw, so that the view it works out covers all n samples.
        v->record.ViewWholeFile = true;
        v->window.show();
        v->Refresh_Wave_View();
        return v.get();
    }

    // The x of sample s in the current view.
    static double XOf(RulerView* frm, int64_t s)
    {
        const MonkRecord& rec = frm->Rec();
        // The first visible sample lies at x 0. The subtraction is done in double, so sample
        // numbers near two thousand million cannot overflow, and a sample left of the view gives a
        // negative x.
        return (double(s) - rec.ViewFrom) * rec.XScale;
    }
    // MouseMoveWaitTimer's tick.
    static void Tick(RulerView* frm)
    {
        // Emitting the signal by name runs its handlers at once, so no test has to sleep through
        // the wait. A timer that is not running is left alone, as it would not fire in real use
        // either.
        if (frm->ui.mouseMoveWaitTimer->isActive())
            QMetaObject::invokeMethod(frm->ui.mouseMoveWaitTimer, "timeout");
    }
    // The key of the new-user tip on show, "" when none is.
    static QString TipShown()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* g = qobject_cast<UserGuideFrm*>(w); g && !g->Unloaded() && g->isVisible())
                return g->ShortText1;
        return QString();
    }

    static PicturePane* Ruler(RulerView* frm) { return frm->ui.scalePic; }
    // Takes a sample and not a pixel; the ruler has to turn the x back into the same sample. With
    // 200 samples in a picture about 420 wide, each sample has about two pixels, so rounding does
    // not move a gesture to its neighbour.
    static void SendRuler(RulerView* frm, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                          int64_t s)
    {
        QWidget* pic = Ruler(frm);
        const QPointF at(XOf(frm, s), 4);
        QMouseEvent e(type, at, pic->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(pic, &e);
    }
    static void RulerPress(RulerView* frm, Qt::MouseButton b, int64_t s)
    {
        SendRuler(frm, QEvent::MouseButtonPress, b, b, s);
    }
    // The tick comes first because the ruler ignores moves while the wait timer runs. Sending the
    // move without it is the separate case of a move that arrives too early.
    static void RulerMove(RulerView* frm, int64_t s)
    {
        Tick(frm);
        SendRuler(frm, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, s);
    }
    static void RulerRelease(RulerView* frm, Qt::MouseButton b, int64_t s)
    {
        SendRuler(frm, QEvent::MouseButtonRelease, b, Qt::NoButton, s);
    }

    // Columns the ruler fills from top to bottom in colour c.
    static std::vector<int> FullColumns(RulerView* frm, QColor c)
    {
        // A column counts only if every pixel in it matches, which tells the tick lines from
        // anything that covers just part of the height.
        const QImage& img = Ruler(frm)->Image();
        std::vector<int> cols;
        for (int x = 0; x < img.width(); ++x) {
            bool full = true;
            for (int y = 0; y < img.height() && full; ++y)
                full = img.pixelColor(x, y) == c;
            if (full)
                cols.push_back(x);
        }
        return cols;
    }

    std::vector<PlayCall> calls;

private:
    DisplayGlobals globals_;
    std::vector<std::unique_ptr<RulerView>> views_;
    std::function<double()> savedChance_;
    std::function<double()> savedTip_;
    bool savedQuick_ = false;
    ScriptedMainHost mainHost_;
};

struct StepCase {
    int32_t viewLen, rate, width;
    double step;
};

// The width is divided into labels of 65 px, so 650 px has room for 10 and 260 px for 4. The
// view's duration divided by that number is the share, and the step must be strictly larger: 1000
// samples at 44100 Hz give a share of about 0.0023 s and a step of 0.01. Above the largest entry
// the step stays at 5400 s: 250000 s over 10 labels would ask for 25000.
TEST(TimeRulerStep, SmallestTableEntryAboveTheViewShare)
{
    const StepCase cases[] = {
        {220500, 22050, 650, 1.5},          // 10 s: share 1 s, 1 itself not taken
        {7200 * 44100, 44100, 650, 900},    // 2 h: share 720 s
        {1000, 44100, 650, 0.01},           // below the smallest entry
        {2000000000, 8000, 650, 5400},      // above the largest
        {30 * 44100, 44100, 260, 8},        // 4 labels: share 7.5 s
    };
    // Compared as floats, with their small tolerance, because a step such as 0.01 has no exact
    // binary form.
    for (const StepCase& c : cases)
        EXPECT_FLOAT_EQ(float(TimeRuler::TickStep(c.viewLen, c.rate, c.width)), float(c.step))
            << c.viewLen << " samples at " << c.rate << " Hz in " << c.width << " px";
}

TEST_F(TimeRulerTest, TickLinesStandAtStepMultiplesInTheScaleTextColour)
{
    RulerView* frm = Open(1, 22050, 220500, 680);
    const int W = frm->ui.wavePic[1]->width();
    ASSERT_GE(W, 650);
    ASSERT_LT(W, 715); // ten labels' room: a 1.5 s step for 10 s

    std::vector<int> want;
    // The ticks fall on 0, 1.5, 3 and so on up to 9 s. Time 0 is sample 0, one before the view's
    // first sample, so its x is slightly negative and rounds to column 0; the lower bound of -5
    // lets it in.
    for (double t = 0; t <= 10; t += 1.5) {
        const double x = XOf(frm, std::llround(t * 22050));
        if (x > -5 && x < W - 30)
            want.push_back(int(std::nearbyint(x)));
    }
    EXPECT_EQ(FullColumns(frm, ObjColorQt(13)), want);
    // A point near the bottom right corner, beyond the last tick, still has the pane's background
    // colour.
    EXPECT_EQ(Ruler(frm)->Image().pixelColor(W - 2, Ruler(frm)->height() - 1), ObjColorQt(14));
}

TEST_F(TimeRulerTest, AShortViewLateInAHugeDocumentDrawsItsTicks)
{
    // 2e6 s in, a float time no longer grows by a 0.01 s step; the ruler must still
    // come back, with the ticks of that step. The ruler reads no samples.
    RulerView* frm = Open(1, 1000, 1000, 680);
    MonkRecord& rec = frm->record;
    // Only the sample count is changed; the document still holds 1000 samples. The ruler is
    // therefore called directly, with the scale worked out by hand, instead of through a full
    // redraw.
    rec.FileMemo->WavWaveINos = 2'100'000'000;
    rec.ViewFrom = 2'000'000'000;
    // 50 samples at 1000 Hz last 0.05 s, a share of 0.005 s for ten labels, so the step is 0.01 s
    // or 10 samples. At 2e6 s neighbouring float values are 0.125 s apart, which is why such a
    // step would vanish in a float.
    rec.ViewLen = 50;
    const int W = frm->ui.wavePic[1]->width();
    rec.XScale = (W - 1) / double(rec.ViewLen);
    frm->ruler.RefreshPlayScale();

    std::vector<int> want; // every 10 samples from the view's start
    // This gives five ticks, j from 0 to 4; the one for j = 5 would stand at W - 1, inside the
    // last 30 px that are left without ticks.
    for (int j = 0; j * 10 * rec.XScale < W - 30; ++j)
        want.push_back(int(std::nearbyint(j * 10 * rec.XScale)));
    EXPECT_EQ(FullColumns(frm, ObjColorQt(13)), want);
}

TEST_F(TimeRulerTest, AWholeHugeDocumentDrawsABoundedSetOfTicks)
{
    RulerView* frm = Open(1, 8000, 1000, 680);
    MonkRecord& rec = frm->record;
    rec.FileMemo->WavWaveINos = 2'100'000'000;
    rec.ViewFrom = 1;
    rec.ViewLen = 2'100'000'000;
    const int W = frm->ui.wavePic[1]->width();
    rec.XScale = (W - 1) / double(rec.ViewLen);
    frm->ruler.RefreshPlayScale();
    const std::vector<int> ticks = FullColumns(frm, ObjColorQt(13));
    ASSERT_FALSE(ticks.empty());
    // The view lasts 262500 s. Even at the largest step of 5400 s it would take 48 further ticks
    // to reach its end, so the number has to be limited by the room for labels, about 12 in this
    // width.
    EXPECT_LE(ticks.size(), size_t(W / 65 + 2));
    // The second tick stands at 5400 s, which is sample 43,200,000; the 1 taken off is the view's
    // first sample. That is about 14 px from the left edge.
    EXPECT_EQ(ticks[1], int(std::nearbyint((5400.0 * 8000 - 1) * rec.XScale)));
}

TEST_F(TimeRulerTest, QuickPlayMarksAPointAsATriangleAndARangeAsAFramedBox)
{
    RulerView* frm = Open(1, 44100, 200, 420);
    MonkRecord& rec = frm->record;
    const QColor red(255, 0, 0), grey(128, 128, 128);
    const int H = Ruler(frm)->height();

    // Equal ends mark a point. Sample 1 lies at x 0, so the triangle's full-height edge is the
    // first column.
    rec.PlayFrom = rec.PlayTo = 1; // the view's start
    frm->ruler.RefreshPlayScale();
    const QImage& img = Ruler(frm)->Image();
    for (int y = 0; y < H; ++y)
        EXPECT_EQ(img.pixelColor(0, y), red) << y;
    // The triangle narrows to the right; its upper edge lies under the first label.
    for (int i = 1; i <= 3; ++i) {
        // The lower edge rises by one pixel per column: with H = 16 and i = 3, row 13 is red and
        // row 14 is not. For i = 1 the second point lies just below the picture, where Qt returns
        // an invalid colour, which also differs from red.
        EXPECT_EQ(img.pixelColor(i, H - i), red) << i;
        EXPECT_NE(img.pixelColor(i, H - i + 1), red) << i;
    }

    rec.PlayFrom = 50;
    rec.PlayTo = 150;
    frm->ruler.RefreshPlayScale();
    const int x1 = int(std::nearbyint(XOf(frm, 50))), x2 = int(std::nearbyint(XOf(frm, 150)));
    // Fetched again, so the checks read the picture as it is after the second drawing.
    const QImage& box = Ruler(frm)->Image();
    EXPECT_EQ(box.pixelColor(x1, H / 2), red);
    EXPECT_EQ(box.pixelColor(x2, H / 2), red);
    EXPECT_EQ(box.pixelColor((x1 + x2) / 2, 0), red);
    EXPECT_EQ(box.pixelColor((x1 + x2) / 2, H - 1), red);
    // The inside is sampled one row above the bottom frame, and the point two columns past the
    // right edge shows that the fill ends with the box.
    EXPECT_EQ(box.pixelColor(x1 + 1, H - 2), grey);
    EXPECT_NE(box.pixelColor(x2 + 2, H - 2), grey);

    // A range that ends past the last sample is dropped as a whole when the ruler is drawn; it is
    // not cut down to 50 to 100.
    rec.FileMemo->WavWaveINos = 100; // shortened below PlayTo
    frm->ruler.RefreshPlayScale();
    EXPECT_EQ(rec.PlayFrom, 0);
    EXPECT_EQ(rec.PlayTo, 0);
}

// Press at `from`, with a processed move to `to` when moved, release at `to`.
struct GestureCase {
    const char* name;
    int channels;
    bool selBoth;
    int16_t selChan;
    int32_t direction;
    int32_t playFrom, playTo; // before
    Qt::MouseButton button;
    int32_t from, to;
    bool moved;
    // The mode is 0 when both channels of a stereo document are selected and otherwise the number
    // of the channel. A mono document gives 1 even with selBoth set.
    int32_t wantFrom, wantTo, wantMode;
    PlayCall wantCall;
};

// A right click moves the nearer end of the range: with 50 to 150, a click at 60 gives 60 to 150
// and one at 180 gives 50 to 180. At 100 both ends are equally far and the end moves. Without a
// range it runs from the click to the last sample, 200. PlayDirection chooses between codes 11 and
// 12.
TEST_F(TimeRulerTest, GesturesSetTheRangeModeAndPlayRequest)
{
    // For a left drag the movement sets the direction, whatever PlayDirection says: 40 to 120 asks
    // for 11 and 120 to 40 for 12, and the range is stored in rising order both times. Returning
    // to the anchor counts as forward. A click outside the range sets a single point and follows
    // PlayDirection. A click inside keeps the range and sends the offset, so 75 in 50 to 150 gives
    // 13 with 25.
    const GestureCase cases[] = {
        {"right click, no range", 1, true, 1, 1, 0, 0, Qt::RightButton, 80, 80, false, 80, 200, 1, {11, 0}},
        {"right click, reverse", 1, true, 1, -1, 0, 0, Qt::RightButton, 80, 80, false, 80, 200, 1, {12, 0}},
        {"right click nearer the start", 2, true, 1, 1, 50, 150, Qt::RightButton, 60, 60, false, 60, 150, 0, {11, 0}},
        {"right click halfway moves the end", 2, false, 2, 1, 50, 150, Qt::RightButton, 100, 100, false, 50, 100, 2, {11, 0}},
        {"right click past the end", 2, false, 1, 1, 50, 150, Qt::RightButton, 180, 180, false, 50, 180, 1, {11, 0}},
        {"drag forward", 1, true, 1, -1, 0, 0, Qt::LeftButton, 40, 120, true, 40, 120, 1, {11, 0}},
        {"drag backward", 2, true, 1, 1, 0, 0, Qt::LeftButton, 120, 40, true, 40, 120, 0, {12, 0}},
        {"drag back to the anchor", 1, true, 1, 1, 10, 20, Qt::LeftButton, 90, 90, true, 90, 90, 1, {11, 0}},
        {"click outside", 2, false, 2, 1, 50, 150, Qt::LeftButton, 170, 170, false, 170, 170, 2, {11, 0}},
        {"click with none, reverse", 1, true, 1, -1, 0, 0, Qt::LeftButton, 30, 30, false, 30, 30, 1, {12, 0}},
        {"click inside", 2, true, 1, 1, 50, 150, Qt::LeftButton, 75, 75, false, 50, 150, 0, {13, 25}},
        {"click on the start, reverse", 1, true, 1, -1, 50, 150, Qt::LeftButton, 50, 50, false, 50, 150, 1, {14, 0}},
    };
    QuickPlay = true;
    for (const GestureCase& c : cases) {
        SCOPED_TRACE(c.name);
        RulerView* frm = Open(c.channels, 44100, 200, 420);
        MonkRecord& rec = frm->record;
        rec.SelBothChan = c.selBoth;
        rec.SelChan = c.selChan;
        rec.PlayFrom = c.playFrom;
        rec.PlayTo = c.playTo;
        PlayDirection = c.direction;
        // No case expects this value, so the mode must have been set by the gesture.
        PlayChanMode = -7;
        calls.clear();

        RulerPress(frm, c.button, c.from);
        if (c.moved)
            RulerMove(frm, c.to);
        RulerRelease(frm, c.button, c.to);

        EXPECT_EQ(rec.PlayFrom, c.wantFrom);
        EXPECT_EQ(rec.PlayTo, c.wantTo);
        EXPECT_EQ(PlayChanMode, c.wantMode);
        // Exactly one request for the whole gesture: a press and a release that both sent one
        // would fail here, before the first entry is read.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], c.wantCall);
    }
}

TEST_F(TimeRulerTest, AMoveBeforeTheWaitEndsLeavesAClick)
{
    QuickPlay = true;
    RulerView* frm = Open(1, 44100, 200, 420);
    MonkRecord& rec = frm->record;
    RulerPress(frm, Qt::LeftButton, 40);
    // The press has started the wait timer and no tick has ended it, so this move is dropped. The
    // release then counts as a click at the press, giving the point 40 and not 120.
    SendRuler(frm, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, 120); // within the 70 ms
    // A left press sets no range by itself; the point appears with the release.
    EXPECT_EQ(rec.PlayFrom, 0);
    RulerRelease(frm, Qt::LeftButton, 120);
    EXPECT_EQ(rec.PlayFrom, 40);
    EXPECT_EQ(rec.PlayTo, 40);
    EXPECT_EQ(calls, (std::vector<PlayCall>{{11, 0}}));
}

TEST_F(TimeRulerTest, WithQuickPlayOffTheRangeIsSetAndNothingPlays)
{
    QuickPlay = false;
    RulerView* frm = Open(1, 44100, 200, 420);
    RulerPress(frm, Qt::LeftButton, 40);
    RulerMove(frm, 120);
    EXPECT_EQ(frm->record.PlayTo, 120); // follows the drag
    RulerRelease(frm, Qt::LeftButton, 120);
    // The range changes on the right press already, without a release. 150 is nearer to the end at
    // 120, so that end moves and 40 stays.
    RulerPress(frm, Qt::RightButton, 150);
    EXPECT_EQ(frm->record.PlayFrom, 40);
    EXPECT_EQ(frm->record.PlayTo, 150);
    EXPECT_TRUE(calls.empty());
}

TEST_F(TimeRulerTest, AnEmptyDocumentIgnoresPressesAndDrawsNothing)
{
    QuickPlay = true;
    RulerView* frm = Open(1, 44100, 0, 420);
    // Given by hand, so the events have a definite x although there are no samples to derive a
    // scale from.
    frm->record.XScale = 1;
    RulerPress(frm, Qt::RightButton, 10);
    RulerPress(frm, Qt::LeftButton, 10);
    RulerRelease(frm, Qt::LeftButton, 10);
    EXPECT_EQ(frm->record.PlayFrom, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(FullColumns(frm, ObjColorQt(13)).empty());
}

TEST_F(TimeRulerTest, AFailingPlayRequestEndsInABoxAndTheRangeStays)
{
    QuickPlay = true;
    // Replaces the recording hook from SetUp for this test.
    MainHooks::PlayControl = [](int32_t, int32_t) { throw std::runtime_error("The playback server is gone."); };
    RulerView* frm = Open(1, 44100, 200, 420);
    // The error has to end in a message box within the ruler's handling of the press, since Qt
    // does not support exceptions passing through its event delivery.
    WithBoxes({{QString::fromLatin1(ProgramTitle), QStringLiteral("The playback server is gone.")}}, [&] {
        RulerPress(frm, Qt::RightButton, 60);
        return true;
    });
    // The range is kept although the request failed: with none set before, a right click at 60
    // runs to the last sample.
    EXPECT_EQ(frm->record.PlayFrom, 60);
    EXPECT_EQ(frm->record.PlayTo, 200);
}

TEST_F(TimeRulerTest, APointerMoveShowsThePositionOnTheCursorLinesOfTheSelectedChannels)
{
    auto mother = std::make_unique<MotherFrm>();
    // Fixed screen and pointer values, set before Load, keep the window's placement independent of
    // the machine running the test.
    mother->PlacementScreen = [] { return QRect(0, 0, 1280, 800); };
    mother->Engine()->ScreenRect = [] { return QRect(0, 0, 1280, 800); };
    mother->Engine()->CursorPos = [] { return QPoint(200, 200); };
    mother->Load();
    auto label = [&](int i) { return mother->findChild<QLabel*>(QStringLiteral("DisplayPosLbl(%1)").arg(i)); };
    RecordedStatusLine status;
    struct Case {
        const char* name;
        int channels;
        bool both;
        int16_t selChan;
        bool line1, line2;
        int16_t meterChan;
    } cases[] = {
        {"mono", 1, true, 1, true, true, 1},
        {"both channels", 2, true, 1, true, true, 1},
        {"left channel", 2, false, 1, true, false, 1},
        {"right channel", 2, false, 2, false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RulerView* frm = Open(c.channels, 100, 200, 420);
        frm->Rec().SelBothChan = c.both;
        frm->Rec().SelChan = c.selChan;
        // Marker texts in the two labels that the move must empty.
        label(2)->setText(QStringLiteral("x"));
        label(4)->setText(QStringLiteral("x"));
        status.texts.clear();
        // Ends a wait that may still be running in the new window, so that the move is not
        // dropped.
        Tick(frm);
        SendRuler(frm, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, 150);

        EXPECT_EQ(status.texts, std::vector<QString>{QStringLiteral("Time scale. Click or select on this scale to play")});
        // Sample 150 at 100 Hz is 1.5 s; label 1 has the time and label 3 the sample number.
        EXPECT_EQ(label(1)->text(), SecondsToTimeText(1.5F));
        EXPECT_EQ(label(3)->text(), QStringLiteral("150"));
        EXPECT_TRUE(label(2)->text().isEmpty());
        EXPECT_TRUE(label(4)->text().isEmpty());
        // Asks whether the line would show if its wave picture did, so the answer does not depend
        // on that picture being visible itself.
        EXPECT_EQ(frm->ui.mouseLine[1]->isVisibleTo(frm->ui.wavePic[1]), c.line1);
        EXPECT_EQ(frm->ui.mouseLine[2]->isVisibleTo(frm->ui.wavePic[2]), c.line2);
        EXPECT_EQ(frm->ui.mouseLine[1]->x(), int(std::nearbyint(XOf(frm, 150))));
        // One request per move, for channel 1 unless the right channel alone is selected.
        EXPECT_EQ(frm->meter, (std::vector<std::pair<int32_t, int16_t>>{{150, c.meterChan}}));
        EXPECT_EQ(frm->Rec().PlayFrom, 0); // no press, no range
    }
}

TEST_F(TimeRulerTest, WithQuickPlayOffAClickSometimesPointsToTheOption)
{
    QuickPlay = false;
    RulerView* frm = Open(1, 44100, 200, 420);
    // The tip appears for a draw below 0.05: 0.049 shows it and 0.05 itself does not. Left and
    // right clicks have their own texts.
    const struct {
        double chance;
        Qt::MouseButton button;
        const char* tip;
    } cases[] = {
        {0.049, Qt::LeftButton, "For \"Quick play\" by clicking or selecting on this scale, set it \"ON\" in options."},
        {0.05, Qt::LeftButton, ""},
        {0.049, Qt::RightButton, "See options for \"Quick play\" when you click or select on this scale."},
        {0.05, Qt::RightButton, ""},
    };
    for (const auto& c : cases) {
        // Closes the tip of the previous case, so that a case expecting none does not find it.
        UserGuideClose();
        TimeRuler::TipChance = [&] { return c.chance; };
        RulerPress(frm, c.button, 60);
        RulerRelease(frm, c.button, 60);
        EXPECT_EQ(TipShown(), QString::fromUtf8(c.tip).left(50)) << c.chance; // a tip without a key of its own
    }
}

} // namespace
