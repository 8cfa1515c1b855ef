#pragma once
// The play cursor: on each tick of the main window's PlayPosTimer, the cursor lines
// PlayPosShp(1..2) of the played document's window and the PlayPosLbl time follow
// the server's position. User-interface thread only.

#include <cstdint>

class MotherFrm;

// Slot whose window last showed the cursor; 0 before the first tick.
extern int32_t CursorMonkNo;

// Connects window's PlayPosTimer to PlayPosTimerTick.
void PlayCursorInstall(MotherFrm* window);
// Stops the timer once the server has stopped; a failing server call or a lost
// server stops it too, parks the cursors and empties the label, once.
void PlayPosTimerTick(MotherFrm* window);
// Moves the cursor lines and sets the label from the server's position. Throws
// what the server calls throw.
void PlayCursorPositioning(MotherFrm* window);
