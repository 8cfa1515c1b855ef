/*
 * Maps the document's samples linearly onto a bar's width and turns presses and drags there into a
 * new ViewFrom, followed by a refresh of the document view. A redraw stores the drawn edges of the
 * view box, and the mouse handlers test against those, so hits follow what was last painted. One
 * event filter serves the bar and both arrows and passes on only the x position. A drag works in
 * increments: each applied move becomes the base of the next.
 */
#include "editor_window/OverviewBar.h"

#include "document/Monks.h"
#include "editor_window/DocumentView.h"
#include "editor_window/PicturePane.h"
#include "editor_window/PointerArt.h"
#include "editor_window/WaveEditorControls.h"
#include "shell/GuideMessages.h"
#include "shell/ObjColors.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char* const OffBoxHint = "View/selection range shown here, Click here to shift view";
const char* const OnBoxHint = "View/selection range shown here, Hold and drag to drag view";
const char* const ArrowHint = "Click to shift view for fine adjustment. Smaller line will move smaller amount.";

const QColor QuickPlayRed(255, 0, 0);

int32_t DocLength(const MonkRecord& rec) { return rec.FileMemo ? rec.FileMemo->WavWaveINos : 0; }

// A bar x as a pixel column; bar x values are single precision.
int32_t Column(float x) { return RoundToInt32(double(x)); }

// Columns from x1 to x2, rows y1 to y2, all included.
void FillBox(QImage& img, float x1, float x2, int32_t y1, int32_t y2, const QColor& c)
{
    // Comparing after rounding means a range narrower than a pixel still fills one column, since
    // both ends are included.
    const int32_t a = Column(x1), b = Column(x2);
    if (b < a || y2 < y1)
        return;
    QPainter p(&img);
    p.fillRect(QRect(QPoint(a, y1), QPoint(b, y2)), c);
}

void VerticalLine(QImage& img, float x, int32_t h, const QColor& c, bool dotted)
{
    // QImage::setPixel does not clip, so a column outside the image is dropped here, and the loop
    // stops at the image's own height.
    const int32_t col = Column(x);
    if (col < 0 || col >= img.width())
        return;
    const QRgb rgb = c.rgb();
    for (int32_t y = 0; y < std::min(h, img.height()); y += dotted ? 2 : 1)
        img.setPixel(col, y, rgb);
}

void BoxOutline(QImage& img, float x1, float x2, int32_t y1, int32_t y2, const QColor& c)
{
    const int32_t a = Column(x1), b = Column(x2);
    QPainter p(&img);
    p.setPen(QPen(c, 0));
    // A one-pixel pen makes drawRect cover one column and one row more than the rectangle's size;
    // shrinking by 1 puts the right and bottom edges exactly on b and y2.
    p.drawRect(QRect(QPoint(a, y1), QPoint(b, y2)).adjusted(0, 0, -1, -1));
}

// A wedge narrowing to the outer tip, so the smaller end reads as the smaller step.
QPixmap ArrowPicture(QSize size, bool pointsRight)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    const double tip = pointsRight ? w - 1 : 0, base = pointsRight ? 0 : w - 1;
    const QPointF pts[3] = {QPointF(base, 0), QPointF(tip, h / 2), QPointF(base, h - 1)};
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 160));
    p.drawPolygon(pts, 3);
    return QPixmap::fromImage(img);
}

} // namespace

OverviewBar::OverviewBar(DocumentView& view, WaveEditorControls& ui)
    : view_(view), ui_(ui)
{
}

void OverviewBar::Load()
{
    // Without tracking, moves arrive only while a button is held, and the pointer shape and hints
    // could not follow a plain hover.
    ui_.hScrollPic->setMouseTracking(true);
    ui_.hScrollPic->installEventFilter(this);
    for (int i : {0, 1}) {
        QLabel* arrow = ui_.arrowImg[size_t(i)];
        arrow->setPixmap(ArrowPicture(arrow->size(), i == 0));
        arrow->setMouseTracking(true);
        arrow->installEventFilter(this);
    }
}

void OverviewBar::RefreshScrollScale()
{
    PicturePane* bar = ui_.hScrollPic;
    QImage& img = bar->Image();
    img.fill(bar->BackColor());
    bar->update();
    const MonkRecord& rec = view_.Rec();
    const int32_t n = DocLength(rec);
    // Leaves before the division by n: the bar stays blank and the box edges keep their last
    // values.
    if (n <= 0)
        return;
    const int32_t h = bar->height();
    const float wb = float(RoundToInt32(double(bar->width()) - 1));
    // Converts positions and lengths alike. With a bar 501 px wide and n = 1000, a ViewFrom of 250
    // gives x 125, and a ViewLen of 500 adds 250, so the box ends at 375.
    const auto at = [&](int64_t p) { return float(double(p) / double(n)) * wb; };

    const float boxLeft = at(rec.ViewFrom);
    const float boxRight = boxLeft + at(rec.ViewLen);
    ScrollBoxLeft = Column(boxLeft);
    ScrollBoxRight = Column(boxRight);
    FillBox(img, boxLeft, boxRight, 0, h - 1, ObjColorQt(4));

    // SelFrom 0 means no selection. Equal ends have no width to fill and become a dotted line; a
    // range is inset by two rows so that the view box stays visible above and below it. The length
    // is subtracted in 64 bits to avoid overflow.
    if (rec.SelFrom != 0) {
        const float x1 = at(rec.SelFrom);
        if (rec.SelFrom == rec.SelTo)
            VerticalLine(img, x1, h, ObjColorQt(9), true);
        else
            FillBox(img, x1, x1 + at(int64_t(rec.SelTo) - rec.SelFrom), 2, h - 3, ObjColorQt(5));
    }
    // Drawn last and only as an outline, so the selection's fill beneath it still shows.
    if (rec.PlayFrom != 0) {
        const float x1 = at(rec.PlayFrom);
        if (rec.PlayFrom == rec.PlayTo)
            VerticalLine(img, x1, h, QuickPlayRed, false);
        else
            BoxOutline(img, x1, x1 + at(int64_t(rec.PlayTo) - rec.PlayFrom), 2, h - 3, QuickPlayRed);
    }
}

void OverviewBar::SetViewFrom(int64_t from)
{
    view_.Rec().ViewFrom = int32_t(std::clamp<int64_t>(from, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
}

void OverviewBar::HScrollPic_MouseDown(float X)
{
    // Clears a drag still marked from an earlier press; only a press on the box sets it again.
    ScrollDragging = false;
    MonkRecord& rec = view_.Rec();
    // Pages by one whole view: with ViewFrom 5001 and ViewLen 1000, a press left of the box gives
    // 4001 and one to the right 6001. The comparisons are strict, so a press on either edge column
    // grabs the box.
    if (X < float(ScrollBoxLeft)) {
        SetViewFrom(int64_t(rec.ViewFrom) - rec.ViewLen);
        view_.Refresh_Wave_View();
    } else if (X > float(ScrollBoxRight)) {
        SetViewFrom(int64_t(rec.ViewFrom) + rec.ViewLen);
        view_.Refresh_Wave_View();
    } else {
        ScrollDragging = true;
        ScrollDragX = Column(X);
    }
}

void OverviewBar::HScrollPic_MouseMove(float X)
{
    const bool onBox = !(X < float(ScrollBoxLeft) || X > float(ScrollBoxRight));
    if (onBox)
        ui_.hScrollPic->setCursor(PointerArt::Cursor(PointerShape::Pan));
    else
        ui_.hScrollPic->setCursor(Qt::ArrowCursor);
    StatusGuideShow(QLatin1String(onBox ? OnBoxHint : OffBoxHint));
    view_.MouseLinesHide();
    if (!ScrollDragging)
        return;
    MonkRecord& rec = view_.Rec();
    const int64_t n = DocLength(rec);
    // Samples per pixel: 100000 samples on a 500 px bar give 200, so moving from column 100 to 103
    // shifts the view by 600. The max avoids a division by zero width.
    const double perPixel = double(n) / std::max(1, ui_.hScrollPic->width());
    const double shift = RoundHalfEven((double(X) - ScrollDragX) * perPixel);
    // The clamp keeps the conversion from double within int64_t and leaves room to add ViewFrom.
    const int64_t to = int64_t(rec.ViewFrom) + int64_t(std::clamp(shift, -4.0e18, 4.0e18));
    // At the document's start a move further left is dropped, and ScrollDragX is left alone. The
    // box therefore starts to move again only once the pointer is back to the right of the column
    // last applied. The test below does the same at the other end.
    if (rec.ViewFrom == 1 && to < rec.ViewFrom)
        return;
    if (int64_t(rec.ViewFrom) + rec.ViewLen >= n && to > rec.ViewFrom)
        return;
    SetViewFrom(to);
    // Moves the base along with the view; otherwise the next move would add the distance already
    // applied a second time.
    ScrollDragX = Column(X);
    view_.Refresh_Wave_View();
}

void OverviewBar::HScrollPic_MouseUp() { ScrollDragging = false; }

void OverviewBar::ArrowImg_MouseDown(int16_t Index, float X)
{
    QLabel* arrow = ui_.arrowImg[size_t(Index)];
    // The step in samples shrinks toward the arrow's tip and is at least 1. On a 20 px arrow
    // pressed at X = 5, the right arrow moves 15 forward and the left one 5 back.
    const float step = std::max(Index == 0 ? float(arrow->width()) - X : X, 1.0f);
    MonkRecord& rec = view_.Rec();
    SetViewFrom(int64_t(RoundHalfEven(double(rec.ViewFrom) + (Index == 0 ? step : -step))));
    view_.Refresh_Wave_View();
}

void OverviewBar::ArrowImg_MouseMove(int16_t Index, float X)
{
    // Adding the arrow's own x turns X into a bar position, so the move is treated as one over the
    // bar. The arrow's hint has to follow, because the bar's handler shows its own.
    HScrollPic_MouseMove(float(ui_.arrowImg[size_t(Index)]->x()) + X);
    StatusGuideShow(QLatin1String(ArrowHint));
}

bool OverviewBar::eventFilter(QObject* watched, QEvent* e)
{
    const QEvent::Type type = e->type();
    // Qt sends a double-click event in place of the second press, so it counts as a press and
    // rapid clicking pages every time.
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (!press && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, e);
    // The cast is valid only because the test above lets nothing but mouse events through.
    const float x = float(static_cast<QMouseEvent*>(e)->position().x());
    if (watched == ui_.hScrollPic) {
        if (press)
            HScrollPic_MouseDown(x);
        else if (type == QEvent::MouseMove)
            HScrollPic_MouseMove(x);
        else
            HScrollPic_MouseUp();
        return true;
    }
    for (int16_t i : {int16_t(0), int16_t(1)}) {
        if (watched != ui_.arrowImg[size_t(i)])
            continue;
        if (press)
            ArrowImg_MouseDown(i, x);
        else if (type == QEvent::MouseMove)
            ArrowImg_MouseMove(i, x);
        // A release stays with the arrow: the bar saw no press.
        return true;
    }
    return QObject::eventFilter(watched, e);
}
