#pragma once
// The Tools and Help menu commands of the main window. The toolbar's Tools group
// and the play toolbar's tempo and record buttons reach the same handlers through
// their menu actions. About is wired by the main window itself.

#include <QStringList>

#include <cstdint>

class MotherFrm;

// Connects the handlers to main's Tools and Help actions and enables those actions
// (the tempo and record items only when the installed MainWindowHost has those
// windows). Call once, after the host is installed.
void InstallToolsHelpCommands(MotherFrm* main);

// The handlers, one per menu item (the index of the menu arrays where there is one).
void SoundTmpoMnuClick();
void SoundVolMnuClick();
// Starts the system volume control with arguments (its not-found message otherwise).
void VolumeControlRun(const QStringList& arguments);
void RecordMnuClick(MotherFrm* main);
void MnuCDRipperClick();
void OptionsMnuClick(MotherFrm* main);
void HelpMnuClick(int16_t index);
void MnuWebsiteClick(int16_t index);
