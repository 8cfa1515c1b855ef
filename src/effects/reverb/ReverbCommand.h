#pragma once
// Effects > Reverb on the active document's selection as one undo step.

#include <functional>

// Mixes the clock into the program's generator before the reverb draws its taps.
void ReverbClockReseed();

// reseed runs before the taps are drawn; tests give none and seed the generator themselves.
void Reverb_Mnu_Click(const std::function<void()>& reseed = ReverbClockReseed);
