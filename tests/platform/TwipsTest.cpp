// Twips and pixels on a device whose two axes have different resolutions.

#include "platform/Twips.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// A paint device of 120 dots per inch across (12 twips a pixel) and 192 down (7.5).
QImage Device()
{
    QImage img(1, 1, QImage::Format_RGB32);
    img.setDotsPerMeterX(4724);
    img.setDotsPerMeterY(7559);
    return img;
}

TEST(Twips, EachAxisByItsOwnResolutionRoundingHalvesToEven)
{
    const QImage d = Device();
    ASSERT_EQ(d.logicalDpiX(), 120);
    ASSERT_EQ(d.logicalDpiY(), 192);
    EXPECT_DOUBLE_EQ(TwipsPerPixelX(d), 12);
    EXPECT_DOUBLE_EQ(TwipsPerPixelY(d), 7.5);

    struct Case {
        double twips;
        int32_t x, y;
    };
    // Across, 18 and 30 twips are 1.5 and 2.5 pixels; down, 11.25 and 18.75 twips are.
    for (const Case& c : {Case{18, 2, 2}, Case{30, 2, 4}, Case{11.25, 1, 2}, Case{18.75, 2, 2}, Case{555, 46, 74}}) {
        SCOPED_TRACE(c.twips);
        EXPECT_EQ(PixelsX(d, c.twips), c.x);
        EXPECT_EQ(PixelsY(d, c.twips), c.y);
    }

    // Down, 1 and 3 pixels are 7.5 and 22.5 twips.
    EXPECT_EQ(TwipsY(d, 1), 8);
    EXPECT_EQ(TwipsY(d, 3), 22);
    EXPECT_EQ(TwipsY(d, 5), 38);
    EXPECT_EQ(TwipsX(d, 5), 60);
}

} // namespace
