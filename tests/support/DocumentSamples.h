#pragma once
// A document's channel as plain samples, for tests.

#include "storage/FileMemoClass.h"

#include <vector>

// Channel c (1 left, 2 right) of d, read without loading blocks.
inline std::vector<int16_t> channel(FileMemoClass& d, int c)
{
    std::vector<int16_t> l, r;
    d.QuickBuffGet(1, d.WavWaveINos, c, l, r);
    std::vector<int16_t> got = c == 1 ? l : r;
    got.resize(size_t(c == 1 ? d.LenL() : d.LenR()));
    return got;
}
