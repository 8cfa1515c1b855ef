#pragma once
// The document's selection and view with their two histories of 50 entries, as the
// window's document record keeps them (SelFrom, SelTo, SelFromHist, SelToHist,
// SelHistIndex; ViewFrom, ViewLen, ViewFromHist, ViewLenHist, ViewHistIndex;
// SelBothChan, SelChan). It works on that record in place and keeps no copy.
//
// Each history is a ring of the entries 1..50; entry 0 is only the starting point
// of a new document (index 0). The index names the entry noted last or stepped back
// to; an entry never written holds 0 and 0.

class DocumentView;

class SelectionState {
public:
    explicit SelectionState(DocumentView& view);

    // Notes the current view in the view history, unless it equals the current entry.
    void ViewPrevNoteValues();
    // Notes the current selection; a selection that only moved its end replaces the
    // current entry instead of adding one.
    void SelectPrevNoteValues();
    // Steps back one entry and restores it (an entry never written: no selection),
    // leaving every mouse mode; redraws.
    void SelectPrevious();
    // Steps back one entry and restores it; an entry never written does nothing.
    void ViewPrevious();
    // No selection; ends drawing and every pending gesture; redraws. Notes nothing.
    void ClearSelection();
    // Selects the whole document, redraws and notes the selection.
    void SelectAllSub();

private:
    DocumentView& view_;
};
