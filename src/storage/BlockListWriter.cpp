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
    if (gather_.empty())
        gather_.resize(size_t(blockSize_));
    while (count > 0) {
        const int32_t n = std::min(count, blockSize_ - gathered_);
        std::copy_n(samples, n, gather_.data() + gathered_);
        gathered_ += n;
        length_ += n;
        samples += n;
        count -= n;
        if (gathered_ == blockSize_)
            blockMake(blockSize_);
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
    blocks_.reserve(blocks_.size() + 2);
    if (gathered_ > 0)
        blockMake(gathered_);
    store_->BlockSetWavPos(block, int32_t(length_ + 1));
    blocks_.push_back(block);
    owned.block = 0;
    length_ += len;
    spent_ = false;
}

void BlockListWriter::blockMake(int32_t n)
{
    blocks_.reserve(blocks_.size() + 1); // so the block is never made and then lost
    int32_t b = 0;
    // Held until its samples are in: no budget check, on this thread or another,
    // moves it to a file half written.
    int16_t* samples = store_->BlockCreateHeld(n, &b);
    blocks_.push_back(b);
    // Let go whatever happens: releasing a held block waits for it.
    struct Unhold {
        WaveBlockMod* store;
        int32_t block;
        ~Unhold() { store->BlockUnhold(block); }
    } unhold{store_, b};
    if (n == blockSize_)
        store_->BlockSwapHeldSamples(b, gather_); // the block's fresh samples gather the next block
    else
        std::copy_n(gather_.data(), n, samples);
    store_->BlockSetWavPos(b, int32_t(length_ - gathered_ + 1));
    gathered_ = 0;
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
    if (gathered_ > 0)
        blockMake(gathered_);
    std::vector<int16_t>().swap(gather_);
    return std::exchange(blocks_, {});
}
