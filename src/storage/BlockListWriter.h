#pragma once
// Builds a new block list from samples appended chunk after chunk. Each block of
// the store's BlockSize is made (through the store's block creation, so the budget
// check moves older blocks to temporary files as it demands) before its first
// sample goes in, and filled where it lies, held so no budget check moves it to a
// file half filled. The budget thus counts the block being filled: writing any
// length keeps the memory in use within the budget, and the writer holds no
// samples of its own.
//
// Blocks the caller makes (silence, or a region of a file) may go between the
// samples; each cuts the block being filled short.
//
// Finish hands over the list (the last block shorter). A writer ended without
// finishing, or after a call threw, releases every block it made.
//
// Two writers (and readers) of one store may run on two threads at once.

#include "storage/BlockCarrBuffClass.h"
#include "storage/WaveBlockMod.h"

#include <cstdint>
#include <memory>
#include <vector>

class BlockListWriter {
public:
    explicit BlockListWriter(WaveBlockMod& store = WaveBlockMod::Default());
    ~BlockListWriter();
    BlockListWriter(const BlockListWriter&) = delete;
    BlockListWriter& operator=(const BlockListWriter&) = delete;

    // Appends samples[0 .. count-1]. Past 2^31 - 1 samples in all it throws
    // std::length_error and appends nothing. When a block file cannot be written it
    // throws StorageError, and the writer is then only fit to be ended.
    void Append(const int16_t* samples, int32_t count);
    // Appends a block the caller has just made (silence, or lying in a file), which
    // the writer owns from the call on, even when the call throws. Samples gathered so
    // far become a block of their own before it. Limits and errors as for Append.
    void AppendBlock(int32_t block);
    // Samples appended so far.
    int32_t Length() const { return int32_t(length_); }
    // Bytes of samples held by the writer itself, outside the store's MemoryUsed:
    // none, the block being filled is the store's.
    int64_t BytesHeld() const { return 0; }
    // The list of everything appended (empty when nothing was); the writer is then spent.
    std::unique_ptr<BlockCarrBuffClass> Finish();
    // The same as block numbers, in order, tiling 1..Length(); the caller owns them.
    std::vector<int32_t> FinishBlocks();

private:
    void usable() const;
    // A new held block of BlockSize at the end of blocks_, to be filled.
    void blockStart();
    // The block being filled cut to the samples in it and let go.
    void blockEnd();

    WaveBlockMod* store_;
    int32_t blockSize_;
    std::vector<int32_t> blocks_; // made so far, in order; the writer's until Finish
    int32_t filling_ = 0;         // the held block being filled (the last of blocks_), or 0
    int16_t* fill_ = nullptr;     // its samples
    int32_t gathered_ = 0;        // samples in it so far
    int64_t length_ = 0;
    bool spent_ = false; // finished, or a call threw
};
