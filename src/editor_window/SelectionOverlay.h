#pragma once
// The selection shown in the channel pictures: the overlay in the wave band and the
// bookmark band (DrawSelectionArea), the two draggable posts DragSelStartPic and
// DragSelEndPic with their pop-up menu, the selection flag square SelFlagSqrPic that
// opens into the five-button toolbar FlagToolBarPic, and the first-use hints about
// selecting.

#include <cstdint>

class WaveEditor_Frm;
struct WaveEditorControls;

class SelectionOverlay {
public:
    SelectionOverlay(WaveEditor_Frm& frm, WaveEditorControls& ui);

    // The overlay in the wave band (Area 1) or the bookmark band (Area 2).
    void DrawSelectionArea(int32_t Area);
    // The selection posts and the selection flag squares.
    void PlaceSelectionPosts();

    // Closes the flag toolbar when it is open (the pointer moved over a channel).
    void FlagToolBarClose();

    // The flag toolbar is open in one of the channels.
    bool FlagToolBarOpen = false;

private:
    [[maybe_unused]] WaveEditor_Frm& frm_;
    [[maybe_unused]] WaveEditorControls& ui_;
};
