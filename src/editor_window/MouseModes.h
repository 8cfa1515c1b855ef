#pragma once
// The channel pictures' mouse handling in every mode but drawing: selecting,
// zooming and panning, the press state (WaveMouseDown, WaveMouseDragged,
// DragSelFrom, DragSelTo, MouseMoveWait with MouseMoveWaitTimer), the pointer and
// cursor line per mode (ResetMousePtrIcon), the main window's position display and
// the hover over bookmark arcs.

#include <cstdint>

class WaveEditor_Frm;
struct WaveEditorControls;

// MonkRecord.MouseMode, and MouseModeTemp which wins when it is not 0.
inline constexpr int32_t MouseSelect = 0;
inline constexpr int32_t MouseSelectSecond = 1;
inline constexpr int32_t MouseSelectStart = 2;
inline constexpr int32_t MouseSelectEnd = 3;
inline constexpr int32_t MouseZoomStart = 4;
inline constexpr int32_t MouseZoomEnd = 5;
inline constexpr int32_t MouseZoomClick = 6;
inline constexpr int32_t MouseDraw = 7;
inline constexpr int32_t MousePan = 8;

class MouseModes {
public:
    MouseModes(WaveEditor_Frm& frm, WaveEditorControls& ui);

    // Pointer shapes and cursor-line colour for the effective mouse mode.
    void ResetMousePtrIcon();

private:
    [[maybe_unused]] WaveEditor_Frm& frm_;
    [[maybe_unused]] WaveEditorControls& ui_;
};
