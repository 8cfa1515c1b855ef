/*
 * Keeps two rings of past values in the document record, one for selections and one for views, and
 * changes the current selection or view. The two NoteValues methods store the present values at
 * the next index when they differ from the entry at the current one. SelectPrevious and
 * ViewPrevious step the index back, copy that entry into the record and ask for a redraw.
 */
#include "editor_window/SelectionState.h"

#include "document/MonkRecord.h"
#include "editor_window/DocumentView.h"
#include "editor_window/MouseModes.h"
#include "storage/FileMemoClass.h"

#include <cstdint>

namespace {

constexpr int32_t HistLast = MonkHistSize - 1; // entries 1..50 form the ring

// An index from a record that was never noted into reads as the starting entry.
int32_t HistIndex(int32_t i) { return i >= 0 && i <= HistLast ? i : 0; }

// Entry 0 is a starting place outside the ring: the first step forward goes to 1, and entry 50 is
// followed by 1 again.
int32_t HistNext(int32_t i) { return i + 1 > HistLast ? 1 : i + 1; }

// Both 0 and 1 step back to 50.
int32_t HistBack(int32_t i) { return i - 1 < 1 ? HistLast : i - 1; }

} // namespace

SelectionState::SelectionState(DocumentView& view)
    : view_(view)
{
}

void SelectionState::SelectPrevNoteValues()
{
    MonkRecord& rec = view_.Rec();
    int32_t i = HistIndex(rec.SelHistIndex);
    if (rec.SelFromHist[size_t(i)] == rec.SelFrom) {
        // The same start with another end updates the entry in place: 100..200 followed by
        // 100..300 leaves one entry, not two.
        if (rec.SelToHist[size_t(i)] != rec.SelTo)
            rec.SelToHist[size_t(i)] = rec.SelTo;
    } else {
        i = HistNext(i);
        rec.SelFromHist[size_t(i)] = rec.SelFrom;
        rec.SelToHist[size_t(i)] = rec.SelTo;
        rec.SelHistIndex = i;
    }
    if (!rec.SelBothChan)
        view_.MainMenuSetForSelSingleOrBothChan();
}

void SelectionState::ViewPrevNoteValues()
{
    MonkRecord& rec = view_.Rec();
    int32_t i = HistIndex(rec.ViewHistIndex);
    if (rec.ViewLenHist[size_t(i)] == rec.ViewLen && rec.ViewFromHist[size_t(i)] == rec.ViewFrom)
        return;
    i = HistNext(i);
    rec.ViewLenHist[size_t(i)] = rec.ViewLen;
    rec.ViewFromHist[size_t(i)] = rec.ViewFrom;
    rec.ViewHistIndex = i;
}

void SelectionState::SelectPrevious()
{
    MonkRecord& rec = view_.Rec();
    const int32_t i = HistBack(HistIndex(rec.SelHistIndex));
    // The index moves along with the values, so noting this selection again finds it in place and
    // adds nothing.
    rec.SelHistIndex = i;
    rec.SelFrom = rec.SelFromHist[size_t(i)];
    rec.SelTo = rec.SelToHist[size_t(i)];
    rec.MouseMode = MouseSelect;
    rec.MouseModeTemp = 0;
    view_.ResetMousePtrIcon();
    view_.Refresh_Wave_View();
}

void SelectionState::ViewPrevious()
{
    MonkRecord& rec = view_.Rec();
    const int32_t i = HistBack(HistIndex(rec.ViewHistIndex));
    // A zero marks an entry without a view. Returning before the index changes keeps the current
    // position.
    if (rec.ViewLenHist[size_t(i)] == 0 || rec.ViewFromHist[size_t(i)] == 0)
        return;
    rec.ViewLen = rec.ViewLenHist[size_t(i)];
    rec.ViewFrom = rec.ViewFromHist[size_t(i)];
    rec.ViewHistIndex = i;
    // Even an entry that covers the whole document: the redraw sets the flag again
    // once the view equals the document.
    rec.ViewWholeFile = false;
    view_.Refresh_Wave_View();
}

void SelectionState::ClearSelection()
{
    MonkRecord& rec = view_.Rec();
    rec.SelFrom = 0;
    rec.SelTo = 0;
    rec.MouseMode = MouseSelect;
    rec.MouseModeTemp = 0;
    // Drops a press in progress, so that its later moves do not act on the cleared selection.
    view_.Press.WaveMouseDown = false;
    view_.Press.MouseMoveWait = false;
    view_.ResetMousePtrIcon();
    view_.Refresh_Wave_View();
}

void SelectionState::SelectAllSub()
{
    MonkRecord& rec = view_.Rec();
    const int32_t length = rec.FileMemo ? rec.FileMemo->WavWaveINos : 0;
    // An empty document has nothing to select; 1..0 would be a backward range.
    rec.SelFrom = length >= 1 ? 1 : 0;
    rec.SelTo = length;
    rec.MouseMode = MouseSelect;
    rec.MouseModeTemp = 0;
    view_.ResetMousePtrIcon();
    view_.Refresh_Wave_View();
    view_.SelectPrevNoteValues();
}
