#pragma once
// Samples put into an empty document as a reader puts them, for tests.

#include "storage/FileMemoClass.h"

#include "BlockLists.h"

#include <vector>

using Samples = std::vector<int16_t>;

// Fills an empty document as a reader does: no undo step, not changed.
inline void LoadSamples(FileMemoClass& d, const Samples& left, const Samples& right = {})
{
    d.SwitchUndoOff = true;
    auto l = ListOf(d.Store(), left, 64);
    auto r = right.empty() ? nullptr : ListOf(d.Store(), right, 64);
    d.WaveDataInsert(1, right.empty() ? 1 : 0, l.get(), r.get(), QString(), true);
    d.SwitchUndoOff = false;
    d.DataChanged = false;
}

// n samples of silence in every channel.
inline void LoadSilence(FileMemoClass& d, int32_t n)
{
    const bool stereo = d.WavFmtChannel == 2;
    BlockCarrBuffClass l(d.Store()), r(d.Store());
    l.ReDimSize(n);
    if (stereo)
        r.ReDimSize(n);
    d.SwitchUndoOff = true;
    d.WaveDataInsert(1, stereo ? 0 : 1, &l, stereo ? &r : nullptr, QString(), true);
    d.SwitchUndoOff = false;
    d.DataChanged = false;
}
