#include "editor_window/SelectionOverlay.h"

#include "editor_window/WaveEditorControls.h"

#include <QWidget>

SelectionOverlay::SelectionOverlay(WaveEditor_Frm& frm, WaveEditorControls& ui)
    : frm_(frm), ui_(ui)
{
}

void SelectionOverlay::DrawSelectionArea(int32_t) {}

void SelectionOverlay::PlaceSelectionPosts() {}

void SelectionOverlay::FlagToolBarClose()
{
    if (!FlagToolBarOpen)
        return;
    FlagToolBarOpen = false;
    for (int i : {1, 2}) {
        ui_.flagToolBarPic[size_t(i)]->hide();
        ui_.selFlagSqrPic[size_t(i)]->resize(10, 10);
    }
}
