#pragma once
// Design sizes and stored window places are in twips, 1440 to the inch. A device's
// pixels are converted by its logical dots per inch (15 twips a pixel at 96).

#include <cstdint>

class QPaintDevice;

double TwipsPerPixelX(const QPaintDevice& device);
double TwipsPerPixelY(const QPaintDevice& device);

// A length in twips as whole pixels, rounded half to even.
int32_t PixelsX(const QPaintDevice& device, double twips);
int32_t PixelsY(const QPaintDevice& device, double twips);

// A length in pixels as whole twips, rounded half to even.
int32_t TwipsX(const QPaintDevice& device, double pixels);
int32_t TwipsY(const QPaintDevice& device, double pixels);
