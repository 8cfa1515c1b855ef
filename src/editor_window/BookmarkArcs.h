#pragma once
// The document's bookmarks drawn into the bookmark band of the channel pictures
// (DrawBookmarks), with names and remarks, the per-column map of which mark lies
// under the pointer, the square BookMrkSqrPic on the current bookmark that opens
// into the eight-button toolbar BmToolBarPic, and the first-use hints about
// bookmarks.

#include <cstdint>

class WaveEditor_Frm;
struct WaveEditorControls;

class BookmarkArcs {
public:
    BookmarkArcs(WaveEditor_Frm& frm, WaveEditorControls& ui);

    // The bookmark marks in the bookmark band.
    void DrawBookmarks();
    // The bookmark under the pointer in channel picture Index, at X, Y pixels.
    void BookmarkHover(int16_t Index, float X, float Y);

private:
    [[maybe_unused]] WaveEditor_Frm& frm_;
    [[maybe_unused]] WaveEditorControls& ui_;
};
