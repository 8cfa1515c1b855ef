#pragma once
// The Tools and Help menu commands of the main window. The toolbar's Tools group
// and the play toolbar's tempo and record buttons reach the same handlers through
// their menu actions. About is wired by the main window itself.

#include <cstdint>
#include <functional>

class MotherFrm;

// What other subsystems provide; the program sets them before installing the
// commands. A command whose window is not provided stays disabled.
// The tempo window: load the current tempos, show it (noting that it is shown) and focus it.
extern std::function<void()> TempoFrmShowHook;
// The recorder: takes the insert point and format from the active document; false: nothing to record.
extern std::function<bool()> RecdFrmInitilizeFormHook;
// which: 0 automatic choice of the capture path.
extern std::function<void(int32_t which)> RecdFrmInitilizeDriverHook;
extern std::function<void()> RecdFrmShowHook;
// A document window's colour step (which also returns it to the select mouse mode) and its redraw.
extern std::function<void(int32_t slot)> DocumentSetObjectColorsHook;
extern std::function<void(int32_t slot)> DocumentRefreshWaveViewHook;

// Connects the handlers to main's Tools and Help actions and enables those actions.
// Call once, after the hooks are set.
void InstallToolsHelpCommands(MotherFrm* main);

// The handlers, one per menu item (the index of the menu arrays where there is one).
void SoundTmpoMnuClick();
void SoundVolMnuClick();
void RecordMnuClick(MotherFrm* main);
void MnuCDRipperClick();
void OptionsMnuClick(MotherFrm* main);
void HelpMnuClick(int16_t index);
void MnuWebsiteClick(int16_t index);
