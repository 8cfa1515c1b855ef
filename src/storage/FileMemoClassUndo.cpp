// The document store's undo stack: recording edits, taking back the newest group,
// releasing old groups and the Undo menu item.

#include "storage/FileMemoClass.h"
#include "storage/StorageServices.h"

#include "platform/Dialogs.h"
#include "storage/FileMemoClassParts.h"
#include "storage/Progress.h"
#include "storage/UndoUi.h"

#include <algorithm>

using namespace filememo;

// Records edits and takes them back by running the opposite edit with recording switched off. A
// group runs up to a record with IsLastOperation set, and pad records after it are undone along
// with it. Records below undoStart_ have given up their saved blocks but keep their places, so
// record numbers hold until the stack is emptied. Undo, undoBackTo and the release methods all
// work on the live part above that index.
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

QString FileMemoClass::UndoNameNewest() const { return undo_.empty() ? QString() : undo_.back().UndoName; }

void FileMemoClass::releaseSaved(UndoRecord& rec)
{
    for (int32_t b : rec.SavedL)
        store_->BlockRelease(b);
    for (int32_t b : rec.SavedR)
        store_->BlockRelease(b);
    // Emptied so that a second call on the same record cannot release a block twice.
    rec.SavedL.clear();
    rec.SavedR.clear();
}

void FileMemoClass::undoOne(UndoRecord& rec)
{
    switch (rec.Kind) {
    case UndoInserted:
    case UndoPad:
        // A nonzero LengthR means the channels gained different lengths, so each is cut by its
        // own: with Length 100 and LengthR 80, 100 samples leave the left and 80 the right.
        if (rec.Kind == UndoInserted && rec.WorkChn == 0 && rec.LengthR != 0) {
            WaveDataDelete(rec.PosStart, 1, rec.Length, QString(), false);
            WaveDataDelete(rec.PosStart, 2, rec.LengthR, QString(), false);
        } else {
            WaveDataDelete(rec.PosStart, rec.WorkChn, rec.Length, QString(), false);
        }
        // The edit above shifts no bookmarks while SwitchUndoOff is set, so they are shifted here,
        // and only if the recorded edit had shifted them.
        if (rec.BookmarksShifted == 1)
            bookmarksShiftForDelete(rec.Length, rec.PosStart, nullptr);
        break;
    case UndoDeleted: {
        BlockCarrBuffClass listL(*store_), listR(*store_);
        // The lists take the saved blocks over and release them when done.
        listL.BuffBlocksPutFresh(rec.SavedL);
        listR.BuffBlocksPutFresh(rec.SavedR);
        // The lists own the blocks from here on. If the insert throws, a later UndoInfoReset must
        // not find them in the record and release them again.
        rec.SavedL.clear();
        rec.SavedR.clear();
        WaveDataInsert(rec.PosStart, rec.WorkChn, &listL, &listR, QString(), false);
        if (rec.BookmarksShifted == 1) {
            // Shift first, append afterwards: the saved bookmarks already hold their positions
            // from before the deletion and must not be moved by the insertion.
            bookmarksShiftForInsert(rec.Length, rec.PosStart);
            if (slot_)
                for (const BookmarkRec& b : rec.SavedBookmarks)
                    slot_->Bookmarks.Append(b);
        }
        break;
    }
    case UndoFormat:
        // A format record reuses the position fields: bits in PosStart, channels in WorkChn, rate
        // in Length.
        WavFmtBits = rec.PosStart;
        WavFmtChannel = rec.WorkChn;
        WavFmtFreq = rec.Length;
        if (UndoMenuTarget* t = storage::Services().undoMenu; t && t->ActiveDocument() == ThisMonkNo)
            t->FormatRestored(ThisMonkNo);
        break;
    case UndoBookmarks:
        if (slot_) {
            slot_->Bookmarks.Items = rec.SavedBookmarks;
            slot_->Bookmarks.Count = int32_t(rec.SavedBookmarks.size());
        }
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
        store_->DeferSampleFrees();
        // Declared outside the try block so that the deferred frees are handed off on every way
        // out, after the catch block has run too.
        struct HandOff {
            WaveBlockMod& store;
            ~HandOff() { store.HandOffSampleFrees(); }
        } handOff{*store_};
        try {
            const int32_t count = UndoCount();
            int32_t low = count;
            // Finds the oldest record of the newest group. With record 1 a group end, 2 plain, 3 a
            // group end and 4 a pad, this loop brings low to 3 and the next one to 2, so 4, 3 and
            // 2 are undone in that order.
            for (int32_t i = count; i > undoStart_ && undo_[size_t(i - 1)].Kind == UndoPad; --i)
                low = i - 1;
            for (int32_t i = low - 1; i > undoStart_ && !undo_[size_t(i - 1)].IsLastOperation; --i)
                low = i;
            // If every live record is a pad, the first loop ends one below the live part.
            low = std::max(low, undoStart_ + 1);
            const int32_t n = count - low + 1;
            int32_t k = 0;
            for (int32_t i = count; i >= low; --i) {
                {
                    // Without this the opposite edits would push records of their own, growing
                    // undo_ while undoOne still holds a reference into it.
                    FlagGuard quiet(SwitchUndoOff, true);
                    undoOne(undo_[size_t(i - 1)]);
                }
                ++k;
                progress::Set(float(k - 1) / float(n));
            }
            // The oldest record of the group holds the selection and view from before its first
            // edit.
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
            // After a partial undo the remaining records no longer fit the samples, so the whole
            // stack goes.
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

// mark is a 0-based index: with five records and mark 3, indices 4 and 3 are undone and undo_[3]
// supplies the selection. Exceptions pass to the caller, with the records still on the stack.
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
        // Only released records are left, so numbering can start afresh.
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
    // The start never moves back, or records whose blocks are gone would count as live again.
    undoStart_ = std::max(undoStart_, upToNo);
    // Pads directly after the released records go with them, just as Undo treats them as part of
    // the group before.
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
    UndoClearDialog* dialog = storage::Services().undoClear;
    bool first = true;
    // The first pass runs even on an empty stack, so the user gets the message below instead of no
    // response.
    while (first || HasUndoData()) {
        first = false;
        QList<UndoClearItem> items;
        // Rebuilt each round, because a release changes which records are live.
        for (int32_t i = undoStart_ + 1; i <= UndoCount(); ++i) {
            const UndoRecord& r = undo_[size_t(i - 1)];
            // Only group ends are offered; releasing up to one frees its whole group and all older
            // ones.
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
    UndoMenuTarget* t = storage::Services().undoMenu;
    if (!t || t->ActiveDocument() != ThisMonkNo)
        return;
    // Tested first, since records can exist while undo is off: an open UndoGroup forces recording.
    if (!UndoOptionON)
        t->SetUndoMenu(QStringLiteral("Undo [Off]"), false);
    else if (HasUndoData())
        t->SetUndoMenu(QStringLiteral("Undo [") + UndoNameNewest() + QLatin1Char(']'), true);
    else
        t->SetUndoMenu(QStringLiteral("Undo [Nothing]"), false);
}
