// The equaliser's pictures on their own: where band columns and gain steps lie,
// and what each drawing leaves in the image.

#include "effects/equalizer/EqPicture.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

constexpr QRgb RedRgb = 0xFF0000, StripGreyRgb = 0xC0C0C0;

// The mask drops the alpha byte, so an opaque 0xFFFF0000 compares equal to RedRgb.
QRgb At(const EqPicture& p, int x, int y) { return p.Image.pixel(x, y) & 0xFFFFFF; }

// Labels as the window draws them for count bands.
std::vector<QImage> Labels(int32_t count)
{
    std::vector<QImage> labels;
    // The edges are plain rising numbers, 20, 40, 60 for three bands; the tests look at columns
    // and bars, not at the label text.
    std::vector<int32_t> edges(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        edges[size_t(i)] = 20 * (i + 1);
    BandLabelsDraw(edges, labels);
    return labels;
}

TEST(EqPictureGeometry, EveryColumnMiddleIsItsOwnBandAndTheEdgesClamp)
{
    const EqPicture p(nullptr, 480, 130, Qt::white);
    // 7, 33 and 50 don't divide 480 evenly (50 bands are 9.6 pixels each), so rounded column
    // borders are covered too.
    for (int32_t count : {2, 3, 7, 8, 33, 50}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(p.ColumnLeft(1, count), 0);
        EXPECT_NEAR(p.ColumnRight(count, count), 480, 1);
        for (int32_t b = 1; b <= count; ++b) {
            const int left = p.ColumnLeft(b, count), right = p.ColumnRight(b, count);
            ASSERT_LT(left, right) << b;
            // The middle is probed because a border pixel could fall to either neighbour once the
            // borders are rounded.
            EXPECT_EQ(p.BandAt((left + right) / 2, count), b);
        }
        EXPECT_EQ(p.BandAt(-40, count), 1);
        EXPECT_EQ(p.BandAt(10000, count), count);
    }
    // No bands yet: one column over the whole picture.
    EXPECT_EQ(p.ColumnWidth(0), 480.0);
    // A count of zero must still give band 1, not divide by zero or return band 0.
    EXPECT_EQ(p.BandAt(300, 0), 1);
}

TEST(EqPictureGeometry, EveryStepIsReadBackFromTheHeightItIsDrawnAt)
{
    const EqPicture p(nullptr, 480, 130, Qt::white);
    int previous = -1;
    // 101 steps share 130 rows, so each can have a row of its own; if two shared one, StepAt could
    // not tell them apart.
    for (int32_t step = 50; step >= -50; --step) {
        SCOPED_TRACE(step);
        const int y = p.StepY(step);
        EXPECT_GT(y, previous); // lower steps stand lower
        EXPECT_EQ(p.StepAt(y), step);
        previous = y;
    }
    EXPECT_GT(p.StepY(-50), 125);
    EXPECT_LT(p.StepY(50), 5);
}

TEST(EqPictureDrawing, EachBandHasOneBarAtItsStepAndNoOtherRed)
{
    const std::vector<std::vector<int32_t>> cases = {
        {50, -50}, {7, 7, 7}, {0, 25, -33, 50, -50, 12, 7, -7}, std::vector<int32_t>(50, -20)};
    for (const auto& steps : cases) {
        const int32_t count = int32_t(steps.size());
        SCOPED_TRACE(count);
        EqPicture p(nullptr, 480, 130, Qt::white);
        p.DrawSteps(steps, Labels(count));
        for (int32_t b = 1; b <= count; ++b) {
            const int x = (p.ColumnLeft(b, count) + p.ColumnRight(b, count)) / 2;
            std::vector<int> red;
            for (int y = 0; y < 130; ++y)
                if (At(p, x, y) == RedRgb)
                    red.push_back(y);
            const int y = p.StepY(steps[size_t(b - 1)]);
            // Three rows about the step's height, cut by the picture's edge.
            std::vector<int> want;
            // A bar centred on row 0 keeps only rows 0 and 1, and one on row 129 only rows 128 and
            // 129.
            for (int r = std::max(y - 1, 0); r <= std::min(y + 1, 129); ++r)
                want.push_back(r);
            // Comparing the whole list catches a missing row as well as stray red elsewhere in the
            // column.
            EXPECT_EQ(red, want) << "band " << b;
        }
    }
}

TEST(EqPictureDrawing, ColumnsAlternateWhiteAndGreyUnderTheLabels)
{
    EqPicture p(nullptr, 480, 112, Qt::white);
    const std::vector<bool> none(6, false);
    p.DrawStops(none, Labels(6));
    for (int32_t b = 1; b <= 6; ++b) {
        // Between the caption row and the labels, away from any bar.
        const int x = p.ColumnLeft(b, 6) + 20;
        EXPECT_EQ(At(p, x, 30), b % 2 ? 0xFFFFFFu : 0xE0E0E0u) << b;
    }
}

TEST(EqPictureDrawing, StripMarkOutlinesOnlyThePlayedBandsColumn)
{
    const struct {
        int32_t band, count;
    } cases[] = {{1, 8}, {5, 8}, {8, 8}, {2, 2}, {37, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.band) + " of " + std::to_string(c.count));
        EqPicture p(nullptr, 480, 26, QColor(0xC0, 0xC0, 0xC0));
        p.DrawStripText(QStringLiteral(" Processing bands. Please wait..."));
        // The text is drawn first on purpose: the pixel check below passes only if marking a band
        // also wipes it.
        p.DrawStripMark(c.band, c.count);
        // ColumnRight is the first pixel past the column: with 8 bands, band 1 spans 0 to 60 and
        // its outline stands at 0 and 59.
        const int left = p.ColumnLeft(c.band, c.count), right = p.ColumnRight(c.band, c.count) - 1;
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < 480; ++x) {
                // The x limits keep the top and bottom rows from counting as outline outside the
                // column.
                const bool edge = (x == left || x == right || y == 0 || y == 25) && x >= left && x <= right;
                ASSERT_EQ(At(p, x, y), edge ? RedRgb : StripGreyRgb) << x << "," << y;
            }
    }
}

TEST(EqPictureDrawing, StripTextIsPrintedOnGrey)
{
    // The picture starts white, so any strip grey found must come from DrawStripText.
    EqPicture p(nullptr, 480, 26, Qt::white);
    p.DrawStripText(QStringLiteral(" Click on this picture to play preview of each band for 2 seconds."));
    int dark = 0, grey = 0;
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 480; ++x) {
            // Strip grey has a brightness of 192, so only text pixels fall below 96.
            dark += qGray(p.Image.pixel(x, y)) < 96;
            grey += At(p, x, y) == StripGreyRgb;
        }
    EXPECT_GT(dark, 100);
    EXPECT_GT(grey, 480 * 26 / 2);
    // The top right corner shows that the grey reaches the picture's end, not just behind the
    // text.
    EXPECT_EQ(At(p, 479, 0), StripGreyRgb);
}

} // namespace
