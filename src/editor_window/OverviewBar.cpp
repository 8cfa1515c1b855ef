#include "editor_window/OverviewBar.h"

OverviewBar::OverviewBar(WaveEditor_Frm& frm, WaveEditorControls& ui)
    : frm_(frm), ui_(ui)
{
}

void OverviewBar::RefreshScrollScale() {}
