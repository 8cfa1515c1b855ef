#pragma once
// Effects > Noise Reduction: 0 "Choose Pure Noise" (measures the selection's noise
// profile), 1 "Apply Noise Filter" (removes that profile from the selection).

#include "effects/noise_filter/FFTKelmoMod.h"

#include <cstdint>

void EffectNoisReduMnu_Click(int16_t Index);

// The profile "Choose Pure Noise" measured, kept for the program run for "Apply
// Noise Filter".
FFTKelmoMod::NoiseProfile& RememberedNoiseProfile();
