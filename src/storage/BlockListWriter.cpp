#include "storage/BlockListWriter.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

BlockListWriter::BlockListWriter(WaveBlockMod& store)
    : store_(&store)
    , blockSize_(std::max(store.BlockSize(), 1))
{
}

BlockListWriter::~BlockListWriter()
{
    // Releasing a held block would wait for it.
    if (filling_ != 0)
        store_->BlockUnhold(filling_);
    for (int32_t b : blocks_)
        store_->BlockRelease(b);
    try {
        store_->FilesCleanUnused();
    } catch (...) {
        // A clean-up that cannot delete a file leaves it for the exit clean-up.
    }
}

void BlockListWriter::usable() const
{
    if (spent_)
        throw std::logic_error("the block list writer has finished or failed");
}

void BlockListWriter::Append(const int16_t* samples, int32_t count)
{
    usable();
    if (count <= 0)
        return;
    if (length_ + count > std::numeric_limits<int32_t>::max())
        throw std::length_error("a block list longer than a position can count");
    spent_ = true; // until the samples are all in
    while (count > 0) {
        if (filling_ == 0)
            blockStart();
        const int32_t n = std::min(count, blockSize_ - gathered_);
        std::copy_n(samples, n, fill_ + gathered_);
        gathered_ += n;
        length_ += n;
        samples += n;
        count -= n;
        if (gathered_ == blockSize_)
            blockEnd();
    }
    spent_ = false;
}

void BlockListWriter::AppendBlock(int32_t block)
{
    struct Owned {
        WaveBlockMod* store;
        int32_t block;
        ~Owned()
        {
            if (block != 0)
                store->BlockRelease(block);
        }
    } owned{store_, block};
    usable();
    const int32_t len = store_->BlockPeek(block).Len;
    if (length_ + len > std::numeric_limits<int32_t>::max())
        throw std::length_error("a block list longer than a position can count");
    spent_ = true; // until the block is in
    blocks_.reserve(blocks_.size() + 1);
    if (filling_ != 0)
        blockEnd();
    store_->BlockSetWavPos(block, int32_t(length_ + 1));
    blocks_.push_back(block);
    owned.block = 0;
    length_ += len;
    spent_ = false;
}

void BlockListWriter::blockStart()
{
    blocks_.reserve(blocks_.size() + 1); // so the block is never made and then lost
    int32_t b = 0;
    fill_ = store_->BlockCreateHeld(blockSize_, &b);
    blocks_.push_back(b);
    filling_ = b;
    gathered_ = 0;
    store_->BlockSetWavPos(b, int32_t(length_ + 1));
}

void BlockListWriter::blockEnd()
{
    const int32_t b = std::exchange(filling_, 0);
    fill_ = nullptr;
    // Let go whatever happens: releasing a held block waits for it.
    struct Unhold {
        WaveBlockMod* store;
        int32_t block;
        ~Unhold() { store->BlockUnhold(block); }
    } unhold{store_, b};
    const int32_t n = std::exchange(gathered_, 0);
    if (n < blockSize_)
        store_->BlockShortenHeld(b, n);
    // The budget is checked again as the block is done, where a block used to be made:
    // a store that can no longer move blocks out fails here, not only at the next block.
    store_->MemoryLimitCheck();
}

std::unique_ptr<BlockCarrBuffClass> BlockListWriter::Finish()
{
    usable();
    auto list = std::make_unique<BlockCarrBuffClass>(*store_);
    list->BuffBlocksPutFresh(FinishBlocks());
    return list;
}

std::vector<int32_t> BlockListWriter::FinishBlocks()
{
    usable();
    spent_ = true;
    if (filling_ != 0)
        blockEnd();
    return std::exchange(blocks_, {});
}
