// The block store's blocks: the block table, creating, copying, splitting,
// loading and releasing blocks. Which blocks stay in memory is BlockResidence's;
// the file tables are in WaveBlockModFiles.cpp, the reads of samples where they lie
// in WaveBlockModReads.cpp and the consistency check in WaveBlockModCheck.cpp.

#include "storage/WaveBlockMod.h"

#include "platform/Dialogs.h"
#include "storage/Numbers.h"

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

// Takes a twentieth of the memory, rounds it down to a multiple of 4 and holds it between floor
// and 0x7FFFFFF0. For 1000 that is 50, then 48; a floor of 64 makes it 64. The last max keeps the
// result at 4 or more when both the memory and the floor are tiny.
int32_t BlockSizeFor(int64_t memorySizeToUse, int32_t floor)
{
    double r = RoundHalfEven(double(memorySizeToUse) / 20.0);
    r = 4.0 * std::floor(r / 4.0);
    if (r < floor)
        r = floor;
    if (r > 0x7FFFFFF0)
        r = 0x7FFFFFF0;
    return std::max<int32_t>(int32_t(r), 4);
}

WaveBlockMod::WaveBlockMod(StoreMode mode)
    : mode_(mode)
{
    // Entry 0 of each table is a placeholder, so real numbers start at 1 and 0 can mean none.
    // pins_ runs beside blocks_, one counter to a record, and must grow with it.
    blocks_.resize(1);
    pins_.resize(1);
    tmpFiles_.resize(1);
    orgFiles_.resize(1);
}

WaveBlockMod::~WaveBlockMod()
{
    unlinker_.Drain();
    for (const TmpFdSlot& s : tmpFds_)
        ::close(s.fd);
    for (OrgFileRecord& o : orgFiles_)
        if (o.Fd >= 0)
            ::close(o.Fd);
}

WaveBlockMod& WaveBlockMod::Default()
{
    static WaveBlockMod store(StoreMode::Editor);
    return store;
}

// An override wins in either mode. Outside the editor the floor is 0, so a small memory setting
// gives small blocks, down to 4.
int32_t WaveBlockMod::BlockSize() const
{
    if (blockSizeOverride_ > 0)
        return blockSizeOverride_;
    return BlockSizeFor(MemorySizeToUse(), mode_ == StoreMode::Editor ? BlockSizeFloor : 0);
}

void WaveBlockMod::error(const char* text) const { MsgBox(QString::fromLatin1(text)); }

// A number out of range reads as the placeholder, which is a free record, so callers that test for
// BlkFree catch bad numbers too.
const BlockRecord& WaveBlockMod::Block(int32_t n) const
{
    if (n < 0 || size_t(n) >= blocks_.size())
        return blocks_[0];
    return blocks_[size_t(n)];
}

// Throws where Block() falls back to entry 0, so that nothing is ever written into the placeholder
// through it.
BlockRecord& WaveBlockMod::BlockMutable(int32_t n)
{
    if (n <= 0 || size_t(n) >= blocks_.size())
        throw StorageError("block number out of range");
    return blocks_[size_t(n)];
}

// ---------------------------------------------------------------- records

int32_t WaveBlockMod::allocRecord(const Lock& lk)
{
    StoreLockCheck(lk, mu_);
    int32_t n;
    // A freed number is used again before the table grows, so the number of a released block may
    // soon name a different one.
    if (!free_.empty()) {
        n = *free_.begin();
        free_.erase(free_.begin());
    } else {
        blocks_.emplace_back();
        pins_.push_back(0);
        n = int32_t(blocks_.size()) - 1;
    }
    blocks_[size_t(n)] = BlockRecord();
    return n;
}

// Gives a refused creation or copy a valid number that still reads as free. The record is not
// taken out of free_, so a later allocRecord can hand out the same number: the caller must not
// treat it as its own.
int32_t WaveBlockMod::spareFreeRecord()
{
    Lock lk(mu_);
    if (free_.empty()) {
        blocks_.emplace_back();
        pins_.push_back(0);
        free_.insert(int32_t(blocks_.size()) - 1);
    }
    return *free_.begin();
}

// Copies the fields so that they can be used after the lock is let go. Channels and Bits are
// filled in only for a block in a source file, and Samples is left for BlockHold to set.
WaveBlockMod::BlockView WaveBlockMod::viewLocked(const Lock& lk, int32_t block) const
{
    StoreLockCheck(lk, mu_);
    const BlockRecord& r = Block(block);
    BlockView v;
    v.Type = r.Type;
    v.Len = r.Len;
    v.WavPos = r.WavPos;
    v.FileNo = r.FileNo;
    v.FilePos = r.FilePos;
    if (r.Type == BlkOrg && r.FileNo > 0 && size_t(r.FileNo) < orgFiles_.size()) {
        v.Channels = orgFiles_[size_t(r.FileNo)].Channels;
        v.Bits = orgFiles_[size_t(r.FileNo)].Bits;
    }
    return v;
}

WaveBlockMod::BlockView WaveBlockMod::BlockPeek(int32_t block) const
{
    Lock lk(mu_);
    return viewLocked(lk, block);
}

// Pins a resident block so that BlockRelease waits and the sample pointer stays good. A block in a
// file or of silence gets neither pointer nor pin, so BlockUnhold belongs only after a view whose
// type is BlkMem or BlkMemFile; an extra one would upset the count.
WaveBlockMod::BlockView WaveBlockMod::BlockHold(int32_t block)
{
    Lock lk(mu_);
    BlockView v = viewLocked(lk, block);
    if (v.Type == BlkMem || v.Type == BlkMemFile) {
        ++pins_[size_t(block)];
        v.Samples = blocks_[size_t(block)].Samples.data();
    }
    return v;
}

void WaveBlockMod::unpinLocked(const Lock& lk, int32_t block)
{
    StoreLockCheck(lk, mu_);
    // The last pin to go wakes the releases waiting in BlockRelease.
    if (--pins_[size_t(block)] == 0)
        unpinned_.notify_all();
}

void WaveBlockMod::BlockUnhold(int32_t block)
{
    Lock lk(mu_);
    unpinLocked(lk, block);
}

void WaveBlockMod::BlockShortenHeld(int32_t block, int32_t length)
{
    Lock lk(mu_);
    BlockRecord& r = BlockMutable(block);
    if (pins_[size_t(block)] == 0 || r.Type != BlkMem || length < 1 || length > r.Len)
        throw std::logic_error("a block shortened that is not a held memory block of that length or more");
    if (length == r.Len)
        return;
    // Cut outside the lock, where they lie: a copy of the part kept would be held
    // beside the whole for a moment, uncounted. No one else looks at a held block's
    // samples while its maker has it.
    SampleBuffer samples = std::move(r.Samples);
    // The bytes cut off leave the block's account now but go back to the budget after Shrink has
    // really freed them, so no one is promised memory still in use. Cutting 1000 samples to 600
    // puts 800 bytes here.
    MemoryReservation cut = residence_.Shorten(lk, 2 * int64_t(r.Len - length));
    r.Len = length;
    lk.unlock();
    samples.Shrink(size_t(length));
    cut.GiveBack();
    lk.lock();
    // Looked up again rather than through r, as other threads may have added records while the
    // lock was off.
    blocks_[size_t(block)].Samples = std::move(samples);
}

void WaveBlockMod::BlockSetWavPos(int32_t block, int32_t wavPos)
{
    Lock lk(mu_);
    BlockMutable(block).WavPos = wavPos;
}

void WaveBlockMod::restamp(const Lock& lk, int32_t block)
{
    StoreLockCheck(lk, mu_);
    BlockRecord& r = blocks_[size_t(block)];
    // residence_ is told the old stamp as well as the new one, so LastUse of a resident block must
    // not be changed without going through here.
    const int64_t before = r.LastUse;
    r.LastUse = BlockUseStampNext();
    if (r.Type == BlkMemFile || r.Type == BlkMem)
        residence_.Restamp(lk, block, before, r.LastUse);
}

int64_t WaveBlockMod::BlockUseStampNext()
{
    // Stamps are taken under the lock, or where the store has one thread: no locked add needed.
    const int64_t next = blockUseStamp_.load(std::memory_order_relaxed) + 1;
    blockUseStamp_.store(next, std::memory_order_relaxed);
    return next;
}

void WaveBlockMod::BlockStamp(int32_t block)
{
    if (block <= 0 || size_t(block) >= blocks_.size() || blocks_[size_t(block)].Type == BlkFree)
        return;
    BlockRecord& r = blocks_[size_t(block)];
    if (r.Type == BlkMemFile || r.Type == BlkMem) {
        Lock lk(mu_);
        restamp(lk, block);
    } else {
        // Among no resident blocks: the owner's call, with nothing else to keep in order.
        r.LastUse = BlockUseStampNext();
    }
}

// ---------------------------------------------------------------- block operations

int32_t WaveBlockMod::BlockCreate(int32_t length, int32_t kind)
{
    // A block in a file is not made directly: it starts as silence and gets its place from
    // BlockPlaceInFile.
    if (kind != BlkMem && kind != BlkSilence) {
        error(kind == BlkFree ? "Error - can not make free block"
                              : "Error - Can not create buffer block in both (memory and file) or in Orgfile");
        // The number of a record that stays free.
        return spareFreeRecord();
    }
    if (kind == BlkSilence) {
        Lock lk(mu_);
        const int32_t n = allocRecord(lk);
        BlockRecord& r = blocks_[size_t(n)];
        // Silence is a length alone, with no samples and no memory to count. A negative length
        // becomes 0.
        r.Len = std::max(length, 0);
        r.Type = kind;
        return n;
    }
    int32_t n = 0;
    createMem(length, false, &n);
    checkBudgetOrRelease(n);
    return n;
}

// Makes a zeroed memory block and returns its samples. BlockCreate passes held as false and
// ignores the pointer, since nothing keeps an unpinned block in place.
int16_t* WaveBlockMod::createMem(int32_t length, bool held, int32_t* block)
{
    // Room first, so the block's memory comes in after the memory of the blocks it
    // moves to files has gone, not beside it; and counted from then on, so blocks
    // made on other threads meanwhile look for room of their own.
    BlockResidence::Room room = residence_.MakeRoom(*this, 2 * int64_t(std::max(length, 0)), true);
    // A reused buffer may still hold another block's samples and has to be zeroed; a newly made
    // one is zero already.
    SampleBuffer samples = std::move(room.Reused);
    if (samples.empty())
        samples = SampleBuffer(size_t(std::max(length, 0)));
    else
        std::fill(samples.begin(), samples.end(), int16_t(0));
    Lock lk(mu_);
    const int32_t n = allocRecord(lk);
    BlockRecord& r = blocks_[size_t(n)];
    r.Len = std::max(length, 0);
    r.LastUse = BlockUseStampNext();
    makeResident(lk, n, std::move(samples), BlkMem, std::move(room.Bytes));
    // Pinned under the same lock that makes the block resident, so there is no moment when it is
    // resident but not held.
    if (held)
        pins_[size_t(n)] = 1;
    *block = n;
    return r.Samples.data();
}

int16_t* WaveBlockMod::BlockCreateHeld(int32_t length, int32_t* block)
{
    int32_t n = 0;
    int16_t* samples = createMem(length, true, &n);
    try {
        MemoryLimitCheck();
    } catch (...) {
        // The pin goes first: BlockRelease waits for the count to reach 0 and would otherwise wait
        // forever.
        BlockUnhold(n);
        BlockRelease(n);
        throw;
    }
    *block = n;
    return samples;
}

void WaveBlockMod::checkBudgetOrRelease(int32_t block)
{
    try {
        MemoryLimitCheck();
    } catch (...) {
        // The caller never learns the number of a block whose making failed.
        BlockRelease(block);
        throw;
    }
}

int32_t WaveBlockMod::BlockCopy(int32_t block)
{
    int32_t n = 0;
    bool resident = false;
    // A resident block's copy gets its room, counted, before its samples are taken.
    const BlockView from = BlockPeek(block);
    const bool fromResident = from.Type == BlkMem || from.Type == BlkMemFile;
    MemoryReservation room;
    if (fromResident && from.Len > 0)
        room = residence_.MakeRoom(*this, 2 * int64_t(from.Len)).Bytes;
    {
        // Under the lock: a channel engine may copy blocks while another makes them.
        Lock lk(mu_);
        if (block < 0 || size_t(block) >= blocks_.size() || blocks_[size_t(block)].Type == BlkFree) {
            // spareFreeRecord takes the same mutex, which a thread must not lock twice, and the
            // message box should not keep other threads waiting.
            lk.unlock();
            error("Error - free block can not be copied");
            return spareFreeRecord();
        }
        n = allocRecord(lk);
        // Copies the record with its samples. The cases below add what the copy needs of its own:
        // a reference on the file entry and, if resident, its bytes in the budget. Pins are kept
        // outside the record, so the copy of a held block is not held.
        blocks_[size_t(n)] = blocks_[size_t(block)];
        BlockRecord& r = blocks_[size_t(n)];
        switch (r.Type) {
        case BlkMemFile:
        case BlkMem:
            if (r.Type == BlkMemFile)
                tmpRef(r.FileNo, 1);
            // The record came with the original's stamp; the copy takes a new one before it is
            // admitted under it.
            r.LastUse = BlockUseStampNext();
            residence_.Admit(lk, n, r.LastUse, 2 * int64_t(r.Len), std::move(room));
            resident = true;
            break;
        case BlkTmp:
            tmpRef(r.FileNo, 1);
            r.LastUse = BlockUseStampNext();
            break;
        case BlkOrg:
            orgFiles_[size_t(r.FileNo)].RefCount += 1;
            r.LastUse = BlockUseStampNext();
            break;
        default:
            break;
        }
    }
    // Done after the lock is let go, because releasing the copy on failure takes it again.
    if (resident)
        checkBudgetOrRelease(n);
    return n;
}

// Turns a silence block into one read from filePos (1-based) in a file, and counts one more
// reference on the file's entry. No samples are read.
void WaveBlockMod::BlockPlaceInFile(int32_t block, int32_t kind, int32_t fileNo, int64_t filePos)
{
    BlockRecord& r = BlockMutable(block);
    if (r.Type != BlkSilence)
        throw StorageError("only a new silence block can be placed in a file");
    if (kind == BlkTmp) {
        if (fileNo <= 0 || size_t(fileNo) >= tmpFiles_.size())
            throw StorageError("temporary file entry out of range");
        tmpRef(fileNo, 1);
    } else if (kind == BlkOrg) {
        if (fileNo <= 0 || size_t(fileNo) >= orgFiles_.size())
            throw StorageError("source file entry out of range");
        OrgFileRecord& o = orgFiles_[size_t(fileNo)];
        const int32_t bpf = OrgBytesPerFrame(fileNo);
        // The last frame counts with this channel's sample alone. With Len 10, 4 bytes a frame,
        // two channels and filePos 47, end is 46 + 9 * 4 + 2 = 84, so a right channel may finish
        // on the file's last byte.
        const int64_t end = filePos - 1 + int64_t(r.Len - 1) * bpf + bpf / o.Channels;
        // The size is measured for the first block placed in the entry, and again when a block
        // reaches past the size known so far.
        if (o.RefCount == 0 || end > o.Size) {
            struct stat st {};
            if (::fstat(orgFd(fileNo), &st) != 0)
                throw StorageError(QStringLiteral("Could not measure %1").arg(o.Name).toStdString());
            o.Size = int64_t(st.st_size);
        }
        o.RefCount += 1;
    } else {
        throw StorageError("a block can only be placed in a temporary or source file");
    }
    // The record changes last, so a throw above leaves the block as silence with no reference
    // counted.
    r.Type = kind;
    r.FileNo = fileNo;
    r.FilePos = filePos;
}

// Makes a new block from the part of this one that lies in from..to, which are positions in the
// channel, not in the block. Returns 0 if they do not overlap or the block is free.
int32_t WaveBlockMod::BlockCopyPart(int32_t block, int32_t from, int32_t to)
{
    // The fields only: a copy of the record would copy a resident block's samples.
    const BlockView src = BlockPeek(block);
    if (src.Type == BlkFree || from > to)
        return 0;
    // With WavPos 101, Len 50 and a request for 90..120, the overlap is 101..120: 20 samples. The
    // new block's WavPos is 101 - 90 + 1 = 12, its place within the range asked for.
    const int32_t b = src.WavPos;
    const int32_t e = b + src.Len - 1;
    const int32_t s = std::max(b, from);
    const int32_t t = std::min(e, to);
    if (s > t)
        return 0;
    const int32_t n = t - s + 1;
    int32_t nb = 0;
    switch (src.Type) {
    case BlkMemFile:
    case BlkMem: {
        {
            Lock lk(mu_);
            // Stamped as the latest use before the new block looks for room, so the source does
            // not count as an old one just when it is about to be read.
            restamp(lk, block);
        }
        nb = BlockCreate(n, BlkMem);
        BlockReadInto(block, s, t, blocks_[size_t(nb)].Samples.data());
        // The part also lies in the temporary file, at 2 bytes a sample, so it keeps that place
        // and can later leave memory without being written. Starting 10 samples into a block at
        // FilePos 1 gives 21.
        if (src.Type == BlkMemFile) {
            BlockRecord& r = blocks_[size_t(nb)];
            r.Type = BlkMemFile;
            r.FileNo = src.FileNo;
            r.FilePos = src.FilePos + 2 * int64_t(s - b);
            tmpRef(src.FileNo, 1);
        }
        break;
    }
    case BlkTmp:
        nb = BlockCreate(n, BlkSilence);
        BlockPlaceInFile(nb, BlkTmp, src.FileNo, src.FilePos + 2 * int64_t(s - b));
        break;
    case BlkOrg:
        nb = BlockCreate(n, BlkSilence);
        // The channels of a source file are interleaved, so a step of one sample is a whole frame.
        BlockPlaceInFile(nb, BlkOrg, src.FileNo, src.FilePos + int64_t(s - b) * OrgBytesPerFrame(src.FileNo));
        break;
    default:
        nb = BlockCreate(n, BlkSilence);
        break;
    }
    blocks_[size_t(nb)].WavPos = s - from + 1;
    return nb;
}

// Makes two new blocks, the second starting at position, and leaves the given block as it is for
// the caller to release.
std::pair<int32_t, int32_t> WaveBlockMod::BlockBreak(int32_t block, int32_t position)
{
    const int32_t type = Block(block).Type;
    // p and q are the lengths of the two parts. With WavPos 101, Len 50 and position 121 they are
    // 20 and 30. A cut at either end would leave an empty part and is refused.
    const int32_t p = position - Block(block).WavPos;
    const int32_t q = Block(block).Len - p;
    if (type == BlkFree || p <= 0 || q <= 0) {
        error("Error - Could not brake a block");
        return {0, 0};
    }
    const int32_t wavPos = Block(block).WavPos;
    const int32_t fileNo = Block(block).FileNo;
    const int64_t filePos = Block(block).FilePos;
    int32_t first = 0;
    int32_t second = 0;
    if (type == BlkTmp || type == BlkOrg || type == BlkSilence) {
        // The parts read the block's samples where they lie: cutting an hour out of a
        // file read in place reads nothing and holds no memory.
        first = BlockCreate(p, BlkSilence);
        second = BlockCreate(q, BlkSilence);
        if (type != BlkSilence) {
            const int64_t step = type == BlkTmp ? 2 : OrgBytesPerFrame(fileNo);
            try {
                BlockPlaceInFile(first, type, fileNo, filePos);
                BlockPlaceInFile(second, type, fileNo, filePos + step * p);
            } catch (...) {
                // A part already placed gives its file reference back through BlockRelease; one
                // still silent has none.
                BlockRelease(first);
                BlockRelease(second);
                throw;
            }
        }
    } else {
        {
            Lock lk(mu_);
            restamp(lk, block);
        }
        first = BlockCreate(p, BlkMem);
        try {
            BlockReadInto(block, wavPos, wavPos + p - 1, blocks_[size_t(first)].Samples.data());
            second = BlockCreate(q, BlkMem);
        } catch (...) {
            // If making the second block fails, BlockCreate has cleaned up after itself, so the
            // first is the one left to release.
            BlockRelease(first);
            throw;
        }
        BlockReadInto(block, wavPos + p, wavPos + p + q - 1, blocks_[size_t(second)].Samples.data());
        // Both parts still match the file, so they share it at their own offsets and add two
        // references. With FilePos 1 and p 20 the second part starts at byte 41.
        if (type == BlkMemFile) {
            blocks_[size_t(first)].Type = BlkMemFile;
            blocks_[size_t(first)].FileNo = fileNo;
            blocks_[size_t(first)].FilePos = filePos;
            blocks_[size_t(second)].Type = BlkMemFile;
            blocks_[size_t(second)].FileNo = fileNo;
            blocks_[size_t(second)].FilePos = filePos + 2 * int64_t(p);
            tmpRef(fileNo, 2);
        }
    }
    blocks_[size_t(first)].WavPos = wavPos;
    blocks_[size_t(second)].WavPos = wavPos + p;
    // Must follow the WavPos lines above, as pairing compares positions. Cutting the first channel
    // normally finds no match; cutting the other at the same position then finds the parts and
    // pairs them, so that they can be loaded in one read.
    if (type == BlkOrg && orgFiles_[size_t(fileNo)].Channels == 2) {
        pairWithOtherChannel(first);
        pairWithOtherChannel(second);
    }
    return {first, second};
}

bool WaveBlockMod::isPaired(int32_t block) const
{
    return std::any_of(pairs_.begin(), pairs_.end(),
                       [block](const BlockPairRecord& p) { return p.LeftBlock == block || p.RightBlock == block; });
}

// Looks for an unpaired block of the same source file with the same position and length, whose
// first byte lies one sample before or after. With 16 bits, FilePos 45 and 47 match, and the lower
// is the left channel. If none is found the block stays single, which loads just as well on its
// own.
void WaveBlockMod::pairWithOtherChannel(int32_t block)
{
    const BlockRecord& h = blocks_[size_t(block)];
    const int64_t bps = orgFiles_[size_t(h.FileNo)].Bits == 8 ? 1 : 2;
    for (size_t i = 1; i < blocks_.size(); ++i) {
        const BlockRecord& x = blocks_[i];
        if (int32_t(i) == block || x.Type != BlkOrg || x.FileNo != h.FileNo || x.WavPos != h.WavPos || x.Len != h.Len
            || (x.FilePos != h.FilePos + bps && x.FilePos != h.FilePos - bps) || isPaired(int32_t(i)))
            continue;
        if (x.FilePos > h.FilePos)
            pairs_.push_back({block, int32_t(i)});
        else
            pairs_.push_back({int32_t(i), block});
        return;
    }
}

void WaveBlockMod::removePairOf(int32_t block)
{
    for (auto it = pairs_.begin(); it != pairs_.end(); ++it) {
        if (it->LeftBlock == block || it->RightBlock == block) {
            pairs_.erase(it);
            return;
        }
    }
}

void WaveBlockMod::BlockRelease(int32_t block)
{
    OutgoingSamples freed; // freed once the lock is let go
    // Files to delete are collected under the lock and deleted after it, as with the samples.
    std::vector<std::pair<QString, bool>> doomed;
    Lock lk(mu_);
    if (block <= 0 || size_t(block) >= blocks_.size() || blocks_[size_t(block)].Type == BlkFree)
        return;
    // Another thread may be writing the block to a file for the budget.
    unpinned_.wait(lk, [&] { return pins_[size_t(block)] == 0; });
    // Waiting lets the lock go, so another thread may have released the block in the meantime.
    if (blocks_[size_t(block)].Type == BlkFree)
        return;
    BlockRecord& r = blocks_[size_t(block)];
    // Kept apart because the record, FileNo included, is wiped before the entry is freed.
    int32_t orgEntryToRelease = 0;
    switch (r.Type) {
    case BlkMemFile:
    case BlkMem:
        // While frees are being deferred the samples go to residence_ instead of being freed at
        // the end of this call.
        if (residence_.Deferring(lk))
            residence_.Defer(lk, leaveResidence(lk, block));
        else
            freed = leaveResidence(lk, block);
        if (r.Type == BlkMemFile)
            tmpRef(r.FileNo, -1);
        break;
    case BlkTmp:
        tmpRef(r.FileNo, -1);
        break;
    case BlkOrg:
        orgUnref(r.FileNo);
        removePairOf(block);
        if (orgFiles_[size_t(r.FileNo)].RefCount <= 0)
            orgEntryToRelease = r.FileNo;
        break;
    default:
        break;
    }
    // A fresh record is free, so releasing the same number again does nothing until the number is
    // given out anew.
    r = BlockRecord();
    free_.insert(block);
    if (orgEntryToRelease)
        orgEntryFreeLocked(lk, orgEntryToRelease, doomed);
    lk.unlock();
    freed.Free();
    deleteFiles(doomed);
}

void WaveBlockMod::DeferSampleFrees()
{
    Lock lk(mu_);
    residence_.DeferFrees(lk);
}

// Brings the samples of a source-file block into memory and cuts its tie to the file. The two
// blocks of a pair are read together, since their samples alternate in the file. room must cover
// what is loaded; what is left of it stays with the caller.
void WaveBlockMod::loadOrgBlock(int32_t block, MemoryReservation& room)
{
    // Every read comes before the first change, so a file that fails leaves the blocks as they were.
    const int32_t entry = blocks_[size_t(block)].FileNo;
    const OrgFileRecord& o = orgFiles_[size_t(entry)];
    const bool wide = o.Bits != 8;
    // A block given its samples reads the source no more.
    const auto loaded = [&](int32_t b, SampleBuffer samples) {
        Lock lk(mu_);
        orgUnref(entry);
        BlockRecord& x = blocks_[size_t(b)];
        x.FileNo = 0;
        x.FilePos = 0;
        // Takes this block's share of the room, so the second block of a pair still finds its own.
        makeResident(lk, b, std::move(samples), BlkMem, room.Take(2 * int64_t(x.Len)));
    };

    if (o.Channels == 2) {
        auto pair = std::find_if(pairs_.begin(), pairs_.end(), [&](const BlockPairRecord& p) {
            return p.LeftBlock == block || p.RightBlock == block;
        });
        if (pair != pairs_.end()) {
            const int32_t left = pair->LeftBlock;
            const int32_t right = pair->RightBlock;
            const BlockRecord& lr = blocks_[size_t(left)];
            const BlockRecord& rr = blocks_[size_t(right)];
            if (lr.Type == BlkOrg && rr.Type == BlkOrg && lr.FileNo == entry && rr.FileNo == entry) {
                // One read fills both channels to the longer length, and the shorter block's
                // buffer is then cut to its own.
                const int32_t len = std::max(lr.Len, rr.Len);
                SampleBuffer samplesL(static_cast<size_t>(len)), samplesR(static_cast<size_t>(len));
                readOrgPair(entry, lr.FilePos, len, wide, samplesL.data(), samplesR.data());
                // Neither block will read the source after this, so the pair has no more use.
                pairs_.erase(pair);
                samplesL.Shrink(size_t(lr.Len));
                samplesR.Shrink(size_t(rr.Len));
                loaded(left, std::move(samplesL));
                loaded(right, std::move(samplesR));
                return;
            }
        }
    }
    const BlockRecord& r = blocks_[size_t(block)];
    SampleBuffer samples(size_t(r.Len));
    readOrg(entry, r.FilePos, r.Len, wide, samples.data(), o.Channels);
    loaded(block, std::move(samples));
}

// Makes a block resident, whatever it was before, and may then move other blocks out to keep to
// the budget. One already in memory is just stamped as used.
void WaveBlockMod::BlockMoveToBuff(int32_t block)
{
    const int32_t type = Block(block).Type;
    // Room first, for both blocks of a stereo pair loaded together.
    MemoryReservation room;
    // A paired block of 1000 samples asks for 4000 bytes, a single one for 2000.
    if (type == BlkTmp || type == BlkOrg || type == BlkSilence)
        room = residence_.MakeRoom(*this, 2 * int64_t(Block(block).Len) * (type == BlkOrg && isPaired(block) ? 2 : 1))
                   .Bytes;
    switch (type) {
    case BlkFree:
        error("Error - Free block can not be copied to buffer");
        return;
    case BlkMemFile:
    case BlkMem: {
        Lock lk(mu_);
        restamp(lk, block);
        return;
    }
    case BlkTmp: {
        BlockRecord& r = blocks_[size_t(block)];
        SampleBuffer samples(size_t(r.Len));
        readTmp(r.FileNo, r.FilePos, samples.data(), r.Len);
        Lock lk(mu_);
        // The file still holds the same samples, so the type is BlkMemFile and the block can later
        // be dropped without writing. Blocks from a source file or of silence have no such copy
        // and become BlkMem.
        makeResident(lk, block, std::move(samples), BlkMemFile, std::move(room));
        break;
    }
    case BlkOrg:
        loadOrgBlock(block, room);
        break;
    case BlkSilence: {
        SampleBuffer samples(size_t(blocks_[size_t(block)].Len));
        Lock lk(mu_);
        makeResident(lk, block, std::move(samples), BlkMem, std::move(room));
        break;
    }
    default:
        return;
    }
    {
        Lock lk(mu_);
        // makeResident admitted the block under its old stamp; this moves it to the latest.
        restamp(lk, block);
    }
    // Room that loading did not take goes back before the check, which would otherwise count it as
    // in use.
    room.GiveBack();
    MemoryLimitCheck();
}

// Loads the block and gives up its place in the temporary file. Without this step BlockMoveToFile
// would take the file's copy as current and drop the changed samples.
void WaveBlockMod::BlockMakeWritable(int32_t block)
{
    BlockMoveToBuff(block);
    // The max keeps the index valid for a negative number; the tests below then send 0 and less to
    // the error.
    BlockRecord& r = blocks_[size_t(std::max(block, 0))];
    if (block > 0 && r.Type == BlkMemFile) {
        tmpRef(r.FileNo, -1);
        r.FileNo = 0;
        r.FilePos = 0;
        r.Type = BlkMem;
    } else if (block <= 0 || r.Type != BlkMem) {
        error("Error - Block type has a problem in moving to buff");
    }
}

void WaveBlockMod::BlockWriteToFile(int32_t block)
{
    Lock lk(mu_);
    const int32_t type = Block(block).Type;
    if (type == BlkFree) {
        lk.unlock();
        error("Error - Free block can not be written to file");
        return;
    }
    // Blocks already in a temporary file have nothing to write, and those in a source file stay
    // where they are.
    if (type != BlkMem && type != BlkSilence)
        return;
    if (type == BlkSilence) {
        // Its memory is gone again once the file is written; no room is made for it.
        const int64_t bytes = 2 * int64_t(blocks_[size_t(block)].Len);
        // Silence has no samples to write, so it becomes a memory block of real zeros first.
        makeResident(lk, block, SampleBuffer(size_t(blocks_[size_t(block)].Len)), BlkMem,
                     residence_.Budget().Reserve(bytes));
    }
    writeOutLocked(block, lk);
}

// The caller must have set Len and LastUse: the bytes counted are 2 * Len, and the block is
// admitted under that stamp.
void WaveBlockMod::makeResident(const Lock& lk, int32_t block, SampleBuffer samples, int32_t type,
                                MemoryReservation bytes)
{
    StoreLockCheck(lk, mu_);
    BlockRecord& r = blocks_[size_t(block)];
    r.Samples = std::move(samples);
    r.Type = type;
    residence_.Admit(lk, block, r.LastUse, 2 * int64_t(r.Len), std::move(bytes));
}

// Takes the block out of the account and hands over its samples, so they can be freed outside the
// lock. Type is left unchanged; the caller has to set it or wipe the record.
OutgoingSamples WaveBlockMod::leaveResidence(const Lock& lk, int32_t block)
{
    StoreLockCheck(lk, mu_);
    BlockRecord& r = blocks_[size_t(block)];
    return residence_.Leave(lk, block, r.LastUse, 2 * int64_t(r.Len), std::move(r.Samples));
}

OutgoingSamples WaveBlockMod::DropSamples(int32_t block, const Lock& lk)
{
    StoreLockCheck(lk, mu_);
    OutgoingSamples out = leaveResidence(lk, block);
    // FileNo and FilePos stay as they are, so the block must already have its samples in a
    // temporary file: the next read comes from there.
    blocks_[size_t(block)].Type = BlkTmp;
    return out;
}

int64_t WaveBlockMod::MemoryHeld() const
{
    Lock lk(mu_);
    return residence_.Budget().Held();
}

void WaveBlockMod::MemoryHeldPeakReset()
{
    Lock lk(mu_);
    residence_.Budget().PeakReset();
}

void WaveBlockMod::BlockMoveToFile(int32_t block)
{
    // Declared outside the locked scope so that the memory is freed after the lock.
    OutgoingSamples freed;
    {
        Lock lk(mu_);
        const int32_t type = Block(block).Type;
        // A memory block has no copy elsewhere and is written first. One with a file copy is
        // dropped at once, and the other types hold no samples.
        if (type == BlkMem)
            writeOutLocked(block, lk);
        else if (type != BlkMemFile)
            return;
        freed = DropSamples(block, lk);
    }
    freed.Free();
}

// Called without the lock held. It can throw, which is why the functions that make blocks release
// the new one when it does.
void WaveBlockMod::MemoryLimitCheck() { residence_.Check(*this); }
