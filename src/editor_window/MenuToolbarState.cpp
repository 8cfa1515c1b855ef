#include "editor_window/MenuToolbarState.h"

MenuToolbarState::MenuToolbarState(WaveEditor_Frm& frm, WaveEditorControls& ui)
    : frm_(frm), ui_(ui)
{
}

void MenuToolbarState::MainMenuSetAllForThisWindow() {}
void MenuToolbarState::MainMenuSetForSelSingleOrBothChan() {}
