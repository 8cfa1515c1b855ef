// Selecting, zooming and panning with the mouse on the channel pictures: gestures
// sent as Qt mouse events, checked on the document record and the pictures of a fake
// document view.

#include "document/SettingsGlobals.h"
#include "editor_window/MouseDrawing.h"
#include "editor_window/MouseModes.h"
#include "editor_window/PointerArt.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/GuideMessages.h"
#include "shell/MotherFrm.h"
#include "shell/ObjColors.h"
#include "shell/UserGuideFrm.h"
#include "storage/Numbers.h"

#include "../support/FileWatch.h"
#include "../support/RecordedStatusLine.h"
#include "FakeDocumentView.h"
#include "LoadedMother.h"
#include "MouseGestures.h"

#include <QApplication>
#include <QBitmap>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The window's side of the mouse modes: the channel pictures' mouse events reach
// them as the window's event filter hands them on, the pointer step is theirs, and
// the redraw also paints the pictures (a pattern of their own) and backs them up.
class ModesView : public WindowLikeView {
public:
    // Mouse tracking makes Qt deliver moves with no button held, which the cursor lines and the
    // position display live on. The filter sits on pictures 1 and 2 alone, and eventFilter relies
    // on that when it tells them apart.
    ModesView(int w, int h)
        : WindowLikeView(w, h)
    {
        modes.Build();
        for (int i : {1, 2}) {
            ui.wavePic[size_t(i)]->setMouseTracking(true);
            ui.wavePic[size_t(i)]->installEventFilter(&events_);
        }
    }
    void ResetMousePtrIcon() override
    {
        WindowLikeView::ResetMousePtrIcon();
        modes.ResetMousePtrIcon();
    }
    // Paints a pattern that depends on ViewFrom and on the channel, so a shifted view or a swapped
    // picture shows up in an image comparison. With ViewFrom 101 the top left pixel of picture 2
    // is qRgb(101, 0, 120). Red and green wrap at 256.
    void Refresh_Wave_View() override
    {
        WindowLikeView::Refresh_Wave_View();
        for (int i : {1, 2}) {
            QImage& img = ui.wavePic[size_t(i)]->Image();
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    img.setPixel(x, y, qRgb((x + Rec().ViewFrom) % 256, y % 256, 60 * i));
        }
        // The backup is taken after the painting, so it equals the fresh picture. The drag
        // feedback is later compared against it.
        BackupWaveView();
    }
    void BackupWaveView() override
    {
        WindowLikeView::BackupWaveView();
        for (int i : {1, 2})
            ui.waveBakPic[size_t(i)]->SetPicture(ui.wavePic[size_t(i)]->Image());
    }
    // Both counters look up entries in the fake's call log by name, so a test compares the value
    // before and after a gesture instead of expecting an absolute number.
    int redraws() const { return Count("redraw"); }
    int dragRefreshes() const { return Count("status drag"); }

    // The declaration order matters: modes takes a reference to drawing, and events_ below reaches
    // modes through the view. Destruction runs the other way round, so the event filter is gone
    // before the modes it calls.
    MouseDrawing drawing{*this, ui};
    MouseModes modes{*this, ui, drawing};

private:
    class PictureEvents : public QObject {
    public:
        explicit PictureEvents(ModesView& view)
            : view_(view)
        {
        }
        // Hands the four mouse event types to the modes and returns their answer, where true keeps
        // the event from the picture itself. Anything else passes on untouched. A watched object
        // that is not picture 1 must be picture 2, as the filter is installed on no other.
        bool eventFilter(QObject* watched, QEvent* e) override
        {
            switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::MouseButtonRelease:
                return view_.modes.PictureMouseEvent(watched == view_.ui.wavePic[1] ? 1 : 2,
                                                     static_cast<QMouseEvent*>(e));
            default:
                return false;
            }
        }

    private:
        ModesView& view_;
    };
    PictureEvents events_{*this};
};

// Where the fake view keeps its pictures and the press's wait timer.
struct ViewPictures {
    static QWidget* Picture(ModesView* v, int i) { return v->ui.wavePic[size_t(i)]; }
    static QTimer* WaitTimer(ModesView* v) { return v->ui.mouseMoveWaitTimer; }
};

// Tests on this fixture open a ModesView with a document, send Qt events through the gesture
// helpers and then read the record, the press state and the images. The views belong to the
// fixture and live until TearDown, so a test may hold plain pointers to several of them.
class MouseModesTest : public ::testing::Test, public MouseGestures<ModesView, ViewPictures> {
protected:
    void SetUp() override
    {
        savedChance_ = MouseModes::HintChance;
        MouseModes::HintChance = [] { return 0.5; }; // no hint left to chance
    }
    // HintChance is static and outlives the test, so the saved function has to come back here. Any
    // tip still on show is closed first, because TipShown in a later test searches all top-level
    // widgets.
    void TearDown() override
    {
        UserGuideClose();
        views_.clear();
        MouseModes::HintChance = savedChance_;
    }

    // A view of w x h pixel pictures, shown, with a document of these samples
    // (right ones for stereo) at the given rate and bits, showing it whole.
    ModesView* Open(const Samples& left, const Samples& right = {}, int32_t rate = 1000, int32_t bits = 16,
                    int w = 401, int h = 200)
    {
        // The vector holds unique pointers, so the ModesView pointers handed out earlier stay
        // valid when another Open makes it grow.
        auto& v = views_.emplace_back(std::make_unique<ModesView>(w, h));
        v->record.FileMemo = std::make_shared<FileMemoClass>(v->store.store);
        FileMemoClass& doc = *v->record.FileMemo;
        doc.WavFmtChannel = right.empty() ? 1 : 2;
        doc.WavFmtBits = bits;
        doc.WavFmtFreq = rate;
        // With no left samples nothing is loaded and the view length becomes 0. DragFeedback and
        // LongDocument start this way, fill the document themselves and then call Show again.
        if (!left.empty())
            LoadSamples(doc, left, right);
        Show(*v);
        return v.get();
    }
    // Sets the view to the whole document and redraws, which brings the scale and the backup
    // pictures up to date. It must run again after samples are added behind Open's back, because
    // the view length is read from the document at this moment. Without a document the length is
    // 0.
    static void Show(ModesView& v)
    {
        v.window.show();
        v.record.ViewFrom = 1;
        v.record.ViewLen = v.record.FileMemo ? v.record.FileMemo->WavWaveINos : 0;
        v.record.ViewWholeFile = true;
        v.Refresh_Wave_View();
    }

    // A mono document of 400 samples shown whole in a picture 401 px wide: sample s
    // lies at x = s - 1.
    ModesView* Doc400(int32_t channels = 1)
    {
        // The ramp runs from -10000 at sample 1 to 9950 at sample 400 in steps of 50, so no two
        // samples are alike.
        Samples s(400);
        for (int i = 0; i < 400; ++i)
            s[size_t(i)] = int16_t(i * 50 - 10000);
        ModesView* frm = Open(s, channels == 2 ? s : Samples{});
        // The tests name pointer places by sample number and expect exact samples back. That holds
        // because one sample takes exactly one pixel here, and this check reports it if the
        // scaling rule changes.
        EXPECT_DOUBLE_EQ(frm->Rec().XScale, 1.0);
        return frm;
    }

    // The caller has to keep the returned window for as long as it reads labels: the position
    // display writes to the labels of this window, and PosLabel looks them up in it.
    std::unique_ptr<MotherFrm> MakeMother()
    {
        return LoadedMother();
    }

    static QString PosLabel(MotherFrm* m, int i)
    {
        return m->findChild<QLabel*>(QStringLiteral("DisplayPosLbl(%1)").arg(i))->text();
    }

private:
    DisplayGlobals globals_;
    std::vector<std::unique_ptr<ModesView>> views_;
    std::function<double()> savedChance_;
};

// ---------------------------------------------------------------- selecting

struct Step {
    char kind; // p press, m move (after the wait), r release
    Qt::MouseButton button;
    int32_t sample; // outside 1..400 the pointer is outside the picture
};

// A start state, the steps played on picture 1 and the expected end state. From and to both 0
// stand for no selection. The button of the first step also fixes the expected LastMouseButton.
struct SelectCase {
    const char* name;
    int32_t from, to, mode;
    std::vector<Step> steps;
    int32_t wantFrom, wantTo, wantMode;
};

// Plays each gesture on one shared view and checks the selection, the mode left behind and that
// the press state is cleared. A left press enters the second-point mode, 1, and a finished range
// goes back to 0, which is why a click and a drag that returns to its start both end in 1.
TEST_F(MouseModesTest, ClicksRightClicksAndDragsSetTheSelection)
{
    const Qt::MouseButton L = Qt::LeftButton, R = Qt::RightButton, M = Qt::MiddleButton;
    // A right click moves the nearer end: with 100 to 200 a click at 190 is 90 from the start and
    // 10 from the end, so the end moves. At 150 both are 50 away, and the mode decides: the start
    // moves in mode 0, the end in mode 1. On the point 100 to 100 a moved start would pass the
    // end, so the end moves instead. In the start and end modes a point beyond the other end
    // pushes that one to 400 or to 1.
    const std::vector<SelectCase> cases = {
        {"a click gives a point and waits for the second", 0, 0, 0, {{'p', L, 100}, {'r', L, 100}}, 100, 100, 1},
        {"a second click to the right", 0, 0, 0, {{'p', L, 100}, {'r', L, 100}, {'p', L, 200}, {'r', L, 200}}, 100,
         200, 0},
        {"a second click to the left", 0, 0, 0, {{'p', L, 200}, {'r', L, 200}, {'p', L, 100}, {'r', L, 100}}, 100,
         200, 0},
        {"a second click on the same sample", 0, 0, 0,
         {{'p', L, 100}, {'r', L, 100}, {'p', L, 100}, {'r', L, 100}}, 100, 100, 1},
        {"a drag", 0, 0, 0, {{'p', L, 100}, {'m', L, 150}, {'m', L, 200}, {'r', L, 200}}, 100, 200, 0},
        {"a drag to the left", 0, 0, 0, {{'p', L, 200}, {'m', L, 100}, {'r', L, 100}}, 100, 200, 0},
        {"a drag back to its start keeps the selection", 50, 60, 0,
         {{'p', L, 100}, {'m', L, 150}, {'m', L, 100}, {'r', L, 100}}, 50, 60, 1},
        {"a drag out of the picture to the left", 0, 0, 0, {{'p', L, 100}, {'m', L, -49}, {'r', L, -49}}, 1, 100, 0},
        {"a drag out of the picture to the right", 0, 0, 0, {{'p', L, 300}, {'m', L, 900}, {'r', L, 900}}, 300, 400,
         0},
        {"a right click without a selection", 0, 0, 0, {{'p', R, 150}, {'r', R, 150}}, 1, 150, 0},
        {"a right click nearer the end", 100, 200, 0, {{'p', R, 190}, {'r', R, 190}}, 100, 190, 0},
        {"a right click half-way moves the start", 100, 200, 0, {{'p', R, 150}, {'r', R, 150}}, 150, 200, 0},
        {"a right click half-way in the second-point mode moves the end", 100, 200, 1, {{'p', R, 150}, {'r', R, 150}},
         100, 150, 0},
        {"a right click beside a point never puts the start after the end", 100, 100, 0,
         {{'p', R, 150}, {'r', R, 150}}, 100, 150, 0},
        {"a right click left of the range in the second-point mode", 100, 200, 1, {{'p', R, 50}, {'r', R, 50}}, 50,
         200, 0},
        {"the middle button selects nothing", 100, 200, 0, {{'p', M, 150}, {'r', M, 150}}, 100, 200, 0},
        {"the start mode", 100, 200, 2, {{'p', L, 150}, {'r', L, 150}}, 150, 200, 0},
        {"the start mode right of the end", 100, 200, 2, {{'p', R, 250}, {'r', R, 250}}, 250, 400, 0},
        {"the end mode", 100, 200, 3, {{'p', L, 150}, {'r', L, 150}}, 100, 150, 0},
        {"the end mode without a selection", 0, 0, 3, {{'p', L, 150}, {'r', L, 150}}, 1, 150, 0},
        {"the end mode left of the start", 100, 200, 3, {{'p', M, 50}, {'r', M, 50}}, 1, 50, 0},
    };
    // One view serves the whole table, so a press left open by one case would spoil the next.
    // Selection and mode are rewritten before each case, and the view itself is not changed by
    // selecting.
    ModesView* frm = Doc400();
    MonkRecord& rec = frm->Rec();
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        rec.SelFrom = c.from;
        rec.SelTo = c.to;
        rec.MouseMode = c.mode;
        frm->Refresh_Wave_View();
        for (const Step& s : c.steps) {
            // Move fires the wait timer before it sends the event, so an 'm' step counts as a drag
            // at once. The button of that step is passed as the one held down.
            if (s.kind == 'p')
                Press(frm, 1, s.button, s.sample);
            else if (s.kind == 'm')
                Move(frm, 1, s.sample, s.button);
            else
                Release(frm, 1, s.button, s.sample);
        }
        EXPECT_EQ(rec.SelFrom, c.wantFrom);
        EXPECT_EQ(rec.SelTo, c.wantTo);
        EXPECT_EQ(rec.MouseMode, c.wantMode);
        EXPECT_FALSE(frm->Press.WaveMouseDown);
        EXPECT_FALSE(frm->Press.WaveMouseDragged);
        // The record keeps the button in the numbering 1 left, 2 right, 4 middle. The middle
        // button is recorded even where it selects nothing.
        EXPECT_EQ(rec.LastMouseButton, c.steps.front().button == Qt::LeftButton    ? 1
                                       : c.steps.front().button == Qt::RightButton ? 2
                                                                                   : 4);
    }
}

// Follows the 70 ms wait that tells a click from a drag, first with a release inside the wait,
// then with the real timer running out.
TEST_F(MouseModesTest, MovesWaitForTheTimerAfterAPress)
{
    ModesView* frm = Doc400();
    auto* timer = frm->window.findChild<QTimer*>(QStringLiteral("MouseMoveWaitTimer"));
    Press(frm, 1, Qt::LeftButton, 100);
    EXPECT_TRUE(frm->Press.MouseMoveWait);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 70);

    // Moved away within the wait: still a click where it was pressed.
    MoveTo(frm, 1, At(frm, 200));
    // The pointer is at 200 by now, yet the move counts for nothing while MouseMoveWait is set.
    // The release at 200 therefore still makes the point 100, where the button went down.
    EXPECT_FALSE(frm->Press.WaveMouseDragged);
    EXPECT_EQ(frm->dragRefreshes(), 1) << "only the press shows its pending point";
    Release(frm, 1, Qt::LeftButton, 200);
    EXPECT_EQ(frm->Rec().SelFrom, 100);
    EXPECT_EQ(frm->Rec().SelTo, 100);
    EXPECT_FALSE(frm->Press.MouseMoveWait) << "the release ends the wait";

    // The timer's own tick ends the wait.
    Press(frm, 1, Qt::LeftButton, 300);
    // Runs the event loop until the timer fires by itself, instead of using the Tick helper, so
    // this also proves that the timeout is connected. The 5 seconds are just an upper limit for a
    // slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frm->Press.MouseMoveWait; }, 5000));
    EXPECT_FALSE(timer->isActive());
    MoveTo(frm, 1, At(frm, 350));
    EXPECT_TRUE(frm->Press.WaveMouseDragged);
    // The click before left the point 100 and the second-point mode. A drag from there starts a
    // new range at its own press, 300, and does not extend from 100.
    EXPECT_EQ(frm->Press.DragSelFrom, 300);
    EXPECT_EQ(frm->Press.DragSelTo, 350);
    Release(frm, 1, Qt::LeftButton, 350);
    EXPECT_EQ(frm->Rec().SelFrom, 300);
    EXPECT_EQ(frm->Rec().SelTo, 350);
}

TEST_F(MouseModesTest, AClickOnARangeOffersTheFreshSelectionTip)
{
    // The tip is recognised by its key, which TipShown reads from ShortText1. The key is the first
    // 50 characters of the text, so the expected string is cut to the same length.
    const QString tip = QStringLiteral("If you use left mouse when the selection is already there it will clear the "
                                       "previous and start a new selection. To fine adjust the current selection use "
                                       "right mouse button near the start or end of selection")
                            .left(50);
    struct Case {
        const char* name;
        int32_t from, to;
        bool drag;
        bool tip;
    } cases[] = {
        {"a click on a range", 100, 200, false, true},
        {"a drag on a range", 100, 200, true, false},
        {"a click on a point", 100, 100, false, false},
    };
    // The tip belongs to a plain click that replaces a range. A drag makes a new range at once and
    // a single point is no range, so neither offers it.
    ModesView* frm = Doc400();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closes the tip of the case before, since TipShown would otherwise find it again and the
        // cases expecting none would fail.
        UserGuideClose();
        frm->Rec().SelFrom = c.from;
        frm->Rec().SelTo = c.to;
        // The first case ends in the second-point mode, as a click does, so the mode is put back
        // for the next press to start a new selection.
        frm->Rec().MouseMode = MouseSelect;
        Press(frm, 1, Qt::LeftButton, 300);
        if (c.drag)
            Move(frm, 1, 350);
        Release(frm, 1, Qt::LeftButton, c.drag ? 350 : 300);
        EXPECT_EQ(TipShown(), c.tip ? tip : QString());
        // The press notes that a range was there, and the release has to drop that note whether or
        // not a tip came up.
        EXPECT_FALSE(frm->Press.SelRangeAtMouseDown);
    }
}

// ---------------------------------------------------------------- drag feedback

// A stereo document whose middle part lies in a file and whose ends are silence, so
// that any read of the middle shows as a read of the file.
class DragFeedback : public MouseModesTest {
protected:
    // With these sizes the document has 20000 + 200 + 20000 = 40200 samples, and the file part
    // covers samples 20001 to 20200.
    static constexpr int32_t Margin = 20000;
    static constexpr int32_t FileFrames = 200;

    // Writes the middle part as an interleaved 16-bit stereo file, registers it with the view's
    // store and builds three blocks for each channel: silence, file, silence. The blocks go in as
    // one insert, after which Show is needed because Open showed an empty document.
    ModesView* Doc()
    {
        ModesView* frm = Open(Samples{}, Samples{}, 8000);
        // Open took the empty right side for mono, so the channel count is corrected before the
        // stereo insert.
        frm->record.FileMemo->WavFmtChannel = 2;
        file = frm->store.path(QStringLiteral("middle.raw"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < FileFrames; ++i) {
            const int16_t frame[2] = {int16_t(i * 100 - 10000), int16_t(9000 - i * 80)};
            f.write(reinterpret_cast<const char*>(frame), sizeof frame);
        }
        // Closing flushes the frames to disk before the store registers the file and reads from
        // it.
        f.close();
        WaveBlockMod& s = frm->store.store;
        const int32_t entry = s.OrgFileRegister(file, 2, 16);
        EXPECT_NE(entry, 0);
        std::vector<int32_t> lists[2];
        for (int side : {0, 1}) {
            const int32_t head = s.BlockCreate(Margin, BlkSilence);
            s.BlockMutable(head).WavPos = 1;
            const int32_t mid = s.BlockCreate(FileFrames, BlkSilence);
            // Both channels share the file entry and differ in where they begin: 1 for the left
            // and 3 for the right, as a frame holds two bytes of left and then two bytes of right.
            s.BlockPlaceInFile(mid, BlkOrg, entry, 1 + 2 * side);
            // WavPos counts from 1 and has to continue where the block before it ends: 1 for the
            // head, 20001 for the file part and 20201 for the tail.
            s.BlockMutable(mid).WavPos = Margin + 1;
            const int32_t tail = s.BlockCreate(Margin, BlkSilence);
            s.BlockMutable(tail).WavPos = Margin + FileFrames + 1;
            lists[side] = {head, mid, tail};
        }
        BlockCarrBuffClass l(s), r(s);
        l.BuffBlocksPutFresh(lists[0]);
        r.BuffBlocksPutFresh(lists[1]);
        FileMemoClass& d = *frm->record.FileMemo;
        // The switch is on just for the insert that builds the document and goes back straight
        // after, so the gestures under test run with it off.
        d.SwitchUndoOff = true;
        d.WaveDataInsert(1, 0, &l, &r, QString(), true);
        d.SwitchUndoOff = false;
        Show(*frm);
        return frm;
    }

    // Rounds to a column, as 40200 samples share 400 pixels of width. Sample 10000 lies at 9999 *
    // 400 / 40200, about 99.49, and so in column 99.
    static int32_t ColumnOf(ModesView* frm, int32_t s) { return int32_t(RoundHalfEven(XOf(frm, s))); }

    // The backup with columns a..b-1 inverted.
    static QImage Inverted(const QImage& bak, int a, int b)
    {
        // The exclusive or with 0x00FFFFFF flips red, green and blue and leaves alpha alone. The
        // loop is clamped to the picture, so a span that runs past an edge is cut there, and an
        // empty span, a equal to b, gives a plain copy.
        QImage img = bak.copy();
        for (int y = 0; y < img.height(); ++y)
            for (int x = std::max(a, 0); x < std::min(b, img.width()); ++x)
                img.setPixel(x, y, img.pixel(x, y) ^ 0x00FFFFFFu);
        return img;
    }

    QString file;
};

// Drags across the file part and compares whole pictures with the backup after each move. The
// places where the pointer stops, 5000, 30200 and 30100, all lie in silence, because the position
// display reads the sample under the pointer and would touch the file anywhere in the middle.
TEST_F(DragFeedback, ShowsTheBackupWithTheSpanInvertedAndReadsNoSample)
{
    auto mother = MakeMother(); // the position display reads the pointer's sample
    struct Case {
        const char* name;
        bool both;
        int picture; // the one pressed
        bool shown[3];
    } cases[] = {
        {"both channels", true, 1, {false, true, true}},
        {"only the right channel", false, 2, {false, false, true}},
        {"only the left channel", false, 1, {false, true, false}},
    };
    ModesView* frm = Doc();
    const int32_t len = frm->Rec().FileMemo->WavWaveINos;
    ASSERT_EQ(len, 2 * Margin + FileFrames);
    AccessWatch watch(file);
    // If the watch did not work it would report 0 reads and the main check below would pass
    // without proving anything, so the test stops here.
    ASSERT_TRUE(watch.Watching());
    const int32_t start = Margin / 2, end = len - Margin / 2; // both in silence, the file between
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frm->Rec().SelBothChan = c.both;
        frm->Rec().MouseMode = MouseSelect;
        frm->Refresh_Wave_View();
        // The result is dropped on purpose: the count starts afresh here, so that the check after
        // the drag covers the drag alone.
        watch.Reads();
        // Deep copies from before the press. Index 0 is an empty image, so that the pictures keep
        // their numbers 1 and 2.
        const QImage bak[3] = {QImage(), frm->ui.waveBakPic[1]->Image().copy(),
                               frm->ui.waveBakPic[2]->Image().copy()};
        Press(frm, c.picture, Qt::LeftButton, start);
        // The first move goes left of the press, the second jumps to its right across the file,
        // and the third comes back by 100 samples. The columns inverted by an earlier move must be
        // restored each time, or the comparison fails.
        for (int32_t to : {start / 2, end, end - 100}) {
            Move(frm, c.picture, to);
            int a = ColumnOf(frm, start), b = ColumnOf(frm, to);
            // The move to 5000 lies left of the press, so the two columns change places to give a
            // span running from left to right.
            if (a > b)
                std::swap(a, b);
            for (int i : {1, 2}) {
                // A channel outside the selection has to stay equal to its backup while the other
                // one shows the span.
                const QImage want = c.shown[i] ? Inverted(bak[i], a, b) : bak[i];
                EXPECT_TRUE(frm->ui.wavePic[size_t(i)]->Image() == want)
                    << "picture " << i << " after a move to " << to;
            }
            EXPECT_EQ(frm->Press.DragSelFrom, std::min(start, to));
            EXPECT_EQ(frm->Press.DragSelTo, std::max(start, to));
            EXPECT_EQ(PosLabel(mother.get(), 3), QString::number(to));
        }
        EXPECT_EQ(watch.Reads(), 0) << "the feedback read samples";
        // Second proof that no block was loaded: the store still holds no sample memory after
        // three moves.
        EXPECT_EQ(frm->Rec().FileMemo->Store().MemoryUsed(), 0);
        Release(frm, c.picture, Qt::LeftButton, end - 100);
        EXPECT_EQ(frm->Rec().SelFrom, start);
        EXPECT_EQ(frm->Rec().SelTo, end - 100);
    }
    // The watch sees reads: the position display reads the one sample under the pointer.
    Move(frm, 1, Margin + 10, Qt::NoButton);
    // The counter-check for the 0 above: one move over the file part must be seen by the watch.
    // Sample 20010 is the tenth frame, i = 9, and its left value is 9 * 100 - 10000 = -9100.
    EXPECT_GT(watch.Reads(), 0);
    EXPECT_EQ(PosLabel(mother.get(), 2), QStringLiteral("-09100"));
}

// ---------------------------------------------------------------- zoom

TEST_F(MouseModesTest, ZoomRangeFromTwoPresses)
{
    // The two ends are sorted and the length is their difference, so 100 and 300 give 200 samples
    // from 100. Two presses on the same sample would give length 0, and the view is held at its
    // least length of 10.
    struct Case {
        const char* name;
        int32_t first, second;
        int32_t wantFrom, wantLen;
    } cases[] = {
        {"left to right", 100, 300, 100, 200},
        {"right to left", 300, 100, 100, 200},
        {"the same sample twice gives the least view", 300, 300, 300, 10},
    };
    ModesView* frm = Doc400();
    MonkRecord& rec = frm->Rec();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec.ViewFrom = 1;
        rec.ViewLen = 400;
        rec.ViewWholeFile = true;
        // The zoom modes are set in MouseModeTemp, which goes before MouseMode while it is not 0.
        // The second press sets it back to 0.
        rec.MouseModeTemp = MouseZoomStart;
        frm->Refresh_Wave_View();
        // Copied before the first press, because the marker is painted straight into the live
        // picture.
        const QImage before = frm->ui.wavePic[1]->Image().copy();
        const int redraws = frm->redraws();
        const QPointF at = At(frm, c.first);
        PressAt(frm, 1, Qt::LeftButton, at);
        ReleaseAt(frm, 1, Qt::LeftButton, at);
        EXPECT_EQ(rec.MouseModeTemp, MouseZoomEnd);
        EXPECT_EQ(rec.ZoomFrom, c.first);
        EXPECT_FALSE(rec.ViewWholeFile);
        EXPECT_EQ(frm->redraws(), redraws) << "the first end is only marked";
        // The marker: the zoom-start picture with its top-left at 10 px left of and 14 px above the press.
        const QImage& now = frm->ui.wavePic[1]->Image();
        QImage want = before.copy();
        {
            // The inner block ends the painter before the image is compared. The coordinates go
            // through float as in the handlers, so that both sides place the marker alike.
            QPainter p(&want);
            p.drawImage(QPointF(float(at.x()) - 10, float(at.y()) - 14), PointerArt::Picture(PointerShape::ZoomStart));
        }
        EXPECT_TRUE(now == want);
        EXPECT_FALSE(now == before);

        // The second end is given with the right button on purpose: either button completes the
        // range.
        Click(frm, 1, Qt::RightButton, c.second);
        EXPECT_EQ(rec.MouseModeTemp, 0);
        EXPECT_EQ(rec.ViewFrom, c.wantFrom);
        EXPECT_EQ(rec.ViewLen, c.wantLen);
        // The two presses together cost one redraw, which comes with the second.
        EXPECT_EQ(frm->redraws(), redraws + 1);
    }
}

// Zooming in multiplies the length by 0.6 and zooming out divides by it, with the clicked sample
// in the middle. From 400 at sample 200 this gives 240 samples from 200 - 120 = 80. From 120 it
// gives 200 samples from 100. A view of 21 gives 12.6, rounded to 13, while one of 20 is too short
// to shrink and just moves. 300 / 0.6 = 500 is more than the 400 there are, so the whole document
// shows.
TEST_F(MouseModesTest, ZoomAtClick)
{
    struct Case {
        const char* name;
        int32_t viewFrom, viewLen;
        Qt::MouseButton button;
        int32_t at;
        int32_t wantFrom, wantLen;
        bool wantWhole;
    } cases[] = {
        {"left zooms in to 0.6 around the click", 1, 400, Qt::LeftButton, 200, 80, 240, false},
        {"left on a view of 20 only centres", 50, 20, Qt::LeftButton, 60, 50, 20, false},
        {"left on a view of 21 zooms in", 50, 21, Qt::LeftButton, 60, 54, 13, false},
        {"right zooms out by 0.6 around the click", 150, 120, Qt::RightButton, 200, 100, 200, false},
        {"right asking more than the document shows it all", 100, 300, Qt::RightButton, 200, 1, 400, true},
        {"right on the whole document keeps it", 1, 400, Qt::RightButton, 100, 1, 400, true},
        {"the middle button keeps the view", 100, 100, Qt::MiddleButton, 120, 100, 100, false},
    };
    ModesView* frm = Doc400();
    MonkRecord& rec = frm->Rec();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec.ViewFrom = c.viewFrom;
        rec.ViewLen = c.viewLen;
        rec.ViewWholeFile = false;
        rec.MouseModeTemp = MouseZoomClick;
        frm->Refresh_Wave_View();
        const int redraws = frm->redraws();
        Click(frm, 1, c.button, c.at);
        EXPECT_EQ(rec.ViewFrom, c.wantFrom);
        EXPECT_EQ(rec.ViewLen, c.wantLen);
        EXPECT_EQ(rec.ViewWholeFile, c.wantWhole);
        EXPECT_EQ(rec.MouseModeTemp, MouseZoomClick) << "zooming at a click stays on";
        // One redraw is expected in the middle-button case too, although its view stays the same.
        EXPECT_EQ(frm->redraws(), redraws + 1);
    }
}

// ---------------------------------------------------------------- pan

TEST_F(MouseModesTest, PanKeepsTheGrabbedSampleUnderThePointerWithinTheDocument)
{
    // The start moves against the pointer: with 150 in view, 200 grabbed and dragged to 150, it
    // becomes 150 + 50 = 200. Dragged to 230 it becomes 120. The start is held between 1 and
    // document length minus view length, here 400 - 100 = 300. A move that leaves the start where
    // it was asks for no redraw.
    struct Case {
        const char* name;
        int32_t viewFrom, viewLen;
        int32_t grab, to; // samples of the view at the press
        int32_t wantFrom;
        int redraws;
    } cases[] = {
        {"dragged left", 150, 100, 200, 150, 200, 1},
        {"dragged right", 150, 100, 200, 230, 120, 1},
        {"past the start", 150, 100, 200, 500, 1, 1},
        {"past the end", 150, 100, 200, -1000, 300, 1},
        {"not moved", 150, 100, 200, 200, 150, 0},
        {"the whole document has nowhere to go", 1, 400, 200, 100, 1, 0},
    };
    ModesView* frm = Doc400();
    MonkRecord& rec = frm->Rec();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec.ViewFrom = c.viewFrom;
        rec.ViewLen = c.viewLen;
        rec.ViewWholeFile = false;
        // Cleared so that the check for SelFrom 0 at the end shows that panning selected nothing.
        rec.SelFrom = rec.SelTo = 0;
        rec.MouseModeTemp = MousePan;
        frm->Refresh_Wave_View();
        const int redraws = frm->redraws();
        // Worked out before the press, because At depends on ViewFrom, which the pan changes. The
        // same pixel is used for the move and for the release.
        const QPointF to = At(frm, c.to);
        Press(frm, 1, Qt::LeftButton, c.grab);
        // Without the tick the move would fall into the wait after the press and be ignored.
        Tick(frm);
        MoveTo(frm, 1, to);
        EXPECT_EQ(rec.ViewFrom, c.wantFrom);
        EXPECT_EQ(rec.ViewLen, c.viewLen);
        EXPECT_EQ(frm->redraws(), redraws + c.redraws);
        ReleaseAt(frm, 1, Qt::LeftButton, to);
        EXPECT_EQ(rec.MouseModeTemp, MousePan);
        EXPECT_EQ(rec.SelFrom, 0);
        EXPECT_FALSE(frm->Press.WaveMouseDown);
    }
}

// Views near the 32-bit limit: a document of two thousand million samples of silence.
class LongDocument : public MouseModesTest {
protected:
    // Just below the 32-bit limit of 2147483647, so that adding a view length or a pointer
    // distance to a position can pass it.
    static constexpr int32_t Len = 2100000000;
    ModesView* Make()
    {
        ModesView* frm = Open(Samples{}, Samples{}, 44100);
        frm->store.store.SetBlockSizeOverride(0); // blocks of the budget's size, so few of them
        // Open was given no samples, so the silence is added here, and Show then sets the view to
        // the new length.
        LoadSilence(*frm->record.FileMemo, Len);
        Show(*frm);
        return frm;
    }
};

// 1500000000 / 0.6 is 2500000000, which no signed 32-bit number can hold. The new length therefore
// has to be compared with the document before it is narrowed, or the view would come out wrong
// instead of showing the whole document.
TEST_F(LongDocument, ZoomingOutPastThe32BitRangeShowsItAll)
{
    ModesView* frm = Make();
    MonkRecord& rec = frm->Rec();
    rec.ViewFrom = 1;
    rec.ViewLen = 1500000000; // / 0.6 passes 2^31
    rec.ViewWholeFile = false;
    rec.MouseModeTemp = MouseZoomClick;
    frm->Refresh_Wave_View();
    Click(frm, 1, Qt::RightButton, 750000000);
    EXPECT_EQ(rec.ViewFrom, 1);
    EXPECT_EQ(rec.ViewLen, Len);
    EXPECT_TRUE(rec.ViewWholeFile);
}

// The view starts at 2000000000 and shows 100000000 samples in 400 pixels, or 250000 samples a
// pixel. A pointer 6000 pixels left of the picture asks for a shift of some 1500000000 samples,
// far past the 32-bit range, and the start has to stay at its limit.
TEST_F(LongDocument, PanningFarPastTheEndStopsThere)
{
    ModesView* frm = Make();
    MonkRecord& rec = frm->Rec();
    rec.ViewLen = 100000000;
    rec.ViewFrom = Len - rec.ViewLen; // the last view
    rec.ViewWholeFile = false;
    rec.MouseModeTemp = MousePan;
    frm->Refresh_Wave_View();
    // Makes sure the redraw took this start as a valid last view. Otherwise the unchanged start
    // below would prove nothing about the pan.
    ASSERT_EQ(rec.ViewFrom, Len - rec.ViewLen);
    const int redraws = frm->redraws();
    Press(frm, 1, Qt::LeftButton, int64_t(rec.ViewFrom) + 1000);
    Tick(frm);
    // Far left of the picture: the start would pass 2^31.
    MoveTo(frm, 1, QPointF(-6000, rec.CenterY));
    EXPECT_EQ(rec.ViewFrom, Len - rec.ViewLen);
    // The view was at its limit already, so the clamped start equals the old one and no redraw is
    // asked for.
    EXPECT_EQ(frm->redraws(), redraws);
    ReleaseAt(frm, 1, Qt::LeftButton, QPointF(-6000, rec.CenterY));
}

// ---------------------------------------------------------------- double click

TEST_F(MouseModesTest, DoubleClickSelectsTheChannelOnlyInTheSelectModes)
{
    // The handler acts when the mode is select or second point, no temporary mode is set and the
    // last button was the left one. The second-point mode has to be included, because the first
    // click of a double click leaves that mode behind.
    struct Case {
        const char* name;
        int32_t mode, temp, lastButton;
        bool acts;
    } cases[] = {
        {"select", MouseSelect, 0, 1, true},
        {"second point", MouseSelectSecond, 0, 1, true},
        {"after a right press", MouseSelect, 0, 2, false},
        {"start", MouseSelectStart, 0, 1, false},
        {"end", MouseSelectEnd, 0, 1, false},
        {"draw", MouseDraw, 0, 1, false},
        {"zoom start", MouseSelect, MouseZoomStart, 1, false},
        {"zoom end", MouseSelect, MouseZoomEnd, 1, false},
        {"zoom at click", MouseSelect, MouseZoomClick, 1, false},
        {"pan", MouseSelect, MousePan, 1, false},
    };
    ModesView* frm = Doc400(2);
    MonkRecord& rec = frm->Rec();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Channel 1 alone is selected and the double click goes to picture 2, so SelChan becomes 2
        // exactly when the handler acts.
        rec.SelBothChan = false;
        rec.SelChan = 1;
        rec.MouseMode = c.mode;
        rec.MouseModeTemp = c.temp;
        rec.LastMouseButton = c.lastButton;
        frm->modes.Wave_Pic_DblClick(2);
        EXPECT_EQ(rec.SelChan, c.acts ? 2 : 1);
    }
}

TEST_F(MouseModesTest, TheSecondPressOfADoubleClickStartsNoSelection)
{
    ModesView* frm = Doc400();
    const QPointF at = At(frm, 100);
    PressAt(frm, 1, Qt::LeftButton, at);
    ReleaseAt(frm, 1, Qt::LeftButton, at);
    // The first click has left the second-point mode, so a double-click press handled like a plain
    // press would count as the second point.
    ASSERT_EQ(frm->Rec().MouseMode, MouseSelectSecond);
    DoubleAt(frm, 1, Qt::LeftButton, at);
    // Neither a press nor its wait may begin here. The release that follows then has nothing to
    // finish and must leave the state as it is.
    EXPECT_FALSE(frm->Press.WaveMouseDown);
    EXPECT_FALSE(frm->Press.MouseMoveWait);
    ReleaseAt(frm, 1, Qt::LeftButton, at);
    EXPECT_FALSE(frm->Press.WaveMouseDown);
}

// ---------------------------------------------------------------- pointers and cursor lines

TEST_F(MouseModesTest, ThePointerImagesAreSevenDistinctPictures)
{
    ModesView* frm = Doc400();
    QWidget* container = frm->window.findChild<QWidget*>(QStringLiteral("HiddenContainerPic"));
    ASSERT_NE(container, nullptr);
    EXPECT_FALSE(container->isVisible());
    std::vector<QImage> seen;
    for (PointerShape shape : AllPointerShapes) {
        SCOPED_TRACE(PointerArt::Name(shape).toStdString());
        auto* img = container->findChild<QLabel*>(PointerArt::Name(shape));
        ASSERT_NE(img, nullptr);
        // Converted to one format with alpha, so that qAlpha reads real values and the comparison
        // of two pictures compares pixels.
        const QImage pic = img->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(pic.size(), QSize(32, 32));
        int opaque = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                opaque += qAlpha(pic.pixel(x, y)) > 128;
        // Counts pixels more than half opaque. Over 40 of the 1024 have to be there for the
        // pointer to be seen, and fewer than 512 so that it hides less than half of its square.
        EXPECT_GT(opaque, 40) << "something to see";
        EXPECT_LT(opaque, 32 * 32 / 2) << "the waveform shows around it";
        const QPoint hot = PointerArt::HotSpot(shape);
        EXPECT_TRUE(QRect(0, 0, 32, 32).contains(hot));
        // Compared with the pictures seen before it, so that by the end of the loop every pair has
        // been checked once.
        for (const QImage& other : seen)
            EXPECT_FALSE(other == pic);
        seen.push_back(pic);
    }
}

// Runs the table twice, with chance 0.0 and 0.05, to fix the limit of the tips: they show below
// 0.05 and not at 0.05 itself. A temporary mode wins over the main one, as in the row with draw
// and pan, and the unknown mode 9 gets the cross-hair and the line of the select mode.
TEST_F(MouseModesTest, EachModeHasItsPointerCursorLineAndTip)
{
    struct Case {
        const char* name;
        int32_t mode, temp;
        const char* image; // nullptr: the cross-hair
        bool line;
        int lineSlot; // 0: the colour stays
        const char* tip;
    } cases[] = {
        {"select", MouseSelect, 0, nullptr, true, 7, nullptr},
        {"second point", MouseSelectSecond, 0, nullptr, true, 8, nullptr},
        {"start", MouseSelectStart, 0, "SelStartMouseImg", true, 7,
         "This mouse pointer can be canceled with Esc - key if required"},
        {"end", MouseSelectEnd, 0, "SelEndMouseImg", true, 8,
         "This mouse pointer can be canceled with \"Esc\" key if required"},
        {"draw", MouseDraw, 0, "DrawMouseImg", false, 0, "You can cancel drawing mode with Esc - key if needed."},
        {"zoom start", MouseSelectSecond, MouseZoomStart, "ZoomStartMouseImg", false, 0, nullptr},
        {"zoom end", MouseSelect, MouseZoomEnd, "ZoomEndMouseImg", false, 0, nullptr},
        {"zoom at click", MouseSelect, MouseZoomClick, "ZoomInMouseImg", false, 0, nullptr},
        {"pan", MouseDraw, MousePan, "PanMouseImg", false, 0, nullptr},
        {"an unknown mode", 9, 0, nullptr, true, 7, nullptr},
    };
    ObjColors[7] = 0x0000FF; // red
    ObjColors[8] = 0x00FF00; // green
    // A colour that neither slot uses. It is painted on the lines before each case, so a mode that
    // should leave the line colour alone can be told from one that sets it.
    const QColor sentinel(1, 2, 3);
    ModesView* frm = Doc400(2);
    MonkRecord& rec = frm->Rec();
    for (double chance : {0.0, 0.05}) {
        MouseModes::HintChance = [chance] { return chance; };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            UserGuideClose();
            for (int i : {1, 2}) {
                QPalette pal = frm->ui.mouseLine[size_t(i)]->palette();
                pal.setColor(QPalette::Window, sentinel);
                frm->ui.mouseLine[size_t(i)]->setPalette(pal);
            }
            rec.MouseMode = c.mode;
            rec.MouseModeTemp = c.temp;
            frm->ResetMousePtrIcon();
            for (int i : {1, 2}) {
                const QCursor cur = frm->ui.wavePic[size_t(i)]->cursor();
                if (!c.image) {
                    EXPECT_EQ(cur.shape(), Qt::CrossCursor);
                } else {
                    const auto* img = frm->window.findChild<QLabel*>(QLatin1String(c.image));
                    ASSERT_NE(img, nullptr);
                    EXPECT_EQ(cur.shape(), Qt::BitmapCursor);
                    // Compared as images of one format, because the test is about the pixels
                    // shown, not about the two pixmaps being the same object.
                    EXPECT_TRUE(cur.pixmap().toImage().convertToFormat(QImage::Format_ARGB32)
                                == img->pixmap().toImage().convertToFormat(QImage::Format_ARGB32));
                }
                const QColor line = frm->ui.mouseLine[size_t(i)]->palette().color(QPalette::Window);
                EXPECT_EQ(line, c.lineSlot ? ObjColorQt(c.lineSlot) : sentinel);
            }
            EXPECT_EQ(rec.CursorLineVisible, c.line);
            // MouseModeShown remembers which mode the pointer was last set for. A later pointer
            // move can compare it with the current mode to see that the pointer is out of date.
            EXPECT_EQ(rec.MouseModeShown, c.temp ? c.temp : c.mode);
            const QString tip = chance < 0.05 && c.tip ? QString::fromLatin1(c.tip).left(50) : QString();
            EXPECT_EQ(TipShown(), tip);
        }
    }
}

// Writing the mode into the record changes no pointer by itself. The next move finds that
// MouseModeShown differs from the mode in force and sets the pointer, so other code may switch
// modes without calling ResetMousePtrIcon.
TEST_F(MouseModesTest, APointerMoveFollowsAModeSetElsewhere)
{
    // What the Display menu's Draw and Pan do: the mode, nothing else.
    struct Case {
        const char* name;
        int32_t mode, temp;
        PointerShape pointer;
    } cases[] = {
        {"draw", MouseDraw, 0, PointerShape::Draw},
        {"pan", MouseSelect, MousePan, PointerShape::Pan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModesView* frm = Doc400();
        MonkRecord& rec = frm->Rec();
        frm->ResetMousePtrIcon();
        ASSERT_EQ(rec.MouseModeShown, MouseSelect);
        rec.MouseMode = c.mode;
        rec.MouseModeTemp = c.temp;
        // Still the cross-hair of the select mode: this pins down that the change below comes from
        // the move.
        EXPECT_EQ(frm->ui.wavePic[1]->cursor().shape(), Qt::CrossCursor);
        MoveTo(frm, 1, At(frm, 100), Qt::NoButton);
        EXPECT_EQ(rec.MouseModeShown, c.temp ? c.temp : c.mode);
        EXPECT_EQ(frm->ui.wavePic[1]->cursor().shape(), Qt::BitmapCursor);
        EXPECT_EQ(frm->ui.wavePic[1]->cursor().hotSpot(), PointerArt::HotSpot(c.pointer));
        EXPECT_FALSE(rec.CursorLineVisible);
        // A second move, with the pointer now up to date, must not bring the cursor line back in a
        // mode that has none.
        MoveTo(frm, 1, At(frm, 120), Qt::NoButton);
        EXPECT_FALSE(frm->ui.mouseLine[1]->isVisibleTo(frm->ui.wavePic[1]));
    }
}

TEST_F(MouseModesTest, CursorLinesFollowThePointerInTheChannelsSelected)
{
    struct Case {
        const char* name;
        bool both;
        int picture;
        int32_t mode;
        bool want1, want2;
    } cases[] = {
        {"both channels selected", true, 2, MouseSelect, true, true},
        {"one channel: the picture under the pointer", false, 2, MouseSelect, false, true},
        {"one channel, left picture", false, 1, MouseSelectSecond, true, false},
        {"no line while drawing", true, 1, MouseDraw, false, false},
    };
    ModesView* frm = Doc400(2);
    MonkRecord& rec = frm->Rec();
    frm->Rec().ViewLen = 200; // two pixels a sample
    frm->Rec().ViewFrom = 101;
    frm->Rec().ViewWholeFile = false;
    frm->Refresh_Wave_View();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec.SelBothChan = c.both;
        rec.MouseMode = c.mode;
        // Updates CursorLineVisible for the new mode, on which the lines depend when the pointer
        // moves.
        frm->ResetMousePtrIcon();
        // Sample 150 lies at (150 - 101) * 2 = 98. The extra 0.7 keeps the pointer on the same
        // sample, so the line has to snap to 98 and not follow the pointer to 98.7 or 99.
        MoveTo(frm, c.picture, At(frm, 150) + QPointF(0.7, 0), Qt::NoButton);
        // isVisibleTo asks whether the line would show if its picture did, so the answer does not
        // hang on the state of the window.
        EXPECT_EQ(frm->ui.mouseLine[1]->isVisibleTo(frm->ui.wavePic[1]), c.want1);
        EXPECT_EQ(frm->ui.mouseLine[2]->isVisibleTo(frm->ui.wavePic[2]), c.want2);
        for (int i : {1, 2})
            EXPECT_EQ(frm->ui.mouseLine[size_t(i)]->x(), 98) << "the column of the pointer's sample";
    }
}

// ---------------------------------------------------------------- position display and hints

TEST_F(MouseModesTest, ThePositionDisplayShowsTheSampleUnderThePointer)
{
    auto mother = MakeMother();
    // The same reading goes through the three display options. As a percentage it is relative to
    // full scale for the bit depth: 16384 of 32768 and 64 of 128 both give 50.00%. Label 2 shows
    // the sample's value, padded to five digits in option 0, and label 4 the value at the
    // pointer's height, without padding.
    struct Case {
        const char* name;
        int32_t bits, option;
        int16_t sample; // at position 100
        double value;   // at the pointer's height
        const char* label2;
        const char* label4;
    } cases[] = {
        {"values", 16, 0, 123, 0, "00123", "0"},
        {"negative values", 16, 0, -5, -7, "-00005", "-7"},
        {"percent", 16, 1, 16384, -16384, "50.00%", "-50.00%"},
        {"percent, 8 bits", 8, 1, 64, 32, "50.00%", "25.00%"},
        {"values, 8 bits", 8, 0, -100, 100, "-00100", "100"},
        {"dB of full scale", 16, 2, -32767, 32768, "100.00", "100.00"},
        {"dB of a tenth of full scale is 0", 16, 2, 3277, 0, "00.00", ""},
        {"dB of silence is empty", 16, 2, 0, -3277, "", "00.00"},
    };
    // The option is a global shared with other tests, so it is kept here and put back after the
    // loop.
    const int32_t savedOption = DisplayYHeightOption;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Samples s(400);
        // Just this sample gets the case's value and its neighbours stay 0, so that a reading one
        // position off would show in label 2.
        s[99] = c.sample;
        ModesView* frm = Open(s, Samples{}, 1000, c.bits);
        DisplayYHeightOption = c.option;
        frm->modes.Wave_Pic_MouseMove(1, 0, 0, float(XOf(frm, 100)), float(YOf(frm, c.value)));
        // Position 100 at 1000 samples a second is a tenth of a second.
        EXPECT_EQ(PosLabel(mother.get(), 1), QStringLiteral("00.10"));
        EXPECT_EQ(PosLabel(mother.get(), 3), QStringLiteral("100"));
        EXPECT_EQ(PosLabel(mother.get(), 2), QLatin1String(c.label2));
        EXPECT_EQ(PosLabel(mother.get(), 4), QLatin1String(c.label4));
    }
    DisplayYHeightOption = savedOption;

    // An empty document blanks the display.
    ModesView* frm = Open(Samples{});
    auto* meter = mother->findChild<QLabel*>(QStringLiteral("DispFrqVolPic"));
    // Given a text first, so that finding it empty afterwards proves that the move cleared it.
    meter->setText(QStringLiteral("level"));
    frm->modes.Wave_Pic_MouseMove(1, 0, 0, 10, 10);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(PosLabel(mother.get(), i), QString()) << i;
    EXPECT_EQ(meter->text(), QString());
}

TEST_F(MouseModesTest, MovesClearTheStatusHint)
{
    ModesView* frm = Doc400();
    RecordedStatusLine status;
    // Over a channel picture, also while a press waits.
    Press(frm, 1, Qt::LeftButton, 100);
    MoveTo(frm, 1, At(frm, 120));
    // The press and the move together leave exactly one entry, an empty text. The move clears the
    // hint although the wait makes it do nothing for the selection.
    ASSERT_EQ(status.texts, std::vector<QString>{QString()});
    Release(frm, 1, Qt::LeftButton, 120);
}

// ---------------------------------------------------------------- what the window is asked

// The mouse modes against the plain fake: what each gesture writes into the record
// and which window operations it asks for, in order, before any redraw brings the
// view back into the document.
using Calls = std::vector<std::string>;

// Calls the handlers directly with picture, button and coordinates, without Qt events or an event
// filter. The fake writes the operations it is asked for into v.calls, so the tests can compare
// their order, and a view outside the document stays visible in the record.
class MouseModesView : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedChance_ = MouseModes::HintChance;
        MouseModes::HintChance = [] { return 0.5; }; // no hint left to chance
        // BmVisible is a global. It is held at false during the test and gets its old value back
        // in TearDown.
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
        for (int i = 0; i < 400; ++i)
            s[size_t(i)] = int16_t(i * 50 - 10000);
        v.Load(s, stereo ? s : Samples{});
    }

    // Uses the view start and scale of the moment, as the handlers do, so the same sample gives
    // another x once a pan has moved the view.
    float X(int32_t s) const { return float((s - v.record.ViewFrom) * v.record.XScale); }
    float Y() const { return float(v.record.CenterY); }
    void Down(int16_t button, int32_t s) { modes.Wave_Pic_MouseDown(1, button, 0, X(s), Y()); }
    void Up(int16_t button, int32_t s) { modes.Wave_Pic_MouseUp(1, button, 0, X(s), Y()); }
    void Move(int32_t s) { modes.Wave_Pic_MouseMove(1, 1, 0, X(s), Y()); }
    // MouseMoveWaitTimer's tick.
    void Tick() { QMetaObject::invokeMethod(v.ui.mouseMoveWaitTimer, "timeout"); }

    // The order is needed: drawing and modes take references to v, and modes takes one to drawing
    // as well.
    FakeDocumentView v;
    MouseDrawing drawing{v, v.ui};
    MouseModes modes{v, v.ui, drawing};

private:
    std::function<double()> savedChance_;
    bool savedBmVisible_ = true;
};

// Fixes the whole sequence of a drag. The press shows its pending point and notes the selection,
// moves refresh just the status, and the one redraw comes with the release, which also writes
// SelFrom and SelTo. The log is cleared between the stages, so each comparison covers one of them.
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
    EXPECT_EQ(v.Press.DragSelFrom, 100);
    EXPECT_EQ(v.Press.DragSelTo, 100);

    v.calls.clear();
    Move(150);
    EXPECT_TRUE(v.calls.empty()) << "a move during the wait does nothing";

    Tick();
    EXPECT_FALSE(v.Press.MouseMoveWait);
    Move(150);
    // The meter is asked for sample 150, the one under the pointer, before the drag status is
    // refreshed.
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

// In these modes a press and its release together give one note and one redraw, without the drag
// status that a left press in the select mode asks for. Each of them falls back to the plain
// select mode afterwards. Past the other end the range is opened to the edge: a start at 250 with
// the end at 200 gives 250 to 400.
TEST_F(MouseModesView, PressesInTheOtherSelectModesNoteAndRedraw)
{
    struct Case {
        const char* what;
        int32_t mode;
        int16_t button;
        int32_t from, to, at;
        int32_t wantFrom, wantTo;
    };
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
        rec.MouseMode = c.mode;
        rec.SelFrom = c.from;
        rec.SelTo = c.to;
        v.calls.clear();
        Down(c.button, c.at);
        Up(c.button, c.at);
        EXPECT_EQ(rec.SelFrom, c.wantFrom);
        EXPECT_EQ(rec.SelTo, c.wantTo);
        EXPECT_EQ(rec.MouseMode, MouseSelect);
        EXPECT_EQ(v.calls, (Calls{"note selection", "redraw"}));
    }
}

// The fake's redraw does not limit the view, so the raw result can be seen: 400 * 0.6 = 240 around
// sample 100 starts at 100 - 120 = -20. Zooming out from 120 gives 200 from 100 - 100 = 0. Zooming
// out of the whole document keeps the length 400 and centres it, 300 - 200 = 100.
TEST_F(MouseModesView, ZoomClicksScaleTheViewAboutThePointerBeforeTheRedrawLimitsIt)
{
    struct Case {
        const char* what;
        int16_t button;
        int32_t len, at;
        int32_t wantFrom, wantLen;
    };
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
        rec.ViewWholeFile = true;
        v.calls.clear();
        // The press alone does the zoom, so no release is sent.
        Down(c.button, c.at);
        EXPECT_EQ(rec.ViewFrom, c.wantFrom);
        EXPECT_EQ(rec.ViewLen, c.wantLen);
        // The flag is dropped even when the middle button leaves start and length alone. The view
        // is noted and redrawn in that case as well.
        EXPECT_FALSE(rec.ViewWholeFile);
        EXPECT_EQ(v.calls, (Calls{"note view", "redraw"}));
    }
}

TEST_F(MouseModesView, TwoZoomPressesMakeTheViewInEitherOrder)
{
    Doc400();
    MonkRecord& rec = v.record;
    // Whichever end comes first, the view starts at the smaller sample, 100, and is 300 - 100 =
    // 200 long.
    for (auto [first, second] : {std::pair{300, 100}, std::pair{100, 300}}) {
        rec.ViewFrom = 1;
        rec.MouseModeTemp = MouseZoomStart;
        v.calls.clear();
        Down(1, first);
        EXPECT_EQ(rec.MouseModeTemp, MouseZoomEnd);
        EXPECT_TRUE(v.calls.empty()) << "the first press only marks the start";
        Down(1, second);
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
    // The last start is 400 - 100 = 300. From 251 a drag over 50 samples would give 301 and is
    // held at 300, and one over 49 lands exactly there. These two rows guard the limit against
    // being off by one.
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
    // Set in MouseMode here and not in MouseModeTemp, so this also covers panning as the main
    // mode. It stays on after the release.
    rec.MouseMode = MousePan;
    rec.ViewLen = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec.ViewFrom = c.viewFrom;
        v.calls.clear();
        Down(1, c.grab);
        // The press stores the grabbed sample, and the move then works out the shift from it.
        EXPECT_EQ(v.Press.MouseDownPos, c.grab);
        Tick();
        Move(c.to);
        EXPECT_EQ(rec.ViewFrom, c.wantFrom);
        EXPECT_EQ(v.Count("redraw"), c.redraw ? 1 : 0);
        Up(1, c.to);
        EXPECT_EQ(rec.MouseMode, MousePan);
    }
}

// The fixture starts without a document and Doc400 is not called. Press, move, release and double
// click must all return before they touch the record, which is why even LastMouseButton stays 0.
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
        EXPECT_EQ(rec.LastMouseButton, 0);
        EXPECT_FALSE(v.Press.WaveMouseDown);
    }
}

// A move over the bottom frame asks the window to hide the lines, while a move over the form
// itself asks for nothing.
TEST_F(MouseModesView, MovesOverThePanelHideTheCursorLines)
{
    modes.Bottom_Frame_MouseMove();
    EXPECT_EQ(v.calls, Calls{"lines hidden"});
    v.calls.clear();
    modes.Form_MouseMove();
    EXPECT_TRUE(v.calls.empty());
}

} // namespace
