#pragma once
// The one dialog for adding and editing a bookmark.

#include "storage/BookmarkRec.h"

#include <cstdint>

class QWidget;

// Shows the dialog modally, filled from rec as Mode says: 0 edit (" Edit
// Bookmark"), 1 the selection, 2 the view, 3 entered values, 4 the play range
// (" Add New Bookmark"). After OK the fields the user changed are copied into rec;
// after Cancel rec is as it was. Returns Changed: any field changed (edit), or OK
// (the add modes). The positions the add modes offer, and those stored, lie within
// 1..the active document's length. The document's bookmark set is not touched.
bool BookmarkEditDialog(int32_t Mode, BookmarkRec& rec, QWidget* parent = nullptr);
