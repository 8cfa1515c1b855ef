#pragma once
// Redrawing the samples of one channel freehand in the MouseDraw mode: each stroke
// is recorded point by point (DrawPointPos, DrawPointVal), shown over the backed-up
// waveform (DrawPixelWithMouse) and at release replaces the samples it covers as
// one undoable edit, "Draw - with mouse". The press state is that of MouseModes,
// which arms the press and hands over the pointer sample and value.
//
// Only the points inside the view are kept, as the release drops the others; a
// stroke stops growing once it has recorded more points than one second holds.

#include <cstdint>
#include <vector>

class DocumentView;
struct WaveEditorControls;

class MouseDrawing {
public:
    MouseDrawing(DocumentView& view, WaveEditorControls& ui);

    // A press at sample c of picture Index (1 or 2) with the pointer's value: a new
    // stroke of one point.
    void DrawPress(int16_t Index, int32_t c, double PointerValue);
    // The pointer at sample c with value v: the line from the last point to it.
    void DrawMove(int16_t Index, int32_t c, int32_t v);
    // Commits the stroke of the last press, once: one WaveDataReplace of picture
    // Index's channel over the stroke's span, then the redraw. A storage failure is
    // shown and the document keeps its samples.
    void DrawRelease(int16_t Index);

    // The stroke's points inside the view, in recording order.
    std::vector<int32_t> DrawPointPos;
    std::vector<int32_t> DrawPointVal;
    // Points recorded, inside the view or not.
    int32_t DrawPointCount = 0;

private:
    // Shows the point (s, y) over the backup's column; y is limited to the bit
    // depth's range in place.
    void DrawPixelWithMouse(int16_t Index, int32_t s, double& y);
    void Record(int32_t s, int32_t v);

    DocumentView& view_;
    [[maybe_unused]] WaveEditorControls& ui_;
    bool strokeOpen_ = false; // pressed and not yet committed
};
