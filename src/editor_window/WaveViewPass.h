#pragma once
// The waveform pass of a redraw: the sample positions of the view that are drawn and
// each one's own sample (no minimum or maximum over the samples between them). Reads
// samples where they lie, so drawing never loads a block or disturbs the memory budget.

#include "editor_window/WaveViewGeometry.h"

#include <cstdint>
#include <vector>

class FileMemoClass;

struct WaveViewPass {
    WaveSamplingGrid Grid;
    std::vector<int32_t> Positions; // visited positions, in order
    std::vector<int16_t> Left;      // the left (or only) channel's sample at each position
    std::vector<int16_t> Right;     // the right channel's; empty for one channel
};

// viewFrom and viewLen as WaveViewClamp leaves them for the document's length.
WaveViewPass WaveViewPassFor(FileMemoClass& doc, int32_t viewFrom, int32_t viewLen, double xScale);
