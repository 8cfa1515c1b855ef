#pragma once
// Edit > Lap: joins two neighbouring parts of the selection with an overlap.

class MotherFrm;

// Connects the commands to main's actions and enables them.
void InstallLapCommand(MotherFrm& main);
