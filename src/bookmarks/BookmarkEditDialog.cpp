#include "bookmarks/BookmarkEditDialog.h"

bool BookmarkEditDialog(int32_t Mode, BookmarkRec& rec, QWidget* parent)
{
    (void)Mode, (void)rec, (void)parent;
    return false;
}
