#pragma once
// The time ruler ScalePic: ticks and time labels of the visible range, the
// quick-play range (PlayFrom, PlayTo of the record), and the clicks and drags on the
// ruler that set it and, with QuickPlay on, play it at once.

class WaveEditor_Frm;
struct WaveEditorControls;

class TimeRuler {
public:
    TimeRuler(WaveEditor_Frm& frm, WaveEditorControls& ui);

    // Whole redraw of the ruler.
    void RefreshPlayScale();

private:
    [[maybe_unused]] WaveEditor_Frm& frm_;
    [[maybe_unused]] WaveEditorControls& ui_;
};
