#pragma once
// The status panel along the bottom edge, Bottom_Frame: the document's sampling
// rate, bit depth, duration and length, and the Total, From and To of the selection
// and of the view, as sample numbers or time text, following a selection drag live
// (RefreshDisplayStatus, ShowFormatOnStatusBar); the labels' pop-up menus, clicks
// and hints. It builds the panel's controls, MouseToolbar among them.

#include <cstdint>

class WaveEditor_Frm;
struct WaveEditorControls;

class StatusPanel {
public:
    StatusPanel(WaveEditor_Frm& frm, WaveEditorControls& ui);

    // Makes Bottom_Frame, Width pixels wide until the window's first layout, with
    // MouseToolbar, the two label frames and their labels.
    void Build(int32_t Width);
    // The panel's values; IsDragging while a selection is dragged.
    void RefreshDisplayStatus(bool IsDragging);
    // The format labels and the main window's format display.
    void ShowFormatOnStatusBar();

private:
    WaveEditor_Frm& frm_;
    WaveEditorControls& ui_;
};
