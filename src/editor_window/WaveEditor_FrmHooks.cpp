// The window's operations that belong to one collaborator each: the redraw, the
// activation and the colour step call them here, and they forward.

#include "editor_window/WaveEditor_Frm.h"

#include "editor_window/BookmarkArcs.h"
#include "editor_window/MenuToolbarState.h"
#include "editor_window/MouseModes.h"
#include "editor_window/OverviewBar.h"
#include "editor_window/SelectionOverlay.h"
#include "editor_window/SelectionState.h"
#include "editor_window/StatusPanel.h"
#include "editor_window/TimeRuler.h"

void WaveEditor_Frm::MainMenuSetAllForThisWindow() { menuToolbarState_->MainMenuSetAllForThisWindow(); }
void WaveEditor_Frm::RefreshScrollScale() { overviewBar_->RefreshScrollScale(); }
void WaveEditor_Frm::RefreshPlayScale() { timeRuler_->RefreshPlayScale(); }
void WaveEditor_Frm::RefreshDisplayStatus(bool IsDragging) { statusPanel_->RefreshDisplayStatus(IsDragging); }
void WaveEditor_Frm::ResetMousePtrIcon() { mouseModes_->ResetMousePtrIcon(); }
void WaveEditor_Frm::ViewPrevNoteValues() { selectionState_->ViewPrevNoteValues(); }
void WaveEditor_Frm::DrawSelectionArea(int32_t Area) { selectionOverlay_->DrawSelectionArea(Area); }
void WaveEditor_Frm::PlaceSelectionPosts() { selectionOverlay_->PlaceSelectionPosts(); }
void WaveEditor_Frm::DrawBookmarks() { bookmarkArcs_->DrawBookmarks(); }
