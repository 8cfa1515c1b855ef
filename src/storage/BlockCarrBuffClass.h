#pragma once
// One channel of audio as an ordered list of blocks of a block store. The list
// owns its blocks: it releases them when it takes new ones and when it ends.
// Audio passes between operations in this form.

#include "storage/WaveBlockMod.h"

#include <cstdint>
#include <vector>

class BlockCarrBuffClass {
public:
    explicit BlockCarrBuffClass(WaveBlockMod& store = WaveBlockMod::Default());
    ~BlockCarrBuffClass(); // releases the blocks, then cleans unreferenced files
    BlockCarrBuffClass(const BlockCarrBuffClass&) = delete;
    BlockCarrBuffClass& operator=(const BlockCarrBuffClass&) = delete;

    WaveBlockMod& Store() const { return *store_; }

    // Samples in the list: the sum of its blocks' lengths.
    int32_t WaveINos = 0;
    // Stored for the playback server; not read here.
    int32_t QuickBufferLength = 0;

    // The block numbers in list order; the blocks stay the list's.
    std::vector<int32_t> BuffBlocksGet() const;
    // Numbers of new duplicates of every block, in order; the caller owns them.
    std::vector<int32_t> BuffBlocksGetCopy();
    // The blocks themselves, in order, handed to the caller, who owns them from now
    // on; the list is left empty.
    std::vector<int32_t> BuffBlocksTake();
    // Fills qbuff[0 .. n-1] with the samples from fromPos on without loading any
    // block; positions no block covers keep what qbuff held.
    void QuickBuffGet(int32_t fromPos, int16_t* qbuff, int32_t n);
    void QuickBuffGet(int32_t fromPos, std::vector<int16_t>& qbuff)
    {
        QuickBuffGet(fromPos, qbuff.data(), int32_t(qbuff.size()));
    }
    // Grows with silence or cuts to newSz samples; 0 is refused with a message.
    void ReDimSize(int32_t newSz);
    // One sample; loads the block that holds it when it lies in a file. 0 outside the list.
    int16_t WaveLR(int32_t wavPos);
    // Sets one sample; its block first becomes memory-only. Ignored outside the list.
    void SetWaveLR(int32_t wavPos, int16_t newVal);
    // Releases the current blocks and takes over the given ones (their WavPos must
    // tile the list from 1). Returns false for an empty set, after the release.
    bool BuffBlocksPutFresh(const std::vector<int32_t>& newBlkSet);

    // Number of blocks, and the index (0-based) of the block holding a position, -1 when none.
    int32_t BlockCountInList() const { return int32_t(blkNos_.size()); }
    int32_t IndexOfPosition(int32_t wavPos) const;
    // Empty when the blocks tile 1..WaveINos without gap or overlap, else what is wrong.
    std::string CheckTiling() const;

private:
    void blockFind(int32_t wavPos);
    bool inCurrent(int32_t wavPos) const;
    void releaseAll();
    void computeTiled();

    WaveBlockMod* store_;
    std::vector<int32_t> blkNos_;
    int32_t curBlk_ = 0;
    bool tiled_ = true; // WavPos values tile the list, so a position is found by bisection
    int32_t blockSize_ = 0;
};
