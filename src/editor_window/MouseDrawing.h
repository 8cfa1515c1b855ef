#pragma once
// Redrawing the samples of one channel freehand in the MouseDraw mode: each stroke
// is recorded point by point (DrawPointPos, DrawPointVal), shown over the backed-up
// waveform (DrawPixelWithMouse) and at release replaces the samples it covers as
// one undoable edit, "Draw - with mouse". The press state is that of MouseModes.

class WaveEditor_Frm;
struct WaveEditorControls;

class MouseDrawing {
public:
    MouseDrawing(WaveEditor_Frm& frm, WaveEditorControls& ui);

private:
    [[maybe_unused]] WaveEditor_Frm& frm_;
    [[maybe_unused]] WaveEditorControls& ui_;
};
