#pragma once
// The document's selection and view with their two histories of 50 entries, as the
// window's document record keeps them (SelFrom, SelTo, SelFromHist, SelToHist,
// SelHistIndex; ViewFrom, ViewLen, ViewFromHist, ViewLenHist, ViewHistIndex;
// SelBothChan, SelChan). It works on that record in place and keeps no copy. It
// will own noting and stepping back through the histories (SelectPrevNoteValues,
// ViewPrevNoteValues, SelectPrevious, ViewPrevious), ClearSelection, SelectAllSub
// and the double click on a channel picture.

class WaveEditor_Frm;

class SelectionState {
public:
    explicit SelectionState(WaveEditor_Frm& frm);

    // Notes the current view in the view history.
    void ViewPrevNoteValues();
    void SelectPrevNoteValues();
    void SelectPrevious();
    void ViewPrevious();
    void ClearSelection();
    void SelectAllSub();

private:
    [[maybe_unused]] WaveEditor_Frm& frm_;
};
