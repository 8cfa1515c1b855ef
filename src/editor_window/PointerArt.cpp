/*
 * Draws mouse pointers as 32 x 32 pictures with transparent backgrounds and pairs each with the
 * pixel that counts as the click position. Cursor() combines the two. The drawing coordinates and
 * the hot spots are separate tables of constants that have to agree, so a shape moved in one must
 * be moved in the other.
 */
#include "editor_window/PointerArt.h"

#include "shell/ButtonArtShapes.h"

#include <QPainter>
#include <QPixmap>

namespace {

constexpr int Side = 32;
const QColor Halo(255, 255, 255, 230);

// An arrow drawn over a white halo, so it shows on any background.
void HaloArrow(QPainter& p, QPointF from, QPointF to, const QColor& c)
{
    // The wider halo goes first; in the other order it would cover the coloured arrow.
    art::Arrow(p, from, to, Halo, 4.2, 6);
    art::Arrow(p, from, to, c, 1.8, 4.5);
}

// A square bracket standing at x from top to bottom, its ticks towards dir (+1 or -1).
void Bracket(QPainter& p, double x, double top, double bottom, int dir, const QColor& c)
{
    const double tick = 4 * dir;
    // Two full passes, halo then colour, keep the halo of one stroke from painting over the colour
    // of another where they meet at the corners.
    for (const auto& [pen, w] : {std::pair{Halo, 4.4}, std::pair{c, 2.0}}) {
        art::Line(p, QPointF(x, top), QPointF(x, bottom), pen, w);
        art::Line(p, QPointF(x, top), QPointF(x + tick, top), pen, w);
        art::Line(p, QPointF(x, bottom), QPointF(x + tick, bottom), pen, w);
    }
}

void Magnifier(QPainter& p, QPointF c, double r, QChar sign)
{
    // The halo ring is drawn before the glass and one pixel further out. Without NoBrush, a brush
    // left on the painter would fill the disc.
    p.setPen(art::Pen(Halo, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r + 1, r + 1);
    art::Magnifier(p, c, r, sign);
}

void Draw(QPainter& p, PointerShape shape)
{
    switch (shape) {
    case PointerShape::SelStart:
        Bracket(p, 10, 3, 27, +1, art::Ink);
        HaloArrow(p, QPointF(14, 15), QPointF(28, 15), art::Red);
        break;
    case PointerShape::SelEnd:
        // Mirrors the start shape within columns 0 to 31: the bracket at 10 becomes 21, and the
        // arrow from 14 to 28 becomes 17 to 3.
        Bracket(p, 21, 3, 27, -1, art::Ink);
        HaloArrow(p, QPointF(17, 15), QPointF(3, 15), art::Red);
        break;
    case PointerShape::Draw:
        // The pencil runs from its tip up and to the right, 27 px long.
        art::Line(p, QPointF(2, 29), QPointF(21.1, 9.9), Halo, 7);
        // At 45 degrees a length of 27 covers about 19.1 px on each axis, which gives the halo's
        // end at (21.1, 9.9). A new length or angle needs a new end point there.
        art::Pencil(p, QPointF(2, 29), 27, -45);
        break;
    case PointerShape::ZoomStart:
        Bracket(p, 10, 2, 26, +1, art::Ink);
        Magnifier(p, QPointF(21, 9), 5.5, QLatin1Char('+'));
        break;
    case PointerShape::ZoomEnd:
        Bracket(p, 21, 2, 26, -1, art::Ink);
        Magnifier(p, QPointF(9, 9), 5.5, QLatin1Char('+'));
        break;
    case PointerShape::ZoomIn:
        Magnifier(p, QPointF(12, 12), 8, QLatin1Char('+'));
        break;
    case PointerShape::Pan: {
        const QPointF c(16, 16);
        for (QPointF end : {QPointF(16, 2), QPointF(16, 30), QPointF(2, 16), QPointF(30, 16)})
            HaloArrow(p, c, end, art::WaveBlue);
        // The disc comes after the four arrows to hide where their tails meet.
        p.setPen(art::Pen(art::Ink, 1.2));
        p.setBrush(Qt::white);
        p.drawEllipse(c, 3.5, 3.5);
        break;
    }
    }
}

} // namespace

namespace PointerArt {

QString Name(PointerShape shape)
{
    switch (shape) {
    case PointerShape::SelStart: return QStringLiteral("SelStartMouseImg");
    case PointerShape::SelEnd: return QStringLiteral("SelEndMouseImg");
    case PointerShape::Draw: return QStringLiteral("DrawMouseImg");
    case PointerShape::ZoomStart: return QStringLiteral("ZoomStartMouseImg");
    case PointerShape::ZoomEnd: return QStringLiteral("ZoomEndMouseImg");
    case PointerShape::ZoomIn: return QStringLiteral("ZoomInMouseImg");
    case PointerShape::Pan: return QStringLiteral("PanMouseImg");
    }
    return QString();
}

QImage Picture(PointerShape shape)
{
    QImage img(Side, Side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    Draw(p, shape);
    // Painting has to be finished before the image is read and converted.
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

// Each point lies on a feature of the drawing: the bracket's column at mid-height for the
// selection and zoom ends (rows 3 to 27 give 15, rows 2 to 26 give 14), the pencil's tip, the
// centre of the glass, and the centre of the pan arrows.
QPoint HotSpot(PointerShape shape)
{
    switch (shape) {
    case PointerShape::SelStart: return {10, 15};
    case PointerShape::SelEnd: return {21, 15};
    case PointerShape::Draw: return {2, 29};
    // The zoom-start marker is painted with its top-left corner 10 px left of and
    // 14 px above the press, so its bracket stands where the pointer pressed.
    case PointerShape::ZoomStart: return {10, 14};
    case PointerShape::ZoomEnd: return {21, 14};
    case PointerShape::ZoomIn: return {12, 12};
    case PointerShape::Pan: return {16, 16};
    }
    return {0, 0};
}

QCursor Cursor(PointerShape shape)
{
    const QPoint hot = HotSpot(shape);
    return QCursor(QPixmap::fromImage(Picture(shape)), hot.x(), hot.y());
}

} // namespace PointerArt
