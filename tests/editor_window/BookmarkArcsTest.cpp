// Bookmark arcs in the bookmark band: pixels, drawing order, the hit map and the
// hover square, names, the first-use hints, and the bookmark toolbar's commands, on a
// fake document view whose redraw draws the band as the window's does.

#include "audio_io/PlayControlState.h"
#include "document/SettingsGlobals.h"
#include "editor_window/BookmarkArcs.h"
#include "editor_window/EditorWindowServices.h"
#include "editor_window/SelectionOverlay.h"
#include "editor_window/WindowWidgets.h"
#include "platform/ControlName.h"
#include "platform/ServicesOverride.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/MotherFrm.h"
#include "shell/ObjColors.h"
#include "shell/PictureButton.h"

#include "../support/ScriptedEditorHost.h"
#include "../support/ScriptedMainHost.h"
#include "FakeDocumentView.h"

#include <QAction>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Opens fake document views with known bookmarks, then reads pixels back from their pictures and
// compares the hit map, the hover square and the record with positions worked out from the band
// geometry. Open builds a BandView and redraws it; the redraw writes BmBaseY and BmHeight into the
// record, draws the arcs and fills the hit map, which BookmarkHover then searches. Toolbar tests
// set the current bookmark directly and fire a button's signal. Hooks and display switches are
// global, so the fixture resets them around each test.
constexpr int32_t DocLen = 2000;
// In a picture 400 pixels wide a view of 399 samples puts sample p at x = p - 501.
constexpr int32_t ViewFrom = 501;
// Gives one column per sample: sample 501 falls on column 0 and 900 on column 399. Expected
// columns all through the tests rest on this scale.
constexpr int32_t ViewLen = 399;

// Bookmark colours keep red in the lowest byte, while image pixels are QRgb with red above green
// and blue. Each colour is therefore defined twice, and a pair must be changed together.
constexpr int32_t Red = 0x0000FF;  // 0x00BBGGRR
constexpr int32_t Blue = 0xFF0000;
constexpr int32_t Green = 0x00FF00;
// qRgb gives full opacity, so a comparison with a pixel succeeds only for the exact, unblended
// colour.
const QRgb RedRgb = qRgb(255, 0, 0);
const QRgb BlueRgb = qRgb(0, 0, 255);
const QRgb GreenRgb = qRgb(0, 255, 0);

// Takes the ends as given, without ordering or clipping, so that tests can build reversed and
// extreme marks.
BookmarkRec Range(int32_t from, int32_t to, int32_t height, int32_t color, const char* name = "")
{
    BookmarkRec b;
    b.Name = QString::fromUtf8(name);
    b.MarkType = 2;
    b.MarkFrom = from;
    b.MarkTo = to;
    b.Height = height;
    b.Color = color;
    return b;
}

// A point is a record of type 1 with both ends on the same sample.
BookmarkRec Point(int32_t at, int32_t height, int32_t color, const char* name = "")
{
    BookmarkRec b = Range(at, at, height, color, name);
    b.MarkType = 1;
    return b;
}

// Rows of column x holding colour c: the first (topmost) and the last, -1 for none.
std::pair<int, int> RowsOf(const QImage& img, int x, QRgb c)
{
    int first = -1, last = -1;
    for (int y = 0; y < img.height(); ++y)
        if (img.pixel(x, y) == c) {
            // Only the first hit sets this, while last moves on with each hit. Gaps between the
            // two rows go unnoticed.
            if (first < 0)
                first = y;
            last = y;
        }
    return {first, last};
}

// Columns holding colour c within rows y0..y1: first and last, -1 for none.
std::pair<int, int> ColumnsOf(const QImage& img, int y0, int y1, QRgb c)
{
    int first = -1, last = -1;
    // Clamped to the picture because callers work rows out from text heights and band positions,
    // which can pass its edge.
    for (int y = std::max(y0, 0); y <= std::min(y1, img.height() - 1); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == c) {
                // Rows are scanned one after another, so a lower row can hold a column further
                // left than the ones found so far; taking the first hit would not do.
                first = first < 0 ? x : std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

// The window's side of the bookmark band: pictures 400 wide and as high as in a
// window 400 x 300 (mono 235, stereo 117), and a redraw that clears them, writes the geometry, draws the selection
// overlay, places the posts and, with bookmarks shown, draws the band, hiding the
// bookmark squares as the window's layout step does.
class BandView : public WindowLikeView {
public:
    explicit BandView(int h)
        : WindowLikeView(400, h)
    {
        // The names and hints are later searched for by this same colour, ObjColorQt(11), in the
        // pictures.
        for (int i : {1, 2})
            ui.wavePic[size_t(i)]->ForeColor = ObjColorQt(11);
        overlay.Load();
        arcs.Load();
        // Without a main window the toolbar buttons simply get no pictures; only the height menu
        // test creates one.
        if (MotherFrm* mother = MotherOf(window))
            for (PictureButton* b : ui.bmToolBtnPic)
                mother->ButtonPictureUpdate(b, int16_t(b->Index()));
    }
    // The order matters: the pictures are cleared, the base class writes the geometry, and only
    // then do the overlay and arcs draw from it. The arcs come last so that they lie over the
    // selection.
    void Refresh_Wave_View() override
    {
        for (int i : {1, 2}) {
            ui.bookMrkSqrPic[size_t(i)]->hide();
            ui.wavePic[size_t(i)]->Image().fill(ObjColorQt(4));
        }
        // A redraw forgets the current bookmark, so a test has to hover again before it can expect
        // one.
        Rec().Bookmarks.Current = 0;
        WindowLikeView::Refresh_Wave_View();
        const FileMemoClass* doc = Rec().FileMemo.get();
        // With no document or no samples the pictures stay cleared and nothing is placed.
        if (!doc || doc->WavWaveINos < 1)
            return;
        overlay.DrawSelectionArea(1);
        overlay.PlaceSelectionPosts();
        if (BmVisible) {
            overlay.DrawSelectionArea(2);
            arcs.DrawBookmarks();
        }
    }
    // The base class sees the hover first, then the arcs, which look up the hit map, set
    // Bookmarks.Current and show or hide the squares.
    void BookmarkHover(int16_t Index, float X, float Y) override
    {
        WindowLikeView::BookmarkHover(Index, X, Y);
        arcs.BookmarkHover(Index, X, Y);
    }

    // Both helpers take a reference to ui, which belongs to the base class and so exists before
    // these members are made.
    SelectionOverlay overlay{*this, ui};
    BookmarkArcs arcs{*this, ui};
};

// Keeps each view opened in a test alive until TearDown, so loops may open one view per case. R,
// BaseY and BandH always refer to the view opened last.
class BookmarkArcsTest : public ::testing::Test {
protected:
    ServicesOverride<EditorWindowServices> editorWindowServices{editor_window::Services()};
    void SetUp() override
    {
        // Saved because this switch is global and tests turn it on; TearDown puts it back.
        savedRemarks_ = BmRemarkVis;
        MainHooks::Clear();
        EditorHooks::EditBookmark = nullptr;
        editorWindowServices->chooseArcColor = nullptr;
        BmVisible = true;
        BmRemarkVis = false;
    }
    void TearDown() override
    {
        MainHooks::Clear();
        EditorHooks::EditBookmark = nullptr;
        // Destroys the views here, while the scripted hosts and display globals they work with
        // still exist.
        views_.clear();
        BmRemarkVis = savedRemarks_;
    }

    // A silent document of DocLen samples with the bookmarks, its view showing
    // 501..900.
    BandView* Open(const std::vector<BookmarkRec>& marks, int32_t channels = 1)
    {
        // The views are held by pointer, so a BandView* handed out earlier stays valid when the
        // vector grows.
        auto& v = views_.emplace_back(std::make_unique<BandView>(channels == 1 ? 235 : 117));
        // An empty second channel is what makes the document mono.
        v->Load(Samples(DocLen), channels == 2 ? Samples(DocLen) : Samples{});
        v->slot = slot_;
        for (const BookmarkRec& b : marks)
            v->record.Bookmarks.Append(b);
        // Must be shown, since isVisible on a child such as the hover square is false as long as
        // its window is hidden.
        v->window.show();
        // Comes after the bookmarks are appended, because this redraw is what draws them and
        // builds the hit map.
        ShowView(v.get(), ViewFrom, ViewLen);
        return v.get();
    }
    static void ShowView(BandView* frm, int32_t from, int32_t len)
    {
        MonkRecord& r = frm->Rec();
        r.ViewFrom = from;
        r.ViewLen = len;
        r.ViewWholeFile = false;
        // Redraws at once, so the geometry and hit map a test reads next belong to the new view.
        frm->Refresh_Wave_View();
    }
    // The record of the latest view.
    const MonkRecord& R() const { return views_.back()->record; }
    // Needs an opened view: it reads the record of the last one, as written by its latest redraw.
    double BaseY() const { return R().BmBaseY; }
    double BandH() const { return R().BmHeight; }

    const int32_t slot_ = 7; // the slot the views stand for
    ScriptedEditorHost editorHost_;
    ScriptedMainHost mainHost_;

private:
    DisplayGlobals globals_;
    std::vector<std::unique_ptr<BandView>> views_;
    bool savedRemarks_ = false;
};

TEST_F(BookmarkArcsTest, RangeIsAFilledHalfEllipseAndRecordedPerColumn)
{
    // Samples 601..701 lie on columns 100..200.
    BandView* frm = Open({Range(601, 701, 100, Red)});
    ASSERT_DOUBLE_EQ(R().XScale, 1.0);
    const QImage& img = frm->ui.wavePic[1]->Image();
    const BookmarkArcs& arcs = frm->arcs;
    // One entry more than the picture has columns: the map runs from 0 to 400 inclusive.
    ASSERT_EQ(arcs.BmHitMap.size(), 401u);
    // The band's base may lie on the row below the picture, which clips it.
    const int base = std::min(int(std::lround(BaseY())), img.height() - 1);
    for (int x = 100; x <= 200; ++x) {
        // Maps columns 100..200 to t from -1 to 1. At x = 120, t is -0.6 and the root is 0.8, so
        // the arc's top lies 80 percent of the band height above the base.
        const double t = (x - 100) / 50.0 - 1;
        const double top = BaseY() - BandH() * std::sqrt(1 - t * t);
        const auto [first, last] = RowsOf(img, x, RedRgb);
        SCOPED_TRACE(x);
        // At the ends of the range the arc has no height. If its top then falls below the
        // picture's last row no pixel is expected, yet the hit map must still hold the column.
        if (top > base + 0.5) {
            EXPECT_EQ(first, -1);
        } else {
            EXPECT_NEAR(first, top, 1.0);
            EXPECT_EQ(last, base);
        }
        ASSERT_EQ(arcs.BmHitMap[size_t(x)].Count(), 1);
        // Bookmark numbers start at 1, so that 0 can stand for none.
        EXPECT_EQ(arcs.BmHitMap[size_t(x)].Entries[0].BmIndex, 1);
        EXPECT_NEAR(arcs.BmHitMap[size_t(x)].Entries[0].TopY, top, 1.0);
    }
    // Full height at the centre, nothing beside the range.
    EXPECT_NEAR(RowsOf(img, 150, RedRgb).first, BaseY() - BandH(), 1.0);
    for (int x : {99, 201}) {
        EXPECT_EQ(RowsOf(img, x, RedRgb).first, -1) << x;
        EXPECT_EQ(arcs.BmHitMap[size_t(x)].Count(), 0) << x;
    }
}

// A point covers the column of its sample and the one to the right: sample 701 gives columns 200
// and 201. Sample 500 would start at column -1, so only column 0 is left of it.
TEST_F(BookmarkArcsTest, PointIsTwoColumnsAndMarksOnBothChannels)
{
    struct Case {
        const char* what;
        int32_t at, height;
        int columns[2]; // expected columns of the bar (-1 none)
        double f;
    };
    const Case cases[] = {
        {"in view", 701, 50, {200, 201}, 0.5},
        {"height 0 drawn at 10 percent", 701, 0, {200, 201}, 0.1},
        {"first column", 501, 100, {0, 1}, 1.0},
        {"one left of the view: only its right column", 500, 30, {0, -1}, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BandView* frm = Open({Point(c.at, c.height, Green)}, 2);
        // A single row is enough to find the columns, because the bar is equally wide over its
        // whole height. f is the height as a fraction of the band, with the lower limit of 10
        // percent already applied for height 0.
        const int top = int(std::lround(BaseY() - BandH() * c.f));
        for (int k : {1, 2}) {
            const QImage& img = frm->ui.wavePic[size_t(k)]->Image();
            const auto [first, last] = ColumnsOf(img, top, top, GreenRgb);
            EXPECT_EQ(first, c.columns[0]) << k;
            // With one visible column, first and last are the same.
            EXPECT_EQ(last, c.columns[1] < 0 ? c.columns[0] : c.columns[1]) << k;
            // The bar must run from its top down to the base, cut off at the picture's last row.
            EXPECT_EQ(RowsOf(img, c.columns[0], GreenRgb),
                      std::make_pair(top, std::min(int(std::lround(BaseY())), img.height() - 1)));
        }
        const BookmarkArcs& arcs = frm->arcs;
        for (int x : c.columns)
            if (x >= 0) {
                // Entries pile up when marks overlap; with one bookmark in the list there must be
                // exactly one.
                ASSERT_EQ(arcs.BmHitMap[size_t(x)].Count(), 1);
                EXPECT_EQ(arcs.BmHitMap[size_t(x)].Entries[0].TopY, top);
            }
    }
}

// Lower marks lie over taller ones whatever their place in the list, and among equal heights the
// later one wins. The hover must name the mark whose colour is under the pointer. In the first
// case x = 175 is inside both arcs: at 5 percent the second is found, at 90 percent the pointer is
// above both.
TEST_F(BookmarkArcsTest, DrawingOrderDecidesPixelsAndHover)
{
    struct Probe {
        int x;
        double bandFraction; // pointer height above the base, in parts of the band
        int32_t found;       // bookmark number the hover makes current, 0 none
        // Left at 0 where the pointer is right at an arc's edge, as at 0.999, or over no arc at
        // all.
        QRgb pixel;          // colour at the pointer, 0: not checked
    };
    struct Case {
        const char* what;
        std::vector<BookmarkRec> marks;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"equal heights: the later one lies over the overlap",
         {Range(601, 701, 50, Red), Range(651, 751, 50, Blue)},
         {{175, 0.05, 2, BlueRgb}, {120, 0.05, 1, RedRgb}, {230, 0.05, 2, BlueRgb}, {175, 0.9, 0, 0}}},
        {"a low mark inside a tall one, listed first",
         {Range(681, 721, 30, Red), Range(601, 801, 100, Blue)},
         {{200, 0.05, 1, RedRgb}, {200, 0.6, 2, BlueRgb}, {200, 0.999, 2, 0}, {150, 0.05, 2, BlueRgb}}},
        {"a point in front of a taller range",
         {Range(601, 801, 80, Blue), Point(701, 40, Red)},
         {{200, 0.1, 2, RedRgb}, {201, 0.1, 2, RedRgb}, {202, 0.1, 1, BlueRgb}, {200, 0.6, 1, BlueRgb}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BandView* frm = Open(c.marks, 2);
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(p.x);
            const double y = BaseY() - BandH() * p.bandFraction;
            if (p.pixel) {
                // Reads the second channel's picture while the hover goes to the first, so one
                // probe also checks that both carry the same arcs.
                EXPECT_EQ(frm->ui.wavePic[2]->Image().pixel(p.x, int(std::lround(y))), p.pixel);
            }
            // Cleared so that a number found by the probe before cannot pass as this one's result.
            frm->record.Bookmarks.Current = 0;
            frm->BookmarkHover(1, float(p.x), float(y));
            EXPECT_EQ(R().Bookmarks.Current, p.found);
            // Hovering one channel shows or hides the square on both.
            for (const char* name : {"BookMrkSqrPic(1)", "BookMrkSqrPic(2)"})
                EXPECT_EQ(frm->window.findChild<QWidget*>(name)->isVisible(), p.found != 0);
        }
    }
}

TEST_F(BookmarkArcsTest, HoverPutsTheSquareOnTheMarkAndKeepsOutOfViewPointsCurrent)
{
    BandView* frm = Open({Range(601, 700, 50, Red, "range"), Point(701, 40, Blue, "point"),
                                Range(400, 700, 100, Green, "wide")});
    QWidget* sq = frm->window.findChild<QWidget*>("BookMrkSqrPic(1)");
    // Row of the square's upper edge: the top of a mark of that height, less half of the square's
    // 10 pixels, so the square is centred on the mark's top.
    const auto topOf = [this](int32_t height) { return int(std::lround(BaseY() - height * BandH() / 100)) - 5; };

    frm->BookmarkHover(1, 200.f, float(BaseY() - 1));
    EXPECT_EQ(R().Bookmarks.Current, 2);
    // One pixel further right than for a range. From 196, ten pixels end at 205, which centres the
    // square between the point's columns 200 and 201.
    EXPECT_EQ(sq->geometry(), QRect(200 - 4, topOf(40), 10, 10));
    EXPECT_TRUE(sq->toolTip().contains(QStringLiteral("point")));

    // The range's anchor is its middle sample 650.5, rounded half to even: 650.
    frm->BookmarkHover(1, 120.f, float(BaseY() - 1));
    EXPECT_EQ(R().Bookmarks.Current, 1);
    // Sample 650 lies on column 149, and the square starts five pixels left of it. The wide range
    // also covers the pointer, but the lower one is in front.
    EXPECT_EQ(sq->geometry(), QRect(149 - 5, topOf(50), 10, 10));

    // Outside the band nothing is found.
    frm->BookmarkHover(1, 120.f, float(BaseY() - BandH() - 2));
    EXPECT_FALSE(sq->isVisible());

    // The wide range's middle, 550, is in view; moved out, it stays current unshown.
    frm->BookmarkHover(1, 20.f, float(BaseY() - 1));
    EXPECT_EQ(R().Bookmarks.Current, 3);
    EXPECT_TRUE(sq->isVisible());
    // The view now starts at 560, right of the middle sample 550. Column 20 still lies inside the
    // wide range, so it is found while its square has no place to show. The redraw reset Current,
    // so the 3 comes from the new hover.
    ShowView(frm, 560, 399);
    frm->BookmarkHover(1, 20.f, float(BaseY() - 1));
    EXPECT_EQ(R().Bookmarks.Current, 3);
    EXPECT_FALSE(sq->isVisible());
}

TEST_F(BookmarkArcsTest, NamesAreCentredAndWrittenOnlyWithTheCentreInView)
{
    const QRgb text = ObjColorQt(11).rgb();
    struct Case {
        const char* what;
        BookmarkRec mark;
        bool remarks;
        // The point on column 200 expects 205 because its name is shifted 5 pixels. The range on
        // columns 100..300 has its middle at 200. The range 101..701 has its middle at sample 401,
        // left of the view, so no name is written although part of the arc shows.
        double centre; // expected centre of the name, <0: no text
    };
    BookmarkRec withRemark = Point(701, 60, Red, "WWWW");
    withRemark.Remark = QStringLiteral("first\r\nsecond");
    const Case cases[] = {
        {"a point's name 5 pixels right of it", Point(701, 60, Red, "WWWW"), false, 205},
        {"a range's name over its middle", Range(601, 801, 60, Red, "WWWW"), false, 200},
        {"a range whose middle is left of the view", Range(101, 701, 60, Red, "WWWW"), false, -1},
        {"markup is text", Point(701, 60, Red, "<b>W</b>"), false, 205},
        {"remarks on the lines below", withRemark, true, 205},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmRemarkVis = c.remarks;
        BandView* frm = Open({c.mark});
        const QImage& img = frm->ui.wavePic[1]->Image();
        const QFontMetrics fm(frm->ui.wavePic[1]->font());
        // The marks in the table share height 60, so one formula gives the first text row: the
        // name starts at the mark's top.
        const int top = int(std::lround(BaseY() - BandH() * 0.6));
        const auto [first, last] = ColumnsOf(img, top, top + fm.height() - 1, text);
        if (c.centre < 0) {
            EXPECT_EQ(first, -1);
        } else {
            ASSERT_GE(first, 0);
            // The tolerance allows for letters whose ink does not fill their advance width evenly.
            EXPECT_NEAR((first + last) / 2.0, c.centre, 2.5);
            // Wider than the bare letters: "<b>" is printed, not applied.
            if (c.mark.Name.startsWith(QLatin1Char('<'))) {
                // Applied markup would leave a single W; the printed tags make the text more than
                // two W wide.
                EXPECT_GT(last - first, fm.horizontalAdvance(QStringLiteral("W")) * 2);
            }
        }
        // Looks at the two lines below the name, which is where the remark's two lines go; they
        // must be empty when remarks are off.
        const bool below = ColumnsOf(img, top + fm.height(), top + 3 * fm.height() - 1, text).first >= 0;
        EXPECT_EQ(below, c.remarks);
    }
    BmRemarkVis = false;
}

TEST_F(BookmarkArcsTest, HintsShowOnDraws31To40WithWordingByBookmarks)
{
    const QRgb text = ObjColorQt(11).rgb();
    // A bookmark out of view still counts as having bookmarks.
    for (bool has : {false, true}) {
        SCOPED_TRACE(has);
        // The bookmark at 1900 lies outside the view 501..900, so no arc or name mixes with the
        // hint text.
        BandView* frm = Open(has ? std::vector<BookmarkRec>{Point(1900, 50, Red)} : std::vector<BookmarkRec>{});
        const BookmarkArcs& arcs = frm->arcs;
        const QFontMetrics fm(frm->ui.wavePic[1]->font());
        std::vector<int> shownOn;
        int widest = 0;
        // Starts from the view's own count because Open has already drawn. In this way i is the
        // number of the draw about to happen.
        for (int i = arcs.BmHintCount + 1; i <= 45; ++i) {
            frm->Refresh_Wave_View();
            // The counter stops at 40, so the hints end for good and the count cannot grow without
            // limit.
            ASSERT_EQ(arcs.BmHintCount, std::min(i, 40));
            const int top = int(std::lround(BaseY() - BandH()));
            const auto [first, last] = ColumnsOf(frm->ui.wavePic[1]->Image(), top, top + fm.height() - 1, text);
            if (first >= 0) {
                shownOn.push_back(i);
                // Keeps the widest extent over the draws, which is compared with the line's text
                // width to tell the two wordings apart.
                widest = std::max(widest, last);
            }
        }
        std::vector<int> expected;
        for (int i = 31; i <= 40; ++i)
            expected.push_back(i);
        EXPECT_EQ(shownOn, expected);
        const int longLine = fm.horizontalAdvance(
            has ? QStringLiteral(" Move mouse over bookmark and over small box on it for bookmark buttons.")
                : QStringLiteral(" No bookmark is found - to show here."));
        // A line longer than the picture is cut at column 399, so the expected width is capped
        // there.
        EXPECT_NEAR(widest, std::min(longLine, 399), 3);
    }
}

// Ends and heights at the limits of int32_t, where a plain difference such as to - from or a
// product with the height would overflow 32 bits.
TEST_F(BookmarkArcsTest, ExtremeValuesDrawClippedWithoutOverflow)
{
    const std::vector<BookmarkRec> marks = {
        Range(1, INT32_MAX, 100, Red),
        Range(INT32_MIN, INT32_MAX, INT32_MAX, int32_t(0xFFFFFFFF)),
        Range(INT32_MIN, INT32_MIN + 1, INT32_MIN, Blue),
        Point(INT32_MAX, INT32_MIN, Green, "far"),
        Point(700, -INT32_MAX, Green, "down"),
        Range(600, 800, INT32_MAX, Blue, "tall"),
    };
    BandView* frm = Open(marks, 2);
    const BookmarkArcs& arcs = frm->arcs;
    ASSERT_EQ(arcs.BmHitMap.size(), 401u);
    // The range over the whole document covers every column, from column 0 on.
    for (int x : {0, 200, 400}) {
        bool found = false;
        // Several marks share these columns, so the entry is looked for by number and not by its
        // place in the list.
        for (const BmHitEntry& e : arcs.BmHitMap[size_t(x)].Entries)
            found = found || e.BmIndex == 1;
        EXPECT_TRUE(found) << x;
    }
    // Very tall marks reach the picture's top, clipped.
    EXPECT_EQ(RowsOf(frm->ui.wavePic[1]->Image(), 150, BlueRgb).first, 0);
    // And the view far inside a huge range still draws its curve.
    ShowView(frm, 1000, 399);
    // Taken only after ShowView, because the redraw refills the map.
    const std::vector<BmHitEntry>& entries = arcs.BmHitMap[200].Entries;
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const BmHitEntry& e) { return e.BmIndex == 1; }));
}

// ---------------------------------------------------------------- toolbar

class BookmarkToolbarTest : public BookmarkArcsTest {
protected:
    // The five marks every command case starts from.
    static std::vector<BookmarkRec> Marks()
    {
        // Its range is a valid 300..400, so when a command treats it as empty the cause can only
        // be the type, which is neither point nor range.
        BookmarkRec odd = Range(300, 400, 50, Red, "odd");
        odd.MarkType = 3;
        return {Point(1500, 50, Red, "point"), Range(100, 300, 35, Blue, "range"),
                Range(1900, 2600, 70, Green, "past end"), odd, Range(900, 800, 20, Red, "reversed")};
    }
    // Clicks toolbar button i of channel bar k on bookmark cur.
    static void Click(BandView* frm, int32_t cur, int i)
    {
        // Sets the number directly instead of hovering, which also lets a case use 0 or a number
        // past the list. The last digit of i selects the command; adding 10 gives the same command
        // on the second channel's toolbar.
        frm->Rec().Bookmarks.Current = cur;
        auto* b = frm->window.findChild<PictureButton*>(ControlName("BmToolBtnPic", i));
        ASSERT_NE(b, nullptr);
        // Fires the signal itself, so the button needs neither to be visible nor to be under a
        // pointer.
        emit b->Click(b);
    }
};

// A point stands for the range from itself to the end of the document: 1500 gives 1500..2000. A
// range is cut at the end, so 1900..2600 becomes 1900..2000. Reversed ends, another type, or a
// number outside the list give an empty range, and the command then leaves everything as it was.
TEST_F(BookmarkToolbarTest, PlaySelectViewUseTheBookmarkRange)
{
    struct Case {
        const char* what;
        int button;
        int32_t cur;
        int32_t from, to; // the range the command uses; 0 0: nothing happens
    };
    const Case cases[] = {
        {"play a point: to the end", 0, 1, 1500, DocLen},
        {"play a range, right toolbar", 10, 2, 100, 300},
        {"play past the end: cut", 0, 3, 1900, DocLen},
        {"play another type: empty", 10, 4, 0, 0},
        {"select a point", 1, 1, 1500, DocLen},
        {"select a reversed range: empty", 11, 5, 0, 0},
        {"select a range", 11, 2, 100, 300},
        {"view a point", 2, 1, 1500, DocLen},
        {"view a range", 12, 2, 100, 300},
        {"view another type: empty", 2, 4, 0, 0},
        {"no current bookmark", 1, 0, 0, 0},
        {"current past the list", 2, 6, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BandView* frm = Open(Marks(), 2);
        MonkRecord& r = frm->record;
        r.SelBothChan = false;
        r.SelChan = 2;
        // Markers: a selection of 7..7 and a mouse mode of 4 are still there afterwards if the
        // command did nothing.
        r.SelFrom = r.SelTo = 7;
        r.MouseModeTemp = 4;
        std::vector<std::pair<int32_t, int32_t>> plays;
        // The hook refers to a vector that lives for one pass only; the next pass replaces the
        // hook and TearDown clears it.
        MainHooks::PlayControl = [&plays](int32_t code, int32_t pos) { plays.emplace_back(code, pos); };
        PlayChanMode = -1;
        Click(frm, c.cur, c.button);
        // Doubles as the flag for an effect, which works because no usable range in the table
        // starts at 0.
        const bool ran = c.from != 0;
        switch (c.button % 10) {
        case 0:
            EXPECT_EQ(plays.size(), ran ? 1u : 0u);
            if (ran) {
                // The hook gets only a code and a position; the range to play travels in the
                // record, and so is checked there.
                EXPECT_EQ(plays[0], std::make_pair(11, 0));
                EXPECT_EQ(PlayChanMode, 2);
                EXPECT_EQ(std::make_pair(r.PlayFrom, r.PlayTo), std::make_pair(c.from, c.to));
            }
            break;
        case 1:
            EXPECT_EQ(std::make_pair(r.SelFrom, r.SelTo), ran ? std::make_pair(c.from, c.to) : std::make_pair(7, 7));
            EXPECT_EQ(r.MouseModeTemp, ran ? 0 : 4);
            break;
        case 2:
            if (ran) {
                EXPECT_EQ(r.ViewFrom, c.from);
                // Both ends count: 100..300 gives a length of 201.
                EXPECT_EQ(r.ViewLen, c.to - c.from + 1);
                EXPECT_FALSE(r.ViewWholeFile);
            } else {
                // An empty range leaves the view that Open set.
                EXPECT_EQ(std::make_pair(r.ViewFrom, r.ViewLen), std::make_pair(ViewFrom, ViewLen));
            }
            break;
        }
        // Playing, selecting and viewing must not mark the list as changed.
        EXPECT_FALSE(r.Bookmarks.Changed);
    }
    // A global, put back so that the marker value does not reach other tests.
    PlayChanMode = 0;
}

// A mono document plays with mode 0 even when SelChan is 2. Stereo gives 0 for both channels,
// otherwise the number of the selected one.
TEST_F(BookmarkToolbarTest, PlayChannelFollowsTheSelectedChannels)
{
    struct Case {
        int32_t channels;
        bool both;
        int16_t chan;
        int32_t mode;
    };
    for (const Case& c : {Case{1, false, 2, 0}, Case{2, true, 2, 0}, Case{2, false, 1, 1}, Case{2, false, 2, 2}}) {
        BandView* frm = Open(Marks(), c.channels);
        frm->Rec().SelBothChan = c.both;
        frm->Rec().SelChan = c.chan;
        PlayChanMode = -1;
        Click(frm, 2, 0);
        EXPECT_EQ(PlayChanMode, c.mode) << c.channels << c.both << c.chan;
    }
    PlayChanMode = 0;
}

TEST_F(BookmarkToolbarTest, ListCommandsChangeTheListAndRedraw)
{
    // Joins the names in list order, so one comparison covers order, number and content.
    auto names = [](const BookmarkSet& s) {
        QStringList out;
        for (const BookmarkRec& b : s.Items)
            out << b.Name;
        return out.join(QLatin1Char(','));
    };
    struct Case {
        const char* what;
        // Making a bookmark active swaps it with the last one: with the second chosen, "range" and
        // "reversed" change places and the others stay. If it is already last, nothing moves.
        // Neither counts as a change to the list.
        int button;
        int32_t cur;
        bool editAnswer;
        const char* after;
        bool changed;
    };
    const Case cases[] = {
        {"delete the second", 7, 2, false, "point,past end,odd,reversed", true},
        {"delete the last, right toolbar", 17, 5, false, "point,range,past end,odd", true},
        {"delete with a stale number", 7, 9, false, "point,range,past end,odd,reversed", false},
        {"make the second active", 6, 2, false, "point,reversed,past end,odd,range", false},
        {"make the last active", 16, 5, false, "point,range,past end,odd,reversed", false},
        {"edit, changed", 3, 3, true, "point,range,edited,odd,reversed", true},
        {"edit, cancelled", 13, 3, false, "point,range,past end,odd,reversed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BandView* frm = Open(Marks());
        int32_t editedSlot = -1;
        // Stands in for the edit dialog: the record is edited in place and the return value says
        // whether to keep it.
        EditorHooks::EditBookmark = [&](int32_t slot, BookmarkRec& rec) {
            editedSlot = slot;
            EXPECT_EQ(rec.Name, QStringLiteral("past end"));
            if (c.editAnswer)
                rec.Name = QStringLiteral("edited");
            return c.editAnswer;
        };
        // The hit map starts with the list as drawn.
        frm->BookmarkHover(1, 200.f, float(BaseY() - 1));
        QWidget* sq = frm->window.findChild<QWidget*>("BookMrkSqrPic(1)");
        Click(frm, c.cur, c.button);
        const BookmarkSet& set = R().Bookmarks;
        EXPECT_EQ(names(set), QString::fromUtf8(c.after));
        // Count is kept beside Items and must follow each deletion.
        EXPECT_EQ(set.Count, int32_t(set.Items.size()));
        EXPECT_EQ(set.Changed, c.changed);
        // The square belongs to the list as it was before the command, so it must not be left
        // standing.
        EXPECT_FALSE(sq->isVisible());
        if (c.button % 10 == 3) {
            EXPECT_EQ(editedSlot, slot_);
        }
        // Every command that changes the list redraws, so the hit map names what is drawn.
        for (const BmHitColumn& col : frm->arcs.BmHitMap)
            for (const BmHitEntry& e : col.Entries)
                ASSERT_LE(e.BmIndex, set.Count);
    }
}

TEST_F(BookmarkToolbarTest, MakeActiveRedrawsSoTheHoverFindsTheMovedBookmark)
{
    // Bookmark 1 sits on columns 99..199, bookmark 2 on 299..399 (samples 600..900).
    BandView* frm = Open({Range(600, 700, 50, Red, "a"), Range(800, 900, 50, Blue, "b")});
    frm->BookmarkHover(1, 150.f, float(BaseY() - 1));
    ASSERT_EQ(R().Bookmarks.Current, 1);
    // Swaps the two bookmarks: "a" becomes number 2 but keeps its samples, and so its columns
    // 99..199. A hit map left from the earlier drawing would still answer 1 at column 150.
    Click(frm, 1, 6);
    EXPECT_EQ(R().Bookmarks.Item(2).Name, QStringLiteral("a"));
    frm->BookmarkHover(1, 150.f, float(BaseY() - 1));
    EXPECT_EQ(R().Bookmarks.Current, 2);
}

TEST_F(BookmarkToolbarTest, ColorChoiceChangesOnlyOnOk)
{
    for (bool ok : {false, true}) {
        BandView* frm = Open(Marks());
        int32_t offered = -1;
        editorWindowServices->chooseArcColor = [&](int32_t& color) {
            offered = color;
            // Written even when the answer is false, so the test also proves that a cancelled
            // choice is thrown away and not merely left unset.
            color = Green;
            return ok;
        };
        Click(frm, 2, 14);
        // The chooser must start from the bookmark's present colour.
        EXPECT_EQ(offered, Blue);
        EXPECT_EQ(R().Bookmarks.Item(2).Color, ok ? Green : Blue);
        EXPECT_EQ(R().Bookmarks.Changed, ok);
    }
}

TEST_F(BookmarkToolbarTest, HeightMenuMarksTheCurrentHeight)
{
    // Made before any view is opened, because the height menu belongs to it and BandView looks for
    // it in its constructor.
    auto mother = std::make_unique<MotherFrm>();
    // Fixed screen and cursor positions, set before Load, keep the placement independent of the
    // machine running the test.
    mother->PlacementScreen = [] { return QRect(0, 0, 1280, 800); };
    mother->Engine()->ScreenRect = [] { return QRect(0, 0, 1280, 800); };
    mother->Engine()->CursorPos = [] { return QPoint(200, 200); };
    mother->Load();
    struct Case {
        int32_t height;
        int marked; // item with "% <---", 0 none
    };
    // Only an exact multiple of ten from 10 to 100 is marked. 35 falls between two items, and 0
    // gets no mark although it is drawn like 10.
    for (const Case& c : {Case{35, 0}, Case{70, 7}, Case{100, 10}, Case{10, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.height);
        std::vector<BookmarkRec> marks = Marks();
        // Index 1 in the vector is bookmark number 2, the one clicked below.
        marks[1].Height = c.height;
        BandView* frm = Open(marks);
        Click(frm, 2, 5);
        for (int item = 1; item <= 10; ++item) {
            QAction* a = mother->MenuAction(ControlName("BookmrkHeightPopMnu", item));
            ASSERT_NE(a, nullptr);
            const QString want = QString::number(10 * item) + (item == c.marked ? "% <---" : "%");
            EXPECT_EQ(a->text(), want) << item;
        }
        // Closes the popup so that the next pass opens it afresh.
        if (QMenu* m = mother->SubMenu(QStringLiteral("BookmrkHeightMotherPopMnu")))
            m->hide();
        // Opening the menu alone must not touch the height.
        EXPECT_EQ(R().Bookmarks.Item(2).Height, c.height);
    }
}

TEST_F(BookmarkToolbarTest, SquareOpensIntoTheToolbarInsideTheWindow)
{
    // Sample 895 falls on column 394, close to the right edge. A toolbar 201 pixels wide has no
    // room to open there and must be moved left.
    BandView* frm = Open({Point(895, 50, Red, "edge")}, 2);
    frm->BookmarkHover(1, 394.f, float(BaseY() - 1));
    ASSERT_EQ(R().Bookmarks.Current, 1);
    for (int k : {1, 2}) {
        QWidget* sq = frm->window.findChild<QWidget*>(ControlName("BookMrkSqrPic", k));
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), sq->mapToGlobal(QPointF(2, 2)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // The first move over the small square opens it; the hover before has already placed a
        // square on both channels.
        QCoreApplication::sendEvent(sq, &move);
        EXPECT_EQ(sq->size(), QSize(201, 22)) << k;
        // The right edge ends exactly at the window's edge, which shows that the toolbar was
        // shifted and not cut.
        EXPECT_EQ(sq->x() + sq->width(), frm->window.width()) << k;
        EXPECT_LE(sq->y() + sq->height(), frm->ui.wavePic[size_t(k)]->height()) << k;
        EXPECT_TRUE(frm->window.findChild<QWidget*>(ControlName("BmToolBarPic", k))->isVisible()) << k;
    }
    // A stale current bookmark hides the square instead.
    frm->Rec().Bookmarks.Current = 5;
    QWidget* sq = frm->window.findChild<QWidget*>("BookMrkSqrPic(1)");
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), sq->mapToGlobal(QPointF(2, 2)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(sq, &move);
    EXPECT_FALSE(sq->isVisible());
}

} // namespace
