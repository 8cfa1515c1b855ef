#pragma once
// The two frequency displays: the level meter in the main window around the sample
// under the pointer (ShowFreqVolAtPos, paced by DispDynEqGrpWaitTimer), and the
// five-band strip along the top rows of the channel pictures, computed on
// FreqDispTimer after each redraw and then painted (CalcFreqBandStrip,
// PaintFreqBandStrip). The band analysis is the host's (EditorWindowHost::BandLevels);
// with none, nothing is drawn.

#include <QPointer>

#include <cstdint>
#include <vector>

class DocumentView;
class QLabel;
struct WaveEditorControls;

class FrequencyDisplays {
public:
    FrequencyDisplays(DocumentView& view, WaveEditorControls& ui);

    // Connects the two timers once the window has made them.
    void Build();

    // The full redraw's part in the strip, after the waveform is drawn: with the strip
    // shown (FrqScaleVisible) its rows up to WavePicWidth turn black and it is
    // computed anew on the timer's ticks; otherwise the timer stops.
    void RestartStrip(int32_t WavePicWidth, bool Stereo);
    // The level meter for sample Pos of channel Chn (1 left or mono, 2 right).
    void ShowFreqVolAtPos(int32_t Pos, int16_t Chn);

    // The timer ticks.
    void FreqDispTimer_Timer();
    void DispDynEqGrpWaitTimer_Timer();

    // Strip value at pixel column t, band b (1..5) and channel c (1..2); 0 outside the cache.
    float FreqStripLevel(int32_t t, int32_t b, int32_t c) const;

    // Set while the meter was drawn less than one wait interval ago.
    bool FreqVolWaiting = false;

    // Block length of one analysis at rate Hz: rate / 40, kept within 512..4096.
    static int32_t BlockSize(int32_t rate);

private:
    void CalcFreqBandStrip(int32_t Offset, int32_t Count, int32_t Stride);
    void PaintFreqBandStrip(int32_t Start, int32_t Count, int32_t Stride);
    float& at(int32_t t, int32_t b, int32_t c) { return FreqStripLevels[size_t((t * 6 + b) * 3 + c)]; }
    QLabel* Meter();

    DocumentView& view_;
    WaveEditorControls& ui_;
    QPointer<QLabel> meter_;
    // Which column offsets are computed, and the upper column bound of the strip's
    // level cache (0: make the cache anew).
    std::vector<bool> FreqStripDone;
    int32_t FreqStripCols = 0;
    // (0..FreqStripCols, 0..5, 0..2), column-major by channel innermost.
    std::vector<float> FreqStripLevels;
    // Reused sample and level buffers: a tick allocates nothing after the first.
    std::vector<int16_t> bufL_, bufR_;
    std::vector<int32_t> levels_;
};
