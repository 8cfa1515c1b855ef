#pragma once
// Switches the playback server's sound driver for the active document's window
// and records the outcome in SoundDriverState.

#include <QString>

#include <cstdint>

// -1 switches on, 0 off; any other value does nothing. Failures are caught: the
// state becomes 0 and the failure box is shown, titled with the failure's
// description. An answer of -1 or 0 from the server shows the box too, with no
// title of its own. Switching on after the server was lost starts a new server.
void SoundDriverSwitch(int16_t onOff);

// The failure box's text.
QString SoundDriverFailureText();
