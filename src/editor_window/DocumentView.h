#pragma once
// What the document window's collaborators (the mouse modes, the keys, the overlays,
// the ruler, the overview bar, the status panel and the rest) need of the window: its
// document record, the shared press state, the redraws and history notes, and the
// operations of the other collaborators they trigger. WaveEditor_Frm implements it;
// a test implements it with a plain widget, so a collaborator runs without a window.

#include <cstdint>

class QWidget;
struct MonkRecord;

class DocumentView {
public:
    // The press state of the channel pictures: a gesture under way and its pending
    // selection. Plain data every collaborator reads, so it lives here.
    struct PressState {
        bool WaveMouseDown = false;     // a press that tracks the pointer is under way
        int32_t MouseDownPos = 0;       // pointer sample at the press; pan: the grabbed sample
        int32_t MouseDownVal = 0;       // pointer value at the press
        bool WaveMouseDragged = false;  // moved with the button down in a select mode
        int32_t DragSelFrom = 0;        // the pending selection, ordered
        int32_t DragSelTo = 0;
        bool MouseMoveWait = false;     // moves over the channel pictures wait for MouseMoveWaitTimer
        bool SelRangeAtMouseDown = false;
    };
    PressState Press;

    // The window as a widget: the parent of what a collaborator makes, its width,
    // and the way up to the main window.
    virtual QWidget& Widget() = 0;
    // The document slot, an index into Monks; 0 while unbound.
    virtual int32_t MonkNo() const = 0;
    // The document record of the slot.
    virtual MonkRecord& Rec() const = 0;

    // The one full redraw, after changing the record.
    virtual void Refresh_Wave_View() = 0;
    // The partial redraws: status panel (IsDragging while a selection is dragged),
    // time ruler, overview bar, pointers of the mouse mode, the cursor lines hidden,
    // the channel pictures backed up.
    virtual void RefreshDisplayStatus(bool IsDragging) = 0;
    virtual void RefreshPlayScale() = 0;
    virtual void RefreshScrollScale() = 0;
    virtual void ResetMousePtrIcon() = 0;
    virtual void MouseLinesHide() = 0;
    virtual void BackupWaveView() = 0;

    // Notes the current selection or view in its history.
    virtual void SelectPrevNoteValues() = 0;
    virtual void ViewPrevNoteValues() = 0;
    // No selection, every gesture ended; the whole document selected.
    virtual void ClearSelection() = 0;
    virtual void SelectAllSub() = 0;

    // Other collaborators' operations: the selection flag toolbar closed, the
    // bookmark under the pointer, the level meter at sample Pos, the Draw menu
    // restored once drawing ended, the channel buttons, a typed selection or view
    // value (DoWhat 0 Total, 1 From, 2 To).
    virtual void FlagToolBarClose() = 0;
    virtual void BookmarkHover(int16_t Index, float X, float Y) = 0;
    virtual void ShowFreqVolAtPos(int32_t Pos, int16_t Index) = 0;
    virtual void DrawBtnEnblTimer_Timer() = 0;
    virtual void MainMenuSetForSelSingleOrBothChan() = 0;
    virtual void EnterSelectRange(int32_t DoWhat) = 0;
    virtual void EnterViewRange(int32_t DoWhat) = 0;

protected:
    ~DocumentView() = default;
};
