// Operations of the window that the redraw, the activation and the colour step call
// and whose drawings and menus arrive with the window's overlays, ruler, overview
// bar, status panel, mouse modes and menu state. Until then they do nothing.

#include "editor_window/WaveEditor_Frm.h"

void WaveEditor_Frm::MainMenuSetAllForThisWindow() {}
void WaveEditor_Frm::RefreshScrollScale() {}
void WaveEditor_Frm::RefreshPlayScale() {}
void WaveEditor_Frm::RefreshDisplayStatus(bool) {}
void WaveEditor_Frm::ResetMousePtrIcon() {}
void WaveEditor_Frm::ViewPrevNoteValues() {}
void WaveEditor_Frm::DrawSelectionArea(int32_t) {}
void WaveEditor_Frm::PlaceSelectionPosts() {}
void WaveEditor_Frm::DrawBookmarks() {}
