#pragma once
// The pointers of the mouse modes other than selecting, drawn in code: the seven
// images the window keeps in HiddenContainerPic (SelStartMouseImg, SelEndMouseImg,
// DrawMouseImg, ZoomStartMouseImg, ZoomEndMouseImg, ZoomInMouseImg, PanMouseImg).
// Each is 32 x 32 pixels, transparent around a dark outline so it reads on light and
// dark waveform backgrounds alike.

#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QString>

enum class PointerShape { SelStart, SelEnd, Draw, ZoomStart, ZoomEnd, ZoomIn, Pan };

inline constexpr PointerShape AllPointerShapes[] = {PointerShape::SelStart,  PointerShape::SelEnd,
                                                    PointerShape::Draw,      PointerShape::ZoomStart,
                                                    PointerShape::ZoomEnd,   PointerShape::ZoomIn,
                                                    PointerShape::Pan};

namespace PointerArt {

// The image control's name ("ZoomStartMouseImg").
QString Name(PointerShape shape);
// The picture, ARGB32, 32 x 32.
QImage Picture(PointerShape shape);
// The pixel of the picture that points: the sample edge for the selection and zoom
// ends, the pencil's tip, the lens centre, the grab point.
QPoint HotSpot(PointerShape shape);
QCursor Cursor(PointerShape shape);

} // namespace PointerArt
