#pragma once
// Effects > Echo and Effects > Reverb, and the dynamic compress/expand run that the
// Volume menu calls, each on the active document's selection as one undo step.

#include <functional>

class MotherFrm;

void Echo_Mnu_Click();
void Reverb_Mnu_Click();

// Shows the dynamic level dialog until its values pass or it is cancelled, then
// levels the selection's worked channels ("Dynamic Compress/Expand").
void DynamicCompressRun();

// Mixes the clock into the program's generator before the reverb draws its taps;
// tests put a fixed seed in its place.
extern std::function<void()> ReverbReseed;

void InstallTimeCommandsB(MotherFrm& main);
