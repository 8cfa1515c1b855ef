#pragma once
// What the edit primitives and undo keep in step with a document's samples: the
// selection, the view and the bookmarks. The document record above storage holds
// these fields as its own.

#include "storage/BookmarkRec.h"

#include <cstdint>

struct DocumentMarks {
    virtual ~DocumentMarks() = default; // the record above is found from here by dynamic_cast
    int32_t ViewLen = 0;  // samples shown
    int32_t ViewFrom = 0; // first sample shown, 1-based
    int32_t SelFrom = 0;  // 0 = no selection
    int32_t SelTo = 0;
    BookmarkSet Bookmarks;
};
