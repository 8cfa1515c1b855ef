/*
 * Turns picture size and view length into scales, keeps a view inside its document and picks the
 * samples to visit. A redraw clamps the view first, derives the geometry from it, and passes the
 * resulting XScale to the sampling grid. WavePixelOf then turns the painter's coordinates into
 * pixels.
 */
#include "editor_window/WaveViewGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

WaveGeometry WaveGeometryFor(int32_t picWidth, int32_t picHeight, int32_t viewLen, int32_t bits, bool bmVisible,
                             bool frqScaleVisible)
{
    WaveGeometry g;
    g.WavePicWidth = picWidth;
    const double h = picHeight;
    const double strip = FreqStripRows;
    // For height 301 with both bands shown, WaveHeight is 200 - 21 = 179, BmHeight is 100 and
    // CenterY is 89.5 + 21 = 110.5.
    if (bmVisible) {
        g.WaveHeight = (h - 1) * 2 / 3 - (frqScaleVisible ? strip : 0);
        g.BmHeight = (h - 1) / 3;
        g.BmBaseY = h;
    } else if (frqScaleVisible) {
        g.WaveHeight = h - 1 - strip;
        g.BmHeight = h;
        g.BmBaseY = h + 1;
    } else {
        g.WaveHeight = h - 1;
        g.BmHeight = h + 1;
        g.BmBaseY = h;
    }
    g.CenterY = g.WaveHeight / 2 + (frqScaleVisible ? strip : 0);
    // The floor keeps the scale positive when the picture is too low to leave any wave band.
    g.YScale = std::max(g.WaveHeight / (bits == 8 ? 256.0 : 65536.0), 1e-6);
    g.XScale = (double(picWidth) - 1) / double(std::max(viewLen, 1));
    return g;
}

bool WaveViewClamp(int32_t& viewFrom, int32_t& viewLen, bool& viewWholeFile, int32_t docLen)
{
    bool forced = false;
    if (viewWholeFile) {
        viewFrom = 1;
        viewLen = docLen;
        forced = true;
    }
    if (viewLen < docLen) {
        viewLen = std::max(viewLen, 10);
    } else {
        viewFrom = 1;
        viewLen = docLen;
    }
    // The sum is 64-bit because it could pass the 32-bit range. With 100 samples, a view of 20
    // from 95 moves to 81 and shows 81 to 100.
    if (int64_t(viewFrom) + viewLen > docLen)
        viewFrom = int32_t(int64_t(docLen) - viewLen + 1);
    if (viewFrom < 1)
        viewFrom = 1;
    if (viewLen == docLen && viewFrom == 1)
        viewWholeFile = true;
    return forced;
}

WaveSamplingGrid WaveSamplingGridFor(int32_t viewFrom, int32_t viewLen, double xScale, int32_t docLen)
{
    WaveSamplingGrid grid;
    float s = xScale > 0 ? float(0.85 / xScale) : std::numeric_limits<float>::infinity();
    if (s < 1)
        s = 1;
    // Limits huge or infinite steps before the conversion to int32_t.
    const float maxStep = float(std::numeric_limits<int32_t>::max() / 2);
    grid.Step = int32_t(std::nearbyint(std::min(s, maxStep)));
    grid.Last = int32_t(std::min<int64_t>(int64_t(viewFrom) + viewLen, docLen));
    // Starting on a multiple of Step keeps the same samples chosen while scrolling. Step 17 and
    // ViewFrom 100 give 85, left of the view.
    grid.First = std::max(viewFrom - viewFrom % grid.Step, 1);
    return grid;
}

int32_t WavePixelOf(double coordinate)
{
    const float f = float(coordinate);
    constexpr float lo = -2147483648.0f;
    constexpr float hi = 2147483520.0f; // the largest float below 2^31
    // Converting NaN or an out-of-range float to an integer is undefined, so both ends are handled
    // first.
    if (!(f >= lo)) // NaN as well
        return std::numeric_limits<int32_t>::min();
    return f > hi ? std::numeric_limits<int32_t>::max() : int32_t(std::nearbyint(f));
}
