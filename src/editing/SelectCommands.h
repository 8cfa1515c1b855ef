#pragma once
// The Select menu's commands and the Select toolbar buttons that follow them.

class MotherFrm;

// Connects the commands to main's actions and enables them.
void InstallSelectCommands(MotherFrm& main);
