/*
 * Paints the waveform straight into the scan lines of a 32-bit image. PaintWaveChannel maps
 * samples to pixels through WavePixelOf and draws with the span and line helpers, which clip to
 * the image themselves. The background is made separately and must already be in the image, since
 * painting a channel erases nothing.
 */
#include "editor_window/WaveViewPainter.h"

#include "storage/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

void setPixel(QImage& img, int32_t x, int32_t y, QRgb c)
{
    if (x >= 0 && y >= 0 && x < img.width() && y < img.height())
        reinterpret_cast<QRgb*>(img.scanLine(y))[x] = c;
}

// The ends may come in either order. A span wholly above or below the image leaves top greater
// than bottom, so nothing is drawn.
void verticalSpan(QImage& img, int32_t x, int32_t ya, int32_t yb, QRgb c)
{
    if (x < 0 || x >= img.width())
        return;
    const int32_t top = std::max(std::min(ya, yb), 0);
    const int32_t bottom = std::min(std::max(ya, yb), img.height() - 1);
    for (int32_t y = top; y <= bottom; ++y)
        reinterpret_cast<QRgb*>(img.scanLine(y))[x] = c;
}

void horizontalSpan(QImage& img, int32_t y, int32_t xa, int32_t xb, QRgb c)
{
    if (y < 0 || y >= img.height())
        return;
    const int32_t left = std::max(std::min(xa, xb), 0);
    const int32_t right = std::min(std::max(xa, xb), img.width() - 1);
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int32_t x = left; x <= right; ++x)
        row[x] = c;
}

// Bresenham's line; the points are near the image, so each pixel is clipped alone.
void line(QImage& img, int32_t x0, int32_t y0, int32_t x1, int32_t y1, QRgb c)
{
    // 64-bit differences, because WavePixelOf can return values at both ends of the 32-bit range.
    const int64_t dx = std::llabs(int64_t(x1) - x0);
    const int64_t dy = -std::llabs(int64_t(y1) - y0);
    const int32_t sx = x0 < x1 ? 1 : -1;
    const int32_t sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy;
    for (;;) {
        setPixel(img, x0, y0, c);
        if (x0 == x1 && y0 == y1)
            return;
        // Both tests use the same e2, so one pass can step in x and y together and make a diagonal
        // move.
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Relies on the bar styles being consecutive, 2 to 5, in WaveDrawStyle.
bool hasBars(int32_t style) { return style >= BarGraph && style <= UniformBarAndLineGraph; }
bool hasLines(int32_t style) { return style == LineGraph || style == BarAndLineGraph || style == UniformBarAndLineGraph; }
bool uniformBars(int32_t style) { return style == UniformBarGraph || style == UniformBarAndLineGraph; }

int channelPart(double fraction, int base) { return std::clamp(int(RoundHalfEven(fraction * base)), 0, 255); }

} // namespace

QImage WaveBackgroundGradient(int32_t w, int32_t h, QRgb base)
{
    // At least one pixel each way, since a QImage of zero size is null and has no scan lines.
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    img.fill(base);
    const int r = qRed(base), g = qGreen(base), b = qBlue(base);
    for (int32_t i = 0; i < h; ++i) {
        const double t = 0.1 * i / h;
        const double red = 1 - std::abs(i - h / 2.0) * 0.2 / h;
        horizontalSpan(img, i, 0, w, qRgb(channelPart(red, r), channelPart(1 - t, g), channelPart(t + 0.9, b)));
    }
    return img;
}

void PaintWaveChannel(QImage& img, const std::vector<int32_t>& positions, const std::vector<int16_t>& values,
                      int32_t viewFrom, const WaveGeometry& g, int32_t style, const WaveColors& colors)
{
    // Guards against lists of unequal length; the surplus is ignored.
    const size_t n = std::min(positions.size(), values.size());
    auto xOf = [&](size_t j) { return WavePixelOf((double(positions[j]) - viewFrom) * g.XScale); };
    auto yOf = [&](size_t j) { return WavePixelOf(g.CenterY - values[j] * g.YScale); };

    if (hasBars(style)) {
        const bool uniform = uniformBars(style);
        for (size_t j = 0; j < n; ++j) {
            const double d = values[j] * g.YScale;
            // With CenterY 150, YScale 0.5 and value 100, d is 50: a plain bar covers rows 100 to
            // 150, a uniform one 100 to 200.
            verticalSpan(img, xOf(j), WavePixelOf(uniform ? g.CenterY + d : g.CenterY), WavePixelOf(g.CenterY - d),
                         colors.Bars);
        }
    }
    horizontalSpan(img, WavePixelOf(g.CenterY), 0, g.WavePicWidth, colors.CenterLine);
    if (!hasLines(style) || n == 0)
        return;
    // Dots mark the samples once a sample is wider than a pixel; the last one gets none.
    const bool dots = style == LineGraph && 1 / g.XScale < 1;
    // The first pass joins sample 0 to itself, so a single sample still shows as one pixel.
    size_t prev = 0;
    for (size_t j = 0; j < n; ++j) {
        const int32_t x0 = xOf(prev), y0 = yOf(prev);
        line(img, x0, y0, xOf(j), yOf(j), colors.Lines);
        // The dot goes on the start of the line after it is drawn, because the next line will
        // paint over this one's end.
        if (dots)
            setPixel(img, x0, y0, colors.Bars);
        prev = j;
    }
}

// Blanks the rows that WaveGeometryFor leaves free above the wave band.
void PaintFreqStripBlank(QImage& img, int32_t wavePicWidth)
{
    for (int32_t y = 0; y < FreqStripRows; ++y)
        horizontalSpan(img, y, 0, wavePicWidth, qRgb(0, 0, 0));
}
