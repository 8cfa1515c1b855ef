// How floating bookmarks follow the document store's insertions and deletions.

#include "storage/FileMemoClass.h"

#include <algorithm>

// Keeps bookmarks on the same audio while samples move: insertions push or stretch floating
// bookmarks, deletions pull back, shrink or remove them, and a rate change rescales the whole set.
// Removal takes two steps, zeroing both ends in the loop and then erasing the 0/0 entries once the
// loop is over, so the list is not altered while it is walked.
bool FileMemoClass::bookmarksShift(int32_t workChn) const
{
    // A stereo edit of one channel shifts nothing, because the other channel keeps its timing.
    return !inReplace_ && !HoldBookmarks && !(WavFmtChannel == 2 && workChn != 0);
}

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
            // With 5 samples inserted at 15, a bookmark 10..20 starts earlier and only stretches
            // to 10..25; inserted at 10 they move it whole to 15..25.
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
            // Copied before the zeroing, since undo needs the old positions.
            if (saved)
                saved->push_back(b);
            b.MarkFrom = 0;
            b.MarkTo = 0;
        } else if (b.MarkFrom < p && b.MarkTo > last) {
            // Deleting 10..14 turns 5..30 into 5..25.
            b.MarkTo -= n;
        }
    }
    bookmarksDropZeros();
}

namespace {

int32_t RescaledPos(int32_t pos, int32_t oldFreq, int32_t newFreq, int32_t newLen)
{
    if (pos < 1)
        return 1;
    const int64_t a = int64_t(pos) * newFreq;
    int64_t q = a / oldFreq;
    const int64_t twice = 2 * (a % oldFreq);
    // Halving the rate puts 3 at 1.5 and 5 at 2.5; both become 2.
    if (twice > oldFreq || (twice == oldFreq && (q & 1)))
        ++q;
    return int32_t(std::clamp<int64_t>(q, 1, std::max(newLen, 1)));
}

} // namespace

void FileMemoClass::WaveDataMarksRescale(int32_t oldFreq, int32_t newFreq, int32_t newLen, const QString& undoName)
{
    if (!slot_ || oldFreq < 1 || newFreq < 1)
        return;
    BookmarkSet& set = slot_->Bookmarks;
    if (recording()) {
        UndoRecord rec;
        rec.Kind = UndoBookmarks;
        rec.UndoName = undoName;
        rec.SavedBookmarks = set.Items;
        fillSelView(rec);
        pushRecord(std::move(rec));
    }
    for (BookmarkRec& b : set.Items) {
        b.MarkFrom = RescaledPos(b.MarkFrom, oldFreq, newFreq, newLen);
        b.MarkTo = std::max(b.MarkFrom, RescaledPos(b.MarkTo, oldFreq, newFreq, newLen));
    }
}
