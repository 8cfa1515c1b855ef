#pragma once
// Edit > Lap: joins two neighbouring parts of the selection with an overlap.

#include <QString>

#include <cstdint>

class MotherFrm;

// The undo step of transition style 0 (smooth) or 1 (simple).
QString LapUndoName(int32_t style);

// The menu command on the active document.
void Edit_Lap_Mnu_Click();

// Connects the commands to main's actions and enables them.
void InstallLapCommand(MotherFrm& main);
