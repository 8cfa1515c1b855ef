/*
 * Paints opaque RGB32 images from constants: one routine serves both posts and differs only in the
 * side column that gets the hook colour, while the flag is read from a character map.
 */
#include "editor_window/OverlayArt.h"

namespace {

constexpr int PostWidth = 3;
constexpr int PostHeight = 65;
constexpr int HookRows = 3;

const QRgb PostBar = qRgb(20, 20, 20);
const QRgb PostHook = qRgb(0, 120, 40);
const QRgb Back = qRgb(255, 255, 255);

// inward: the column the head and foot reach into, toward the selection.
QImage Post(int inward)
{
    QImage img(PostWidth, PostHeight, QImage::Format_RGB32);
    img.fill(Back);
    for (int y = 0; y < PostHeight; ++y)
        img.setPixel(1, y, PostBar);
    // One pass colours both ends by mirroring: y = 2 sets row 2 and row 62 of the 65.
    for (int y = 0; y < HookRows; ++y) {
        img.setPixel(inward, y, PostHook);
        img.setPixel(inward, PostHeight - 1 - y, PostHook);
    }
    return img;
}

} // namespace

QImage OverlayArt::SelStartPost() { return Post(2); }

QImage OverlayArt::SelEndPost() { return Post(0); }

QImage OverlayArt::SelFlagSquare()
{
    // Each row needs all ten characters, as the loop reads columns 0 to 9; a character other than
    // '#' or 'R' becomes background.
    static const char* const rows[10] = {
        "          ",
        " #RRRRR   ",
        " #RRRRRR  ",
        " #RRRRRRR ",
        " #RRRRRR  ",
        " #RRRRR   ",
        " #        ",
        " #        ",
        " #        ",
        "###       ",
    };
    QImage img(10, 10, QImage::Format_RGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const char c = rows[y][x];
            img.setPixel(x, y, c == '#' ? qRgb(40, 40, 40) : c == 'R' ? qRgb(220, 30, 30) : Back);
        }
    return img;
}
