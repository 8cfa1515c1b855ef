#pragma once
// The Effects menu's commands that are built, wired to their menu items (and so to
// their Effects toolbar buttons).

#include <cstdint>

class MotherFrm;

// Effects > Equalizer (0) and Band Pass/Stop Filter (1): see effects/EqlizFrm.h.
// Effects > Noise Reduction: 0 "Choose Pure Noise" (measures the selection's noise
// profile), 1 "Apply Noise Filter" (removes that profile from the selection).
void EffectNoisReduMnu_Click(int16_t Index);

void InstallEffectCommands(MotherFrm& main);
