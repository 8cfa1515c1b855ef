#pragma once
// The Volume and Transform menus' commands (all but Dynamic Compress/Expand and
// Channel Mix).

#include <QString>

#include <cstdint>

class MotherFrm;

// Entries remembered for the program run only, never written to the INI file.
struct VolumeTransformEntries {
    QString LastVolumeEntry;
    QString LastSimpCompEntry;
    QString LastMoveUpDownEntry;
    int32_t LastMoveDistance = 0;
};
VolumeTransformEntries& RememberedEntries();

void VolumeChangeApply(int16_t Mode);
void VolumeSimpCompApply(int16_t Mode);

void Wave_Reverse_Mnu_Click();
void Wave_Invert_Mnu_Click();
void Wave_MoveUpDn_Mnu_Click();
void Wave_MoveFoBk_Mnu_Click();
void Interchange_Mnu_Click();

// Connects the Volume and Transform items to main's actions and enables them.
void InstallVolumeTransformCommands(MotherFrm& main);
