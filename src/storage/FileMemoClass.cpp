#include "storage/FileMemoClass.h"

#include "platform/Dialogs.h"
#include "storage/Progress.h"
#include "storage/UndoUi.h"

#include <algorithm>
#include <set>

bool UndoOptionON = true;

namespace {

// Clears a flag on every way out of a scope.
class FlagGuard {
public:
    FlagGuard(bool& flag, bool value)
        : flag_(flag)
        , old_(flag)
    {
        flag_ = value;
    }
    ~FlagGuard() { flag_ = old_; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& flag_;
    bool old_;
};

bool leftChosen(int32_t workChn) { return workChn == 0 || workChn == 1; }
bool rightChosen(int32_t workChn) { return workChn == 0 || workChn == 2; }

} // namespace

FileMemoClass::FileMemoClass(WaveBlockMod& store)
    : store_(&store)
    , padBlockSize_(BlockSizeFor(store.MemorySizeToUse(), BlockSizeFloor))
{
    if (store.BlockSize() < padBlockSize_)
        padBlockSize_ = store.BlockSize(); // a test store with tiny blocks pads in tiny blocks too
}

FileMemoClass::~FileMemoClass()
{
    try {
        StorageReset();
    } catch (...) {
    }
}

// ---------------------------------------------------------------- positions

int32_t FileMemoClass::indexAt(int c, int32_t pos) const
{
    const std::vector<int32_t>& a = blocks(c);
    auto it = std::upper_bound(a.begin(), a.end(), pos,
                               [this](int32_t p, int32_t b) { return p < store_->Block(b).WavPos; });
    if (it == a.begin())
        return -1;
    const int32_t idx = int32_t(it - a.begin()) - 1;
    const BlockRecord& r = store_->Block(a[size_t(idx)]);
    return pos < r.WavPos + r.Len ? idx : -1;
}

size_t FileMemoClass::firstAtOrAfter(int c, int32_t pos) const
{
    const std::vector<int32_t>& a = blocks(c);
    return size_t(std::lower_bound(a.begin(), a.end(), pos,
                                   [this](int32_t b, int32_t p) { return store_->Block(b).WavPos < p; })
                  - a.begin());
}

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
    a[size_t(idx)] = first;
    a.insert(a.begin() + idx + 1, second);
    store_->BlockRelease(old);
}

int16_t FileMemoClass::WaveL(int32_t wPosition)
{
    const int32_t idx = indexAt(1, wPosition);
    return idx < 0 ? 0 : store_->BlockSampleGet(blocksL_[size_t(idx)], wPosition);
}

int16_t FileMemoClass::WaveR(int32_t wPosition)
{
    if (WavFmtChannel != 2)
        return 0;
    const int32_t idx = indexAt(2, wPosition);
    return idx < 0 ? 0 : store_->BlockSampleGet(blocksR_[size_t(idx)], wPosition);
}

void FileMemoClass::readRange(int c, int32_t fromPos, int32_t count, int16_t* out)
{
    const int64_t last = int64_t(fromPos) + count - 1;
    const std::vector<int32_t>& a = blocks(c);
    int32_t idx = indexAt(c, std::max(fromPos, 1));
    if (idx < 0)
        idx = int32_t(firstAtOrAfter(c, fromPos));
    for (size_t i = size_t(idx); i < a.size(); ++i) {
        const BlockRecord& r = store_->Block(a[i]);
        if (r.WavPos > last)
            break;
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
    int64_t rightDone = int64_t(fromPos) - 1; // right channel filled up to here
    for (size_t i = size_t(idx); i < blocksL_.size(); ++i) {
        const BlockRecord& l = store_->Block(blocksL_[i]);
        if (l.WavPos > last)
            break;
        const int64_t s = std::max<int64_t>(l.WavPos, fromPos);
        const int64_t t = std::min<int64_t>(int64_t(l.WavPos) + l.Len - 1, last);
        if (s > t)
            continue;
        const int32_t r = indexAt(2, int32_t(s));
        const bool paired = r >= 0 && store_->Block(blocksR_[size_t(r)]).WavPos == l.WavPos
                         && store_->Block(blocksR_[size_t(r)]).Len == l.Len
                         && store_->BlockReadPairInto(blocksL_[i], blocksR_[size_t(r)], int32_t(s), int32_t(t),
                                                      outL + (s - fromPos), outR + (s - fromPos));
        if (paired) {
            if (s > rightDone + 1)
                readRange(2, int32_t(rightDone + 1), int32_t(s - rightDone - 1), outR + (rightDone + 1 - fromPos));
            rightDone = t;
        } else {
            store_->BlockReadInto(blocksL_[i], int32_t(s), int32_t(t), outL + (s - fromPos));
        }
    }
    if (rightDone < last)
        readRange(2, int32_t(rightDone + 1), int32_t(last - rightDone), outR + (rightDone + 1 - fromPos));
}

void FileMemoClass::QuickBuffGet(int32_t fromPos, int32_t buffSz, int32_t workChn, std::vector<int16_t>& qBuffL,
                                 std::vector<int16_t>& qBuffR)
{
    const size_t n = size_t(std::max(buffSz, 0));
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
    fileObL = std::make_unique<BlockCarrBuffClass>(*store_);
    fileObR = std::make_unique<BlockCarrBuffClass>(*store_);
    struct Hide {
        ~Hide() { progress::Hide(); }
    } hide;
    if (WavWaveINos == 0)
        return;
    const bool left = leftChosen(workChn);
    const bool right = rightChosen(workChn) && WavFmtChannel == 2;
    const float f = workChn == 0 ? 0.5f : 1.0f;
    auto run = [&](int c, BlockCarrBuffClass& list, float base) {
        const std::vector<int32_t>& a = blocks(c);
        std::vector<int32_t> parts;
        try {
            for (size_t j = firstAtOrAfter(c, 1); j < a.size(); ++j) {
                const int32_t b = a[j];
                if (store_->Block(b).WavPos > toPos)
                    break;
                const int32_t p = store_->BlockCopyPart(b, fromPos, toPos);
                if (p) {
                    parts.push_back(p);
                    if (forPlay && store_->Block(p).Type != BlkSilence) {
                        store_->BlockWriteToFile(p);
                        store_->BlockWriteToFile(b);
                    }
                }
                progress::Set(float(j + 1) / float(a.size()) * f + base);
            }
        } catch (...) {
            for (int32_t p : parts)
                store_->BlockRelease(p);
            throw;
        }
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

void FileMemoClass::fillSelView(UndoRecord& rec) const
{
    if (!slot_)
        return;
    rec.SelFrom = slot_->SelFrom;
    rec.SelTo = slot_->SelTo;
    rec.ViewFrom = slot_->ViewFrom;
    rec.ViewLen = slot_->ViewLen;
}

UndoRecord FileMemoClass::editRecord(int32_t kind, int32_t posStart, int32_t workChn, int32_t length,
                                     const QString& undoName, bool isLastOperation) const
{
    UndoRecord rec;
    rec.Kind = kind;
    rec.PosStart = posStart;
    rec.WorkChn = workChn;
    rec.Length = length;
    fillSelView(rec);
    rec.IsLastOperation = isLastOperation;
    rec.UndoName = isLastOperation ? undoName : QString();
    return rec;
}

void FileMemoClass::pushRecord(UndoRecord rec) { undo_.push_back(std::move(rec)); }

bool FileMemoClass::bookmarksShift(int32_t workChn) const
{
    return !inReplace_ && !(WavFmtChannel == 2 && workChn != 0);
}

QString FileMemoClass::UndoNameNewest() const { return undo_.empty() ? QString() : undo_.back().UndoName; }

void FileMemoClass::releaseSaved(UndoRecord& rec)
{
    for (int32_t b : rec.SavedL)
        store_->BlockRelease(b);
    for (int32_t b : rec.SavedR)
        store_->BlockRelease(b);
    rec.SavedL.clear();
    rec.SavedR.clear();
}

// ---------------------------------------------------------------- bookmarks

void FileMemoClass::bookmarksDropZeros()
{
    BookmarkSet& set = slot_->Bookmarks;
    set.Items.erase(std::remove_if(set.Items.begin(), set.Items.end(),
                                   [](const BookmarkRec& b) { return b.MarkFrom == 0 && b.MarkTo == 0; }),
                    set.Items.end());
    set.Count = int32_t(set.Items.size());
}

void FileMemoClass::bookmarksShiftForInsert(int32_t n, int32_t p)
{
    if (!slot_)
        return;
    for (BookmarkRec& b : slot_->Bookmarks.Items) {
        if (!b.isFloating())
            continue;
        if (b.MarkFrom >= p) {
            b.MarkFrom += n;
            b.MarkTo += n;
        } else if (p <= b.MarkTo) {
            b.MarkTo += n;
        }
    }
    bookmarksDropZeros();
}

void FileMemoClass::bookmarksShiftForDelete(int32_t n, int32_t p, std::vector<BookmarkRec>* saved)
{
    if (!slot_)
        return;
    const int32_t last = p + n - 1;
    for (BookmarkRec& b : slot_->Bookmarks.Items) {
        if (!b.isFloating())
            continue;
        if (b.MarkFrom > last) {
            b.MarkFrom -= n;
            b.MarkTo -= n;
        } else if ((p <= b.MarkFrom && b.MarkFrom <= last) || (p <= b.MarkTo && b.MarkTo <= last)) {
            if (saved)
                saved->push_back(b);
            b.MarkFrom = 0;
            b.MarkTo = 0;
        } else if (b.MarkFrom < p && b.MarkTo > last) {
            b.MarkTo -= n;
        }
    }
    bookmarksDropZeros();
}

// ---------------------------------------------------------------- edit primitives

bool FileMemoClass::WaveDataInsert(int32_t posStart, int32_t workChn, BlockCarrBuffClass* fileObL,
                                   BlockCarrBuffClass* fileObR, const QString& undoName, bool isLastOperation)
{
    struct Plan {
        int c;
        BlockCarrBuffClass* list;
        std::vector<int32_t> copies;
    };
    std::vector<Plan> plans;
    if (leftChosen(workChn) && fileObL)
        plans.push_back({1, fileObL, {}});
    if (rightChosen(workChn) && fileObR && (WavFmtChannel == 2 || workChn == 2))
        plans.push_back({2, fileObR, {}});

    // Everything that can fail comes first and leaves the samples as they were: splits
    // keep the content, and the copies are not in the document yet.
    try {
        for (Plan& p : plans) {
            splitAt(p.c, posStart);
            p.copies = p.list->BuffBlocksGetCopy();
        }
    } catch (...) {
        for (Plan& p : plans)
            for (int32_t b : p.copies)
                store_->BlockRelease(b);
        throw;
    }

    for (Plan& p : plans) {
        const int32_t n = p.list->WaveINos;
        std::vector<int32_t>& a = blocks(p.c);
        const size_t k = firstAtOrAfter(p.c, posStart);
        for (size_t i = k; i < a.size(); ++i)
            store_->BlockMutable(a[i]).WavPos += n;
        for (int32_t b : p.copies)
            store_->BlockMutable(b).WavPos += posStart - 1;
        std::sort(p.copies.begin(), p.copies.end(),
                  [this](int32_t x, int32_t y) { return store_->Block(x).WavPos < store_->Block(y).WavPos; });
        a.insert(a.begin() + long(k), p.copies.begin(), p.copies.end());
        len(p.c) += n;
    }

    const bool shift = bookmarksShift(workChn);
    const int32_t lengthL = leftChosen(workChn) && fileObL ? fileObL->WaveINos : 0;
    const int32_t lengthR = rightChosen(workChn) && fileObR ? fileObR->WaveINos : 0;
    const int32_t length = leftChosen(workChn) ? lengthL : lengthR;
    if (recording()) {
        UndoRecord rec = editRecord(UndoInserted, posStart, workChn, length, undoName, isLastOperation);
        if (workChn == 0 && WavFmtChannel == 2 && lengthR != lengthL)
            rec.LengthR = lengthR;
        if (shift) {
            bookmarksShiftForInsert(length, posStart);
            rec.BookmarksShifted = 1;
        }
        pushRecord(std::move(rec));
    } else if (!SwitchUndoOff && shift) {
        bookmarksShiftForInsert(length, posStart);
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

bool FileMemoClass::WaveDataDelete(int32_t posStart, int32_t workChn, int32_t deleteLen, const QString& undoName,
                                   bool isLastOperation)
{
    const int32_t end = posStart + deleteLen;
    std::vector<int> chans;
    if (leftChosen(workChn))
        chans.push_back(1);
    if (rightChosen(workChn) && (WavFmtChannel == 2 || workChn == 2))
        chans.push_back(2);

    for (int c : chans) {
        splitAt(c, posStart);
        splitAt(c, end);
    }

    std::vector<int32_t> removed[3];
    if (deleteLen > 0) {
        for (int c : chans) {
            std::vector<int32_t>& a = blocks(c);
            const size_t first = firstAtOrAfter(c, posStart);
            size_t last = first;
            int64_t removedLen = 0;
            while (last < a.size() && store_->Block(a[last]).WavPos < end) {
                BlockRecord& r = store_->BlockMutable(a[last]);
                removedLen += r.Len;
                r.WavPos = r.WavPos - posStart + 1;
                removed[c].push_back(a[last]);
                ++last;
            }
            a.erase(a.begin() + long(first), a.begin() + long(last));
            for (size_t i = first; i < a.size(); ++i)
                store_->BlockMutable(a[i]).WavPos -= int32_t(removedLen);
            len(c) -= int32_t(removedLen);
        }
    }

    const bool shift = bookmarksShift(workChn);
    if (recording()) {
        UndoRecord rec = editRecord(UndoDeleted, posStart, workChn, deleteLen, undoName, isLastOperation);
        rec.SavedL = std::move(removed[1]);
        rec.SavedR = std::move(removed[2]);
        if (shift) {
            bookmarksShiftForDelete(deleteLen, posStart, &rec.SavedBookmarks);
            rec.BookmarksShifted = 1;
        }
        pushRecord(std::move(rec));
    } else {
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

void FileMemoClass::WaveDataReplace(int32_t posStart, int32_t workChn, BlockCarrBuffClass* fileObL,
                                    BlockCarrBuffClass* fileObR, const QString& undoName, bool isLastOperation)
{
    FlagGuard replacing(inReplace_, true);
    if (leftChosen(workChn) && fileObL) {
        const int32_t n = std::min(fileObL->WaveINos, lenL_ - posStart + 1);
        if (n > 0)
            WaveDataDelete(posStart, 1, n, undoName, false);
    }
    if (rightChosen(workChn) && fileObR && WavFmtChannel == 2) {
        const int32_t n = std::min(fileObR->WaveINos, lenR_ - posStart + 1);
        if (n > 0)
            WaveDataDelete(posStart, 2, n, undoName, false);
    }
    WaveDataInsert(posStart, workChn, fileObL, fileObR, undoName, isLastOperation);
}

void FileMemoClass::WaveDataChangeFmt(int32_t newChn, int32_t newBits, int32_t newFreq, const QString& undoName)
{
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
    if (newChn)
        WavFmtChannel = newChn;
    if (newBits)
        WavFmtBits = newBits;
    if (newFreq)
        WavFmtFreq = newFreq;
}

void FileMemoClass::channelsEqualize(const QString& undoName)
{
    const int32_t d = std::abs(lenL_ - lenR_);
    if (d == 0)
        return;
    const int c = lenL_ < lenR_ ? 1 : 2;
    const int32_t p = len(c) + 1;
    const int32_t target = std::max(lenL_, lenR_);
    while (len(c) < target) {
        const int32_t n = std::min(padBlockSize_, target - len(c));
        const int32_t b = store_->BlockCreate(n, BlkSilence);
        store_->BlockMutable(b).WavPos = len(c) + 1;
        blocks(c).push_back(b);
        len(c) += n;
    }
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

void FileMemoClass::undoOne(UndoRecord& rec)
{
    switch (rec.Kind) {
    case UndoInserted:
    case UndoPad:
        if (rec.Kind == UndoInserted && rec.WorkChn == 0 && rec.LengthR != 0) {
            WaveDataDelete(rec.PosStart, 1, rec.Length, QString(), false);
            WaveDataDelete(rec.PosStart, 2, rec.LengthR, QString(), false);
        } else {
            WaveDataDelete(rec.PosStart, rec.WorkChn, rec.Length, QString(), false);
        }
        if (rec.BookmarksShifted == 1)
            bookmarksShiftForDelete(rec.Length, rec.PosStart, nullptr);
        break;
    case UndoDeleted: {
        BlockCarrBuffClass listL(*store_), listR(*store_);
        // The lists take the saved blocks over and release them when done.
        listL.BuffBlocksPutFresh(rec.SavedL);
        listR.BuffBlocksPutFresh(rec.SavedR);
        rec.SavedL.clear();
        rec.SavedR.clear();
        WaveDataInsert(rec.PosStart, rec.WorkChn, &listL, &listR, QString(), false);
        if (rec.BookmarksShifted == 1) {
            bookmarksShiftForInsert(rec.Length, rec.PosStart);
            if (slot_)
                for (const BookmarkRec& b : rec.SavedBookmarks)
                    slot_->Bookmarks.Append(b);
        }
        break;
    }
    case UndoFormat:
        WavFmtBits = rec.PosStart;
        WavFmtChannel = rec.WorkChn;
        WavFmtFreq = rec.Length;
        if (UndoMenuTarget* t = CurrentUndoMenuTarget(); t && t->ActiveDocument() == ThisMonkNo)
            t->FormatRestored(ThisMonkNo);
        break;
    default:
        break;
    }
}

void FileMemoClass::Undo()
{
    if (!HasUndoData()) {
        MsgBox(QStringLiteral("Undo Failed"));
        UndoInfoReset();
        if (slot_) {
            slot_->SelFrom = 0;
            slot_->SelTo = 0;
        }
    } else {
        progress::Show(ProgressColorUndo);
        try {
            const int32_t count = UndoCount();
            int32_t low = count;
            for (int32_t i = count; i > undoStart_ && undo_[size_t(i - 1)].Kind == UndoPad; --i)
                low = i - 1;
            for (int32_t i = low - 1; i > undoStart_ && !undo_[size_t(i - 1)].IsLastOperation; --i)
                low = i;
            low = std::max(low, undoStart_ + 1);
            const int32_t n = count - low + 1;
            int32_t k = 0;
            for (int32_t i = count; i >= low; --i) {
                {
                    FlagGuard quiet(SwitchUndoOff, true);
                    undoOne(undo_[size_t(i - 1)]);
                }
                ++k;
                progress::Set(float(k - 1) / float(n));
            }
            const UndoRecord& first = undo_[size_t(low - 1)];
            if (slot_) {
                slot_->SelFrom = first.SelFrom;
                slot_->SelTo = first.SelTo;
                slot_->ViewFrom = first.ViewFrom;
                slot_->ViewLen = first.ViewLen;
            }
            undo_.resize(size_t(low - 1));
            store_->FilesCleanUnused();
        } catch (const std::exception& e) {
            MsgBox(QString::fromStdString(e.what()), vbOKOnly, QStringLiteral("Undo Error"));
            SwitchUndoOff = false;
            UndoInfoReset();
        }
    }
    UndoInfoUpdateMenu();
    progress::Hide();
    DataChanged = true;
}

void FileMemoClass::UndoInfoReset()
{
    for (size_t i = size_t(undoStart_); i < undo_.size(); ++i)
        releaseSaved(undo_[i]);
    undo_.clear();
    undoStart_ = 0;
    store_->FilesCleanUnused();
    UndoInfoUpdateMenu();
}

void FileMemoClass::undoBackTo(size_t mark)
{
    mark = std::max(mark, size_t(undoStart_)); // records released meanwhile cannot come back
    if (mark >= undo_.size())
        return;
    {
        FlagGuard quiet(SwitchUndoOff, true);
        for (size_t i = undo_.size(); i > mark; --i)
            undoOne(undo_[i - 1]);
    }
    if (slot_) {
        const UndoRecord& first = undo_[mark];
        slot_->SelFrom = first.SelFrom;
        slot_->SelTo = first.SelTo;
        slot_->ViewFrom = first.ViewFrom;
        slot_->ViewLen = first.ViewLen;
    }
    undo_.resize(mark);
    store_->FilesCleanUnused();
}

void FileMemoClass::forgetFrom(size_t mark)
{
    mark = std::max(mark, size_t(undoStart_));
    for (size_t i = mark; i < undo_.size(); ++i)
        releaseSaved(undo_[i]);
    if (mark < undo_.size()) {
        undo_.resize(mark);
        if (undoStart_ >= UndoCount()) {
            undo_.clear();
            undoStart_ = 0;
        }
        store_->FilesCleanUnused();
    }
}

void FileMemoClass::UndoInfoReleaseUpto(int32_t upToNo)
{
    upToNo = std::min(upToNo, UndoCount());
    for (int32_t i = undoStart_ + 1; i <= upToNo; ++i)
        releaseSaved(undo_[size_t(i - 1)]);
    undoStart_ = std::max(undoStart_, upToNo);
    while (undoStart_ < UndoCount() && undo_[size_t(undoStart_)].Kind == UndoPad)
        ++undoStart_;
    if (undoStart_ >= UndoCount()) {
        undo_.clear();
        undoStart_ = 0;
    }
    store_->FilesCleanUnused();
    UndoInfoUpdateMenu();
}

void FileMemoClass::UndoClearFiles_UserAssisted()
{
    UndoClearDialog* dialog = CurrentUndoClearDialog();
    bool first = true;
    while (first || HasUndoData()) {
        first = false;
        QList<UndoClearItem> items;
        for (int32_t i = undoStart_ + 1; i <= UndoCount(); ++i) {
            const UndoRecord& r = undo_[size_t(i - 1)];
            if (r.IsLastOperation && r.Kind != UndoPad)
                items.append({r.UndoName, i});
        }
        if (items.isEmpty()) {
            MsgBox(QStringLiteral("No undo data is left to clear."));
            return;
        }
        if (!dialog)
            return;
        int32_t selected = -1;
        switch (dialog->Ask(items, &selected)) {
        case 1: UndoInfoReleaseUpto(items.front().record); break;
        case 2:
            if (selected < 0 || selected >= items.size())
                return;
            UndoInfoReleaseUpto(items[selected].record);
            break;
        case 3: UndoInfoReset(); break;
        default: return;
        }
    }
}

void FileMemoClass::UndoInfoUpdateMenu()
{
    UndoMenuTarget* t = CurrentUndoMenuTarget();
    if (!t || t->ActiveDocument() != ThisMonkNo)
        return;
    if (!UndoOptionON)
        t->SetUndoMenu(QStringLiteral("Undo [Off]"), false);
    else if (HasUndoData())
        t->SetUndoMenu(QStringLiteral("Undo [") + UndoNameNewest() + QLatin1Char(']'), true);
    else
        t->SetUndoMenu(QStringLiteral("Undo [Nothing]"), false);
}

void FileMemoClass::StorageReset()
{
    UndoInfoReset();
    for (int c : {1, 2}) {
        for (int32_t b : blocks(c))
            store_->BlockRelease(b);
        blocks(c).clear();
        len(c) = 0;
    }
    WavWaveINos = 0;
    store_->FilesCleanUnused();
    DataChanged = false;
}

std::string FileMemoClass::CheckConsistency() const
{
    std::set<int32_t> seen;
    auto own = [&](int32_t b, const std::string& where) -> std::string {
        if (store_->Block(b).Type == BlkFree)
            return where + ": block " + std::to_string(b) + " is free";
        if (!seen.insert(b).second)
            return where + ": block " + std::to_string(b) + " held twice";
        return {};
    };
    for (int c : {1, 2}) {
        const std::string name = c == 1 ? "left" : "right";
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
        if (expected - 1 != l)
            return name + ": blocks hold " + std::to_string(expected - 1) + ", length says " + std::to_string(l);
    }
    if (WavWaveINos != std::max(lenL_, lenR_))
        return "WavWaveINos is not the longer channel";
    for (size_t i = size_t(undoStart_); i < undo_.size(); ++i) {
        for (const auto* saved : {&undo_[i].SavedL, &undo_[i].SavedR}) {
            int64_t expected = 1;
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
