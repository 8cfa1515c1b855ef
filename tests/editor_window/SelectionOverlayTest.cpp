// The selection in the channel pictures: the overlay, the posts and the flag square,
// dragging a post, the first-use hints and the selection toolbar, on a fake
// document view whose redraw draws the overlay as the window's does.

#include "editor_window/SelectPostMenu.h"
#include "editor_window/SelectionOverlay.h"
#include "editor_window/WaveViewGeometry.h"
#include "editor_window/WindowWidgets.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/MotherFrm.h"
#include "shell/ObjColors.h"
#include "shell/PictureButton.h"

#include "../support/ScriptedMainHost.h"
#include "FakeDocumentView.h"
#include "LoadedMother.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Long enough to leave room on both sides of the view 501..900, so that a selection can lie before
// it, across it or after it.
constexpr int32_t DocLen = 2000;
// In a picture 400 pixels wide, a view of 399 samples puts one sample on each
// column: sample p of the view 501..900 lies at x = p - 501.
constexpr int32_t ViewFrom = 501;
// The distance from the first sample shown to the last, not their count: 501 + 399 = 900, which
// lies on column 399, the last of the 400.
constexpr int32_t ViewLen = 399;

// Slots used in these tests: 4 is the picture background, 5 the selected background, 9 the line of
// a one-point selection and 11 the hint text.
QRgb Slot(int32_t n) { return ObjColorQt(n).rgb(); }

// The window's side of the overlay: its redraw clears the pictures to the background,
// brings the view into the document and writes the geometry, then draws the overlay
// and places the posts (and, with bookmarks shown, the bookmark band's overlay). It
// records for each redraw whether first-use hints were printed (the lowest row of the
// text colour in the first picture's top left corner, -1 for none), and counts the
// Clear selection asked of it without clearing.
class WatchedView : public WindowLikeView {
public:
    // Pictures 400 wide and h high, as in a window 400 x 300 (mono 235, stereo 117).
    explicit WatchedView(int h)
        : WindowLikeView(400, h)
    {
        // The colour is taken when the view is made, so a test that changes slot 11 has to do so
        // before it calls Window.
        for (int i : {1, 2})
            ui.wavePic[size_t(i)]->ForeColor = ObjColorQt(11);
        overlay.Load();
        // A main window exists only in tests that call MakeMother before Window; without one the
        // buttons get no pictures here.
        if (MotherFrm* mother = MotherOf(window))
            for (PictureButton* b : ui.flagToolBtnPic)
                mother->ButtonPictureUpdate(b, int16_t(b->Index()));
    }
    void Refresh_Wave_View() override
    {
        // Wipes the overlay and hints of the redraw before, so that the pixels read by the tests
        // come from the latest one alone.
        for (int i : {1, 2})
            ui.wavePic[size_t(i)]->Image().fill(ObjColorQt(4));
        // Has to come before the overlay's calls, which draw and place by the view and geometry it
        // writes into the record.
        WindowLikeView::Refresh_Wave_View();
        const FileMemoClass* doc = Rec().FileMemo.get();
        // Without samples nothing is drawn and no entry is added to hintRows, so the entries count
        // just the redraws that reached the overlay.
        if (!doc || doc->WavWaveINos < 1)
            return;
        overlay.DrawSelectionArea(1);
        overlay.PlaceSelectionPosts();
        if (BmVisible)
            overlay.DrawSelectionArea(2);
        const QImage& img = ui.wavePic[1]->Image();
        // Scans downwards and keeps the last match, so one number tells how many lines of text
        // were printed.
        int lowest = -1;
        for (int y = 0; y < std::min(img.height(), 120); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == Slot(11))
                    lowest = y;
        const MonkRecord& r = Rec();
        // The kind is 0 for no selection, 1 for a point and 2 for a range. It is read after the
        // redraw, so a selection that the redraw dropped is filed under 0.
        hintRows.emplace_back(r.SelFrom == 0 ? 0 : r.SelFrom == r.SelTo ? 1 : 2, lowest);
    }
    void ClearSelection() override
    {
        FakeDocumentView::ClearSelection();
        ++clears;
    }

    SelectionOverlay overlay{*this, ui};
    int clears = 0;
    // Has one entry for each redraw of a loaded document, so tests also use its size to count
    // redraws.
    std::vector<std::pair<int, int>> hintRows; // (selection kind, lowest text row)
};

// Columns of row y holding colour c: first, last and how many.
struct Columns {
    // The count is kept beside the ends so that gaps show: columns 99 to 199 with one missing give
    // a count of 100 instead of 101.
    int first = -1, last = -1, count = 0;
    bool operator==(const Columns&) const = default;
};
// Lets a failed comparison print the columns in readable form, such as {99..199, 101}.
std::ostream& operator<<(std::ostream& os, const Columns& c)
{
    return os << "{" << c.first << ".." << c.last << ", " << c.count << "}";
}
Columns ColumnsIn(const QImage& img, int y, QRgb c)
{
    Columns out;
    for (int x = 0; x < img.width(); ++x) {
        if (img.pixel(x, y) != c)
            continue;
        if (out.first < 0)
            out.first = x;
        out.last = x;
        ++out.count;
    }
    return out;
}
// An unbroken run with both ends included, so comparing with it also checks that there are no
// gaps. A negative first column stands for no match.
Columns Span(int first, int last) { return first < 0 ? Columns{} : Columns{first, last, last - first + 1}; }

// Sends a move with no button held straight to the widget, so the result depends neither on the
// real pointer nor on what lies over the widget. The handlers have run when it returns.
void Hover(QWidget* w, QPoint at = QPoint(2, 2))
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// A missing child is reported with EXPECT, since ASSERT needs a function returning void. The null
// pointer still goes back to the caller, so the name must be right.
template <class T = QWidget>
T* Child(QWidget* frm, const QString& name)
{
    T* w = frm->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}
template <class T = QWidget>
T* Child(WatchedView* frm, const QString& name)
{
    return Child<T>(&frm->window, name);
}

// Builds the name from array and index: "DragSelStartPic" and 1 give "DragSelStartPic(1)".
QWidget* Control(WatchedView* frm, const char* array, int i)
{
    return Child(frm, QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(i));
}

// Tests make a view with Window, set the selection with Show, then send mouse events to the posts,
// squares and buttons found by name. What they check is the record, the control positions and the
// pixels after the redraw. A test that needs menus, button pictures or the status line calls
// MakeMother before Window.
class Overlay : public ::testing::Test {
protected:
    // Runs after the test body's locals are gone, so a main window held there is destroyed before
    // the views are.
    void TearDown() override { views_.clear(); }

    // A document of DocLen samples of silence in a view as a window 400 x 300 shows
    // it, shown whole.
    WatchedView* Window(int32_t channels = 1)
    {
        // The fixture owns the view and the caller gets a plain pointer, valid until TearDown.
        // Holding views by unique_ptr keeps that pointer good when a second Window call makes the
        // vector grow.
        auto& v = views_.emplace_back(std::make_unique<WatchedView>(channels == 1 ? 235 : 117));
        v->Load(Samples(DocLen), channels == 2 ? Samples(DocLen) : Samples{});
        v->record.ViewWholeFile = true;
        v->window.show();
        // This is already the window's first redraw and counts towards its hints.
        v->Refresh_Wave_View();
        return v.get();
    }

    // The selection, the channel choice and the view 501..900, then a redraw.
    static void Show(WatchedView* frm, int32_t from, int32_t to, bool both = true, int16_t chan = 1)
    {
        MonkRecord& r = frm->Rec();
        r.SelFrom = from;
        r.SelTo = to;
        r.SelBothChan = both;
        r.SelChan = chan;
        r.ViewFrom = ViewFrom;
        r.ViewLen = ViewLen;
        // Window left this true for the whole document; the fixed view 501..900 needs it off.
        r.ViewWholeFile = false;
        frm->Refresh_Wave_View();
    }

    // A loaded main window with the selection pop-up installed; document views made
    // afterwards find it.
    std::unique_ptr<MotherFrm> MakeMother()
    {
        auto m = LoadedMother();
        InstallSelectPostMenu(*m);
        return m;
    }

    ScriptedMainHost mainHost_;

private:
    DisplayGlobals globals_;
    std::vector<std::unique_ptr<WatchedView>> views_;
};

TEST_F(Overlay, OverlayPostsAndSquareStandWhereTheSelectionIs)
{
    struct Case {
        const char* what;
        int32_t channels;
        bool both;
        int16_t chan;
        int32_t from, to;
        // Left edges by channel (index 1 and 2); -10 parks a control outside the picture.
        std::array<int32_t, 3> start, end, square;
        // Entry 0 of these arrays is unused, so that a channel number serves as the index.
        std::array<Columns, 3> fill; // selected background in a row of the wave band
        std::array<int, 3> dashX;    // column of a one-point selection's line, -1 none
    };
    const Columns none;
    // With x = p - 501, sample 600 lies at x = 99 and its 3-pixel post has its left edge at 98;
    // sample 700 gives 199 and 198. The square stands right of the start post, at 99 + 3 = 102. If
    // just the end is in view it stands left of that post, at 199 - 12 = 187. The fill includes
    // both ends, 99..199, and is cut at the picture's edges. A point has no end post and no fill,
    // only its line.
    const Case cases[] = {
        {"range across the view", 1, true, 1, 400, 1000, {0, -10, -10}, {0, -10, -10}, {0, -10, -10},
         {none, Span(0, 399), none}, {-1, -1, -1}},
        {"end only in view", 1, true, 1, 400, 700, {0, -10, -10}, {0, 198, -10}, {0, 187, -10},
         {none, Span(0, 199), none}, {-1, -1, -1}},
        {"start only in view", 1, true, 1, 800, 1200, {0, 298, -10}, {0, -10, -10}, {0, 302, -10},
         {none, Span(299, 399), none}, {-1, -1, -1}},
        {"both ends in view", 1, true, 1, 600, 700, {0, 98, -10}, {0, 198, -10}, {0, 102, -10},
         {none, Span(99, 199), none}, {-1, -1, -1}},
        {"range left of the view", 1, true, 1, 100, 400, {0, -10, -10}, {0, -10, -10}, {0, -10, -10},
         {none, none, none}, {-1, -1, -1}},
        {"point at the view's end", 1, true, 1, 900, 900, {0, 398, -10}, {0, -10, -10}, {0, 402, -10},
         {none, none, none}, {-1, 399, -1}},
        {"point one past the view's end", 1, true, 1, 901, 901, {0, -10, -10}, {0, -10, -10}, {0, -10, -10},
         {none, none, none}, {-1, -1, -1}},
        {"point at the view's start", 1, true, 1, 501, 501, {0, -1, -10}, {0, -10, -10}, {0, 3, -10},
         {none, none, none}, {-1, 0, -1}},
        {"right channel only", 2, false, 2, 600, 700, {0, -10, 98}, {0, -10, 198}, {0, -10, 102},
         {none, none, Span(99, 199)}, {-1, -1, -1}},
        {"left channel only", 2, false, 1, 600, 700, {0, 98, -10}, {0, 198, -10}, {0, 102, -10},
         {none, Span(99, 199), none}, {-1, -1, -1}},
        {"both channels", 2, true, 1, 600, 700, {0, 98, 98}, {0, 198, 198}, {0, 102, 102},
         {none, Span(99, 199), Span(99, 199)}, {-1, -1, -1}},
        {"point in the right channel", 2, false, 2, 700, 700, {0, -10, 198}, {0, -10, -10}, {0, -10, 202},
         {none, none, none}, {-1, -1, 199}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedView* frm = Window(c.channels);
        Show(frm, c.from, c.to, c.both, c.chan);
        const MonkRecord& r = frm->record;
        EXPECT_EQ(r.SelFrom, c.from) << "a selection inside the document is kept";
        EXPECT_EQ(r.SelTo, c.to);
        // A post's foot stands on the bottom of the wave band (mono: rows 0..234;
        // stereo: 0..116 in each picture).
        const int top = c.channels == 1 ? 234 - 65 : 116 - 65;
        // Four rows above the bottom of the wave band, clear of the hint text in the top left
        // corner, which would break the run of fill.
        const int row = WavePixelOf(r.CenterY + r.WaveHeight / 2) - 4;
        for (int k = 1; k <= c.channels; ++k) {
            SCOPED_TRACE(k);
            QWidget* start = Control(frm, "DragSelStartPic", k);
            QWidget* end = Control(frm, "DragSelEndPic", k);
            QWidget* square = Control(frm, "SelFlagSqrPic", k);
            EXPECT_EQ(start->pos(), QPoint(c.start[size_t(k)], top));
            EXPECT_EQ(end->pos(), QPoint(c.end[size_t(k)], top));
            EXPECT_EQ(square->pos(), QPoint(c.square[size_t(k)], top));
            EXPECT_EQ(square->size(), QSize(10, 10));
            EXPECT_EQ(start->size(), QSize(3, 65));
            const QImage& img = frm->ui.wavePic[size_t(k)]->Image();
            EXPECT_EQ(ColumnsIn(img, row, Slot(5)), c.fill[size_t(k)]);
            // The one-point line is dashed: some rows of its column are left out.
            Columns line;
            // Counts the rows that carry the line, while line keeps the columns of the last such
            // row. With no line it stays empty, with first -1 and count 0.
            int marked = 0;
            for (int y = 0; y <= row; ++y) {
                const Columns inRow = ColumnsIn(img, y, Slot(9));
                if (inRow.count > 0)
                    line = inRow, ++marked;
            }
            EXPECT_EQ(line.first, c.dashX[size_t(k)]);
            EXPECT_EQ(line.count, c.dashX[size_t(k)] < 0 ? 0 : 1);
            if (c.dashX[size_t(k)] >= 0) {
                // More than half of the rows but not the full height: the dashes take up more than
                // the gaps, and a solid line would fail.
                EXPECT_GT(marked, row / 2);
                EXPECT_LT(marked, row);
            }
        }
    }
}

TEST_F(Overlay, ASelectionPastTheDocumentsEndIsDroppedNotDrawn)
{
    // The first range starts inside the document and ends one sample past it, at 2001. It is not
    // shortened to 2000: both ends go to 0 and the posts are parked at -10.
    for (const auto& [from, to] : {std::pair{1500, DocLen + 1}, std::pair{DocLen + 5, DocLen + 5}}) {
        SCOPED_TRACE(from);
        WatchedView* frm = Window();
        Show(frm, from, to);
        EXPECT_EQ(frm->record.SelFrom, 0);
        EXPECT_EQ(frm->record.SelTo, 0);
        EXPECT_EQ(Control(frm, "DragSelStartPic", 1)->x(), -10);
        EXPECT_EQ(Control(frm, "SelFlagSqrPic", 1)->x(), -10);
        EXPECT_EQ(ColumnsIn(frm->ui.wavePic[1]->Image(), 200, Slot(5)).count, 0);
    }
}

TEST_F(Overlay, BookmarkBandGetsTheOverlayWhenBookmarksAreShown)
{
    // Set before the view is made, because the redraw asks for the bookmark band's overlay only
    // while this is true.
    BmVisible = true;
    WatchedView* frm = Window();
    const MonkRecord& r = frm->record;
    Show(frm, 600, 700);
    // Half the band's height above its base. The check below makes sure that the row is outside
    // the wave band, whose own overlay would otherwise satisfy the test.
    const int bmRow = WavePixelOf(r.BmBaseY - r.BmHeight / 2);
    ASSERT_GT(bmRow, WavePixelOf(r.CenterY + r.WaveHeight / 2)) << "the row lies below the wave band";
    EXPECT_EQ(ColumnsIn(frm->ui.wavePic[1]->Image(), bmRow, Slot(5)), Span(99, 199));
    Show(frm, 700, 700);
    EXPECT_EQ(ColumnsIn(frm->ui.wavePic[1]->Image(), bmRow, Slot(9)), Span(199, 199));
}

TEST_F(Overlay, ReleasingADraggedPostMovesThatEndOfTheSelection)
{
    // Post left edges: the post stands on (its left + 1); the view puts sample p at
    // x = p - 501, so a post left at L releases at sample L + 502.
    struct Case {
        const char* what;
        bool endPost;
        int32_t from, to;
        int32_t toLeft;
        int32_t wantFrom, wantTo;
        double xScale = 0; // replaces the redraw's scale before the release when set
    };
    // Left edge 48 gives sample 48 + 502 = 550. A post dropped beyond the other end swaps their
    // roles: the start at 248 gives 750, so 600..700 becomes 700..750. Results outside the
    // document are held at its ends: -700 + 502 = -198 becomes 1, and 1600 + 502 = 2102 becomes
    // 2000. For a point both ends move together.
    const Case cases[] = {
        {"start moved inside", false, 600, 700, 48, 550, 700},
        {"start dropped past the end", false, 600, 700, 248, 700, 750},
        {"end moved inside", true, 600, 700, 148, 600, 650},
        {"end dropped before the start", true, 600, 700, 48, 550, 600},
        {"the post of a point", false, 700, 700, 98, 600, 600},
        {"start pulled off the picture past the document's start", false, 600, 700, -700, 1, 700},
        {"end pushed past the document's end", true, 600, 700, 1600, 600, DocLen},
        // 2001 / 1e-7 is far beyond the 32-bit range: still the last sample.
        {"end far out of a very long view", true, 600, 700, 2000, 600, DocLen, 1e-7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedView* frm = Window();
        Show(frm, c.from, c.to);
        QWidget* post = Control(frm, c.endPost ? "DragSelEndPic" : "DragSelStartPic", 1);
        const int grabbedAt = post->x();
        const QImage before = frm->ui.wavePic[1]->Image().copy();
        const size_t redraws = frm->hintRows.size();

        // The point (1, 30) is the middle column of the 3-pixel post, the one that stands on the
        // sample.
        QTest::mousePress(post, Qt::LeftButton, {}, QPoint(1, 30));
        // The pointer at X over the post puts its left edge at X - 1 + where it was.
        QTest::mouseMove(post, QPoint(c.toLeft - grabbedAt + 1, 30));
        EXPECT_EQ(post->x(), c.toLeft);
        // Both channels' cursor lines follow the dragged post, on the column where it stands.
        for (int i : {1, 2})
            EXPECT_EQ(frm->ui.mouseLine[size_t(i)]->x(), c.toLeft + 1);
        EXPECT_EQ(frm->record.SelFrom, c.from) << "nothing changes before the release";
        EXPECT_EQ(frm->record.SelTo, c.to);
        EXPECT_EQ(frm->hintRows.size(), redraws) << "a drag does not redraw";
        EXPECT_EQ(frm->ui.wavePic[1]->Image(), before);

        // Changed after the move, so that only the release works with the new scale.
        if (c.xScale > 0)
            frm->record.XScale = c.xScale;
        // The post has moved along, so its local coordinates have too: toLeft - x + 1 is 1 again,
        // and the release adds no further movement.
        QTest::mouseRelease(post, Qt::LeftButton, {}, QPoint(c.toLeft - post->x() + 1, 30));
        EXPECT_EQ(frm->record.SelFrom, c.wantFrom);
        EXPECT_EQ(frm->record.SelTo, c.wantTo);
        EXPECT_EQ(frm->hintRows.size(), redraws + 1) << "one redraw places the posts anew";
    }
}

TEST_F(Overlay, DraggingAPostInOneChannelLeavesTheOtherChannelsPost)
{
    WatchedView* frm = Window(2);
    Show(frm, 600, 700);
    QWidget* dragged = Control(frm, "DragSelEndPic", 2);
    QTest::mousePress(dragged, Qt::LeftButton, {}, QPoint(1, 30));
    // The post was grabbed at local column 1, so the pointer at 51 moves it by 50, from 198 to
    // 248. Until the release, the first channel's post stays at 198.
    QTest::mouseMove(dragged, QPoint(51, 30));
    EXPECT_EQ(dragged->x(), 248);
    EXPECT_EQ(Control(frm, "DragSelEndPic", 1)->x(), 198);
    QTest::mouseRelease(dragged, Qt::LeftButton, {}, QPoint(1, 30));
    // Left edge 248 gives sample 248 + 502 = 750.
    EXPECT_EQ(frm->record.SelTo, 750);
    EXPECT_EQ(Control(frm, "DragSelEndPic", 1)->x(), 248) << "the redraw places both";
}

TEST_F(Overlay, AReleaseWithoutASelectionChangesNothing)
{
    WatchedView* frm = Window();
    // Without a selection the post is parked outside the picture, but it still receives the events
    // sent to it here. The release must neither make a selection out of the position nor ask for a
    // redraw.
    Show(frm, 0, 0);
    const size_t redraws = frm->hintRows.size();
    QWidget* post = Control(frm, "DragSelStartPic", 1);
    QTest::mousePress(post, Qt::LeftButton, {}, QPoint(1, 30));
    QTest::mouseMove(post, QPoint(150, 30));
    QTest::mouseRelease(post, Qt::LeftButton, {}, QPoint(1, 30));
    EXPECT_EQ(frm->record.SelFrom, 0);
    EXPECT_EQ(frm->record.SelTo, 0);
    EXPECT_EQ(frm->hintRows.size(), redraws);
}

TEST_F(Overlay, HintsArePrintedOnAWindowsFirstFifteenRedrawsOnly)
{
    // The text colour is used for nothing else in the pictures.
    ObjColors[11] = 0x0301FE;
    // Made after the change to slot 11, since the view takes its text colour when it is built.
    auto* a = Window();
    const int lineHeight = QFontMetrics(a->ui.wavePic[1]->font()).height();
    // No selection: four lines; one point: three; a range: five.
    const int lines[3] = {4, 3, 5};
    // Window has made one redraw already, so this loop adds 19. The kinds take turns, and each of
    // them falls both within the first fifteen redraws and after them.
    for (int n = 0; a->hintRows.size() < 20; ++n) {
        const int kind = n % 3;
        Show(a, kind == 0 ? 0 : 600, kind == 0 ? 0 : kind == 1 ? 600 : 700);
    }
    for (size_t n = 0; n < a->hintRows.size(); ++n) {
        SCOPED_TRACE(n + 1);
        const auto [kind, lowest] = a->hintRows[n];
        if (n < 15) {
            // With k lines the lowest text row lies in the last of them, from (k - 1) to just
            // under k line heights. Four lines of 15 pixels, say, end somewhere in rows 45 to 59.
            EXPECT_GE(lowest, (lines[kind] - 1) * lineHeight) << "kind " << kind;
            EXPECT_LT(lowest, lines[kind] * lineHeight) << "kind " << kind;
        } else {
            EXPECT_EQ(lowest, -1);
        }
    }
    // Another window counts its own redraws.
    auto* b = Window();
    ASSERT_FALSE(b->hintRows.empty());
    // The new view shows no selection, so four lines are expected and the lowest row lies in the
    // fourth.
    EXPECT_GE(b->hintRows.front().second, 3 * lineHeight);
}

TEST_F(Overlay, TouchingTheFlagSquareOpensItsToolbarInsideTheWindow)
{
    struct Case {
        const char* what;
        int32_t channels;
        int32_t point;
        int opened;             // the channel whose square is touched
        std::array<int, 3> was; // square lefts before
        int openLeft;           // the touched square's left while open
    };
    // The open bar is 126 pixels wide. From 102 it ends at 228 and stays where it is; from 392 it
    // would end at 518, past the width of 400, so it is moved left to 400 - 126 = 274.
    const Case cases[] = {
        {"room to the right", 1, 600, 1, {0, 102, -10}, 102},
        {"at the right edge", 1, 890, 1, {0, 392, -10}, 400 - 126},
        {"right channel at the right edge", 2, 890, 2, {0, 392, 392}, 400 - 126},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedView* frm = Window(c.channels);
        Show(frm, c.point, c.point);
        // The lines are shown first, so that finding them hidden afterwards is the work of the bar
        // opening.
        for (int i : {1, 2})
            frm->ui.mouseLine[size_t(i)]->show();
        QWidget* square = Control(frm, "SelFlagSqrPic", c.opened);
        Hover(square);
        EXPECT_TRUE(Control(frm, "FlagToolBarPic", c.opened)->isVisible());
        // The square itself grows to the size of the bar and keeps its top edge.
        EXPECT_EQ(square->geometry(), QRect(c.openLeft, square->y(), 126, 22));
        for (int i : {1, 2})
            EXPECT_FALSE(frm->ui.mouseLine[size_t(i)]->isVisible()) << "the cursor lines are hidden";
        for (int k = 1; k <= c.channels; ++k)
            if (k != c.opened) {
                EXPECT_EQ(Control(frm, "SelFlagSqrPic", k)->x(), c.was[size_t(k)]);
            }

        // Moving over a channel picture closes it, back in place.
        frm->overlay.FlagToolBarClose();
        for (int k = 1; k <= c.channels; ++k) {
            QWidget* sq = Control(frm, "SelFlagSqrPic", k);
            EXPECT_EQ(sq->geometry(), QRect(c.was[size_t(k)], square->y(), 10, 10)) << k;
            EXPECT_FALSE(Control(frm, "FlagToolBarPic", k)->isVisible());
        }

        // So does the next redraw.
        Hover(square);
        // The bar is opened again first, so this closing is due to the redraw and not to the call
        // above.
        frm->Refresh_Wave_View();
        EXPECT_FALSE(Control(frm, "FlagToolBarPic", c.opened)->isVisible());
        EXPECT_EQ(square->geometry(), QRect(c.was[size_t(c.opened)], square->y(), 10, 10));
    }
}

TEST_F(Overlay, ToolbarButtonsLookDisabledWhileTheirCommandIsNotAvailable)
{
    auto mother = MakeMother();
    QAction* view = mother->MenuAction(QStringLiteral("ViewSelection_Mnu"));
    QAction* addBm = mother->MenuAction(QStringLiteral("Bookmark_Add_Mnu(0)"));
    // The cases below start from both commands being off, so that each change can be seen.
    ASSERT_FALSE(view->isEnabled());
    ASSERT_FALSE(addBm->isEnabled());
    WatchedView* frm = Window(2);
    Show(frm, 600, 700);
    ButtonPictureEngine* engine = mother->Engine();

    // Compares the buttons of both channels, i and i + 10. It gives their common state, or nothing
    // if a picture does not match its button's state or the two differ, and such a result fails
    // against either expected value.
    auto looks = [&](int i) -> std::optional<bool> {
        std::optional<bool> enabled;
        for (int index : {i, i + 10}) {
            auto* b = Child<PictureButton>(frm, QStringLiteral("FlagToolBtnPic(%1)").arg(index));
            const QString key = ButtonPictureEngine::ButtonKey(QStringLiteral("FlagToolBtnPic"), index);
            const QImage want = b->isEnabled() ? engine->StoredPicture(ButtonPictureEngine::NormalStore, key)
                                               : engine->DisabledLook(key);
            if (b->Picture() != want || (enabled && *enabled != b->isEnabled()))
                return std::nullopt; // the look does not follow the state
            enabled = b->isEnabled();
        }
        return enabled;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        std::array<bool, 5> enabled; // Play, View, Add to Bookmark, Enter value, Clear selection
    };
    // The changes add up, as no case undoes an earlier one: after "Add Selection enabled" the View
    // button is still on. The cases must therefore stay in this order.
    const Case cases[] = {
        {"nothing available yet", [] {}, {false, false, false, true, true}},
        {"View Selection enabled", [&] { view->setEnabled(true); }, {false, true, false, true, true}},
        {"Add Selection enabled", [&] { addBm->setEnabled(true); }, {false, true, true, true, true}},
        // The play side is asked as the bar opens.
        {"the play side present", [&] {
             // Setting a hook notifies nobody, so the square is touched to open the bar and have
             // it ask again. Changes to the menu items show on the buttons with no such step.
             MainHooks::PlayControl = [](int32_t, int32_t) {};
             Hover(Control(frm, "SelFlagSqrPic", 1));
         }, {true, true, true, true, true}},
        {"the Enter Values items off", [&] {
             // The Enter value button stands for these three items together, so the case turns
             // them all off.
             for (int i = 0; i <= 2; ++i)
                 mother->MenuAction(QStringLiteral("SelectPostEnterMnu(%1)").arg(i))->setEnabled(false);
         }, {true, true, true, false, true}},
        {"View Selection disabled again", [&] { view->setEnabled(false); }, {true, false, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(looks(i), std::optional<bool>(c.enabled[size_t(i)])) << "button " << i;
    }
}

TEST_F(Overlay, ToolbarButtonsRunTheirCommandsAndShowTheirHints)
{
    auto mother = MakeMother();
    std::vector<std::pair<int32_t, int32_t>> plays;
    MainHooks::PlayControl = [&](int32_t code, int32_t pos) { plays.emplace_back(code, pos); };
    QAction* view = mother->MenuAction(QStringLiteral("ViewSelection_Mnu"));
    QAction* addBm = mother->MenuAction(QStringLiteral("Bookmark_Add_Mnu(0)"));
    int views = 0, bookmarks = 0;
    QObject::connect(view, &QAction::triggered, [&] { ++views; });
    QObject::connect(addBm, &QAction::triggered, [&] { ++bookmarks; });
    view->setEnabled(true);
    addBm->setEnabled(true);
    QMenu* enterMenu = mother->SubMenu(QStringLiteral("SelectPostEnterMotherMnu"));
    auto* status = Child<QLabel>(mother.get(), QStringLiteral("StatusGuidsLbl"));

    WatchedView* frm = Window(2);
    Show(frm, 600, 700);

    struct Case {
        int button;
        const char* hint;
        std::function<bool()> ran;
    };
    // Each check expects exactly one effect, so a command run twice for one click fails as well.
    // Play must reach the hook with code 1 and position 0.
    const Case cases[] = {
        {0, "This will play the current selection. (You can use 'Spacebar' key to stop)",
         [&] { return plays == std::vector<std::pair<int32_t, int32_t>>{{1, 0}}; }},
        {1, "This will zoom in to view the range of current selection.", [&] { return views == 1; }},
        {2, "Use this button to add the current selection to bookmark.", [&] { return bookmarks == 1; }},
        {3, "Use the drop down arrow to adjust the current selection by entering values.",
         [&] { return enterMenu->isVisible(); }},
        {4, "This will cancel/clear the current selection.", [&] { return frm->clears == 1; }},
    };
    for (int channel : {1, 2}) {
        for (const Case& c : cases) {
            // The second channel's buttons have the numbers 10 to 14, the first channel's 0 to 4.
            const int index = c.button + (channel == 2 ? 10 : 0);
            SCOPED_TRACE(index);
            // Earlier results are wiped and the menu is hidden, so whatever is found after the
            // click comes from that click.
            plays.clear();
            views = bookmarks = frm->clears = 0;
            enterMenu->hide();
            // The buttons can be seen only while their channel's bar is open, so the square has to
            // be touched first.
            Hover(Control(frm, "SelFlagSqrPic", channel));
            auto* b = Child<PictureButton>(frm, QStringLiteral("FlagToolBtnPic(%1)").arg(index));
            ASSERT_TRUE(b->isVisible());
            Hover(b, QPoint(5, 5));
            EXPECT_EQ(status->text(), QLatin1String(c.hint));
            const char* const tips[5] = {"Play", "View", "Add to Bookmark", "Enter value", "Clear selection"};
            EXPECT_EQ(b->ToolTipText, QLatin1String(tips[c.button]));
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
            EXPECT_TRUE(c.ran());
        }
    }
    enterMenu->hide();
}

TEST_F(Overlay, RightPressOnAPostOpensTheSelectionMenuAndStartsNoDrag)
{
    auto mother = MakeMother();
    QMenu* menu = mother->SubMenu(QStringLiteral("SelectPostMotherMnu"));
    WatchedView* frm = Window();
    Show(frm, 600, 700);
    auto* status = Child<QLabel>(mother.get(), QStringLiteral("StatusGuidsLbl"));
    for (const char* array : {"DragSelStartPic", "DragSelEndPic"}) {
        SCOPED_TRACE(array);
        QWidget* post = Control(frm, array, 1);
        const int left = post->x();
        // Emptied so that the text found next was written for this post and not left over from the
        // other.
        status->clear();
        Hover(post, QPoint(1, 30));
        EXPECT_EQ(status->text(), QStringLiteral("Drag this line to adjust selection, Right mouse click for menu."));
        QTest::mousePress(post, Qt::RightButton, {}, QPoint(1, 30));
        EXPECT_TRUE(menu->isVisible());
        menu->hide();
        // With a left press this move would shift the post by 59 pixels; after a right press it
        // has to stay.
        QTest::mouseMove(post, QPoint(60, 30));
        QTest::mouseRelease(post, Qt::RightButton, {}, QPoint(60, 30));
        EXPECT_EQ(post->x(), left);
        EXPECT_EQ(frm->record.SelFrom, 600);
        EXPECT_EQ(frm->record.SelTo, 700);
    }
}

TEST_F(Overlay, OnlyTheWaveBandsDrawsCountTowardsTheHints)
{
    WatchedView* frm = Window();
    Show(frm, 600, 700);
    const int32_t before = frm->overlay.SelHintCount;
    // Makes sure that the count is still below its limit; at 15 the bookmark band's draws could
    // not be seen to leave it alone.
    ASSERT_LT(before, 15);
    for (int n = 0; n < 20; ++n)
        frm->overlay.DrawSelectionArea(2);
    EXPECT_EQ(frm->overlay.SelHintCount, before);
    for (int n = 0; n < 20; ++n)
        frm->overlay.DrawSelectionArea(1);
    // Twenty more draws would take a plain counter past 15, so this also shows that it stops
    // there.
    EXPECT_EQ(frm->overlay.SelHintCount, 15);
}

} // namespace
