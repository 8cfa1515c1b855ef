#pragma once
// Effects > Modulate, Stretch / Shrink, Change Speed and Delete Silence, wired to
// their menu items (and so to their Effects toolbar buttons).

#include <QString>

#include <cstdint>

class MotherFrm;

// The entries the commands remember for the program run (never in the INI file).
struct TimeCommandsMemory {
    QString modulateStart = QStringLiteral("200");
    QString modulateEnd = QStringLiteral("1000");
    bool modulateUseTwo = true;
    double StretchLastPct[2][2] = {{0, 0}, {0, 0}}; // row 0 stretch, 1 speed; 0 = not yet set
    bool StretchUseTwo = false;
    bool StretchMoveAudio = false;
};
TimeCommandsMemory& TimeCommandsRemembered();

void Modulate_Mnu_Click();
// 0 Stretch / Shrink, 1 Change Speed.
void Stretch_Mnu_Click(int16_t Index);
void DeleteSilence_Mnu_Click();

void InstallTimeCommandsA(MotherFrm& main);
