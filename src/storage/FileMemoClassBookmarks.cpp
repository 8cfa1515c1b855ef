// How floating bookmarks follow the document store's insertions and deletions.

#include "storage/FileMemoClass.h"

#include <algorithm>

bool FileMemoClass::bookmarksShift(int32_t workChn) const
{
    return !inReplace_ && !(WavFmtChannel == 2 && workChn != 0);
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
