#include "editor_window/SelectionOverlay.h"

SelectionOverlay::SelectionOverlay(WaveEditor_Frm& frm, WaveEditorControls& ui)
    : frm_(frm), ui_(ui)
{
}

void SelectionOverlay::DrawSelectionArea(int32_t) {}

void SelectionOverlay::PlaceSelectionPosts() {}
