// The window's operations that belong to one collaborator each: the redraw, the
// activation and the colour step call them here, and they forward.

#include "editor_window/WaveEditor_Frm.h"

#include "editor_window/BookmarkArcs.h"
#include "editor_window/FrequencyDisplays.h"
#include "editor_window/MenuToolbarState.h"
#include "editor_window/MouseModes.h"
#include "editor_window/OverviewBar.h"
#include "editor_window/SelectionOverlay.h"
#include "editor_window/SelectionState.h"
#include "editor_window/StatusPanel.h"
#include "editor_window/TimeRuler.h"
#include "editor_window/TypedRanges.h"

// The collaborator pointer is dereferenced without a test, here and in the forwarders below, so
// the collaborators must exist before an operation that reaches them is called.
void WaveEditor_Frm::MainMenuSetAllForThisWindow() { menuToolbarState_->MainMenuSetAllForThisWindow(); }
// Refresh_Wave_View calls this after painting, when the view has been clamped and the new scales
// are in the record.
void WaveEditor_Frm::RefreshScrollScale() { overviewBar_->RefreshScrollScale(); }
void WaveEditor_Frm::RefreshPlayScale() { timeRuler_->RefreshPlayScale(); }
// The redraw passes false, also on its early exit, so this can be reached while the window has no
// document or an empty one.
void WaveEditor_Frm::RefreshDisplayStatus(bool IsDragging) { statusPanel_->RefreshDisplayStatus(IsDragging); }
void WaveEditor_Frm::ResetMousePtrIcon() { mouseModes_->ResetMousePtrIcon(); }
// The redraw calls this only when WaveViewClamp reports a forced whole-file view, after the view
// has changed but before the new scales are stored.
void WaveEditor_Frm::ViewPrevNoteValues() { selectionState_->ViewPrevNoteValues(); }
// The redraw passes 1 before the waveform is painted, and 2 after it and only while BmVisible is
// set.
void WaveEditor_Frm::DrawSelectionArea(int32_t Area) { selectionOverlay_->DrawSelectionArea(Area); }
void WaveEditor_Frm::PlaceSelectionPosts() { selectionOverlay_->PlaceSelectionPosts(); }
// In the redraw this follows DrawSelectionArea(2), with BmBaseY and BmHeight already set for the
// current picture size.
void WaveEditor_Frm::DrawBookmarks() { bookmarkArcs_->DrawBookmarks(); }
// Hands out the part itself, not a copy, and a const window still gives write access to it. The
// reference must not outlive the part.
BookmarkArcs& WaveEditor_Frm::BookmarkArcsPart() const { return *bookmarkArcs_; }
void WaveEditor_Frm::SelectPrevNoteValues() { selectionState_->SelectPrevNoteValues(); }
void WaveEditor_Frm::SelectPrevious() { selectionState_->SelectPrevious(); }
void WaveEditor_Frm::ViewPrevious() { selectionState_->ViewPrevious(); }
void WaveEditor_Frm::ClearSelection() { selectionState_->ClearSelection(); }
void WaveEditor_Frm::SelectAllSub() { selectionState_->SelectAllSub(); }
void WaveEditor_Frm::MainMenuSetForSelSingleOrBothChan() { menuToolbarState_->MainMenuSetForSelSingleOrBothChan(); }
void WaveEditor_Frm::MainMenuSetForFormat() { menuToolbarState_->MainMenuSetForFormat(); }
void WaveEditor_Frm::MainMenuSetForDraw() { menuToolbarState_->MainMenuSetForDraw(); }
void WaveEditor_Frm::MainMenuSetForPlay() { menuToolbarState_->MainMenuSetForPlay(); }
void WaveEditor_Frm::DrawBtnEnblTimer_Timer() { menuToolbarState_->DrawBtnEnblTimer_Timer(); }
void WaveEditor_Frm::MouseToolbar_ButtonClick(const QString& key) { menuToolbarState_->MouseToolbar_ButtonClick(key); }
void WaveEditor_Frm::MouseToolbar_MouseMove(float X) { menuToolbarState_->MouseToolbar_MouseMove(X); }
void WaveEditor_Frm::ShowFormatOnStatusBar() { statusPanel_->ShowFormatOnStatusBar(); }
void WaveEditor_Frm::EnterSelectRange(int32_t DoWhat) { typedRanges_->EnterSelectRange(DoWhat); }
void WaveEditor_Frm::EnterViewRange(int32_t DoWhat) { typedRanges_->EnterViewRange(DoWhat); }
void WaveEditor_Frm::BookmarkHover(int16_t Index, float X, float Y) { bookmarkArcs_->BookmarkHover(Index, X, Y); }
void WaveEditor_Frm::ShowFreqVolAtPos(int32_t Pos, int16_t Index) { frequencyDisplays_->ShowFreqVolAtPos(Pos, Index); }
void WaveEditor_Frm::FlagToolBarClose() { selectionOverlay_->FlagToolBarClose(); }
// The mouse handlers pass Index, buttons and coordinates on unchanged, so any conversion from
// pixels to samples is left to the mouse modes.
void WaveEditor_Frm::Wave_Pic_MouseDown(int16_t Index, int16_t Button, int16_t Shift, float X, float Y)
{
    mouseModes_->Wave_Pic_MouseDown(Index, Button, Shift, X, Y);
}
void WaveEditor_Frm::Wave_Pic_MouseMove(int16_t Index, int16_t Button, int16_t Shift, float X, float Y)
{
    mouseModes_->Wave_Pic_MouseMove(Index, Button, Shift, X, Y);
}
void WaveEditor_Frm::Wave_Pic_MouseUp(int16_t Index, int16_t Button, int16_t Shift, float X, float Y)
{
    mouseModes_->Wave_Pic_MouseUp(Index, Button, Shift, X, Y);
}
void WaveEditor_Frm::Wave_Pic_DblClick(int16_t Index) { mouseModes_->Wave_Pic_DblClick(Index); }
