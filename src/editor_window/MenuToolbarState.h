#pragma once
// The main window's menus and picture buttons fitted to this window's document
// when it becomes active or its format, channel choice, drawing mode or play range
// changes (MainMenuSetAllForThisWindow, MainMenuSetForFormat,
// MainMenuSetForSelSingleOrBothChan, MainMenuSetForDraw, MainMenuSetForPlay), the
// draw-button timer DrawBtnEnblTimer and the channel toolbar MouseToolbar.

class WaveEditor_Frm;
struct WaveEditorControls;

class MenuToolbarState {
public:
    MenuToolbarState(WaveEditor_Frm& frm, WaveEditorControls& ui);

    // Fits the main window's menus and toolbars to this window's document.
    void MainMenuSetAllForThisWindow();
    void MainMenuSetForSelSingleOrBothChan();

private:
    [[maybe_unused]] WaveEditor_Frm& frm_;
    [[maybe_unused]] WaveEditorControls& ui_;
};
