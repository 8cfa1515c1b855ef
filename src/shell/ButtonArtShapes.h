#pragma once
// Drawing pieces of the button pictures: faces, waves, arrows and small symbols,
// in the pictures' pixel coordinates.

#include <QColor>
#include <QPainter>
#include <QString>

#include <functional>

namespace art {

inline const QColor Ink(30, 30, 40);
inline const QColor WaveBlue(20, 70, 190);
inline const QColor Red(210, 30, 30);
inline const QColor Green(20, 150, 40);
inline const QColor SelGreen(120, 200, 130);
inline const QColor Amber(230, 150, 20);
inline const QColor PopupBack(128, 128, 255); // the pop-up toolbars' button colour

void Face(QPainter& p, QSize size, const QColor& tint);
void PopupFace(QPainter& p, QSize size);
QPen Pen(const QColor& c, double w = 1.2);
// A wave from x0 to x1 around yc; env(t) scales the amplitude over t in 0..1.
void Wave(QPainter& p, double x0, double x1, double yc, double amp, double cycles, const QColor& c,
          const std::function<double(double)>& env = nullptr, double width = 1.2);
// A fixed jagged line standing for noise.
void Noise(QPainter& p, double x0, double x1, double yc, double amp, const QColor& c, unsigned seed = 7);
void Line(QPainter& p, QPointF a, QPointF b, const QColor& c, double w = 1.2);
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c, double w = 1.5, double head = 3.5);
void DoubleArrow(QPainter& p, QPointF a, QPointF b, const QColor& c, double w = 1.3);
void ArcArrow(QPainter& p, QPointF center, double r, double a0, double sweep, const QColor& c, double w = 1.6);
void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c, const QColor& fill, const QColor& edge);
void Box(QPainter& p, QRectF r, const QColor& fill, const QColor& edge, double radius = 0);
void Text(QPainter& p, QRectF r, const QString& s, int pixelSize, const QColor& c, bool bold = true);
void Page(QPainter& p, QRectF r, const QColor& fill = Qt::white);
void Star(QPainter& p, QPointF c, double r, const QColor& fill);
void Cross(QPainter& p, QPointF c, double r, const QColor& color = Red, double w = 2.2);
void Check(QPainter& p, QPointF c, double s, const QColor& color = Green);
void Floppy(QPainter& p, QRectF r, const QColor& body);
void Folder(QPainter& p, QRectF r);
void Clipboard(QPainter& p, QRectF r);
// sign: none, '+', '-' or the plus-minus sign.
void Magnifier(QPainter& p, QPointF c, double r, QChar sign = QChar());
void Speaker(QPainter& p, QPointF at, double s);
void Flag(QPainter& p, QPointF foot, double h, const QColor& c);
void SelBand(QPainter& p, QRectF r);
void Pointer(QPainter& p, QPointF tip, double s = 1);
void Pencil(QPainter& p, QPointF tip, double len, double angleDeg);
void Gear(QPainter& p, QPointF c, double r, const QColor& color);
void LoopArrows(QPainter& p, QPointF c, const QColor& color, double w = 1.8);
// A gear with the speed factor beside it.
void GearLook(QPainter& p, const QString& factor);
// Envelopes for Wave.
double Down(double t);
double Up(double t);

} // namespace art
