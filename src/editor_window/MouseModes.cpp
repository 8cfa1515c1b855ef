#include "editor_window/MouseModes.h"

MouseModes::MouseModes(WaveEditor_Frm& frm, WaveEditorControls& ui)
    : frm_(frm), ui_(ui)
{
}

void MouseModes::ResetMousePtrIcon() {}
