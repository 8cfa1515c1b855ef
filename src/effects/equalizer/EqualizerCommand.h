#pragma once
// The Effects menu's Equalize command, through the equaliser window: 0 "Equalizer",
// 1 "Band Pass/Stop Filter".

#include <cstdint>

class MotherFrm;

void Equalize_Mnu_Click(int16_t Index, MotherFrm* main = nullptr);
