#include "editor_window/TimeRuler.h"

TimeRuler::TimeRuler(WaveEditor_Frm& frm, WaveEditorControls& ui)
    : frm_(frm), ui_(ui)
{
}

void TimeRuler::RefreshPlayScale() {}
