#include "editor_window/SelectionState.h"

SelectionState::SelectionState(WaveEditor_Frm& frm)
    : frm_(frm)
{
}

void SelectionState::ViewPrevNoteValues() {}
void SelectionState::SelectPrevNoteValues() {}
void SelectionState::SelectPrevious() {}
void SelectionState::ViewPrevious() {}
void SelectionState::ClearSelection() {}
void SelectionState::SelectAllSub() {}
