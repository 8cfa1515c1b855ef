#include "editor_window/SelectionState.h"

SelectionState::SelectionState(WaveEditor_Frm& frm)
    : frm_(frm)
{
}

void SelectionState::ViewPrevNoteValues() {}
