#pragma once
// Block lists made from plain samples, for tests.

#include "storage/BlockCarrBuffClass.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// start, start + 1, ... (n samples).
inline std::vector<int16_t> Ramp(int n, int start = 1)
{
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = int16_t(start + i);
    return v;
}

// A list of memory blocks holding the samples, cut every `cut` samples.
inline std::unique_ptr<BlockCarrBuffClass> ListOf(WaveBlockMod& s, const std::vector<int16_t>& samples, int cut)
{
    auto l = std::make_unique<BlockCarrBuffClass>(s);
    std::vector<int32_t> blocks;
    for (int pos = 0; pos < int(samples.size()); pos += cut) {
        const int len = std::min(cut, int(samples.size()) - pos);
        const int32_t b = s.BlockCreate(len, BlkMem);
        s.BlockMutable(b).Samples = SampleBuffer(samples.data() + pos, size_t(len));
        s.BlockMutable(b).WavPos = pos + 1;
        blocks.push_back(b);
    }
    l->BuffBlocksPutFresh(blocks);
    return l;
}

// Every sample of the list, read where it lies.
inline std::vector<int16_t> ListSamples(BlockCarrBuffClass& l)
{
    std::vector<int16_t> v(size_t(l.WaveINos), int16_t(0x7777));
    l.QuickBuffGet(1, v);
    return v;
}

// How block b holds its samples, in words, for tallies of what a randomized test did.
inline std::string BlockKindName(const WaveBlockMod& s, int32_t b)
{
    const BlockRecord& r = s.Block(b);
    switch (r.Type) {
    case BlkMemFile: return "memory with file";
    case BlkMem: return "memory";
    case BlkTmp: return "temporary file";
    case BlkSilence: return "silence";
    case BlkOrg: {
        const OrgFileRecord& o = s.OrgFile(r.FileNo);
        return "source " + std::to_string(o.Bits) + "-bit " + (o.Channels == 2 ? "stereo" : "mono");
    }
    default: return "free";
    }
}
