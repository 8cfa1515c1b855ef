#pragma once
// The two frequency displays: the level meter in the main window around the sample
// under the pointer (ShowFreqVolAtPos, paced by DispDynEqGrpWaitTimer), and the
// five-band strip along the top rows of the channel pictures, computed on
// FreqDispTimer after each redraw and then painted (CalcFreqBandStrip,
// PaintFreqBandStrip).

#include <cstdint>
#include <vector>

class WaveEditor_Frm;
struct WaveEditorControls;

class FrequencyDisplays {
public:
    FrequencyDisplays(WaveEditor_Frm& frm, WaveEditorControls& ui);

    // The full redraw's part in the strip, after the waveform is drawn: with the strip
    // shown (FrqScaleVisible) its rows up to WavePicWidth turn black and it is
    // computed anew on the timer's ticks; otherwise the timer stops.
    void RestartStrip(int32_t WavePicWidth, bool Stereo);
    // The level meter for sample Pos of channel picture Index.
    void ShowFreqVolAtPos(int32_t Pos, int16_t Index);

private:
    WaveEditor_Frm& frm_;
    WaveEditorControls& ui_;
    // Which column offsets are computed, and the upper column bound of the strip's
    // level cache (0: make the cache anew).
    std::vector<bool> FreqStripDone;
    int32_t FreqStripCols = 0;
};
