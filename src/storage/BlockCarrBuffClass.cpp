/*
 * Keeps one channel as an ordered list of block numbers and turns 1-based sample positions into
 * reads and writes in the store's blocks. Single-sample access goes through a remembered current
 * block and searches the list when the position leaves it; bulk reads go straight to the store and
 * leave that block alone. Whether the search can bisect depends on a tiling flag, recomputed after
 * the list changes and after WaveINos is set, since the flag also compares the two.
 */
#include "storage/BlockCarrBuffClass.h"

#include "platform/Dialogs.h"

#include <algorithm>
#include <limits>
#include <utility>

BlockCarrBuffClass::BlockCarrBuffClass(WaveBlockMod& store)
    : store_(&store)
    , blockSize_(store.BlockSize())
{
}

BlockCarrBuffClass::~BlockCarrBuffClass()
{
    // The blocks go first, so files that they alone referred to count as unused in the clean-up.
    // An exception leaving a destructor would end the program, hence the catch.
    releaseAll();
    try {
        store_->FilesCleanUnused();
    } catch (...) {
        // A clean-up that cannot delete a file leaves it for the exit clean-up.
    }
}

void BlockCarrBuffClass::releaseAll()
{
    for (int32_t b : blkNos_)
        store_->BlockRelease(b);
    blkNos_.clear();
    curBlk_ = 0;
    WaveINos = 0;
    tiled_ = true;
}

// Walks the list expecting each block to start where the one before ended: lengths 100 and 50 must
// start at 1 and 101, and WaveINos must be 150. A free or empty block also clears the flag, and
// lookups then scan the list.
void BlockCarrBuffClass::computeTiled()
{
    int64_t expected = 1;
    tiled_ = true;
    for (int32_t b : blkNos_) {
        // Under the store's lock: a writer's list is handed over while another thread runs.
        const WaveBlockMod::BlockView r = store_->BlockPeek(b);
        if (r.Type == BlkFree || r.WavPos != expected || r.Len < 1) {
            tiled_ = false;
            return;
        }
        expected += r.Len;
    }
    tiled_ = expected - 1 == WaveINos;
}

std::vector<int32_t> BlockCarrBuffClass::BuffBlocksGet() const { return blkNos_; }

std::vector<int32_t> BlockCarrBuffClass::BuffBlocksGetCopy()
{
    std::vector<int32_t> out;
    out.reserve(blkNos_.size());
    for (int32_t b : blkNos_)
        out.push_back(store_->BlockCopy(b));
    return out;
}

std::vector<int32_t> BlockCarrBuffClass::BuffBlocksTake()
{
    std::vector<int32_t> out = std::exchange(blkNos_, {});
    WaveINos = 0;
    curBlk_ = 0;
    computeTiled();
    return out;
}

// The old blocks are released before the new numbers are stored, so the set must not name blocks
// this list still owns. WaveINos is the sum of lengths, capped at the 32-bit maximum; the uncapped
// sum in computeTiled then differs and the flag stays false.
bool BlockCarrBuffClass::BuffBlocksPutFresh(const std::vector<int32_t>& newBlkSet)
{
    releaseAll();
    blkNos_ = newBlkSet;
    int64_t total = 0;
    for (int32_t b : blkNos_)
        total += store_->BlockPeek(b).Len;
    WaveINos = int32_t(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
    curBlk_ = blkNos_.empty() ? 0 : blkNos_.front();
    computeTiled();
    return !blkNos_.empty();
}

int32_t BlockCarrBuffClass::IndexOfPosition(int32_t wavPos) const
{
    if (blkNos_.empty())
        return -1;
    if (tiled_) {
        if (wavPos < 1 || wavPos > WaveINos)
            return -1;
        // Last block whose first position is at or before wavPos.
        auto it = std::upper_bound(blkNos_.begin(), blkNos_.end(), wavPos, [this](int32_t pos, int32_t b) {
            return pos < store_->Block(b).WavPos;
        });
        if (it == blkNos_.begin())
            return -1;
        const int32_t idx = int32_t(it - blkNos_.begin()) - 1;
        const BlockRecord& r = store_->Block(blkNos_[size_t(idx)]);
        return wavPos < r.WavPos + r.Len ? idx : -1;
    }
    for (size_t i = 0; i < blkNos_.size(); ++i) {
        const BlockRecord& r = store_->Block(blkNos_[i]);
        if (r.WavPos <= wavPos && wavPos < r.WavPos + r.Len)
            return int32_t(i);
    }
    return -1;
}

bool BlockCarrBuffClass::inCurrent(int32_t wavPos) const
{
    if (curBlk_ == 0)
        return false;
    const BlockRecord& r = store_->Block(curBlk_);
    return r.Type != BlkFree && r.WavPos <= wavPos && wavPos < r.WavPos + r.Len;
}

// Leaves no current block when the position is outside the list, which the callers take as their
// sign to return 0 or do nothing. The block is stamped here, when the current block changes, and
// not for every sample.
void BlockCarrBuffClass::blockFind(int32_t wavPos)
{
    curBlk_ = 0;
    const int32_t idx = IndexOfPosition(wavPos);
    if (idx < 0)
        return;
    curBlk_ = blkNos_[size_t(idx)];
    store_->BlockStamp(curBlk_);
}

int16_t BlockCarrBuffClass::WaveLR(int32_t wavPos)
{
    if (!inCurrent(wavPos))
        blockFind(wavPos);
    if (curBlk_ == 0)
        return 0;
    const int32_t type = store_->Block(curBlk_).Type;
    if (type == BlkTmp || type == BlkOrg)
        store_->BlockMoveToBuff(curBlk_);
    // The record is looked up again because loading changes the block's type. Silence holds no
    // samples to index and falls through to 0.
    const BlockRecord& r = store_->Block(curBlk_);
    if (r.Type == BlkMem || r.Type == BlkMemFile)
        return r.Samples[size_t(wavPos - r.WavPos)];
    return 0;
}

void BlockCarrBuffClass::SetWaveLR(int32_t wavPos, int16_t newVal)
{
    if (!inCurrent(wavPos))
        blockFind(wavPos);
    if (curBlk_ == 0)
        return;
    // A block that is silent or still tied to a file must become plain memory before it is
    // changed. The type is tested again afterwards, and the value is stored only if that
    // succeeded.
    if (store_->Block(curBlk_).Type != BlkMem)
        store_->BlockMakeWritable(curBlk_);
    BlockRecord& r = store_->BlockMutable(curBlk_);
    if (r.Type == BlkMem)
        r.Samples[size_t(wavPos - r.WavPos)] = newVal;
}

void BlockCarrBuffClass::QuickBuffGet(int32_t fromPos, int16_t* qbuff, int32_t n)
{
    if (n <= 0 || blkNos_.empty())
        return;
    // Worked out in 64 bits, since a start near the 32-bit maximum plus n would overflow.
    const int64_t last = int64_t(fromPos) + n - 1;
    size_t start = 0;
    if (tiled_) {
        // A start below 1 is raised to 1 for the lookup only. The offsets below still count from
        // fromPos, so the leading entries of qbuff stay untouched.
        const int32_t idx = IndexOfPosition(std::max(fromPos, 1));
        if (idx < 0)
            return;
        start = size_t(idx);
    }
    for (size_t i = start; i < blkNos_.size(); ++i) {
        const BlockRecord& r = store_->Block(blkNos_[i]);
        const int64_t b = r.WavPos;
        const int64_t e = b + r.Len - 1;
        if (tiled_ && b > last)
            break;
        // Copies the overlap of block and request. From 90 for 20 samples, a block at 1..100 fills
        // qbuff[0..10] and one at 101..200 fills qbuff[11..19].
        const int64_t s = std::max<int64_t>(b, fromPos);
        const int64_t t = std::min(e, last);
        if (s > t)
            continue;
        store_->BlockReadInto(blkNos_[i], int32_t(s), int32_t(t), qbuff + (s - fromPos));
    }
}

void BlockCarrBuffClass::ReDimSize(int32_t newSz)
{
    if (newSz <= 0) {
        MsgBox(QStringLiteral("Error:\nCan not create buffer with zero size"));
        return;
    }
    if (WaveINos < newSz) {
        while (WaveINos < newSz) {
            // The last existing block is not topped up. Growing from 1500 to 3200 with a block
            // size of 1000 adds 1000 samples at 1501 and 700 at 2501.
            const int32_t len = std::min(blockSize_, newSz - WaveINos);
            const int32_t b = store_->BlockCreate(len, BlkSilence);
            // Under the store's lock: engines on two threads make silent lists.
            store_->BlockSetWavPos(b, WaveINos + 1);
            blkNos_.push_back(b);
            WaveINos += len;
        }
    } else {
        for (size_t i = 0; i < blkNos_.size(); ++i) {
            const BlockRecord& r = store_->Block(blkNos_[i]);
            // Splits the block that the cut runs through. For newSz 100, a block at 81..120 is
            // broken at 101 and its first part takes its place in the list. A block starting
            // exactly at 101 needs no split and is dropped whole below.
            if (r.WavPos < newSz + 1 && newSz + 1 < r.WavPos + r.Len) {
                const int32_t old = blkNos_[i];
                const auto [first, second] = store_->BlockBreak(old, newSz + 1);
                blkNos_[i] = first;
                store_->BlockRelease(old);
                store_->BlockRelease(second);
                break;
            }
        }
        std::vector<int32_t> kept;
        kept.reserve(blkNos_.size());
        for (int32_t b : blkNos_) {
            if (store_->Block(b).WavPos > newSz)
                store_->BlockRelease(b);
            else
                kept.push_back(b);
        }
        blkNos_ = std::move(kept);
        WaveINos = newSz;
    }
    // The former current block may have been released by the cut, so it is chosen anew.
    curBlk_ = blkNos_.empty() ? 0 : blkNos_.front();
    computeTiled();
}

// Makes the same walk as computeTiled but reports the first mismatch in words, and leaves the flag
// as it is.
std::string BlockCarrBuffClass::CheckTiling() const
{
    int64_t expected = 1;
    for (size_t i = 0; i < blkNos_.size(); ++i) {
        const BlockRecord& r = store_->Block(blkNos_[i]);
        if (r.Type == BlkFree)
            return "entry " + std::to_string(i) + " names a free block";
        if (r.WavPos != expected)
            return "entry " + std::to_string(i) + " starts at " + std::to_string(r.WavPos) + ", expected "
                 + std::to_string(expected);
        expected += r.Len;
    }
    if (expected - 1 != WaveINos)
        return "blocks hold " + std::to_string(expected - 1) + " samples, WaveINos says " + std::to_string(WaveINos);
    return {};
}
