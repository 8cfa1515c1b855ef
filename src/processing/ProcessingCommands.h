#pragma once
// The Volume, Transform, Format and Generate menus' commands, Channel Mix and
// Change Size.

class MotherFrm;

// Connects the commands to main's actions and enables them.
void InstallProcessingCommands(MotherFrm& main);
