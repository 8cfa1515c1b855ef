#pragma once
// The View menu's commands and the View toolbar buttons that follow them.

class MotherFrm;

// Connects the commands to main's actions and enables them.
void InstallViewCommands(MotherFrm& main);
