// The document store: its channels as block lists, the sample reads and collections,
// and the four edit primitives. The undo stack and the bookmark rules are in
// FileMemoClassUndo.cpp and FileMemoClassBookmarks.cpp.

#include "storage/FileMemoClass.h"

#include "storage/FileMemoClassParts.h"

#include "storage/Progress.h"

#include <algorithm>
#include <set>

bool UndoOptionON = true;

using namespace filememo;

FileMemoClass::FileMemoClass(WaveBlockMod& store)
    : store_(&store)
    , padBlockSize_(BlockSizeFor(store.MemorySizeToUse(), BlockSizeFloor))
{
    // padBlockSize_ is the longest silence block channelsEqualize adds, and it must not exceed
    // what the store uses as a block.
    if (store.BlockSize() < padBlockSize_)
        padBlockSize_ = store.BlockSize(); // a test store with tiny blocks pads in tiny blocks too
}

FileMemoClass::~FileMemoClass()
{
    // Releasing blocks and cleaning files can throw, and an exception leaving a destructor would
    // end the program.
    try {
        StorageReset();
    } catch (...) {
    }
}

// ---------------------------------------------------------------- positions

int32_t FileMemoClass::indexAt(int c, int32_t pos) const
{
    // Relies on the list being sorted by WavPos. The search finds the first block starting after
    // pos, so the one before it is the only candidate. With blocks 1 to 100 and 101 to 150,
    // position 120 gives index 1.
    const std::vector<int32_t>& a = blocks(c);
    auto it = std::upper_bound(a.begin(), a.end(), pos,
                               [this](int32_t p, int32_t b) { return p < store_->Block(b).WavPos; });
    if (it == a.begin())
        return -1;
    const int32_t idx = int32_t(it - a.begin()) - 1;
    const BlockRecord& r = store_->Block(a[size_t(idx)]);
    // The candidate may end before pos: position 151 in that example gives -1.
    return pos < r.WavPos + r.Len ? idx : -1;
}

// Looks at block starts only, so a block that begins earlier but covers pos is passed over.
// Returns the list's size when no block starts at or after pos, which makes it usable as an insert
// position.
size_t FileMemoClass::firstAtOrAfter(int c, int32_t pos) const
{
    const std::vector<int32_t>& a = blocks(c);
    return size_t(std::lower_bound(a.begin(), a.end(), pos,
                                   [this](int32_t b, int32_t p) { return store_->Block(b).WavPos < p; })
                  - a.begin());
}

// Makes pos the start of a block, so edits can move whole blocks. Positions outside the blocks,
// such as one past the end when appending, need no split.
void FileMemoClass::splitAt(int c, int32_t pos)
{
    const int32_t idx = indexAt(c, pos);
    if (idx < 0)
        return;
    std::vector<int32_t>& a = blocks(c);
    const int32_t old = a[size_t(idx)];
    if (store_->Block(old).WavPos == pos)
        return; // on a boundary
    const auto [first, second] = store_->BlockBreak(old, pos);
    if (!first)
        throw StorageError("a block could not be split");
    // The two parts take the old block's place in order, which keeps the list sorted; the
    // document's reference to the old block is then dropped.
    a[size_t(idx)] = first;
    a.insert(a.begin() + idx + 1, second);
    store_->BlockRelease(old);
}

int16_t FileMemoClass::WaveL(int32_t wPosition)
{
    const int32_t idx = indexAt(1, wPosition);
    // Positions that no block covers read as silence.
    return idx < 0 ? 0 : store_->BlockSampleGet(blocksL_[size_t(idx)], wPosition);
}

int16_t FileMemoClass::WaveR(int32_t wPosition)
{
    if (WavFmtChannel != 2)
        return 0;
    const int32_t idx = indexAt(2, wPosition);
    return idx < 0 ? 0 : store_->BlockSampleGet(blocksR_[size_t(idx)], wPosition);
}

// Writes only where blocks cover the range, so the caller must have zeroed out. fromPos may lie
// before the first sample: reading 5 from -1 puts sample 1 at out[2].
void FileMemoClass::readRange(int c, int32_t fromPos, int32_t count, int16_t* out)
{
    const int64_t last = int64_t(fromPos) + count - 1;
    const std::vector<int32_t>& a = blocks(c);
    // Positions below 1 have no block, so the search starts at 1. When no block covers the start,
    // the first later one is taken.
    int32_t idx = indexAt(c, std::max(fromPos, 1));
    if (idx < 0)
        idx = int32_t(firstAtOrAfter(c, fromPos));
    for (size_t i = size_t(idx); i < a.size(); ++i) {
        const BlockRecord& r = store_->Block(a[i]);
        if (r.WavPos > last)
            break;
        // s and t are the overlap of block and range, in 64 bits so that a range near the int32_t
        // limit does not overflow.
        const int64_t s = std::max<int64_t>(r.WavPos, fromPos);
        const int64_t t = std::min<int64_t>(int64_t(r.WavPos) + r.Len - 1, last);
        if (s <= t)
            store_->BlockReadInto(a[i], int32_t(s), int32_t(t), out + (s - fromPos));
    }
}

void FileMemoClass::readRangeBoth(int32_t fromPos, int32_t count, int16_t* outL, int16_t* outR)
{
    // A stereo file read in place holds both channels interleaved: one read serves both.
    const int64_t last = int64_t(fromPos) + count - 1;
    int32_t idx = indexAt(1, std::max(fromPos, 1));
    if (idx < 0)
        idx = int32_t(firstAtOrAfter(1, fromPos));
    // The loop follows the left channel's blocks. The right channel is filled by paired reads, and
    // this mark shows how far it has got, so stretches without a pair can be filled in later.
    int64_t rightDone = int64_t(fromPos) - 1; // right channel filled up to here
    for (size_t i = size_t(idx); i < blocksL_.size(); ++i) {
        const BlockRecord& l = store_->Block(blocksL_[i]);
        if (l.WavPos > last)
            break;
        const int64_t s = std::max<int64_t>(l.WavPos, fromPos);
        const int64_t t = std::min<int64_t>(int64_t(l.WavPos) + l.Len - 1, last);
        if (s > t)
            continue;
        // A pair needs a right block with the same start and length as the left one, and the store
        // must also accept the two; otherwise the channels are read separately.
        const int32_t r = indexAt(2, int32_t(s));
        const bool paired = r >= 0 && store_->Block(blocksR_[size_t(r)]).WavPos == l.WavPos
                         && store_->Block(blocksR_[size_t(r)]).Len == l.Len
                         && store_->BlockReadPairInto(blocksL_[i], blocksR_[size_t(r)], int32_t(s), int32_t(t),
                                                      outL + (s - fromPos), outR + (s - fromPos));
        if (paired) {
            // Fills the right channel's gap before the mark jumps ahead. Reading from 1, with
            // block 1 to 100 unpaired and 101 to 200 paired, right samples 1 to 100 are read here.
            if (s > rightDone + 1)
                readRange(2, int32_t(rightDone + 1), int32_t(s - rightDone - 1), outR + (rightDone + 1 - fromPos));
            rightDone = t;
        } else {
            // Only the left part is read and rightDone stays put, so the right part is picked up
            // by the next pair or by the read after the loop.
            store_->BlockReadInto(blocksL_[i], int32_t(s), int32_t(t), outL + (s - fromPos));
        }
    }
    // Also covers a right channel that runs on after the left one has ended.
    if (rightDone < last)
        readRange(2, int32_t(rightDone + 1), int32_t(last - rightDone), outR + (rightDone + 1 - fromPos));
}

void FileMemoClass::QuickBuffGet(int32_t fromPos, int32_t buffSz, int32_t workChn, std::vector<int16_t>& qBuffL,
                                 std::vector<int16_t>& qBuffR)
{
    // A negative size counts as empty.
    const size_t n = size_t(std::max(buffSz, 0));
    // The right buffer is sized and zeroed whatever the channel choice, while the left one keeps
    // its old content when the left channel is not chosen.
    qBuffR.assign(n, 0);
    if (workChn == 0 && WavFmtChannel == 2 && n) {
        qBuffL.assign(n, 0);
        readRangeBoth(fromPos, buffSz, qBuffL.data(), qBuffR.data());
        return;
    }
    if (leftChosen(workChn)) {
        qBuffL.assign(n, 0);
        if (n)
            readRange(1, fromPos, buffSz, qBuffL.data());
    }
    if (rightChosen(workChn)) {
        qBuffR.assign(n, 0);
        if (n && WavFmtChannel == 2)
            readRange(2, fromPos, buffSz, qBuffR.data());
    }
}

// Both ends are included, so 5 to 8 gives 4 samples. A channel that is not chosen comes back
// empty; stretches of a chosen one without blocks are zeros. Unlike QuickBuffGet, it calls
// BlockMoveToBuff on each block before reading it.
void FileMemoClass::WaveCollectBuff(int32_t fromPos, int32_t toPos, int32_t workChn, std::vector<int16_t>& wavBuffL,
                                    std::vector<int16_t>& wavBuffR)
{
    wavBuffL.clear();
    wavBuffR.clear();
    const int32_t n = toPos - fromPos + 1;
    if (n <= 0)
        return;
    auto fill = [&](int c, std::vector<int16_t>& out) {
        out.assign(size_t(n), 0);
        const std::vector<int32_t>& a = blocks(c);
        const int32_t start = indexAt(c, fromPos);
        // Starts with the block covering fromPos or, failing that, the first one after it.
        for (size_t i = start < 0 ? firstAtOrAfter(c, fromPos) : size_t(start); i < a.size(); ++i) {
            const int32_t b = a[i];
            const int64_t s = std::max<int64_t>(store_->Block(b).WavPos, fromPos);
            const int64_t t = std::min<int64_t>(int64_t(store_->Block(b).WavPos) + store_->Block(b).Len - 1, toPos);
            if (store_->Block(b).WavPos > toPos)
                break;
            if (s > t)
                continue;
            store_->BlockMoveToBuff(b);
            store_->BlockReadInto(b, int32_t(s), int32_t(t), out.data() + (s - fromPos));
        }
    };
    if (leftChosen(workChn))
        fill(1, wavBuffL);
    if (rightChosen(workChn) && WavFmtChannel == 2)
        fill(2, wavBuffR);
}

void FileMemoClass::collect(int32_t fromPos, int32_t toPos, int32_t workChn,
                            std::unique_ptr<BlockCarrBuffClass>& fileObL, std::unique_ptr<BlockCarrBuffClass>& fileObR,
                            bool forPlay)
{
    progress::Show(ProgressColorRead);
    // Both lists are made before the early return, so the caller gets an object for each channel
    // even when it stays empty.
    fileObL = std::make_unique<BlockCarrBuffClass>(*store_);
    fileObR = std::make_unique<BlockCarrBuffClass>(*store_);
    // Hides the progress display on every way out, including an exception.
    struct Hide {
        ~Hide() { progress::Hide(); }
    } hide;
    if (WavWaveINos == 0)
        return;
    const bool left = leftChosen(workChn);
    const bool right = rightChosen(workChn) && WavFmtChannel == 2;
    // With both channels chosen, left fills the first half of the bar and right the second.
    const float f = workChn == 0 ? 0.5f : 1.0f;
    auto run = [&](int c, BlockCarrBuffClass& list, float base) {
        const std::vector<int32_t>& a = blocks(c);
        std::vector<int32_t> parts;
        try {
            for (size_t j = firstAtOrAfter(c, 1); j < a.size(); ++j) {
                const int32_t b = a[j];
                if (store_->Block(b).WavPos > toPos)
                    break;
                // Blocks ending before fromPos are offered as well; a result of 0 means there is
                // no part to keep, and nothing is added.
                const int32_t p = store_->BlockCopyPart(b, fromPos, toPos);
                if (p) {
                    parts.push_back(p);
                    // For playback both the copied part and the document's own block are written
                    // to a file; silence blocks are left out.
                    if (forPlay && store_->Block(p).Type != BlkSilence) {
                        store_->BlockWriteToFile(p);
                        store_->BlockWriteToFile(b);
                    }
                }
                progress::Set(float(j + 1) / float(a.size()) * f + base);
            }
        } catch (...) {
            // The parts are not in the list yet, so nothing else would release them.
            for (int32_t p : parts)
                store_->BlockRelease(p);
            throw;
        }
        // Handed over only when the channel is complete, so a failure leaves its list empty.
        list.BuffBlocksPutFresh(parts);
    };
    if (left)
        run(1, *fileObL, 0);
    if (right)
        run(2, *fileObR, left ? 0.5f : 0.0f);
}

void FileMemoClass::WaveCollectData(int32_t fromPos, int32_t toPos, int32_t workChn,
                                    std::unique_ptr<BlockCarrBuffClass>& fileObL,
                                    std::unique_ptr<BlockCarrBuffClass>& fileObR)
{
    collect(fromPos, toPos, workChn, fileObL, fileObR, false);
}

void FileMemoClass::WaveCollectData_ForPlay(int32_t fromPos, int32_t toPos, int32_t workChn,
                                            std::unique_ptr<BlockCarrBuffClass>& fileObL,
                                            std::unique_ptr<BlockCarrBuffClass>& fileObR)
{
    collect(fromPos, toPos, workChn, fileObL, fileObR, true);
}

// ---------------------------------------------------------------- undo records

// ---------------------------------------------------------------- bookmarks

// ---------------------------------------------------------------- edit primitives

bool FileMemoClass::WaveDataInsert(int32_t posStart, int32_t workChn, BlockCarrBuffClass* fileObL,
                                   BlockCarrBuffClass* fileObR, const QString& undoName, bool isLastOperation,
                                   Lists lists)
{
    // One plan per channel to change. n is noted before the blocks leave their list, and copies
    // holds them until they enter the document.
    struct Plan {
        int c;
        BlockCarrBuffClass* list;
        int32_t n;
        std::vector<int32_t> copies;
    };
    std::vector<Plan> plans;
    if (leftChosen(workChn) && fileObL)
        plans.push_back({1, fileObL, fileObL->WaveINos, {}});
    // In a one-channel document the right list is used only when channel 2 is asked for
    // explicitly.
    if (rightChosen(workChn) && fileObR && (WavFmtChannel == 2 || workChn == 2))
        plans.push_back({2, fileObR, fileObR->WaveINos, {}});
    const int32_t lengthL = leftChosen(workChn) && fileObL ? fileObL->WaveINos : 0;
    const int32_t lengthR = rightChosen(workChn) && fileObR ? fileObR->WaveINos : 0;

    // Everything that can fail comes first and leaves the samples as they were: splits
    // keep the content, and the copies are not in the document yet.
    try {
        for (Plan& p : plans) {
            splitAt(p.c, posStart);
            // Taken lists give up their own blocks, which saves the copying; otherwise the
            // caller's list stays usable.
            p.copies = lists == Lists::Taken ? p.list->BuffBlocksTake() : p.list->BuffBlocksGetCopy();
        }
    } catch (...) {
        // Blocks fetched for either channel are released; those already in the document are not
        // touched.
        for (Plan& p : plans)
            for (int32_t b : p.copies)
                store_->BlockRelease(b);
        throw;
    }

    for (Plan& p : plans) {
        const int32_t n = p.n;
        std::vector<int32_t>& a = blocks(p.c);
        // After the split a block starts exactly at posStart, or k is the list's size when
        // appending.
        const size_t k = firstAtOrAfter(p.c, posStart);
        // Later blocks move right by the inserted length, leaving the gap that the new ones fill.
        for (size_t i = k; i < a.size(); ++i)
            store_->BlockMutable(a[i]).WavPos += n;
        // Positions within the inserted list count from 1: inserted at 101, its first block lands
        // at 101 and one at 51 lands at 151.
        for (int32_t b : p.copies)
            store_->BlockMutable(b).WavPos += posStart - 1;
        // The document's list must stay sorted for the binary searches, so the order in which the
        // blocks arrive is not relied on.
        std::sort(p.copies.begin(), p.copies.end(),
                  [this](int32_t x, int32_t y) { return store_->Block(x).WavPos < store_->Block(y).WavPos; });
        a.insert(a.begin() + long(k), p.copies.begin(), p.copies.end());
        len(p.c) += n;
    }

    const bool shift = bookmarksShift(workChn);
    const int32_t length = leftChosen(workChn) ? lengthL : lengthR;
    if (recording()) {
        UndoRecord rec = editRecord(UndoInserted, posStart, workChn, length, undoName, isLastOperation);
        // Length holds the left count when the left channel is chosen, so a different right count
        // is kept separately.
        if (workChn == 0 && WavFmtChannel == 2 && lengthR != lengthL)
            rec.LengthR = lengthR;
        if (shift) {
            bookmarksShiftForInsert(length, posStart);
            rec.BookmarksShifted = 1;
        }
        pushRecord(std::move(rec));
    } else if (!SwitchUndoOff && shift) {
        // Bookmarks follow the samples even when no undo record is made, unless SwitchUndoOff is
        // set.
        bookmarksShiftForInsert(length, posStart);
    }

    // Only the last step of an operation evens out the channels; between steps they may differ in
    // length, as they do inside WaveDataReplace.
    if (isLastOperation) {
        if (WavFmtChannel == 2)
            channelsEqualize(undoName);
        UndoInfoUpdateMenu();
    }
    // Taken after the padding, so it is the final length of both channels.
    WavWaveINos = std::max(lenL_, lenR_);
    DataChanged = true;
    return true;
}

bool FileMemoClass::WaveDataDelete(int32_t posStart, int32_t workChn, int32_t deleteLen, const QString& undoName,
                                   bool isLastOperation)
{
    // The first position after the deleted range.
    const int32_t end = posStart + deleteLen;
    std::vector<int> chans;
    if (leftChosen(workChn))
        chans.push_back(1);
    if (rightChosen(workChn) && (WavFmtChannel == 2 || workChn == 2))
        chans.push_back(2);

    // Cutting at both ends leaves each block wholly inside or wholly outside the range: deleting
    // 20 samples from 41 splits at 41 and at 61.
    for (int c : chans) {
        splitAt(c, posStart);
        splitAt(c, end);
    }

    // Indexed by channel number, so element 0 stays empty.
    std::vector<int32_t> removed[3];
    if (deleteLen > 0) {
        for (int c : chans) {
            std::vector<int32_t>& a = blocks(c);
            const size_t first = firstAtOrAfter(c, posStart);
            size_t last = first;
            // Counted from the blocks and not taken from deleteLen, because a channel may end
            // inside the range.
            int64_t removedLen = 0;
            while (last < a.size() && store_->Block(a[last]).WavPos < end) {
                BlockRecord& r = store_->BlockMutable(a[last]);
                removedLen += r.Len;
                // Removed blocks are renumbered from 1, as CheckConsistency expects of saved
                // blocks: with posStart 41, a block at 51 becomes 11.
                r.WavPos = r.WavPos - posStart + 1;
                removed[c].push_back(a[last]);
                ++last;
            }
            a.erase(a.begin() + long(first), a.begin() + long(last));
            // The blocks after the gap close up by what was really removed, so the positions run
            // on without a hole.
            for (size_t i = first; i < a.size(); ++i)
                store_->BlockMutable(a[i]).WavPos -= int32_t(removedLen);
            len(c) -= int32_t(removedLen);
        }
    }

    const bool shift = bookmarksShift(workChn);
    if (recording()) {
        UndoRecord rec = editRecord(UndoDeleted, posStart, workChn, deleteLen, undoName, isLastOperation);
        // The undo record takes over the removed blocks and their references, so they are not
        // released here.
        rec.SavedL = std::move(removed[1]);
        rec.SavedR = std::move(removed[2]);
        if (shift) {
            // Passing SavedBookmarks ties the bookmark change to this record; without a record
            // there is nowhere to keep them and null is passed.
            bookmarksShiftForDelete(deleteLen, posStart, &rec.SavedBookmarks);
            rec.BookmarksShifted = 1;
        }
        pushRecord(std::move(rec));
    } else {
        // No record will hold these blocks, so the document's references end here.
        for (int c : {1, 2})
            for (int32_t b : removed[c])
                store_->BlockRelease(b);
        if (!SwitchUndoOff && shift)
            bookmarksShiftForDelete(deleteLen, posStart, nullptr);
    }

    if (isLastOperation) {
        if (WavFmtChannel == 2)
            channelsEqualize(undoName);
        UndoInfoUpdateMenu();
    }
    WavWaveINos = std::max(lenL_, lenR_);
    DataChanged = true;
    return true;
}

// A replacement is a delete in each channel followed by one insert. The deletes are not marked as
// last, so the channels are not padded until the insert has put the new samples in.
void FileMemoClass::WaveDataReplace(int32_t posStart, int32_t workChn, BlockCarrBuffClass* fileObL,
                                    BlockCarrBuffClass* fileObR, const QString& undoName, bool isLastOperation,
                                    Lists lists)
{
    FlagGuard replacing(inReplace_, true);
    if (leftChosen(workChn) && fileObL) {
        // Only what exists can be deleted: putting 20 samples at 91 into a channel of 100 removes
        // 10 and inserts 20, giving 110.
        const int32_t n = std::min(fileObL->WaveINos, lenL_ - posStart + 1);
        if (n > 0)
            WaveDataDelete(posStart, 1, n, undoName, false);
    }
    if (rightChosen(workChn) && fileObR && WavFmtChannel == 2) {
        const int32_t n = std::min(fileObR->WaveINos, lenR_ - posStart + 1);
        if (n > 0)
            WaveDataDelete(posStart, 2, n, undoName, false);
    }
    WaveDataInsert(posStart, workChn, fileObL, fileObR, undoName, isLastOperation, lists);
}

void FileMemoClass::WaveDataChangeFmt(int32_t newChn, int32_t newBits, int32_t newFreq, const QString& undoName)
{
    // Must run before the fields change, because the record stores the old format. It reuses the
    // general fields: PosStart holds the bits, WorkChn the channel count and Length the frequency.
    if (recording()) {
        UndoRecord rec;
        rec.Kind = UndoFormat;
        rec.PosStart = WavFmtBits;
        rec.WorkChn = WavFmtChannel;
        rec.Length = WavFmtFreq;
        rec.IsLastOperation = false;
        rec.UndoName = undoName;
        fillSelView(rec);
        pushRecord(std::move(rec));
    }
    // 0 leaves a value as it is. The samples and their blocks are not converted here.
    if (newChn)
        WavFmtChannel = newChn;
    if (newBits)
        WavFmtBits = newBits;
    if (newFreq)
        WavFmtFreq = newFreq;
}

// Pads the shorter channel with silence. With left 1000, right 400 and a pad size of 256, the
// right channel gets blocks of 256, 256 and 88 at 401, 657 and 913.
void FileMemoClass::channelsEqualize(const QString& undoName)
{
    const int32_t d = std::abs(lenL_ - lenR_);
    if (d == 0)
        return;
    const int c = lenL_ < lenR_ ? 1 : 2;
    // Noted before the loop lengthens the channel, since the undo record needs the place where the
    // padding starts: 401 in that example, with length 600.
    const int32_t p = len(c) + 1;
    const int32_t target = std::max(lenL_, lenR_);
    while (len(c) < target) {
        const int32_t n = std::min(padBlockSize_, target - len(c));
        const int32_t b = store_->BlockCreate(n, BlkSilence);
        // len(c) grows with each round, so the next block starts right after this one.
        store_->BlockMutable(b).WavPos = len(c) + 1;
        blocks(c).push_back(b);
        len(c) += n;
    }
    // The caller has already pushed its own edit, so this record lies above it on the stack.
    if (recording()) {
        UndoRecord rec;
        rec.Kind = UndoPad;
        rec.PosStart = p;
        rec.WorkChn = c;
        rec.Length = d;
        rec.UndoName = undoName;
        rec.IsLastOperation = true;
        pushRecord(std::move(rec));
    }
}

// ---------------------------------------------------------------- undo

void FileMemoClass::StorageReset()
{
    // Undo records hold blocks too, so they are cleared along with the channels.
    UndoInfoReset();
    for (int c : {1, 2}) {
        for (int32_t b : blocks(c))
            store_->BlockRelease(b);
        blocks(c).clear();
        len(c) = 0;
    }
    WavWaveINos = 0;
    // Comes after the releases, when files used only by these blocks are no longer needed.
    store_->FilesCleanUnused();
    DataChanged = false;
}

// Returns an empty string when all is in order, otherwise a text for the first problem found. It
// changes nothing in the document.
std::string FileMemoClass::CheckConsistency() const
{
    std::set<int32_t> seen;
    // seen is shared by both channels and the undo records, so a block held in two places is found
    // even when each list looks right by itself.
    auto own = [&](int32_t b, const std::string& where) -> std::string {
        if (store_->Block(b).Type == BlkFree)
            return where + ": block " + std::to_string(b) + " is free";
        if (!seen.insert(b).second)
            return where + ": block " + std::to_string(b) + " held twice";
        return {};
    };
    for (int c : {1, 2}) {
        const std::string name = c == 1 ? "left" : "right";
        // Blocks must follow each other from 1 without gap or overlap: after one of 100 samples
        // the next must start at 101.
        int64_t expected = 1;
        for (int32_t b : blocks(c)) {
            if (auto e = own(b, name); !e.empty())
                return e;
            if (store_->Block(b).WavPos != expected)
                return name + ": block " + std::to_string(b) + " at " + std::to_string(store_->Block(b).WavPos)
                     + ", expected " + std::to_string(expected);
            expected += store_->Block(b).Len;
        }
        const int32_t l = c == 1 ? lenL_ : lenR_;
        // expected is one past the last sample, so one less is the number of samples held.
        if (expected - 1 != l)
            return name + ": blocks hold " + std::to_string(expected - 1) + ", length says " + std::to_string(l);
    }
    if (WavWaveINos != std::max(lenL_, lenR_))
        return "WavWaveINos is not the longer channel";
    // Records before undoStart_ are left out of the check.
    for (size_t i = size_t(undoStart_); i < undo_.size(); ++i) {
        for (const auto* saved : {&undo_[i].SavedL, &undo_[i].SavedR}) {
            int64_t expected = 1;
            // Sorted in a copy, since the saved order is not required to follow the positions and
            // the record must stay as it is.
            std::vector<int32_t> sorted = *saved;
            std::sort(sorted.begin(), sorted.end(),
                      [this](int32_t x, int32_t y) { return store_->Block(x).WavPos < store_->Block(y).WavPos; });
            for (int32_t b : sorted) {
                if (auto e = own(b, "undo record " + std::to_string(i + 1)); !e.empty())
                    return e;
                if (store_->Block(b).WavPos != expected)
                    return "undo record " + std::to_string(i + 1) + ": saved blocks do not tile";
                expected += store_->Block(b).Len;
            }
        }
    }
    return {};
}
