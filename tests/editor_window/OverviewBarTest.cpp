// The overview bar driven through Qt's mouse events on HScrollPic and its arrows,
// against a fake document view whose redraw does to the record and the bar what the
// window's does.

#include "editor_window/OverviewBar.h"
#include "shell/ObjColors.h"

#include "../support/RecordedStatusLine.h"
#include "FakeDocumentView.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr int32_t DocLen = 1000;

// The window's redraw as the bar sees it: the view brought into the document, then
// the bar drawn anew. Counts the redraws.
class BarView : public WindowLikeView {
public:
    BarView()
    {
        ui.hScrollPic->SetBackColor(ObjColorQt(15));
        bar.Load();
    }
    void Refresh_Wave_View() override
    {
        WindowLikeView::Refresh_Wave_View();
        bar.RefreshScrollScale();
    }
    int redraws() const { return Count("redraw"); }

    OverviewBar bar{*this, ui};
};

class OverviewBarTest : public ::testing::Test {
protected:
    // A one-channel document of DocLen samples showing ViewLen samples from ViewFrom.
    BarView* Open(int32_t viewFrom, int32_t viewLen)
    {
        view = std::make_unique<BarView>();
        view->Load(Samples(DocLen));
        MonkRecord& rec = view->Rec();
        rec.ViewWholeFile = false;
        rec.ViewFrom = viewFrom;
        rec.ViewLen = viewLen;
        view->window.show();
        view->Refresh_Wave_View();
        view->calls.clear();
        return view.get();
    }

    static PicturePane* Bar(BarView* frm) { return frm->ui.hScrollPic; }
    static QLabel* Arrow(BarView* frm, int i) { return frm->ui.arrowImg[size_t(i)]; }
    // The bar column of sample p.
    static int ColumnOf(BarView* frm, int64_t p)
    {
        const float wb = float(Bar(frm)->width() - 1);
        return int(std::nearbyint(double(float(double(p) / DocLen) * wb)));
    }

    static void SendTo(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, double x)
    {
        const QPointF at(x, w->height() / 2.0);
        QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    static void BarPress(BarView* frm, double x, Qt::MouseButton b = Qt::LeftButton)
    {
        SendTo(Bar(frm), QEvent::MouseButtonPress, b, b, x);
    }
    static void BarMove(BarView* frm, double x, Qt::MouseButtons held = Qt::LeftButton)
    {
        SendTo(Bar(frm), QEvent::MouseMove, Qt::NoButton, held, x);
    }
    static void BarRelease(BarView* frm, double x)
    {
        SendTo(Bar(frm), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, x);
    }

    DisplayGlobals globals_;
    std::unique_ptr<BarView> view;
};

TEST_F(OverviewBarTest, APressBesideTheBoxPagesOneViewLengthInsideTheDocument)
{
    struct Case {
        int32_t from;
        bool right;
        Qt::MouseButton button;
        int32_t expected;
    };
    const Case cases[] = {
        {401, false, Qt::LeftButton, 201},
        {401, true, Qt::LeftButton, 601},
        {401, true, Qt::RightButton, 601},
        {101, false, Qt::LeftButton, 1},   // a page before the start stops at sample 1
        {701, true, Qt::LeftButton, 801},  // a page past the end stops at the last full view
        {601, true, Qt::MiddleButton, 801},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << (c.right ? " right" : " left"));
        BarView* frm = Open(c.from, 200);
        const int x = c.right ? Bar(frm)->width() - 2 : 1;
        BarPress(frm, x, c.button);
        EXPECT_EQ(frm->Rec().ViewFrom, c.expected);
        EXPECT_EQ(frm->Rec().ViewLen, 200);
        EXPECT_FALSE(frm->Rec().ViewWholeFile);
        EXPECT_EQ(frm->redraws(), 1);
        // Paging is no drag: a later move changes nothing.
        BarMove(frm, x + (c.right ? -40 : 40));
        EXPECT_EQ(frm->Rec().ViewFrom, c.expected);
        EXPECT_EQ(frm->redraws(), 1);
    }
}

// A view near the ends of the 32-bit range pages without wrapping round.
TEST_F(OverviewBarTest, PagingNearTheIntegerLimitsClampsBeforeTheRedraw)
{
    struct Case {
        int32_t from;
        bool right;
        int32_t expected;
    };
    const Case cases[] = {
        {std::numeric_limits<int32_t>::max() - 5, true, DocLen - 500 + 1},
        {std::numeric_limits<int32_t>::min() + 5, false, 1},
    };
    for (const Case& c : cases) {
        BarView* frm = Open(201, 500);
        frm->Rec().ViewFrom = c.from;
        BarPress(frm, c.right ? Bar(frm)->width() - 2 : 0);
        EXPECT_EQ(frm->Rec().ViewFrom, c.expected) << c.from;
        EXPECT_EQ(frm->redraws(), 1);
    }
}

TEST_F(OverviewBarTest, DraggingTheBoxAddsUpFromTheLastAppliedPosition)
{
    BarView* frm = Open(1, 200);
    const double samplesPerPixel = double(DocLen) / Bar(frm)->width();
    const int grab = ColumnOf(frm, 100);
    BarPress(frm, grab);
    EXPECT_EQ(frm->redraws(), 0);

    // Already at the start: a move left is ignored and keeps the grab point.
    BarMove(frm, grab - 8);
    EXPECT_EQ(frm->Rec().ViewFrom, 1);
    EXPECT_EQ(frm->redraws(), 0);

    BarMove(frm, grab + 20);
    const int32_t first = 1 + int32_t(std::nearbyint(20 * samplesPerPixel));
    EXPECT_EQ(frm->Rec().ViewFrom, first);
    EXPECT_EQ(frm->redraws(), 1);

    BarMove(frm, grab + 30);
    EXPECT_EQ(frm->Rec().ViewFrom, first + int32_t(std::nearbyint(10 * samplesPerPixel)));
    EXPECT_EQ(frm->redraws(), 2);

    // Past the end the view stays at the last full view and further moves right are ignored.
    BarMove(frm, grab + 2000);
    EXPECT_EQ(frm->Rec().ViewFrom, DocLen - 200 + 1);
    EXPECT_EQ(frm->redraws(), 3);
    BarMove(frm, grab + 2100);
    EXPECT_EQ(frm->redraws(), 3);

    BarRelease(frm, grab + 2100);
    BarMove(frm, grab, Qt::NoButton);
    EXPECT_EQ(frm->Rec().ViewFrom, DocLen - 200 + 1);
    EXPECT_EQ(frm->redraws(), 3);
}

TEST_F(OverviewBarTest, ArrowsShiftByThePixelsFromTheirOuterTip)
{
    struct Case {
        int arrow;
        int fromOuterTip; // pixels from the arrow's outer end
        int32_t shift;
    };
    const Case cases[] = {
        {0, 0, 1}, {0, 3, 4}, {1, 0, -1}, {1, 1, -1}, {1, 6, -6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "arrow " << c.arrow << " at " << c.fromOuterTip);
        BarView* frm = Open(401, 200);
        QLabel* arrow = Arrow(frm, c.arrow);
        const double x = c.arrow == 0 ? arrow->width() - 1 - c.fromOuterTip : c.fromOuterTip;
        SendTo(arrow, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, x);
        SendTo(arrow, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, x);
        EXPECT_EQ(frm->Rec().ViewFrom, 401 + c.shift);
        EXPECT_EQ(frm->redraws(), 1);
    }
}

TEST_F(OverviewBarTest, PointerAndHintFollowTheBox)
{
    RecordedStatusLine status;
    BarView* frm = Open(401, 200);
    frm->ui.mouseLine[1]->show();
    BarMove(frm, ColumnOf(frm, 500), Qt::NoButton);
    ASSERT_FALSE(status.texts.empty());
    EXPECT_EQ(status.texts.back(), QStringLiteral("View/selection range shown here, Hold and drag to drag view"));
    EXPECT_NE(Bar(frm)->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(frm->ui.mouseLine[1]->isVisible());

    BarMove(frm, ColumnOf(frm, 900), Qt::NoButton);
    EXPECT_EQ(status.texts.back(), QStringLiteral("View/selection range shown here, Click here to shift view"));
    EXPECT_EQ(Bar(frm)->cursor().shape(), Qt::ArrowCursor);

    SendTo(Arrow(frm, 1), QEvent::MouseMove, Qt::NoButton, Qt::NoButton, 3);
    EXPECT_EQ(status.texts.back(),
              QStringLiteral("Click to shift view for fine adjustment. Smaller line will move smaller amount."));
    EXPECT_EQ(frm->redraws(), 0);
}

TEST_F(OverviewBarTest, TheBarDrawsViewSelectionAndQuickPlayInTheirColours)
{
    // Distinct colours, so a pixel names its slot.
    ObjColors[4] = 0x102030;
    ObjColors[5] = 0x405060;
    ObjColors[9] = 0x708090;
    ObjColors[15] = 0xA0B0C0;
    BarView* frm = Open(501, 200);
    frm->ui.hScrollPic->SetBackColor(ObjColorQt(15)); // the window's colour step
    const QRgb view = ObjColorQt(4).rgb(), sel = ObjColorQt(5).rgb(), point = ObjColorQt(9).rgb();
    const QRgb back = ObjColorQt(15).rgb(), red = qRgb(255, 0, 0);
    MonkRecord& rec = frm->Rec();
    const QImage& img = Bar(frm)->Image();
    const int h = img.height(), mid = h / 2;

    // A range selection and a quick-play range.
    rec.SelFrom = 101;
    rec.SelTo = 300;
    rec.PlayFrom = 801;
    rec.PlayTo = 900;
    frm->Refresh_Wave_View();
    struct Pixel {
        int64_t sample;
        int row;
        QRgb colour;
    };
    const Pixel ranges[] = {
        {600, 0, view},      {600, h - 1, view}, {50, mid, back},    {200, mid, sel},
        {200, 0, back},      {200, 1, back},     {200, 2, sel},      {200, h - 3, sel},
        {200, h - 2, back},  {801, mid, red},    {900, mid, red},    {850, mid, back},
        {850, 2, red},       {850, h - 3, red},  {850, 0, back},     {950, mid, back},
    };
    for (const Pixel& p : ranges)
        EXPECT_EQ(img.pixel(ColumnOf(frm, p.sample), p.row), p.colour) << p.sample << " row " << p.row;

    // One-point selection dotted, one-point quick play solid.
    rec.SelFrom = rec.SelTo = 300;
    rec.PlayFrom = rec.PlayTo = 850;
    frm->Refresh_Wave_View();
    const int selX = ColumnOf(frm, 300), playX = ColumnOf(frm, 850);
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(img.pixel(selX, y), y % 2 == 0 ? point : back) << "selection row " << y;
        EXPECT_EQ(img.pixel(playX, y), red) << "quick play row " << y;
    }
    EXPECT_EQ(img.pixel(ColumnOf(frm, 200), mid), back);
}

// A document emptied after the bar was drawn leaves it blank.
TEST_F(OverviewBarTest, AnEmptyDocumentLeavesTheBarBlank)
{
    BarView* frm = Open(401, 200);
    MonkRecord& rec = frm->Rec();
    rec.SelFrom = rec.SelTo = 5;
    rec.PlayFrom = 5;
    rec.PlayTo = 50;
    frm->Refresh_Wave_View();
    FileMemoClass& doc = *rec.FileMemo;
    doc.SwitchUndoOff = true;
    doc.WaveDataDelete(1, 1, DocLen, QString(), true);
    ASSERT_EQ(doc.WavWaveINos, 0);
    frm->bar.RefreshScrollScale();
    const QImage& img = Bar(frm)->Image();
    const QRgb back = ObjColorQt(15).rgb();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_EQ(img.pixel(x, y), back) << x << "," << y;
}

} // namespace
