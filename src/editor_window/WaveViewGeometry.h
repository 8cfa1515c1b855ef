#pragma once
// The pixel geometry of a document window's channel pictures, the limits of its view
// and the sample positions a redraw visits. Pure functions of their arguments.
//
// Sample position p lies at x = (p - ViewFrom) * XScale and value v at
// y = CenterY - v * YScale; the wave band is CenterY +- WaveHeight / 2 and the
// bookmark band runs from BmBaseY - BmHeight to BmBaseY.

#include <cstdint>

struct WaveGeometry {
    int32_t WavePicWidth = 0; // inner width of the channel pictures, pixels
    double XScale = 0;        // pixels per sample
    double YScale = 0;        // pixels per unit of sample value
    double CenterY = 0;
    double WaveHeight = 0;
    double BmBaseY = 0;
    double BmHeight = 0;
};

// Rows 0..20 of a channel picture hold the frequency strip when it is shown.
inline constexpr int32_t FreqStripRows = 21;

// picWidth and picHeight: inner size of a channel picture in pixels; viewLen >= 1;
// bits 8 or 16 (any other depth is scaled as 16).
WaveGeometry WaveGeometryFor(int32_t picWidth, int32_t picHeight, int32_t viewLen, int32_t bits, bool bmVisible,
                             bool frqScaleVisible);

// Brings the view into a document of docLen >= 1 samples: a set viewWholeFile forces
// the whole document; a view shorter than the document is at least 10 samples long
// (it may then pass the end of a document shorter than 10); the view is moved left to
// end at the last sample and right to start at 1; a view of the whole document sets
// viewWholeFile. True when viewWholeFile forced the view (the caller notes the view).
bool WaveViewClamp(int32_t& viewFrom, int32_t& viewLen, bool& viewWholeFile, int32_t docLen);

// The positions a redraw visits: First, First + Step, ... while <= Last. Step is the
// number of samples per 0.85 pixel (at least 1), so about 1.18 positions fall on each
// pixel column; the positions are multiples of Step unless the view starts before
// sample Step, when they are 1, 1 + Step, ...
struct WaveSamplingGrid {
    int32_t First = 1;
    int32_t Step = 1;
    int32_t Last = 0; // ViewFrom + ViewLen, at most the document's length
    int32_t Count() const { return Last < First ? 0 : (Last - First) / Step + 1; }
    int32_t At(int32_t n) const { return First + n * Step; }
};

// viewFrom and viewLen as WaveViewClamp leaves them; xScale > 0.
WaveSamplingGrid WaveSamplingGridFor(int32_t viewFrom, int32_t viewLen, double xScale, int32_t docLen);

// A coordinate as the drawing calls take it: single precision, then the nearest pixel
// (halves to even), limited to the 32-bit range.
int32_t WavePixelOf(double coordinate);
