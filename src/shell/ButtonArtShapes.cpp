/*
 * Paints button faces and small symbols onto a caller's QPainter, in pixel coordinates where y
 * grows downwards. A picture is built in layers: a face fills the whole area, symbols go over it,
 * and inside a symbol the later parts cover the earlier ones. Compound symbols reuse the basic
 * pieces, as DoubleArrow does with Arrow and LoopArrows with ArcArrow. Nothing is remembered
 * between calls, but the pen, brush or font that a function sets stays in the painter; Pencil
 * alone saves and restores the painter's state. Code that draws next must therefore set what it
 * needs.
 */
#include "shell/ButtonArtShapes.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace art {

namespace {
constexpr double Pi = 3.14159265358979323846;
} // namespace

void Face(QPainter& p, QSize size, const QColor& tint)
{
    // The rounded corners leave some pixels uncovered, so grey goes under the whole rectangle
    // first and no pixel keeps what the image held before.
    p.fillRect(QRect(QPoint(0, 0), size), QColor(128, 128, 128));
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, tint.lighter(112));
    g.setColorAt(1, tint.darker(110));
    p.setBrush(g);
    p.setPen(QPen(tint.darker(170), 1));
    // The half-pixel offsets centre the one-pixel pen on the pixels: a 32 x 24 face is outlined
    // from 0.5 to 31.5 and from 0.5 to 23.5, so the border stays inside the picture.
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 3, 3);
}

void PopupFace(QPainter& p, QSize size)
{
    p.fillRect(QRect(QPoint(0, 0), size), PopupBack);
    p.setPen(QPen(PopupBack.darker(150), 1));
    // The background is already filled; without this the rectangle would be filled with whatever
    // brush the painter still holds.
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
}

QPen Pen(const QColor& c, double w)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Samples the sine at about three points per pixel and joins them with straight lines. x1 must lie
// at least a third of a pixel to the right of x0, because t divides by steps. An empty env means a
// constant amplitude.
void Wave(QPainter& p, double x0, double x1, double yc, double amp, double cycles, const QColor& c,
          const std::function<double(double)>& env, double width)
{
    QPainterPath path;
    const int steps = int((x1 - x0) * 3);
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const double e = env ? env(t) : 1.0;
        // Subtracting makes a positive sine rise on the screen. From x 2 to 30 there are 84 steps;
        // with one cycle, step 21 has t = 0.25 and lands on x 9 at yc - amp, the crest.
        const QPointF pt(x0 + t * (x1 - x0), yc - amp * e * std::sin(2 * Pi * cycles * t));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    p.setPen(Pen(c, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// The line comes from a small generator of its own, so the same seed and range give the same
// picture at each start of the program.
void Noise(QPainter& p, double x0, double x1, double yc, double amp, const QColor& c, unsigned seed)
{
    QPainterPath path;
    unsigned s = seed;
    for (double x = x0; x <= x1; x += 1.0) {
        // Unsigned arithmetic wraps on overflow, which the generator relies on; the higher bits
        // are used because the low ones of such a sequence repeat quickly.
        s = s * 1103515245u + 12345u;
        // Maps 0..32767 to -1..1. Seed 7 first yields 19564, so r is about 0.19 and the line
        // starts slightly below yc.
        const double r = double((s >> 16) & 0x7fff) / 32767.0 * 2 - 1;
        const QPointF pt(x, yc + amp * r);
        if (x == x0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    p.setPen(Pen(c, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void Line(QPainter& p, QPointF a, QPointF b, const QColor& c, double w)
{
    p.setPen(Pen(c, w));
    p.drawLine(a, b);
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c, double w, double head)
{
    Line(p, from, to, c, w);
    const double a = std::atan2(to.y() - from.y(), to.x() - from.x());
    QPolygonF tip;
    // The two rear corners lie head pixels behind the tip, 0.5 radian to either side of the shaft.
    // For an arrow from (0, 0) to (10, 0) with head 3.5 they fall at about (6.9, 1.7) and (6.9,
    // -1.7).
    tip << to << QPointF(to.x() - head * std::cos(a - 0.5), to.y() - head * std::sin(a - 0.5))
        << QPointF(to.x() - head * std::cos(a + 0.5), to.y() - head * std::sin(a + 0.5));
    p.setPen(Pen(c, 1));
    p.setBrush(c);
    p.drawPolygon(tip);
}

void DoubleArrow(QPainter& p, QPointF a, QPointF b, const QColor& c, double w)
{
    // Both arrows start in the middle, so the two shafts join into one line with a head at either
    // end.
    const QPointF mid = (a + b) / 2;
    Arrow(p, mid, a, c, w, 3);
    Arrow(p, mid, b, c, w, 3);
}

// An arc arrow around center from angle a0 sweeping by sweep degrees (Qt angles).
void ArcArrow(QPainter& p, QPointF center, double r, double a0, double sweep, const QColor& c, double w)
{
    QPainterPath path;
    const QRectF box(center.x() - r, center.y() - r, 2 * r, 2 * r);
    // Without this move, arcTo would first draw a straight line from the path's origin to the
    // start of the arc.
    path.arcMoveTo(box, a0);
    path.arcTo(box, a0, sweep);
    p.setPen(Pen(c, w));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // Qt measures arc angles in degrees, counter-clockwise from three o'clock, while the screen's
    // y grows downwards; hence the radians here and the minus before each sine of the tip.
    const double end = (a0 + sweep) * Pi / 180;
    const QPointF tip(center.x() + r * std::cos(end), center.y() - r * std::sin(end));
    const double dir = sweep > 0 ? 1 : -1;
    // The direction of travel at the end of the arc, reversed for a clockwise (negative) sweep. At
    // angle 0 with a positive sweep it is (0, -1), straight up.
    const QPointF tangent(-std::sin(end) * dir, -std::cos(end) * dir);
    const QPointF normal(std::cos(end), -std::sin(end));
    QPolygonF head;
    // The point reaches 3.5 pixels beyond the end of the arc, so a caller must leave that much
    // room after the sweep.
    head << tip + tangent * 3.5 << tip + normal * 2.8 << tip - normal * 2.8;
    p.setPen(Pen(c, 1));
    p.setBrush(c);
    p.drawPolygon(head);
}

void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c, const QColor& fill, const QColor& edge)
{
    p.setPen(Pen(edge, 1));
    p.setBrush(fill);
    p.drawPolygon(QPolygonF() << a << b << c);
}

void Box(QPainter& p, QRectF r, const QColor& fill, const QColor& edge, double radius)
{
    p.setPen(Pen(edge, 1));
    p.setBrush(fill);
    if (radius > 0)
        p.drawRoundedRect(r, radius, radius);
    else
        p.drawRect(r);
}

void Text(QPainter& p, QRectF r, const QString& s, int pixelSize, const QColor& c, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the lettering in proportion to the picture whatever the screen's
    // resolution; a size in points would not.
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, s);
}

void Page(QPainter& p, QRectF r, const QColor& fill)
{
    QPainterPath path;
    // The folded corner takes 35 % of the shorter side: a 12 x 16 page gets a fold of 4.2 pixels.
    // The outline cuts the corner off diagonally, and the two lines at the end add the flap.
    const double fold = std::min(r.width(), r.height()) * 0.35;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.setPen(Pen(QColor(90, 90, 110), 1));
    p.setBrush(fill);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

void Star(QPainter& p, QPointF c, double r, const QColor& fill)
{
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        // Corners are 36 degrees apart, starting at -90 degrees so that one point of the star
        // looks straight up. Even corners lie on the full radius, odd ones on 45 % of it.
        const double a = -Pi / 2 + i * Pi / 5;
        const double rr = i % 2 ? r * 0.45 : r;
        star << QPointF(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
    }
    p.setPen(Pen(fill.darker(150), 0.8));
    p.setBrush(fill);
    p.drawPolygon(star);
}

void Cross(QPainter& p, QPointF c, double r, const QColor& color, double w)
{
    Line(p, c + QPointF(-r, -r), c + QPointF(r, r), color, w);
    Line(p, c + QPointF(-r, r), c + QPointF(r, -r), color, w);
}

void Check(QPainter& p, QPointF c, double s, const QColor& color)
{
    p.setPen(Pen(color, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF() << c + QPointF(-s, 0) << c + QPointF(-s / 3, s * 0.7) << c + QPointF(s, -s * 0.8));
}

void Floppy(QPainter& p, QRectF r, const QColor& body)
{
    // The body goes first since the shutter, its slot and the label are painted over it. All are
    // fractions of r, so the symbol keeps its proportions at any size.
    Box(p, r, body, body.darker(170), 1.5);
    const double w = r.width(), h = r.height();
    Box(p, QRectF(r.left() + w * 0.22, r.top(), w * 0.56, h * 0.34), QColor(220, 220, 225), body.darker(170));
    Box(p, QRectF(r.left() + w * 0.55, r.top() + h * 0.04, w * 0.13, h * 0.24), body.darker(140), body.darker(140));
    Box(p, QRectF(r.left() + w * 0.15, r.top() + h * 0.5, w * 0.7, h * 0.46), Qt::white, body.darker(170));
}

void Folder(QPainter& p, QRectF r)
{
    const QColor c(240, 200, 70);
    QPainterPath back;
    back.moveTo(r.left(), r.bottom());
    back.lineTo(r.left(), r.top());
    back.lineTo(r.left() + r.width() * 0.35, r.top());
    back.lineTo(r.left() + r.width() * 0.45, r.top() + r.height() * 0.18);
    back.lineTo(r.right(), r.top() + r.height() * 0.18);
    back.lineTo(r.right(), r.bottom());
    back.closeSubpath();
    p.setPen(Pen(c.darker(170), 1));
    p.setBrush(c.darker(115));
    p.drawPath(back);
    QPolygonF front;
    // The front leans to the right and reaches 2 pixels beyond r; it is outlined with the pen set
    // for the back.
    front << QPointF(r.left(), r.bottom()) << QPointF(r.left() + r.width() * 0.18, r.top() + r.height() * 0.4)
          << QPointF(r.right() + 2, r.top() + r.height() * 0.4) << QPointF(r.right(), r.bottom());
    p.setBrush(c);
    p.drawPolygon(front);
}

void Clipboard(QPainter& p, QRectF r)
{
    Box(p, r, QColor(190, 140, 80), QColor(110, 70, 30), 1.5);
    Box(p, r.adjusted(2, 3, -2, -2), Qt::white, QColor(150, 150, 150));
    // The clip starts one pixel above r, so r needs a free row over it.
    Box(p, QRectF(r.center().x() - 3, r.top() - 1, 6, 3.5), QColor(150, 150, 160), QColor(80, 80, 90), 1);
}

void Magnifier(QPainter& p, QPointF c, double r, QChar sign)
{
    // The handle starts about on the rim of the lens and is drawn first, so that the lens covers
    // its round end.
    Line(p, c + QPointF(r * 0.7, r * 0.7), c + QPointF(r * 1.7, r * 1.7), QColor(90, 60, 30), 2.6);
    p.setPen(Pen(QColor(40, 40, 60), 1.5));
    p.setBrush(QColor(225, 240, 255));
    p.drawEllipse(c, r, r);
    // Any other sign, the null default included, leaves the lens empty. Plus and plus-minus share
    // the upright stroke; plus-minus adds a bar at its foot.
    if (sign == QLatin1Char('+') || sign == QLatin1Char('-') || sign == QChar(0x00B1)) {
        Line(p, c + QPointF(-r * 0.55, 0), c + QPointF(r * 0.55, 0), Ink, 1.5);
        if (sign != QLatin1Char('-'))
            Line(p, c + QPointF(0, -r * 0.55), c + QPointF(0, r * 0.55), Ink, 1.5);
        if (sign == QChar(0x00B1))
            Line(p, c + QPointF(-r * 0.55, r * 0.55), c + QPointF(r * 0.55, r * 0.55), Ink, 1.2);
    }
}

void Speaker(QPainter& p, QPointF at, double s)
{
    QPolygonF body;
    // at is the middle of the rear edge; the cone opens to the right, 0.8 s away and 1.5 s high.
    body << at + QPointF(0, -s * 0.3) << at + QPointF(s * 0.35, -s * 0.3) << at + QPointF(s * 0.8, -s * 0.75)
         << at + QPointF(s * 0.8, s * 0.75) << at + QPointF(s * 0.35, s * 0.3) << at + QPointF(0, s * 0.3);
    p.setPen(Pen(Ink, 1));
    p.setBrush(QColor(70, 70, 80));
    p.drawPolygon(body);
}

void Flag(QPainter& p, QPointF foot, double h, const QColor& c)
{
    Line(p, foot, foot - QPointF(0, h), QColor(60, 40, 20), 1.3);
    QPolygonF cloth;
    // Subtracting a negative x moves right. With foot (5, 20) and h 10 the cloth has its corners
    // at (5, 10), (11, 12) and (5, 14).
    cloth << foot - QPointF(0, h) << foot - QPointF(-h * 0.6, h * 0.8) << foot - QPointF(0, h * 0.6);
    p.setPen(Pen(c.darker(150), 0.8));
    p.setBrush(c);
    p.drawPolygon(cloth);
}

void SelBand(QPainter& p, QRectF r)
{
    // With no outline the band covers just r. The colour is opaque, so a band has to be drawn
    // before whatever should show on top of it.
    p.setPen(Qt::NoPen);
    p.setBrush(SelGreen);
    p.drawRect(r);
}

void Pointer(QPainter& p, QPointF tip, double s)
{
    QPolygonF a;
    a << tip << tip + QPointF(0, 10 * s) << tip + QPointF(2.6 * s, 7.6 * s) << tip + QPointF(4.6 * s, 11.5 * s)
      << tip + QPointF(6 * s, 10.8 * s) << tip + QPointF(4.1 * s, 7 * s) << tip + QPointF(7.3 * s, 7 * s);
    p.setPen(Pen(Qt::black, 0.9));
    p.setBrush(Qt::white);
    p.drawPolygon(a);
}

void Pencil(QPainter& p, QPointF tip, double len, double angleDeg)
{
    // The shift and rotation must not reach the caller's later drawing, so they are undone at the
    // end, together with the pen and brush.
    p.save();
    p.translate(tip);
    // From here the tip is the origin and the pencil lies along the x axis; a positive angle turns
    // it clockwise. A len above 7 keeps the end piece clear of the sharpened point.
    p.rotate(angleDeg);
    QPolygonF body;
    body << QPointF(4, -2) << QPointF(len, -2) << QPointF(len, 2) << QPointF(4, 2);
    p.setPen(Pen(QColor(120, 80, 10), 0.8));
    p.setBrush(QColor(250, 200, 40));
    p.drawPolygon(body);
    Triangle(p, QPointF(0, 0), QPointF(4, -2), QPointF(4, 2), QColor(240, 210, 170), QColor(120, 80, 10));
    Box(p, QRectF(len - 3, -2, 3, 4), QColor(240, 130, 150), QColor(120, 60, 60));
    p.restore();
}

void Gear(QPainter& p, QPointF c, double r, const QColor& color)
{
    QPainterPath path;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double a0 = i * Pi / teeth;
        const double a1 = (i + 1) * Pi / teeth;
        // Sixteen sectors of 22.5 degrees alternate between the full radius and 75 % of it; the
        // jump between neighbours forms the flank of a tooth.
        const double rr = i % 2 ? r * 0.75 : r;
        const QPointF p0(c.x() + rr * std::cos(a0), c.y() + rr * std::sin(a0));
        const QPointF p1(c.x() + rr * std::cos(a1), c.y() + rr * std::sin(a1));
        if (i == 0)
            path.moveTo(p0);
        else
            path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    // A painter path fills by the odd-even rule unless told otherwise, so this inner circle
    // becomes a hole through which the background shows.
    path.addEllipse(c, r * 0.32, r * 0.32);
    p.setPen(Pen(color.darker(160), 0.8));
    p.setBrush(color);
    p.drawPath(path);
}

void LoopArrows(QPainter& p, QPointF c, const QColor& color, double w)
{
    // Both arcs run clockwise, one from 200 to 50 degrees and the other from 20 to -130. That
    // leaves two gaps of 30 degrees, just enough for heads 3.5 pixels long on a radius of 7.
    ArcArrow(p, c, 7, 200, -150, color, w);
    ArcArrow(p, c, 7, 20, -150, color, w);
}

void GearLook(QPainter& p, const QString& factor)
{
    // The positions are fixed for a picture 32 pixels wide: the gear spans x 2.5 to 15.5 and the
    // text 15 to 31.
    Gear(p, QPointF(9, 12), 6.5, QColor(150, 150, 160));
    Text(p, QRectF(15, 3, 16, 18), QStringLiteral("x") + factor, 11, QColor(140, 30, 30));
}

double Down(double t) { return 1 - t; }
double Up(double t) { return t; }

} // namespace art
