#pragma once
// The document's bookmarks drawn into the bookmark band of the channel pictures
// (DrawBookmarks), with names and remarks, the per-column map of which mark lies
// under the pointer, the square BookMrkSqrPic on the current bookmark that opens
// into the eight-button toolbar BmToolBarPic, and the first-use hints about
// bookmarks.

class WaveEditor_Frm;
struct WaveEditorControls;

class BookmarkArcs {
public:
    BookmarkArcs(WaveEditor_Frm& frm, WaveEditorControls& ui);

    // The bookmark marks in the bookmark band.
    void DrawBookmarks();

private:
    [[maybe_unused]] WaveEditor_Frm& frm_;
    [[maybe_unused]] WaveEditorControls& ui_;
};
