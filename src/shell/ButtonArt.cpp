/*
 * Paints the program's small pictures at run time with QPainter instead of loading image files. A
 * caller names a button group and an index; the two are joined into a key, the key selects a
 * drawing function from one of two static tables, and that function paints over a face already
 * laid on a fresh image. Group names also decide the picture size, the face and which table is
 * searched, so these choices have to agree. The tables are built on first use and only read
 * afterwards. The program icon and the channel selector pictures bypass the tables and are painted
 * directly.
 */
#include "shell/ButtonArt.h"

#include "shell/ButtonArtShapes.h"

#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

#include <cmath>
#include <functional>

namespace {

using namespace art;
using Draw = std::function<void(QPainter&)>;

// Standard C++ does not promise M_PI in cmath, so the value is spelled out here for the dial ticks
// and envelopes below.
constexpr double Pi = 3.14159265358979323846;

// Group tints of the button faces, so that groups read apart at a glance.
QColor Tint(const QString& arrayName)
{
    // Keyed by the group name without an index, so the buttons of a group share one face colour.
    // The two pop-up groups are absent because Picture gives them PopupFace and does not ask for a
    // tint. The table is built once, on the first call.
    static const QHash<QString, QColor> tints = {
        {QStringLiteral("FileBtnPic"), QColor(214, 224, 240)},  {QStringLiteral("EditBtnPic"), QColor(240, 234, 200)},
        {QStringLiteral("VolumeBtnPic"), QColor(208, 236, 208)}, {QStringLiteral("GenerateBtnPic"), QColor(244, 222, 196)},
        {QStringLiteral("EffectBtnPic"), QColor(228, 212, 240)}, {QStringLiteral("TransBtnPic"), QColor(200, 234, 232)},
        {QStringLiteral("ToolsBtnPic"), QColor(222, 222, 222)},  {QStringLiteral("ViewBtnPic"), QColor(206, 226, 246)},
        {QStringLiteral("SelectBtnPic"), QColor(244, 214, 224)}, {QStringLiteral("PlayBtnPic"), QColor(232, 232, 236)},
        {QStringLiteral("PlayBtn2Pic"), QColor(226, 228, 214)},  {QStringLiteral("PlayLoopBtnPic"), QColor(232, 232, 236)},
        {QStringLiteral("PlayPauseBtnPic"), QColor(232, 232, 236)}, {QStringLiteral("PlayGearBtnPic"), QColor(226, 228, 214)},
    };
    // A group missing from the table gets a light grey face. Picture looks up the drawing before
    // it asks for a tint, so this fallback applies when a group has drawings but no colour of its
    // own.
    return tints.value(arrayName, QColor(220, 220, 220));
}

// The pictures of the main window's buttons, drawn on a face of the group's tint.
const QHash<QString, Draw>& Pictures()
{
    // Keys are the group name followed directly by the decimal index, as Picture builds them.
    // Coordinates are pixels on a 32 by 24 canvas with y growing downwards, and later calls cover
    // earlier ones. The functions change pen and brush without restoring them; that does not leak
    // from one picture to the next because Picture makes a new painter for each call. They capture
    // nothing, so they can stay in the static table for the life of the program.
    static const QHash<QString, Draw> pictures = {
        // File
        {QStringLiteral("FileBtnPic0"), [](QPainter& p) { Page(p, QRectF(9, 3, 13, 18)); Star(p, QPointF(23, 7), 4.5, QColor(255, 210, 0)); }},
        {QStringLiteral("FileBtnPic1"), [](QPainter& p) {
             Page(p, QRectF(11, 2, 11, 12));
             // The folder comes second because the two rectangles overlap: the page reaches down
             // to y 14 and the folder starts at y 7, which leaves the page sticking out above it.
             Folder(p, QRectF(5, 7, 21, 14));
         }},
        {QStringLiteral("FileBtnPic2"), [](QPainter& p) { Page(p, QRectF(8, 3, 13, 18)); Cross(p, QPointF(21, 16), 3.5); }},
        {QStringLiteral("FileBtnPic3"), [](QPainter& p) { Floppy(p, QRectF(8, 3, 17, 18), QColor(50, 90, 180)); }},
        {QStringLiteral("FileBtnPic4"), [](QPainter& p) {
             Floppy(p, QRectF(5, 3, 15, 16), QColor(50, 90, 180));
             Pencil(p, QPointF(17, 21), 13, -45);
         }},
        {QStringLiteral("FileBtnPic5"), [](QPainter& p) {
             Floppy(p, QRectF(3, 5, 13, 14), QColor(50, 90, 180));
             // The band goes down before the wave, and both span x 18 to 28, so the wave exactly
             // crosses the band.
             SelBand(p, QRectF(18, 5, 10, 14));
             Wave(p, 18, 28, 12, 5, 1.5, WaveBlue);
         }},
        {QStringLiteral("FileBtnPic6"), [](QPainter& p) {
             Wave(p, 9, 23, 10, 5, 2, WaveBlue);
             Line(p, QPointF(5, 4), QPointF(5, 20), Ink);
             Line(p, QPointF(27, 4), QPointF(27, 20), Ink);
             // The arrow stops 1.5 short of the lines at x 5 and x 27, which keeps its tips from
             // running into them.
             DoubleArrow(p, QPointF(6.5, 18), QPointF(25.5, 18), Red);
         }},
        {QStringLiteral("FileBtnPic7"), [](QPainter& p) {
             Text(p, QRectF(2, 2, 21, 20), QStringLiteral("Hz"), 12, WaveBlue);
             // The third corner has the larger y, so the small triangle points down. The same
             // shape is used again on several other buttons.
             Triangle(p, QPointF(22, 10), QPointF(29, 10), QPointF(25.5, 14), Ink, Ink);
         }},
        // Edit
        {QStringLiteral("EditBtnPic0"), [](QPainter& p) { ArcArrow(p, QPointF(17, 14), 7, 0, 200, WaveBlue, 2.2); }},
        {QStringLiteral("EditBtnPic1"), [](QPainter& p) {
             Page(p, QRectF(6, 2, 12, 15));
             // The second page overlaps the first from x 13 to 18 and must follow it to appear in
             // front. The band lies inside the second page, so it has to come last.
             Page(p, QRectF(13, 7, 12, 15));
             SelBand(p, QRectF(14.5, 12, 9, 5));
         }},
        {QStringLiteral("EditBtnPic2"), [](QPainter& p) {
             Folder(p, QRectF(2, 6, 12, 11));
             Arrow(p, QPointF(14, 12), QPointF(19, 12), Green, 1.6, 3);
             Clipboard(p, QRectF(20, 4, 9, 16));
         }},
        {QStringLiteral("EditBtnPic3"), [](QPainter& p) {
             Clipboard(p, QRectF(3, 4, 11, 17));
             Arrow(p, QPointF(17, 8), QPointF(28, 8), Red, 1.4, 3);
             Arrow(p, QPointF(28, 16), QPointF(17, 16), WaveBlue, 1.4, 3);
         }},
        {QStringLiteral("EditBtnPic4"), [](QPainter& p) {
             Clipboard(p, QRectF(3, 4, 11, 17));
             Line(p, QPointF(17, 18), QPointF(21, 18), WaveBlue, 1.8);
             Line(p, QPointF(25, 18), QPointF(29, 18), WaveBlue, 1.8);
             Arrow(p, QPointF(23, 4), QPointF(23, 17), Red, 1.6, 3.5);
         }},
        {QStringLiteral("EditBtnPic5"), [](QPainter& p) {
             Clipboard(p, QRectF(3, 4, 11, 17));
             for (int i = 0; i < 3; ++i)
                 Arrow(p, QPointF(18 + i * 4.5, 5), QPointF(18 + i * 4.5, 17), Red, 1.3, 3);
             Line(p, QPointF(16, 19), QPointF(29, 19), WaveBlue, 1.4);
         }},
        {QStringLiteral("EditBtnPic6"), [](QPainter& p) {
             Clipboard(p, QRectF(3, 4, 11, 17));
             // Both strokes are 12 long and cross at their midpoints, (22.5, 12), forming an even
             // plus sign.
             Line(p, QPointF(22.5, 6), QPointF(22.5, 18), Green, 2.6);
             Line(p, QPointF(16.5, 12), QPointF(28.5, 12), Green, 2.6);
         }},
        {QStringLiteral("EditBtnPic7"), [](QPainter& p) {
             Clipboard(p, QRectF(3, 4, 11, 17));
             Cross(p, QPointF(22.5, 8), 3, QColor(140, 40, 160), 1.8);
             Wave(p, 16, 29, 17, 3, 1.5, WaveBlue);
         }},
        {QStringLiteral("EditBtnPic8"), [](QPainter& p) {
             Clipboard(p, QRectF(3, 4, 11, 17));
             // The two diagonals share the same corners, so one rises while the other falls and
             // they cross at (22.5, 12).
             Line(p, QPointF(16, 19), QPointF(29, 5), Red, 1.6);
             Line(p, QPointF(16, 5), QPointF(29, 19), WaveBlue, 1.6);
         }},
        {QStringLiteral("EditBtnPic9"), [](QPainter& p) {
             Clipboard(p, QRectF(3, 4, 11, 17));
             Page(p, QRectF(17, 7, 10, 14));
             Star(p, QPointF(26, 6), 3.5, QColor(255, 210, 0));
         }},
        {QStringLiteral("EditBtnPic10"), [](QPainter& p) {
             p.setPen(Pen(Ink, 1.6));
             // drawEllipse fills with the current brush, so the brush is cleared to leave open
             // rings with the button face showing through.
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(10, 17), 3.5, 3.5);
             p.drawEllipse(QPointF(22, 17), 3.5, 3.5);
             Line(p, QPointF(12.5, 14.5), QPointF(21, 3), QColor(120, 120, 130), 2);
             Line(p, QPointF(19.5, 14.5), QPointF(11, 3), QColor(120, 120, 130), 2);
         }},
        {QStringLiteral("EditBtnPic11"), [](QPainter& p) {
             SelBand(p, QRectF(11, 3, 10, 18));
             Wave(p, 3, 29, 12, 6, 3, WaveBlue);
             Cross(p, QPointF(16, 12), 4);
         }},
        {QStringLiteral("EditBtnPic12"), [](QPainter& p) {
             // The grey blocks cover x 3 to 10 and 22 to 29, and the band fills the gap from 10 to
             // 22 without overlap. The wave is limited to that middle stretch too, so moving one
             // edge means moving the block, the band and the wave together.
             p.fillRect(QRectF(3, 4, 7, 16), QColor(170, 170, 170));
             p.fillRect(QRectF(22, 4, 7, 16), QColor(170, 170, 170));
             SelBand(p, QRectF(10, 4, 12, 16));
             Wave(p, 10, 22, 12, 5, 1.5, WaveBlue);
             Text(p, QRectF(1, 2, 11, 20), QStringLiteral("["), 16, Ink);
             Text(p, QRectF(20, 2, 11, 20), QStringLiteral("]"), 16, Ink);
         }},
        {QStringLiteral("EditBtnPic13"), [](QPainter& p) {
             // The two waves overlap between x 11 and 21. They share a midline but take opposite
             // envelopes, so one gives way to the other across the shared stretch.
             Wave(p, 3, 21, 12, 6, 3, WaveBlue, Down);
             Wave(p, 11, 29, 12, 6, 3, Red, Up);
         }},
        // Volume
        {QStringLiteral("VolumeBtnPic0"), [](QPainter& p) {
             Line(p, QPointF(3, 4), QPointF(29, 4), Red, 1);
             Line(p, QPointF(3, 20), QPointF(29, 20), Red, 1);
             Wave(p, 3, 29, 12, 8, 2.5, WaveBlue, nullptr, 1.5);
         }},
        {QStringLiteral("VolumeBtnPic1"), [](QPainter& p) {
             p.setPen(Pen(Green.lighter(130), 1));
             // drawPolyline neither closes nor fills the shape, so this stays an open wedge. It is
             // symmetric about y 12, the midline of the wave, and narrows to the right; the next
             // button uses its mirror image.
             p.drawPolyline(QPolygonF() << QPointF(3, 4) << QPointF(29, 12) << QPointF(3, 20));
             Wave(p, 3, 29, 12, 8, 4, WaveBlue, Down);
         }},
        {QStringLiteral("VolumeBtnPic2"), [](QPainter& p) {
             p.setPen(Pen(Green.lighter(130), 1));
             p.drawPolyline(QPolygonF() << QPointF(29, 4) << QPointF(3, 12) << QPointF(29, 20));
             Wave(p, 3, 29, 12, 8, 4, WaveBlue, Up);
         }},
        {QStringLiteral("VolumeBtnPic3"), [](QPainter& p) {
             Speaker(p, QPointF(3, 12), 12);
             // The plus-minus sign is given by its Unicode code point, so the result does not
             // depend on the encoding in which the source is read.
             Text(p, QRectF(14, 3, 11, 18), QString(QChar(0x00B1)), 14, Red);
             Triangle(p, QPointF(25, 11), QPointF(30, 11), QPointF(27.5, 14), Ink, Ink);
         }},
        {QStringLiteral("VolumeBtnPic4"), [](QPainter& p) {
             Wave(p, 3, 22, 12, 4, 2, WaveBlue);
             Arrow(p, QPointF(12, 2), QPointF(12, 7), Red, 1.4, 3);
             Arrow(p, QPointF(12, 22), QPointF(12, 17), Red, 1.4, 3);
             Triangle(p, QPointF(24, 11), QPointF(30, 11), QPointF(27, 14), Ink, Ink);
         }},
        {QStringLiteral("VolumeBtnPic5"), [](QPainter& p) {
             // The envelope swings between 0.3 and 1 and so never flattens the wave completely. At
             // t = 0 it is 0.3, near t = 0.39 the sine peaks and it reaches 1, and near t = 0.79
             // it is back at 0.3. The absolute value keeps the factor positive once the sine turns
             // negative.
             Wave(p, 3, 14, 12, 8, 2, WaveBlue, [](double t) { return 0.3 + 0.7 * std::abs(std::sin(t * 4)); });
             Arrow(p, QPointF(14, 12), QPointF(19, 12), Red, 1.4, 3);
             Wave(p, 19, 29, 12, 5, 2, WaveBlue);
             // The two guide lines lie 6 above and 6 below the midline at y 12 and span the same x
             // range as the wave between them.
             Line(p, QPointF(19, 6), QPointF(29, 6), Green, 0.8);
             Line(p, QPointF(19, 18), QPointF(29, 18), Green, 0.8);
         }},
        {QStringLiteral("VolumeBtnPic6"), [](QPainter& p) {
             Speaker(p, QPointF(6, 12), 14);
             Line(p, QPointF(20, 6), QPointF(28, 18), Red, 2);
             Line(p, QPointF(20, 18), QPointF(28, 6), Red, 2);
         }},
        // Generate
        {QStringLiteral("GenerateBtnPic0"), [](QPainter& p) {
             p.setPen(Pen(Red, 1.3));
             // Filling a path closes it implicitly, so without this an open curve would get a
             // filled patch between its two ends.
             p.setBrush(Qt::NoBrush);
             QPainterPath s;
             s.moveTo(3, 16);
             s.cubicTo(7, 6, 10, 22, 14, 14);
             p.drawPath(s);
             // The pencil is placed at (14, 14), where the curve ends. Changing the end of the
             // curve means changing this point as well.
             Pencil(p, QPointF(14, 14), 16, -40);
         }},
        {QStringLiteral("GenerateBtnPic1"), [](QPainter& p) {
             p.setPen(Pen(Red, 1.3));
             p.setBrush(Qt::NoBrush);
             QPainterPath s;
             s.moveTo(3, 14);
             s.cubicTo(7, 4, 11, 22, 16, 12);
             p.drawPath(s);
             Check(p, QPointF(23, 13), 5);
         }},
        {QStringLiteral("GenerateBtnPic2"), [](QPainter& p) {
             Wave(p, 3, 12, 14, 5, 1.5, WaveBlue);
             // The flat line joins the two waves at x 12 and x 20 on their common midline, y 14.
             // The arrow that follows stands at x 16, the middle of that gap.
             Line(p, QPointF(12, 14), QPointF(20, 14), Green, 2);
             Wave(p, 20, 29, 14, 5, 1.5, WaveBlue);
             Arrow(p, QPointF(16, 2), QPointF(16, 11), Red, 1.4, 3);
         }},
        {QStringLiteral("GenerateBtnPic3"), [](QPainter& p) {
             Line(p, QPointF(3, 12), QPointF(29, 12), QColor(150, 150, 150), 0.8);
             Wave(p, 3, 29, 12, 8, 1.5, WaveBlue, nullptr, 1.8);
         }},
        {QStringLiteral("GenerateBtnPic4"), [](QPainter& p) { Noise(p, 3, 29, 12, 8, QColor(100, 100, 110)); }},
        // Effects
        {QStringLiteral("EffectBtnPic0"), [](QPainter& p) {
             // These are the y positions of the five sliders from left to right. Smaller values
             // are higher, so the middle one at 6 stands highest.
             const double knobs[5] = {14, 9, 6, 10, 15};
             for (int i = 0; i < 5; ++i) {
                 const double x = 6 + i * 5;
                 Line(p, QPointF(x, 4), QPointF(x, 20), QColor(90, 90, 100), 1);
                 // The box is centred on its rail and slider height. The first slider has x = 6
                 // and height 14, which gives a box from (4, 12.5) that is 4 wide and 3 high. The
                 // rail is drawn first so that the box covers it.
                 Box(p, QRectF(x - 2, knobs[i] - 1.5, 4, 3), WaveBlue, Ink);
             }
         }},
        {QStringLiteral("EffectBtnPic1"), [](QPainter& p) {
             Line(p, QPointF(3, 20), QPointF(29, 20), Ink, 1);
             QPainterPath bell;
             bell.moveTo(3, 19);
             // The two curves meet at (16, 4), and the control points on either side, (12, 4) and
             // (20, 4), are level with it, so the top is rounded without a kink.
             bell.cubicTo(11, 19, 12, 4, 16, 4);
             bell.cubicTo(20, 4, 21, 19, 29, 19);
             p.setPen(Pen(WaveBlue, 1.6));
             p.setBrush(QColor(120, 160, 240, 255));
             // The fill closes the bell along y 19, but the pen does not stroke that closing edge.
             // The base line drawn earlier at y 20 serves as the lower border.
             p.drawPath(bell);
         }},
        {QStringLiteral("EffectBtnPic2"), [](QPainter& p) {
             // The band has to come before the noise, which runs over the same x range, 3 to 19,
             // and would otherwise be hidden beneath it.
             SelBand(p, QRectF(3, 4, 16, 16));
             Noise(p, 3, 19, 12, 5, Ink, 11);
             Magnifier(p, QPointF(22, 9), 4.5);
         }},
        {QStringLiteral("EffectBtnPic3"), [](QPainter& p) {
             Noise(p, 3, 12, 12, 6, QColor(110, 110, 110), 3);
             QPolygonF funnel;
             funnel << QPointF(12, 4) << QPointF(19, 4) << QPointF(16.5, 12) << QPointF(16.5, 20) << QPointF(14.5, 20)
                    << QPointF(14.5, 12);
             p.setPen(Pen(Ink, 0.8));
             p.setBrush(QColor(240, 200, 80));
             // drawPolygon joins the last point back to the first, so the left slope of the funnel
             // needs no point of its own. The noise ends at x 12 and the wave starts at x 19,
             // which are the left and right edges of the funnel's mouth.
             p.drawPolygon(funnel);
             Wave(p, 19, 29, 12, 5, 1.5, WaveBlue, nullptr, 1.5);
         }},
        {QStringLiteral("EffectBtnPic4"), [](QPainter& p) {
             // The three waves get shorter as well as lower: 7, 6 and 5 pixels wide with heights
             // 8, 5 and 2.5, separated by gaps of 3 pixels.
             Wave(p, 3, 10, 12, 8, 2, WaveBlue);
             Wave(p, 13, 19, 12, 5, 2, WaveBlue);
             Wave(p, 22, 27, 12, 2.5, 2, WaveBlue);
         }},
        {QStringLiteral("EffectBtnPic5"), [](QPainter& p) {
             p.setPen(Pen(QColor(130, 70, 180), 1.3));
             p.setBrush(Qt::NoBrush);
             // drawArc measures angles in sixteenths of a degree, hence the factor 16. Starting at
             // -60 and sweeping 120 centres the arc on the rightward direction. Both rectangles
             // have their centre at (4, 12), with radii 10 and 14, so the arcs are concentric;
             // parts of the rectangles lie outside the image, but the arcs drawn do not.
             p.drawArc(QRectF(-6, 2, 20, 20), -60 * 16, 120 * 16);
             p.drawArc(QRectF(-10, -2, 28, 28), -50 * 16, 100 * 16);
             // The envelope falls from 1 at t = 0 to about 0.05 at t = 1, so the wave has nearly
             // died away at the right end.
             Wave(p, 8, 29, 12, 8, 6, WaveBlue, [](double t) { return std::exp(-3 * t); }, 1);
         }},
        {QStringLiteral("EffectBtnPic6"), [](QPainter& p) {
             // One full sine period, positive in the first half and negative in the second. The
             // same function drives both the dotted outline and the wave, so the two keep matching
             // if it is changed.
             auto env = [](double t) { return std::sin(Pi * 2 * t); };
             p.setPen(QPen(Red, 0.8, Qt::DotLine));
             QPainterPath e;
             for (int i = 0; i <= 26; ++i) {
                 // The 27 points run from x 3 to x 29 in steps of one pixel. Subtracting from 12
                 // makes positive values go up: i = 0 gives (3, 12), i = 6 lies close to y 4, and
                 // i = 13 is back on the midline at x 16.
                 const QPointF pt(3 + i, 12 - 8 * env(i / 26.0));
                 // The first point has to be a moveTo. A QPainterPath otherwise begins at the
                 // origin, and a stray line would run from the corner of the picture.
                 if (i == 0)
                     e.moveTo(pt);
                 else
                     e.lineTo(pt);
             }
             p.drawPath(e);
             Wave(p, 3, 29, 12, 8, 8, WaveBlue, env, 1);
         }},
        {QStringLiteral("EffectBtnPic7"), [](QPainter& p) {
             Wave(p, 10, 22, 12, 6, 1, WaveBlue);
             Arrow(p, QPointF(9, 12), QPointF(2.5, 12), Red, 1.4, 3);
             Arrow(p, QPointF(23, 12), QPointF(29.5, 12), Red, 1.4, 3);
         }},
        {QStringLiteral("EffectBtnPic8"), [](QPainter& p) {
             p.setPen(Pen(Ink, 1.4));
             p.setBrush(Qt::white);
             // The rectangle puts the centre at (16, 15) with radius 11, and a sweep of 180
             // degrees, again in sixteenths, keeps just the upper half. The ticks and the needle
             // below use that same centre.
             p.drawPie(QRectF(5, 4, 22, 22), 0, 180 * 16);
             for (int i = 0; i <= 4; ++i) {
                 // Five ticks, 45 degrees apart, from left to right. The sine is subtracted
                 // because y grows downwards: i = 0 runs from (8, 15) to (6, 15), and i = 2 points
                 // straight up from (16, 7) to (16, 5).
                 const double a = Pi - i * Pi / 4;
                 Line(p, QPointF(16 + 8 * std::cos(a), 15 - 8 * std::sin(a)),
                      QPointF(16 + 10 * std::cos(a), 15 - 10 * std::sin(a)), Ink, 1);
             }
             Line(p, QPointF(16, 15), QPointF(22, 8), Red, 1.8);
         }},
        {QStringLiteral("EffectBtnPic9"), [](QPainter& p) {
             Wave(p, 3, 11, 12, 7, 1.5, WaveBlue);
             Line(p, QPointF(11, 12), QPointF(21, 12), Ink, 1.2);
             Wave(p, 21, 29, 12, 7, 1.5, WaveBlue);
             // The cross is centred on the flat stretch between x 11 and 21 and is drawn last so
             // that it lies over the line.
             Cross(p, QPointF(16, 12), 3.5);
         }},
        // Transform
        {QStringLiteral("TransBtnPic0"), [](QPainter& p) {
             p.setPen(Pen(WaveBlue, 1.5));
             p.setBrush(Qt::NoBrush);
             // Three slanted rises joined by two vertical drops. The arrow above it is given from
             // right to left, against the direction in which the points are listed.
             p.drawPolyline(QPolygonF() << QPointF(4, 18) << QPointF(12, 8) << QPointF(12, 18) << QPointF(20, 8)
                                        << QPointF(20, 18) << QPointF(28, 8));
             Arrow(p, QPointF(28, 3.5), QPointF(5, 3.5), Red, 1.3, 3);
         }},
        {QStringLiteral("TransBtnPic1"), [](QPainter& p) {
             Wave(p, 3, 24, 12, 7, 1.5, WaveBlue);
             p.setPen(QPen(Red, 1, Qt::DashLine));
             QPainterPath m;
             for (int i = 0; i <= 21; ++i) {
                 // The dashed curve repeats the figures passed to Wave above: start 3, width 21,
                 // midline 12, height 7 and 1.5 periods. Adding the sine makes it dip first: i = 3
                 // is near y 18.8, and i = 7, half a period on, returns to the midline at x 10. If
                 // the wave is changed, these numbers must follow.
                 const QPointF pt(3 + i, 12 + 7 * std::sin(2 * Pi * 1.5 * i / 21.0));
                 if (i == 0)
                     m.moveTo(pt);
                 else
                     m.lineTo(pt);
             }
             p.drawPath(m);
             DoubleArrow(p, QPointF(27.5, 4), QPointF(27.5, 20), Ink, 1.2);
         }},
        {QStringLiteral("TransBtnPic2"), [](QPainter& p) {
             p.setPen(QPen(QColor(120, 120, 120), 1, Qt::DashLine));
             p.drawLine(QPointF(3, 14), QPointF(29, 14));
             Wave(p, 10, 29, 9, 5, 1.5, WaveBlue);
             DoubleArrow(p, QPointF(5.5, 3), QPointF(5.5, 21), Red, 1.3);
         }},
        {QStringLiteral("TransBtnPic3"), [](QPainter& p) {
             Line(p, QPointF(4, 3), QPointF(4, 16), QColor(120, 120, 120), 1);
             Wave(p, 9, 27, 9, 5, 1.5, WaveBlue);
             DoubleArrow(p, QPointF(4, 19.5), QPointF(28, 19.5), Red, 1.3);
         }},
        {QStringLiteral("TransBtnPic4"), [](QPainter& p) {
             Text(p, QRectF(2, 6, 10, 14), QStringLiteral("L"), 12, WaveBlue);
             Text(p, QRectF(20, 6, 10, 14), QStringLiteral("R"), 12, Red);
             // The two arcs start 180 degrees apart and share the same sweep, so they circle in
             // the same direction. Their centres differ by 2 in y, which sets them slightly apart.
             ArcArrow(p, QPointF(16, 13), 7, 160, -140, Ink, 1.3);
             ArcArrow(p, QPointF(16, 11), 7, -20, -140, Ink, 1.3);
         }},
        {QStringLiteral("TransBtnPic5"), [](QPainter& p) {
             Line(p, QPointF(3, 5), QPointF(14, 12), WaveBlue, 1.8);
             // Both lines end at (14, 12), and the arrow starts from there, so that the two inputs
             // visibly run into one.
             Line(p, QPointF(3, 19), QPointF(14, 12), Red, 1.8);
             Arrow(p, QPointF(14, 12), QPointF(23, 12), QColor(120, 40, 140), 1.8, 3.5);
             Text(p, QRectF(21, 3, 10, 10), QStringLiteral("+"), 10, Ink);
         }},
        // Tools
        {QStringLiteral("ToolsBtnPic0"), [](QPainter& p) {
             QPolygonF body;
             body << QPointF(10, 21) << QPointF(14, 3) << QPointF(18, 3) << QPointF(22, 21);
             p.setPen(Pen(QColor(90, 50, 20), 1));
             p.setBrush(QColor(190, 120, 60));
             p.drawPolygon(body);
             Line(p, QPointF(16, 18), QPointF(21, 5), Ink, 1.4);
             Box(p, QRectF(18.5, 9, 3, 3), QColor(220, 220, 230), Ink);
         }},
        {QStringLiteral("ToolsBtnPic1"), [](QPainter& p) {
             for (int i = 0; i <= 6; ++i) {
                 // Seven ticks, 45 degrees apart, run clockwise from the lower left (225 degrees)
                 // over the top (i = 3) to the lower right (-45 degrees). The remaining quarter at
                 // the bottom stays empty, as on a rotary knob.
                 const double a = Pi * (1.25 - i * 0.25);
                 Line(p, QPointF(16 + 8 * std::cos(a), 12 - 8 * std::sin(a)),
                      QPointF(16 + 10 * std::cos(a), 12 - 10 * std::sin(a)), Ink, 1);
             }
             // The gradient is centred up and to the left of the knob's own centre (16, 12), which
             // puts the highlight off centre and makes the knob look round. Points farther than 8
             // from the gradient's centre keep the last colour, because gradients pad by default.
             QRadialGradient g(QPointF(14, 10), 8);
             g.setColorAt(0, QColor(230, 230, 235));
             g.setColorAt(1, QColor(120, 120, 130));
             p.setPen(Pen(Ink, 1));
             p.setBrush(g);
             p.drawEllipse(QPointF(16, 12), 6.5, 6.5);
             Line(p, QPointF(16, 12), QPointF(20, 8), Red, 1.8);
         }},
        {QStringLiteral("ToolsBtnPic2"), [](QPainter& p) {
             QRadialGradient g(QPointF(16, 12), 10);
             g.setColorAt(0, QColor(240, 240, 250));
             g.setColorAt(0.6, QColor(170, 200, 230));
             g.setColorAt(1, QColor(210, 170, 230));
             p.setPen(Pen(QColor(100, 100, 120), 1));
             p.setBrush(g);
             p.drawEllipse(QPointF(16, 12), 9.5, 9.5);
             // Only the brush is replaced for the small inner circle; the outline pen set above is
             // still in force. It has to follow the large disc, which would cover it.
             p.setBrush(QColor(200, 200, 210));
             p.drawEllipse(QPointF(16, 12), 2.5, 2.5);
         }},
        {QStringLiteral("ToolsBtnPic3"), [](QPainter& p) {
             for (int i = 0; i < 2; ++i) {
                 // The rows start at y 4 and y 13. Box, tick and line all derive from y, with y +
                 // 3.5 as the middle of a 7 pixel box, so one change here moves a whole row.
                 const double y = 4 + i * 9;
                 Box(p, QRectF(5, y, 7, 7), Qt::white, Ink);
                 Check(p, QPointF(8.5, y + 3.5), 2.6);
                 Line(p, QPointF(15, y + 3.5), QPointF(27, y + 3.5), QColor(90, 90, 100), 1.6);
             }
         }},
        // Play
        {QStringLiteral("PlayBtnPic0"), [](QPainter& p) { Triangle(p, QPointF(11, 4), QPointF(23, 12), QPointF(11, 20), Green, Green.darker(160)); }},
        {QStringLiteral("PlayBtnPic1"), [](QPainter& p) { Triangle(p, QPointF(21, 4), QPointF(9, 12), QPointF(21, 20), Green, Green.darker(160)); }},
        {QStringLiteral("PlayBtnPic2"), [](QPainter& p) {
             Triangle(p, QPointF(11, 3), QPointF(22, 10.5), QPointF(11, 18), Qt::black, Qt::black);
             Line(p, QPointF(6, 21), QPointF(26, 21), QColor(60, 60, 200), 1.4);
         }},
        {QStringLiteral("PlayBtnPic3"), [](QPainter& p) {
             // The same triangle as in the previous picture, mirrored about the vertical centre
             // line x = 16: 11 becomes 21 and 22 becomes 10.
             Triangle(p, QPointF(21, 3), QPointF(10, 10.5), QPointF(21, 18), Qt::black, Qt::black);
             Line(p, QPointF(6, 21), QPointF(26, 21), QColor(60, 60, 200), 1.4);
         }},
        {QStringLiteral("PlayBtnPic4"), [](QPainter& p) {
             Box(p, QRectF(7, 5, 4, 14), Amber, Amber.darker(150));
             Box(p, QRectF(13, 5, 4, 14), Amber, Amber.darker(150));
             Triangle(p, QPointF(19, 6), QPointF(27, 12), QPointF(19, 18), Green, Green.darker(160));
         }},
        {QStringLiteral("PlayBtnPic5"), [](QPainter& p) { Box(p, QRectF(10, 6, 12, 12), QColor(40, 40, 60), Qt::black, 1); }},
        {QStringLiteral("PlayBtnPic6"), [](QPainter& p) {
             p.setPen(Pen(QColor(200, 90, 10), 2));
             p.setBrush(Qt::NoBrush);
             QPainterPath u;
             u.moveTo(21, 20);
             u.lineTo(21, 10);
             // The arc starts at the right end of its ellipse, (21, 10), exactly where the
             // previous line stops, and sweeps counter-clockwise over the top to (11, 10). If the
             // rectangle were moved alone, arcTo would add a connecting line to the new start.
             u.arcTo(QRectF(11, 4, 10, 12), 0, 180);
             u.lineTo(11, 17);
             p.drawPath(u);
             // The triangle covers the lower end of the path at (11, 17) and forms the arrow head,
             // so it is drawn after it.
             Triangle(p, QPointF(7, 15), QPointF(15, 15), QPointF(11, 21), QColor(200, 90, 10), QColor(200, 90, 10));
         }},
        {QStringLiteral("PlayBtnPic7"), [](QPainter& p) { LoopArrows(p, QPointF(16, 12), WaveBlue); }},
        {QStringLiteral("PlayBtnPic8"), [](QPainter& p) {
             Box(p, QRectF(2, 2, 28, 20), QColor(30, 40, 60), Qt::black, 2);
             // The screen spans y 2 to 22 and is split at y 12. The triangles sit at heights 7 and
             // 17, the middle of each half, and point in opposite directions.
             Triangle(p, QPointF(3.5, 4.5), QPointF(6.5, 7), QPointF(3.5, 9.5), SelGreen, SelGreen);
             Triangle(p, QPointF(6.5, 14.5), QPointF(3.5, 17), QPointF(6.5, 19.5), Amber, Amber);
             Line(p, QPointF(3, 12), QPointF(29, 12), QColor(90, 100, 120), 0.8);
         }},
        {QStringLiteral("PlayBtnPic9"), [](QPainter& p) {
             QRadialGradient g(QPointF(14, 10), 8);
             g.setColorAt(0, QColor(255, 120, 120));
             g.setColorAt(1, QColor(190, 0, 0));
             p.setPen(Pen(QColor(120, 0, 0), 1));
             p.setBrush(g);
             p.drawEllipse(QPointF(16, 12), 7, 7);
         }},
        {QStringLiteral("PlayBtn2Pic0"), [](QPainter& p) {
             Gear(p, QPointF(11, 12), 8, QColor(150, 150, 160));
             Text(p, QRectF(19, 4, 12, 16), QStringLiteral("N"), 12, Green);
         }},
        {QStringLiteral("PlayBtn2Pic1"), [](QPainter& p) {
             Gear(p, QPointF(11, 12), 8, QColor(150, 150, 160));
             ArcArrow(p, QPointF(24, 12), 4.5, 120, -280, Red, 1.4);
         }},
        {QStringLiteral("PlayGearBtnPic0"), [](QPainter& p) { GearLook(p, QString(QChar(0x00BD))); }},
        {QStringLiteral("PlayGearBtnPic1"), [](QPainter& p) { GearLook(p, QStringLiteral("1")); }},
        {QStringLiteral("PlayGearBtnPic2"), [](QPainter& p) { GearLook(p, QStringLiteral("2")); }},
        {QStringLiteral("PlayGearBtnPic3"), [](QPainter& p) { GearLook(p, QStringLiteral("3")); }},
        {QStringLiteral("PlayLoopBtnPic0"), [](QPainter& p) {
             LoopArrows(p, QPointF(16, 12), QColor(150, 150, 150), 1.4);
             // The text rectangle is centred on (16, 12), the same point as the arrows, and the
             // text comes second so that it stays readable over them. The next picture keeps this
             // arrangement.
             Text(p, QRectF(10, 6, 12, 12), QStringLiteral("1"), 10, Ink);
         }},
        {QStringLiteral("PlayLoopBtnPic1"), [](QPainter& p) {
             LoopArrows(p, QPointF(16, 12), Green, 2.2);
             // U+221E is the infinity sign, written as a code point so that the source encoding
             // does not matter.
             Text(p, QRectF(9, 6, 14, 12), QString(QChar(0x221E)), 11, Green.darker(130));
         }},
        {QStringLiteral("PlayPauseBtnPic0"), [](QPainter& p) {
             // The bars cover x 10 to 14.5 and 17.5 to 22, which is symmetric about the canvas
             // centre at x 16.
             Box(p, QRectF(10, 5, 4.5, 14), Amber, Amber.darker(150));
             Box(p, QRectF(17.5, 5, 4.5, 14), Amber, Amber.darker(150));
         }},
        {QStringLiteral("PlayPauseBtnPic1"), [](QPainter& p) {
             Box(p, QRectF(9, 5, 3, 14), Amber, Amber.darker(150));
             Triangle(p, QPointF(14, 5), QPointF(24, 12), QPointF(14, 19), Amber, Amber.darker(150));
         }},
        // View
        {QStringLiteral("ViewBtnPic0"), [](QPainter& p) {
             p.setPen(QPen(Ink, 1, Qt::DashLine));
             // drawRect fills with the current brush; clearing it keeps the face visible inside
             // the dashed frame.
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(3, 3, 16, 12));
             Magnifier(p, QPointF(19, 13), 4.5);
         }},
        {QStringLiteral("ViewBtnPic1"), [](QPainter& p) {
             Magnifier(p, QPointF(11, 10), 6, QChar(0x00B1));
             Pointer(p, QPointF(21, 9), 1);
         }},
        {QStringLiteral("ViewBtnPic2"), [](QPainter& p) { Magnifier(p, QPointF(13, 10), 6.5, QLatin1Char('+')); }},
        {QStringLiteral("ViewBtnPic3"), [](QPainter& p) { Magnifier(p, QPointF(13, 10), 6.5, QLatin1Char('-')); }},
        {QStringLiteral("ViewBtnPic4"), [](QPainter& p) {
             Magnifier(p, QPointF(18, 10), 5.5);
             ArcArrow(p, QPointF(9, 13), 5, 0, 200, Red, 1.4);
         }},
        {QStringLiteral("ViewBtnPic5"), [](QPainter& p) { Text(p, QRectF(1, 2, 30, 20), QStringLiteral("1:1"), 12, WaveBlue); }},
        {QStringLiteral("ViewBtnPic6"), [](QPainter& p) {
             Line(p, QPointF(3.5, 3), QPointF(3.5, 21), Ink, 1.4);
             Line(p, QPointF(28.5, 3), QPointF(28.5, 21), Ink, 1.4);
             // The wave and the arrow below it both run from x 5 to 27, leaving 1.5 pixels to the
             // upright lines on either side.
             Wave(p, 5, 27, 9, 4.5, 3, WaveBlue);
             DoubleArrow(p, QPointF(5, 18.5), QPointF(27, 18.5), Red, 1.2);
         }},
        {QStringLiteral("ViewBtnPic7"), [](QPainter& p) {
             SelBand(p, QRectF(3, 4, 16, 16));
             Wave(p, 3, 19, 12, 5, 2, WaveBlue);
             Magnifier(p, QPointF(22, 9), 4.5);
         }},
        {QStringLiteral("ViewBtnPic8"), [](QPainter& p) {
             Flag(p, QPointF(7, 20), 16, Red);
             Magnifier(p, QPointF(20, 10), 5.5);
         }},
        {QStringLiteral("ViewBtnPic9"), [](QPainter& p) {
             DoubleArrow(p, QPointF(3, 12), QPointF(29, 12), WaveBlue, 1.6);
             for (int i = 0; i < 3; ++i)
                 Line(p, QPointF(13 + i * 3, 6), QPointF(13 + i * 3, 18), Ink, 1.3);
         }},
        // Select
        {QStringLiteral("SelectBtnPic0"), [](QPainter& p) {
             p.setPen(QPen(Green.darker(130), 1, Qt::DashLine));
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(5, 4, 22, 16));
             Cross(p, QPointF(16, 12), 5);
         }},
        {QStringLiteral("SelectBtnPic1"), [](QPainter& p) {
             SelBand(p, QRectF(4, 4, 16, 16));
             // The wave reaches past the band on both sides, so just its middle looks selected.
             // The pointer is drawn last to stay on top of both.
             Wave(p, 3, 29, 12, 5, 2.5, WaveBlue, nullptr, 1);
             Pointer(p, QPointF(18, 8), 1.1);
         }},
        {QStringLiteral("SelectBtnPic2"), [](QPainter& p) {
             SelBand(p, QRectF(10, 4, 19, 16));
             Text(p, QRectF(3, 1, 12, 22), QStringLiteral("["), 20, Green.darker(150));
             Pointer(p, QPointF(9, 9), 1);
         }},
        {QStringLiteral("SelectBtnPic3"), [](QPainter& p) {
             // This picture mirrors the previous one about x = 16: the band from 10 to 29 becomes
             // 3 to 22, and the bracket's rectangle moves from 3 to 15 over to 17 to 29. The
             // pointer keeps its direction and is just moved.
             SelBand(p, QRectF(3, 4, 19, 16));
             Text(p, QRectF(17, 1, 12, 22), QStringLiteral("]"), 20, Green.darker(150));
             Pointer(p, QPointF(22, 9), 1);
         }},
        {QStringLiteral("SelectBtnPic4"), [](QPainter& p) {
             SelBand(p, QRectF(14, 4, 14, 16));
             ArcArrow(p, QPointF(10, 13), 5.5, 0, 200, Red, 1.5);
         }},
        {QStringLiteral("SelectBtnPic5"), [](QPainter& p) {
             SelBand(p, QRectF(2, 3, 28, 18));
             Wave(p, 2, 30, 12, 7, 3, WaveBlue);
         }},
        {QStringLiteral("SelectBtnPic6"), [](QPainter& p) {
             Box(p, QRectF(4, 3, 24, 15), SelGreen, Ink, 1);
             Wave(p, 5, 27, 10.5, 5, 2, WaveBlue, nullptr, 1);
             Line(p, QPointF(12, 21), QPointF(20, 21), Ink, 2);
         }},
        {QStringLiteral("SelectBtnPic7"), [](QPainter& p) {
             SelBand(p, QRectF(3, 4, 15, 16));
             Triangle(p, QPointF(18, 6), QPointF(28, 12), QPointF(18, 18), Green, Green.darker(160));
         }},
        {QStringLiteral("SelectBtnPic8"), [](QPainter& p) {
             SelBand(p, QRectF(12, 4, 16, 16));
             Flag(p, QPointF(9, 20), 16, Red);
         }},
    };
    return pictures;
}

// The pictures of the document windows' pop-up toolbar buttons (index mod 10).
const QHash<QString, Draw>& PopupPictures()
{
    // Works like the main table, but the canvas is 24 by 20, so drawings cannot be moved between
    // the tables without new coordinates. The groups hold indexes 0 to 4 and 0 to 7; the remaining
    // last digits have no entry and yield a null image in Picture.
    static const QHash<QString, Draw> pictures = {
        {QStringLiteral("FlagToolBtnPic0"), [](QPainter& p) { Triangle(p, QPointF(8, 4), QPointF(17, 10), QPointF(8, 16), Green, Qt::white); }},
        {QStringLiteral("FlagToolBtnPic1"), [](QPainter& p) { Magnifier(p, QPointF(10, 8.5), 5); }},
        {QStringLiteral("FlagToolBtnPic2"), [](QPainter& p) {
             Flag(p, QPointF(7, 18), 14, Red);
             Text(p, QRectF(12, 2, 11, 12), QStringLiteral("+"), 12, Qt::white);
         }},
        {QStringLiteral("FlagToolBtnPic3"), [](QPainter& p) {
             Text(p, QRectF(1, 3, 18, 14), QStringLiteral("123"), 8, Qt::white);
             Triangle(p, QPointF(18, 9), QPointF(23, 9), QPointF(20.5, 12), Qt::white, Qt::white);
         }},
        {QStringLiteral("FlagToolBtnPic4"), [](QPainter& p) {
             p.setPen(QPen(Qt::white, 1, Qt::DashLine));
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(3, 3, 18, 14));
             // The cross is centred on (12, 10), which is the middle of both the dashed frame and
             // the canvas.
             Cross(p, QPointF(12, 10), 4, Red, 2);
         }},
        {QStringLiteral("BmToolBtnPic0"), [](QPainter& p) {
             Flag(p, QPointF(4, 18), 15, Red);
             Triangle(p, QPointF(11, 5), QPointF(20, 10.5), QPointF(11, 16), Green, Qt::white);
         }},
        {QStringLiteral("BmToolBtnPic1"), [](QPainter& p) {
             SelBand(p, QRectF(9, 3, 13, 14));
             Flag(p, QPointF(5, 18), 15, Red);
         }},
        {QStringLiteral("BmToolBtnPic2"), [](QPainter& p) {
             Flag(p, QPointF(4, 18), 15, Red);
             Magnifier(p, QPointF(14, 8), 4);
         }},
        {QStringLiteral("BmToolBtnPic3"), [](QPainter& p) { Pencil(p, QPointF(4, 17), 18, -35); }},
        {QStringLiteral("BmToolBtnPic4"), [](QPainter& p) {
             const QColor colours[4] = {Red, Green, QColor(30, 60, 220), QColor(250, 220, 0)};
             // The remainder selects the column and the integer division selects the row, so the
             // dots fill a 2 by 2 grid row by row: (7, 6), (17, 6), (7, 14), (17, 14). The loop
             // bound has to match the length of the colour array.
             for (int i = 0; i < 4; ++i) {
                 p.setPen(Pen(Qt::black, 0.6));
                 p.setBrush(colours[i]);
                 p.drawEllipse(QPointF(7 + (i % 2) * 10, 6 + (i / 2) * 8), 3.6, 3.6);
             }
         }},
        {QStringLiteral("BmToolBtnPic5"), [](QPainter& p) {
             Line(p, QPointF(3, 17.5), QPointF(21, 17.5), Qt::white, 1.2);
             DoubleArrow(p, QPointF(12, 2), QPointF(12, 16), Qt::white, 1.3);
         }},
        {QStringLiteral("BmToolBtnPic6"), [](QPainter& p) { Star(p, QPointF(12, 10), 7.5, QColor(255, 215, 0)); }},
        {QStringLiteral("BmToolBtnPic7"), [](QPainter& p) {
             Box(p, QRectF(7, 6, 10, 12), QColor(210, 210, 220), Ink, 1);
             // The lid ends at y 6, where the body begins, and is 2 pixels wider on either side.
             Box(p, QRectF(5, 3.5, 14, 2.5), QColor(160, 160, 170), Ink);
             for (int i = 0; i < 3; ++i)
                 Line(p, QPointF(9.5 + i * 2.5, 8), QPointF(9.5 + i * 2.5, 16), Ink, 0.8);
         }},
    };
    return pictures;
}

// The single test that separates pop-up groups from main window groups. Size, face, drawing table
// and index folding all depend on it, so a new pop-up group has to be added here as well as to its
// table. The comparison is exact and case-sensitive.
bool IsPopupArray(const QString& arrayName)
{
    return arrayName == QLatin1String("FlagToolBtnPic") || arrayName == QLatin1String("BmToolBtnPic");
}

} // namespace

// Depends on the group alone, so that callers can lay out a button without drawing it. An unknown
// name also gets 32 by 24; a valid size therefore does not mean that a picture exists. The table
// coordinates are fixed for these sizes and are not scaled.
QSize ButtonArt::PictureSize(const QString& arrayName)
{
    return IsPopupArray(arrayName) ? QSize(24, 20) : QSize(32, 24);
}

// Builds the key, finds the drawing function and runs it over a freshly painted face. The result
// is a null QImage if the group or index has no drawing, which callers can test with isNull.
// Nothing is cached: each successful call paints a new image.
QImage ButtonArt::Picture(const QString& arrayName, int index)
{
    const bool popup = IsPopupArray(arrayName);
    // Pop-up indexes are reduced to their last digit, so BmToolBtnPic with 13 looks up
    // BmToolBtnPic3. Main window indexes are used as they are: FileBtnPic with 8 finds nothing. A
    // negative index keeps its minus sign in both cases and finds nothing either.
    const QString key = arrayName + QString::number(popup ? index % 10 : index);
    const QHash<QString, Draw>& table = popup ? PopupPictures() : Pictures();
    auto it = table.constFind(key);
    // Leaves before any image or painter is made, so an unknown key costs no drawing.
    if (it == table.constEnd())
        return QImage();
    const QSize size = PictureSize(arrayName);
    QImage img(size, QImage::Format_RGB32);
    // The painter is declared after the image and is therefore destroyed before it; a QPainter
    // must not outlive the device it paints on.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A new QImage has uninitialised pixels, so the face goes down first and the drawing is laid
    // over it. The order cannot be swapped without hiding the picture.
    if (popup)
        PopupFace(p, size);
    else
        Face(p, size, Tint(arrayName));
    (*it)(p);
    return img;
}

// Draws the icon in a fixed 32 by 32 coordinate system and scales it to the requested square. The
// size must be positive, since otherwise QImage is null and there is nothing to paint on.
QImage ButtonArt::ProgramIcon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    // The corners outside the rounded square are not painted later. They need an alpha channel and
    // this explicit clearing, or they would show whatever was in memory.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Dividing by 32.0 keeps the fraction: size 48 gives a factor of 1.5, where integer division
    // would give 1. The scale has to be set before drawing, and it stretches line widths, gradient
    // and shapes alike.
    p.scale(size / 32.0, size / 32.0);
    QLinearGradient g(0, 0, 0, 32);
    g.setColorAt(0, QColor(40, 80, 170));
    g.setColorAt(1, QColor(15, 30, 80));
    p.setPen(QPen(QColor(10, 20, 50), 1));
    p.setBrush(g);
    // The half-unit inset makes room for the outline. A pen of width 1 is centred on the edge, so
    // the stroke fills exactly 0 to 32 and is not clipped.
    p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 6, 6);
    SelBand(p, QRectF(9, 5, 10, 22));
    // The envelope rises from 0.35 at t = 0 to 1 in the middle and falls back to 0.35, so the wave
    // is tallest at the centre of the icon. It follows the band in order to run across it.
    Wave(p, 3, 29, 16, 9, 3, QColor(255, 220, 40), [](double t) { return 0.35 + 0.65 * std::sin(Pi * t); }, 1.8);
    return img;
}

// Sets the default icon for the application's windows that have none of their own. It must be
// called after the QGuiApplication object exists, because QPixmap depends on it. One 32 pixel
// image is supplied.
void ButtonArt::InstallProgramIcon()
{
    QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(ProgramIcon(32))));
}

// Draws a small selector picture for two channels: 0 marks both, 1 the upper and 2 the lower. With
// other values neither is marked and both waves stay grey.
QImage ButtonArt::ChannelChoice(int which)
{
    QImage img(20, 16, QImage::Format_RGB32);
    // Fills the whole image first, because the bands cover just part of it and new QImage pixels
    // are uninitialised.
    img.fill(QColor(236, 236, 240));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Two stacked channels: the chosen ones on a selected band, the others grey.
    for (int chan : {1, 2}) {
        const bool chosen = which == 0 || which == chan;
        // Bands are 6.5 high, so the upper one covers y 1 to 7.5 and the lower one 8.5 to 15. That
        // leaves a one pixel gap between them and a one pixel margin at the top and bottom of the
        // 16 pixel image.
        const double top = chan == 1 ? 1 : 8.5;
        if (chosen)
            SelBand(p, QRectF(1, top, 18, 6.5));
        // The midline is half a band height below the top, at 4.25 and 11.75. The wave is drawn
        // after the band so that it stays visible on a chosen channel.
        Wave(p, 2, 18, top + 3.25, 2.6, 2, chosen ? WaveBlue : QColor(160, 160, 168));
    }
    return img;
}
