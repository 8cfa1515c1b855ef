#pragma once
// The Edit and Undo menus' commands and the Edit toolbar buttons that follow them.

class MotherFrm;

// Connects the commands to main's actions and enables them.
void InstallEditingCommands(MotherFrm& main);
