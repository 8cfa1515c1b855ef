#include "editor_window/WaveViewPass.h"

#include "storage/FileMemoClass.h"
#include "storage/WaveBlockMod.h"

namespace {
// Up to this step one run read (a call per block) beats a read per position.
constexpr int32_t RunReadMaxStep = 8;
} // namespace

WaveViewPass WaveViewPassFor(FileMemoClass& doc, int32_t viewFrom, int32_t viewLen, double xScale)
{
    WaveViewPass pass;
    pass.Grid = WaveSamplingGridFor(viewFrom, viewLen, xScale, doc.WavWaveINos);
    const int32_t n = pass.Grid.Count();
    const bool stereo = doc.WavFmtChannel == 2;
    pass.Positions.resize(size_t(n));
    pass.Left.resize(size_t(n));
    if (stereo)
        pass.Right.resize(size_t(n));
    for (int32_t j = 0; j < n; ++j)
        pass.Positions[size_t(j)] = pass.Grid.At(j);
    if (n == 0)
        return pass;

    // A source cut short by another program draws as silence where it ends.
    const CutSourcesReadAsSilence drawing(doc.Store());
    if (pass.Grid.Step <= RunReadMaxStep) {
        std::vector<int16_t> runL, runR;
        const int32_t first = pass.Grid.First;
        doc.QuickBuffGet(first, pass.Positions.back() - first + 1, stereo ? 0 : 1, runL, runR);
        for (int32_t j = 0; j < n; ++j) {
            const size_t at = size_t(j) * size_t(pass.Grid.Step);
            pass.Left[size_t(j)] = runL[at];
            if (stereo)
                pass.Right[size_t(j)] = runR[at];
        }
        return pass;
    }
    if (!stereo) {
        for (int32_t j = 0; j < n; ++j)
            pass.Left[size_t(j)] = doc.WaveL(pass.Positions[size_t(j)]);
        return pass;
    }
    // Both channels of a position in one read: a stereo file read in place holds
    // them side by side, so each column costs one read, not two.
    std::vector<int16_t> l, r;
    for (int32_t j = 0; j < n; ++j) {
        doc.QuickBuffGet(pass.Positions[size_t(j)], 1, 0, l, r);
        pass.Left[size_t(j)] = l[0];
        pass.Right[size_t(j)] = r[0];
    }
    return pass;
}
