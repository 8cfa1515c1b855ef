#include "editor_window/BookmarkArcs.h"

BookmarkArcs::BookmarkArcs(WaveEditor_Frm& frm, WaveEditorControls& ui)
    : frm_(frm), ui_(ui)
{
}

void BookmarkArcs::DrawBookmarks() {}

void BookmarkArcs::BookmarkHover(int16_t, float, float) {}
