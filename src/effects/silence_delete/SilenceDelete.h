#pragma once
// The Delete Silence engines: runs of samples below the threshold that last at
// least the minimum silence are cut down to a kept time (style 1) or a kept share
// of the run held between a minimum and a maximum (style 2), half taken from each
// end of the run. The stereo engine judges both channels together, so both
// results have the same length.
//
// The walk streams the source and keeps only run bounds: a run's kept ends are
// read again from the source when it closes.

#include "storage/BlockCarrBuffClass.h"

#include <cstdint>
#include <memory>

struct SilenceParams {
    int32_t bits = 16;
    int32_t rate = 44100;
    double threshold = 0.01; // fraction of full scale
    double minSilence = 0.1; // seconds
    int32_t style = 1;       // 1 fixed time, 2 share of the run
    double keepSeconds = 1;
    double keepFraction = 0.3;
    double keepMin = 0, keepMax = 100; // seconds
};

// result is a new list of at least one sample. The progress bar is shown when
// hidden (and hidden again at the end) and moves on by share. Store errors throw;
// nothing made is kept then.
void SilenceDeleteMono(const BlockCarrBuffClass& source, const SilenceParams& p,
                       std::unique_ptr<BlockCarrBuffClass>& result, float share);
// The left list's length is taken for both; the caller passes lists of equal length.
void SilenceDeleteStereo(const BlockCarrBuffClass& left, const BlockCarrBuffClass& right, const SilenceParams& p,
                         std::unique_ptr<BlockCarrBuffClass>& resultLeft,
                         std::unique_ptr<BlockCarrBuffClass>& resultRight, float share);
