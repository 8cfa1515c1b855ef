#include "editor_window/KeyboardCommands.h"

KeyboardCommands::KeyboardCommands(WaveEditor_Frm& frm)
    : frm_(frm)
{
}
