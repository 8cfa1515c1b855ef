#pragma once
// The overview bar HScrollPic, which stands for the whole document: the view box,
// the selection and the quick-play range drawn in it, paging and panning the view
// with the mouse, and the fine-shift arrows ArrowImg(0) and ArrowImg(1).

class WaveEditor_Frm;
struct WaveEditorControls;

class OverviewBar {
public:
    OverviewBar(WaveEditor_Frm& frm, WaveEditorControls& ui);

    // Redraws the bar.
    void RefreshScrollScale();

private:
    [[maybe_unused]] WaveEditor_Frm& frm_;
    [[maybe_unused]] WaveEditorControls& ui_;
};
