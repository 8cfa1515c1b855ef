#pragma once
// The Effects menu's commands that are built, wired to their menu items (and so to
// their Effects toolbar buttons).

#include "effects/reverb/ReverbCommand.h"

#include <functional>

class MotherFrm;

// Noise Reduction, Equalizer and Band Pass/Stop Filter.
void InstallEffectCommands(MotherFrm& main);
// Modulate, Stretch / Shrink, Change Speed and Delete Silence.
void InstallTimeCommandsA(MotherFrm& main);
// Echo and Reverb; reverbReseed goes to every Reverb run.
void InstallTimeCommandsB(MotherFrm& main, std::function<void()> reverbReseed = ReverbClockReseed);
