/*
 * Converts lengths between twips and device pixels, each axis by its own logical resolution, since
 * the two may differ.
 */
#include "platform/Twips.h"

#include <QPaintDevice>

#include <cmath>

namespace {

constexpr double TwipsPerInch = 1440.0;

// The default rounding mode rounds ties to even.
int32_t Whole(double v) { return int32_t(std::nearbyint(v)); }

} // namespace

double TwipsPerPixelX(const QPaintDevice& device) { return TwipsPerInch / device.logicalDpiX(); }
double TwipsPerPixelY(const QPaintDevice& device) { return TwipsPerInch / device.logicalDpiY(); }

// At 120 dots per inch a pixel is 12 twips: 30 twips are 2.5 pixels and give 2, while 42 twips are
// 3.5 and give 4.
int32_t PixelsX(const QPaintDevice& device, double twips) { return Whole(twips / TwipsPerPixelX(device)); }
int32_t PixelsY(const QPaintDevice& device, double twips) { return Whole(twips / TwipsPerPixelY(device)); }

int32_t TwipsX(const QPaintDevice& device, double pixels) { return Whole(pixels * TwipsPerPixelX(device)); }
int32_t TwipsY(const QPaintDevice& device, double pixels) { return Whole(pixels * TwipsPerPixelY(device)); }
