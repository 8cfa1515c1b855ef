#pragma once
// Painting of a channel picture from a waveform pass: the background gradient, the
// five draw styles with the centre line, and the blank frequency strip. Pixels are
// set directly (no anti-aliasing): a coordinate falls on the nearest pixel, lines
// include both end points, and whatever falls outside the image is clipped.

#include "editor_window/WaveViewGeometry.h"

#include <QImage>
#include <QRgb>

#include <cstdint>
#include <vector>

// WaveFormDrawStyle values.
enum WaveDrawStyle : int32_t {
    LineGraph = 1,
    BarGraph = 2,
    BarAndLineGraph = 3,
    UniformBarGraph = 4,
    UniformBarAndLineGraph = 5,
};

struct WaveColors {
    QRgb Lines = 0;      // colour slot 1
    QRgb Bars = 0;       // colour slot 2, also the dots of the line graph
    QRgb CenterLine = 0; // colour slot 6
};

// The background of w x h pixels for the base colour: red full in the middle row and
// 90 % at the edges, green from 100 % at the top to 90 % at the bottom, blue from
// 90 % to 100 %.
QImage WaveBackgroundGradient(int32_t w, int32_t h, QRgb base);

// One channel in the given style (1..5; any other draws the centre line only): bars
// under the centre line, lines over it. positions and values come from a
// WaveViewPass; img is an RGB32 image.
void PaintWaveChannel(QImage& img, const std::vector<int32_t>& positions, const std::vector<int16_t>& values,
                      int32_t viewFrom, const WaveGeometry& g, int32_t style, const WaveColors& colors);

// Rows 0..20 from column 0 to wavePicWidth, black: the strip before it is computed.
void PaintFreqStripBlank(QImage& img, int32_t wavePicWidth);
