#pragma once
// One step of a document's undo stack.

#include "storage/BookmarkRec.h"

#include <QString>
#include <cstdint>
#include <vector>

enum UndoKind : int32_t {
    UndoInserted = 1,
    UndoDeleted = 2,
    UndoPad = 3,
    UndoFormat = 4,
    UndoBookmarks = 5, // SavedBookmarks holds the whole set as it was
};

struct UndoRecord {
    QString UndoName;             // set on a group end (and on pad and format records)
    int32_t Kind = UndoInserted;
    bool IsLastOperation = false; // the record ends a group
    std::vector<int32_t> SavedL;  // blocks a deletion removed from the left channel, positioned from 1
    std::vector<int32_t> SavedR;
    int32_t PosStart = 0;         // first position of the change; old bits in a format record
    int32_t WorkChn = 0;          // channel choice; old channels in a format record
    int32_t Length = 0;           // samples inserted, deleted or padded; old rate in a format record
    // Samples inserted into the right channel when a two-channel insertion got lists of
    // different lengths (0 when equal to Length): undo then removes each channel's own.
    int32_t LengthR = 0;
    int32_t SelFrom = 0;
    int32_t SelTo = 0;
    int32_t ViewFrom = 0;
    int32_t ViewLen = 0;
    int32_t BookmarksShifted = 0; // 1 when the change moved the floating bookmarks
    std::vector<BookmarkRec> SavedBookmarks;
};
