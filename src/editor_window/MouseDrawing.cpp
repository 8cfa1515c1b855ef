#include "editor_window/MouseDrawing.h"

MouseDrawing::MouseDrawing(WaveEditor_Frm& frm, WaveEditorControls& ui)
    : frm_(frm), ui_(ui)
{
}
