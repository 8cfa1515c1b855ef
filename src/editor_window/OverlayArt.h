#pragma once
// The pictures of the selection posts and the selection flag square, drawn in code
// pixel by pixel (they are too small for smooth shapes).

#include <QImage>

class OverlayArt {
public:
    // 3 x 65: a bar on the start (or end) sample's column with a foot and a head
    // turned into the selection, so the two posts read as "[" and "]".
    static QImage SelStartPost();
    static QImage SelEndPost();
    // 10 x 10: a small red flag on a pole, on white.
    static QImage SelFlagSquare();
};
