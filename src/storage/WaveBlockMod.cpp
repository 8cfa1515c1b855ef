// The block store's blocks: the block table, creating, copying, splitting and
// releasing blocks, reading their samples, and the memory budget with its
// least-recently-used eviction. The file tables are in WaveBlockModFiles.cpp.

#include "storage/WaveBlockMod.h"

#include "platform/Dialogs.h"
#include "storage/Numbers.h"

#include <algorithm>
#include <system_error>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
    blocks_.resize(1);
    pins_.resize(1);
    tmpFiles_.resize(1);
    orgFiles_.resize(1);
}

WaveBlockMod::~WaveBlockMod()
{
    unlinker_.Drain();
    if (freer_.joinable())
        freer_.join();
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

int32_t WaveBlockMod::BlockSize() const
{
    if (blockSizeOverride_ > 0)
        return blockSizeOverride_;
    return BlockSizeFor(memorySizeToUse_, mode_ == StoreMode::Editor ? BlockSizeFloor : 0);
}

void WaveBlockMod::error(const char* text) const { MsgBox(QString::fromLatin1(text)); }

const BlockRecord& WaveBlockMod::Block(int32_t n) const
{
    if (n < 0 || size_t(n) >= blocks_.size())
        return blocks_[0];
    return blocks_[size_t(n)];
}

BlockRecord& WaveBlockMod::BlockMutable(int32_t n)
{
    if (n <= 0 || size_t(n) >= blocks_.size())
        throw StorageError("block number out of range");
    return blocks_[size_t(n)];
}

// ---------------------------------------------------------------- records

int32_t WaveBlockMod::allocRecord()
{
    int32_t n;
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

WaveBlockMod::BlockView WaveBlockMod::viewLocked(int32_t block) const
{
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
    return viewLocked(block);
}

WaveBlockMod::BlockView WaveBlockMod::BlockHold(int32_t block)
{
    Lock lk(mu_);
    BlockView v = viewLocked(block);
    if (v.Type == BlkMem || v.Type == BlkMemFile) {
        ++pins_[size_t(block)];
        v.Samples = blocks_[size_t(block)].Samples.data();
    }
    return v;
}

void WaveBlockMod::unpinLocked(int32_t block)
{
    if (--pins_[size_t(block)] == 0)
        unpinned_.notify_all();
}

void WaveBlockMod::BlockUnhold(int32_t block)
{
    Lock lk(mu_);
    unpinLocked(block);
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
    lk.unlock();
    samples.Shrink(size_t(length));
    lk.lock();
    BlockRecord& held = blocks_[size_t(block)];
    memoryUsed_ -= 2 * int64_t(held.Len - length);
    held.Len = length;
    held.Samples = std::move(samples);
}

void WaveBlockMod::BlockSetWavPos(int32_t block, int32_t wavPos)
{
    Lock lk(mu_);
    BlockMutable(block).WavPos = wavPos;
}

void WaveBlockMod::setResident(int32_t block, bool resident)
{
    BlockRecord& r = blocks_[size_t(block)];
    if (resident)
        resident_.insert({r.LastUse, -block});
    else
        resident_.erase({r.LastUse, -block});
}

void WaveBlockMod::restamp(int32_t block)
{
    BlockRecord& r = blocks_[size_t(block)];
    const bool resident = r.Type == BlkMemFile || r.Type == BlkMem;
    if (resident)
        resident_.erase({r.LastUse, -block});
    r.LastUse = BlockUseStampNext();
    if (resident)
        resident_.insert({r.LastUse, -block});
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
    if (block > 0 && size_t(block) < blocks_.size() && blocks_[size_t(block)].Type != BlkFree)
        restamp(block);
}

// ---------------------------------------------------------------- block operations

int32_t WaveBlockMod::BlockCreate(int32_t length, int32_t kind)
{
    if (kind != BlkMem && kind != BlkSilence) {
        error(kind == BlkFree ? "Error - can not make free block"
                              : "Error - Can not create buffer block in both (memory and file) or in Orgfile");
        // The number of a record that stays free.
        return spareFreeRecord();
    }
    if (kind == BlkSilence) {
        Lock lk(mu_);
        const int32_t n = allocRecord();
        BlockRecord& r = blocks_[size_t(n)];
        r.Len = std::max(length, 0);
        r.Type = kind;
        return n;
    }
    int32_t n = 0;
    createMem(length, false, &n);
    checkBudgetOrRelease(n);
    return n;
}

int16_t* WaveBlockMod::createMem(int32_t length, bool held, int32_t* block)
{
    // Room first, so the block's memory comes in after the memory of the blocks it
    // moves to files has gone, not beside it; and counted from then on, so blocks
    // made on other threads meanwhile look for room of their own.
    const int64_t bytes = 2 * int64_t(std::max(length, 0));
    SampleBuffer samples;
    makeRoom(bytes, true, &samples);
    try {
        if (samples.empty())
            samples = SampleBuffer(size_t(std::max(length, 0)));
        else
            std::fill(samples.begin(), samples.end(), int16_t(0));
    } catch (...) {
        inFlight_ -= bytes;
        throw;
    }
    Lock lk(mu_);
    inFlight_ -= bytes;
    const int32_t n = allocRecord();
    BlockRecord& r = blocks_[size_t(n)];
    r.Len = std::max(length, 0);
    r.LastUse = BlockUseStampNext();
    makeResident(n, std::move(samples), BlkMem);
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
    const int64_t bytes = from.Type == BlkMem || from.Type == BlkMemFile ? 2 * int64_t(from.Len) : 0;
    if (bytes > 0)
        makeRoom(bytes, true);
    {
        // Under the lock: a channel engine may copy blocks while another makes them.
        Lock lk(mu_);
        inFlight_ -= bytes;
        if (block < 0 || size_t(block) >= blocks_.size() || blocks_[size_t(block)].Type == BlkFree) {
            lk.unlock();
            error("Error - free block can not be copied");
            return spareFreeRecord();
        }
        n = allocRecord();
        blocks_[size_t(n)] = blocks_[size_t(block)];
        BlockRecord& r = blocks_[size_t(n)];
        switch (r.Type) {
        case BlkMemFile:
        case BlkMem:
            memoryUsed_ += 2 * int64_t(r.Len);
            notePeak();
            if (r.Type == BlkMemFile)
                tmpRef(r.FileNo, 1);
            r.LastUse = BlockUseStampNext();
            setResident(n, true);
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
    if (resident)
        checkBudgetOrRelease(n);
    return n;
}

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
        const int64_t end = filePos - 1 + int64_t(r.Len - 1) * bpf + bpf / o.Channels;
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
    r.Type = kind;
    r.FileNo = fileNo;
    r.FilePos = filePos;
}

int32_t WaveBlockMod::BlockCopyPart(int32_t block, int32_t from, int32_t to)
{
    // The fields only: a copy of the record would copy a resident block's samples.
    const BlockView src = BlockPeek(block);
    if (src.Type == BlkFree || from > to)
        return 0;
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
        restamp(block);
        nb = BlockCreate(n, BlkMem);
        BlockReadInto(block, s, t, blocks_[size_t(nb)].Samples.data());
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
        BlockPlaceInFile(nb, BlkOrg, src.FileNo, src.FilePos + int64_t(s - b) * OrgBytesPerFrame(src.FileNo));
        break;
    default:
        nb = BlockCreate(n, BlkSilence);
        break;
    }
    blocks_[size_t(nb)].WavPos = s - from + 1;
    return nb;
}

std::pair<int32_t, int32_t> WaveBlockMod::BlockBreak(int32_t block, int32_t position)
{
    const int32_t type = Block(block).Type;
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
                BlockRelease(first);
                BlockRelease(second);
                throw;
            }
        }
    } else {
        restamp(block);
        first = BlockCreate(p, BlkMem);
        try {
            BlockReadInto(block, wavPos, wavPos + p - 1, blocks_[size_t(first)].Samples.data());
            second = BlockCreate(q, BlkMem);
        } catch (...) {
            BlockRelease(first);
            throw;
        }
        BlockReadInto(block, wavPos + p, wavPos + p + q - 1, blocks_[size_t(second)].Samples.data());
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
    SampleBuffer freed; // freed once the lock is let go
    std::vector<std::pair<QString, bool>> doomed;
    Lock lk(mu_);
    if (block <= 0 || size_t(block) >= blocks_.size() || blocks_[size_t(block)].Type == BlkFree)
        return;
    // Another thread may be writing the block to a file for the budget.
    unpinned_.wait(lk, [&] { return pins_[size_t(block)] == 0; });
    if (blocks_[size_t(block)].Type == BlkFree)
        return;
    BlockRecord& r = blocks_[size_t(block)];
    int32_t orgEntryToRelease = 0;
    switch (r.Type) {
    case BlkMemFile:
    case BlkMem:
        setResident(block, false);
        memoryUsed_ -= 2 * int64_t(r.Len);
        inFlight_ += r.Samples.Bytes();
        if (deferFrees_)
            dropped_.push_back(std::move(r.Samples));
        else
            freed = std::move(r.Samples);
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
    r = BlockRecord();
    free_.insert(block);
    if (orgEntryToRelease)
        orgEntryFreeLocked(orgEntryToRelease, doomed);
    lk.unlock();
    freeOutgoing(freed);
    deleteFiles(doomed);
}

void WaveBlockMod::HandOffSampleFrees()
{
    std::vector<SampleBuffer> dropped;
    {
        Lock lk(mu_);
        deferFrees_ = false;
        dropped.swap(dropped_);
    }
    if (dropped.empty())
        return;
    if (freer_.joinable())
        freer_.join();
    auto release = [this, arrays = std::move(dropped)]() mutable {
        // The pages go first, under the address space's shared lock: the unmapping
        // that frees a buffer takes it alone, and every page the drawing thread
        // touches meanwhile would wait for it.
        const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        for (SampleBuffer& a : arrays) {
            const uintptr_t from = (uintptr_t(a.data()) + page - 1) & ~(page - 1);
            const uintptr_t to = uintptr_t(a.data() + a.size()) & ~(page - 1);
            if (to > from)
                ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
        }
        for (SampleBuffer& a : arrays)
            freeOutgoing(a);
    };
    try {
        freer_ = std::thread(std::move(release));
    } catch (const std::system_error&) {
        release(); // no thread to be had: free here, as before
    }
}

int16_t WaveBlockMod::BlockSampleGet(int32_t block, int32_t position)
{
    const BlockRecord& r = Block(block);
    if (r.Type == BlkFree || position < r.WavPos || position > r.WavPos + r.Len - 1)
        return 0;
    int16_t v = 0;
    BlockReadInto(block, position, position, &v);
    return v;
}

std::vector<int16_t> WaveBlockMod::BlockReadForQuickBuff(int32_t block, int32_t from, int32_t to)
{
    std::vector<int16_t> out(size_t(std::max(0, to - from + 1)), 0);
    if (!out.empty())
        BlockReadInto(block, from, to, out.data());
    return out;
}

void WaveBlockMod::BlockReadInto(int32_t block, int32_t from, int32_t to, int16_t* out)
{
    if (to < from)
        return;
    const BlockView r = BlockHold(block);
    struct Unhold {
        WaveBlockMod* store;
        int32_t block;
        ~Unhold()
        {
            if (block)
                store->BlockUnhold(block);
        }
    } unhold{this, r.Samples ? block : 0};
    const int64_t count = int64_t(to) - from + 1;
    if (r.Type == BlkFree) {
        std::fill(out, out + count, int16_t(0));
        error("Error - A block can not be read for quick buffer");
        return;
    }
    // Only the part inside the block is read; the rest reads as silence.
    const int32_t s = std::max(from, r.WavPos);
    const int32_t t = std::min<int64_t>(to, int64_t(r.WavPos) + r.Len - 1);
    if (s > from || t < to)
        std::fill(out, out + count, int16_t(0));
    if (s > t)
        return;
    int16_t* dst = out + (s - from);
    const int64_t n = int64_t(t) - s + 1;
    const int64_t k = s - r.WavPos;
    switch (r.Type) {
    case BlkMemFile:
    case BlkMem:
        std::copy_n(r.Samples + k, n, dst);
        break;
    case BlkTmp:
        readTmp(r.FileNo, r.FilePos + 2 * k, dst, n);
        break;
    case BlkOrg: {
        const int bps = r.Bits == 8 ? 1 : 2;
        readOrg(r.FileNo, r.FilePos + k * bps * r.Channels, n, bps == 2, dst, r.Channels);
        break;
    }
    default:
        std::fill(dst, dst + n, int16_t(0));
        break;
    }
}

bool WaveBlockMod::BlockReadPairInto(int32_t left, int32_t right, int32_t from, int32_t to, int16_t* outL,
                                     int16_t* outR)
{
    const BlockView l = BlockPeek(left);
    const BlockView r = BlockPeek(right);
    if (l.Type != BlkOrg || r.Type != BlkOrg || l.FileNo != r.FileNo || l.WavPos != r.WavPos || l.Len != r.Len)
        return false;
    const int bps = l.Bits == 8 ? 1 : 2;
    if (l.Channels != 2 || r.FilePos != l.FilePos + bps || from < l.WavPos || to > l.WavPos + l.Len - 1 || from > to)
        return false;
    readOrgPair(l.FileNo, l.FilePos + int64_t(from - l.WavPos) * 2 * bps, int64_t(to) - from + 1, bps == 2, outL,
                outR);
    return true;
}

void WaveBlockMod::loadOrgBlock(int32_t block)
{
    // Every read comes before the first change, so a file that fails leaves the blocks as they were.
    const int32_t entry = blocks_[size_t(block)].FileNo;
    const OrgFileRecord& o = orgFiles_[size_t(entry)];
    const bool wide = o.Bits != 8;
    // A block given its samples reads the source no more.
    const auto loaded = [&](int32_t b, SampleBuffer samples) {
        orgUnref(entry);
        BlockRecord& x = blocks_[size_t(b)];
        x.FileNo = 0;
        x.FilePos = 0;
        makeResident(b, std::move(samples), BlkMem);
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
                const int32_t len = std::max(lr.Len, rr.Len);
                SampleBuffer samplesL(static_cast<size_t>(len)), samplesR(static_cast<size_t>(len));
                readOrgPair(entry, lr.FilePos, len, wide, samplesL.data(), samplesR.data());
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

void WaveBlockMod::BlockMoveToBuff(int32_t block)
{
    const int32_t type = Block(block).Type;
    // Room first, for both blocks of a stereo pair loaded together.
    if (type == BlkTmp || type == BlkOrg || type == BlkSilence)
        makeRoom(2 * int64_t(Block(block).Len) * (type == BlkOrg && isPaired(block) ? 2 : 1));
    switch (type) {
    case BlkFree:
        error("Error - Free block can not be copied to buffer");
        return;
    case BlkMemFile:
    case BlkMem:
        restamp(block);
        return;
    case BlkTmp: {
        BlockRecord& r = blocks_[size_t(block)];
        SampleBuffer samples(size_t(r.Len));
        readTmp(r.FileNo, r.FilePos, samples.data(), r.Len);
        makeResident(block, std::move(samples), BlkMemFile);
        break;
    }
    case BlkOrg:
        loadOrgBlock(block);
        break;
    case BlkSilence:
        makeResident(block, SampleBuffer(size_t(blocks_[size_t(block)].Len)), BlkMem);
        break;
    default:
        return;
    }
    restamp(block);
    MemoryLimitCheck();
}

void WaveBlockMod::BlockMakeWritable(int32_t block)
{
    BlockMoveToBuff(block);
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
    if (type != BlkMem && type != BlkSilence)
        return;
    if (type == BlkSilence)
        makeResident(block, SampleBuffer(size_t(blocks_[size_t(block)].Len)), BlkMem);
    writeOutLocked(block, lk);
}

void WaveBlockMod::makeResident(int32_t block, SampleBuffer samples, int32_t type)
{
    BlockRecord& r = blocks_[size_t(block)];
    r.Samples = std::move(samples);
    r.Type = type;
    memoryUsed_ += 2 * int64_t(r.Len);
    notePeak();
    setResident(block, true);
}

void WaveBlockMod::dropSamplesLocked(int32_t block, SampleBuffer& freed)
{
    BlockRecord& r = blocks_[size_t(block)];
    setResident(block, false);
    memoryUsed_ -= 2 * int64_t(r.Len);
    inFlight_ += r.Samples.Bytes();
    freed = std::move(r.Samples);
    r.Type = BlkTmp;
}

void WaveBlockMod::freeOutgoing(SampleBuffer& samples)
{
    const int64_t bytes = samples.Bytes();
    samples = SampleBuffer();
    inFlight_ -= bytes;
}

int64_t WaveBlockMod::MemoryHeld() const
{
    Lock lk(mu_);
    return heldNow();
}

void WaveBlockMod::notePeak()
{
    const int64_t held = heldNow();
    int64_t peak = heldPeak_.load(std::memory_order_relaxed);
    while (held > peak && !heldPeak_.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
}

void WaveBlockMod::MemoryHeldPeakReset() { heldPeak_.store(MemoryHeld(), std::memory_order_relaxed); }

void WaveBlockMod::BlockMoveToFile(int32_t block)
{
    SampleBuffer freed;
    {
        Lock lk(mu_);
        const int32_t type = Block(block).Type;
        if (type == BlkMem)
            writeOutLocked(block, lk);
        else if (type != BlkMemFile)
            return;
        dropSamplesLocked(block, freed);
    }
    freeOutgoing(freed);
}

int32_t WaveBlockMod::evictableLocked() const
{
    for (const auto& [stamp, negBlock] : resident_)
        if (pins_[size_t(-negBlock)] == 0)
            return -negBlock;
    return 0;
}

void WaveBlockMod::MemoryLimitCheck() { makeRoom(0); }

void WaveBlockMod::makeRoom(int64_t incoming, bool reserve, SampleBuffer* reuse)
{
    // A thread that adds to the budget checks after its own addition, so a stale
    // read here only skips work another check will do.
    const size_t coming = incoming > 0 ? 1 : 0;
    if (!reserve && heldNow() + incoming <= memorySizeToUse_)
        return;
    Lock lk(mu_);
    if (heldNow() + incoming > memorySizeToUse_ && ++memoryRecountTick_ >= 100) {
        memoryRecountTick_ = 0;
        int64_t sum = 0;
        for (const auto& [stamp, negBlock] : resident_)
            sum += 2 * int64_t(blocks_[size_t(-negBlock)].Len);
        memoryUsed_ = sum;
    }
    while (heldNow() + incoming > memorySizeToUse_ && resident_.size() + coming >= 5) {
        const int32_t victim = evictableLocked();
        if (victim == 0)
            break;
        if (blocks_[size_t(victim)].Type == BlkMem) {
            writeOutLocked(victim, lk);
            // A reader on another thread may have taken hold of it while it was written.
            if (pins_[size_t(victim)] != 0)
                continue;
        }
        SampleBuffer freed;
        dropSamplesLocked(victim, freed);
        if (reuse && reuse->empty() && freed.Bytes() == incoming) {
            // The new block takes the victim's buffer as it is, rather than its
            // pages going back to the system and fresh ones coming in.
            *reuse = std::move(freed);
            inFlight_ -= incoming;
            continue;
        }
        // Each victim's samples are freed before the next is chosen, outside the
        // lock: freed together at the end they would be held beside the blocks
        // other threads make meanwhile in the room they left.
        lk.unlock();
        freeOutgoing(freed);
        lk.lock();
    }
    if (reserve) {
        inFlight_ += incoming;
        notePeak();
    }
}

// ---------------------------------------------------------------- files

// ---------------------------------------------------------------- checks

std::string WaveBlockMod::CheckConsistency(bool checkFiles)
{
    std::vector<FileUse> tmpUse(tmpFiles_.size());
    std::vector<FileUse> orgUse(orgFiles_.size());
    int64_t resident = 0;
    size_t residentBlocks = 0;
    for (size_t i = 1; i < blocks_.size(); ++i) {
        const BlockRecord& r = blocks_[i];
        const std::string at = "block " + std::to_string(i) + ": ";
        if (r.Type < BlkFree || r.Type > BlkSilence)
            return at + "unknown kind";
        if (r.Type == BlkFree) {
            if (!free_.count(int32_t(i)))
                return at + "free record missing from the free set";
            continue;
        }
        if (free_.count(int32_t(i)))
            return at + "in use but listed free";
        if (r.Len < 1)
            return at + "length below 1";
        const bool isResident = r.Type == BlkMemFile || r.Type == BlkMem;
        if (isResident) {
            if (r.Samples.size() != size_t(r.Len))
                return at + "resident samples do not match its length";
            if (!resident_.count({r.LastUse, -int32_t(i)}))
                return at + "resident block missing from the recency set";
            resident += 2 * int64_t(r.Len);
            ++residentBlocks;
        } else if (!r.Samples.empty()) {
            return at + "samples held by a block that is not resident";
        }
        if (r.Type == BlkMemFile || r.Type == BlkTmp) {
            if (r.FileNo <= 0 || size_t(r.FileNo) >= tmpFiles_.size())
                return at + "temporary file entry out of range";
            // Samples of a block file are two bytes each from the file's start.
            if (r.FilePos < 1 || (r.FilePos - 1) % 2 != 0)
                return at + "temporary file position " + std::to_string(r.FilePos) + " is not a sample's";
            FileUse& u = tmpUse[size_t(r.FileNo)];
            ++u.refs;
            u.end = std::max(u.end, r.FilePos - 1 + 2 * int64_t(r.Len));
        } else if (r.Type == BlkOrg) {
            if (r.FileNo <= 0 || size_t(r.FileNo) >= orgFiles_.size())
                return at + "source file entry out of range";
            if (r.FilePos < 1)
                return at + "source file position below 1";
            const OrgFileRecord& o = orgFiles_[size_t(r.FileNo)];
            if (o.Channels != 1 && o.Channels != 2)
                return at + "source file entry without a channel count";
            const int32_t bpf = OrgBytesPerFrame(r.FileNo);
            FileUse& u = orgUse[size_t(r.FileNo)];
            ++u.refs;
            u.end = std::max(u.end, r.FilePos - 1 + int64_t(r.Len - 1) * bpf + bpf / o.Channels);
        } else if (r.FileNo != 0 || r.FilePos != 0) {
            return at + "file place on a block in no file";
        }
        if (checkFiles && r.Type == BlkMemFile) {
            std::vector<int16_t> onDisk(size_t(r.Len));
            readTmp(r.FileNo, r.FilePos, onDisk.data(), r.Len);
            if (!(r.Samples == onDisk))
                return at + "memory differs from its file copy";
        }
    }
    if (std::string fault = checkFileTables(tmpUse, orgUse, checkFiles); !fault.empty())
        return fault;
    if (resident != memoryUsed_)
        return "MemoryUsed " + std::to_string(memoryUsed_.load()) + " but resident samples take " + std::to_string(resident);
    if (residentBlocks != resident_.size())
        return "recency set holds blocks that are not resident";
    std::set<int32_t> paired;
    for (const BlockPairRecord& p : pairs_) {
        const std::string at = "pair " + std::to_string(p.LeftBlock) + "/" + std::to_string(p.RightBlock) + ": ";
        const BlockRecord& l = Block(p.LeftBlock);
        const BlockRecord& r = Block(p.RightBlock);
        if (l.Type != BlkOrg || r.Type != BlkOrg)
            return at + "a block pair names a block that is not read in place";
        if (!paired.insert(p.LeftBlock).second || !paired.insert(p.RightBlock).second)
            return at + "a block is in two pairs";
        // Loading one reads both from the left block's place: they must be the two
        // channels of the same frames.
        if (l.FileNo != r.FileNo || orgFiles_[size_t(l.FileNo)].Channels != 2)
            return at + "not in the same stereo file";
        if (r.FilePos != l.FilePos + OrgBytesPerFrame(l.FileNo) / 2 || r.Len != l.Len)
            return at + "not the two channels of the same frames";
    }
    return {};
}
