#pragma once
// The channel pictures' mouse handling in every mode but drawing: selecting,
// zooming and panning, the press state (WaveMouseDown, WaveMouseDragged,
// DragSelFrom, DragSelTo, MouseMoveWait with MouseMoveWaitTimer), the pointer and
// cursor line per mode (ResetMousePtrIcon), the main window's position display and
// the hover over bookmark arcs. A press, move or release in MouseDraw is handed to
// MouseDrawing.
//
// Positions are 1-based samples; X and Y are pixels of the channel picture, and may
// lie outside it while a button is held. The pointer sample is always within
// 1..WavWaveINos. Feedback while dragging is made from the backup pictures alone:
// no move reads more than the one sample the position display shows.

#include <QCursor>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>

class DocumentView;
class MotherFrm;
class MouseDrawing;
class QLabel;
class QMouseEvent;
struct WaveEditorControls;

// MonkRecord.MouseMode, and MouseModeTemp which wins when it is not 0.
inline constexpr int32_t MouseSelect = 0;
inline constexpr int32_t MouseSelectSecond = 1;
inline constexpr int32_t MouseSelectStart = 2;
inline constexpr int32_t MouseSelectEnd = 3;
inline constexpr int32_t MouseZoomStart = 4;
inline constexpr int32_t MouseZoomEnd = 5;
inline constexpr int32_t MouseZoomClick = 6;
inline constexpr int32_t MouseDraw = 7;
inline constexpr int32_t MousePan = 8;

class MouseModes {
public:
    MouseModes(DocumentView& view, WaveEditorControls& ui, MouseDrawing& drawing);

    // Makes HiddenContainerPic with the seven pointer images and ties
    // MouseMoveWaitTimer to its tick; called once the window's controls exist.
    void Build();

    // The channel pictures' handlers. Index 1 or 2; Button 1 left, 2 right, 4 middle
    // (MouseMove ignores it); Shift is ignored.
    void Wave_Pic_MouseDown(int16_t Index, int16_t Button, int16_t Shift, float X, float Y);
    void Wave_Pic_MouseMove(int16_t Index, int16_t Button, int16_t Shift, float X, float Y);
    void Wave_Pic_MouseUp(int16_t Index, int16_t Button, int16_t Shift, float X, float Y);
    // The second press of a double click: select all in a select mode, nothing else.
    void Wave_Pic_DblClick(int16_t Index);
    // Qt's mouse events of channel picture Index, turned into the handlers above.
    // True when the event was taken.
    bool PictureMouseEvent(int16_t Index, QMouseEvent* e);

    // Moves over the window's background and over the status panel itself.
    void Form_MouseMove();
    void Bottom_Frame_MouseMove();
    // MouseMoveWaitTimer's tick: moves count again.
    void MouseMoveWaitTimer_Timer();

    // Pointer of both channel pictures, cursor-line colour and CursorLineVisible for
    // the effective mode; MouseModeShown records the mode.
    void ResetMousePtrIcon();

    // The uniform numbers in [0, 1) that decide whether a hint is offered.
    static std::function<double()> HintChance;

private:
    int32_t EffectiveMode() const;
    // The document's length, 0 when there is no document.
    int32_t DocLength() const;
    int32_t PointerSample(float X) const;
    double PointerValue(float Y) const;
    // The pixel column of sample s (clamped to the 32-bit range).
    int32_t ColumnOf(int32_t s) const;
    void ArmPress(int32_t c);

    void SelectLeftDown(int32_t c);
    void SelectRightDown(int32_t c, bool inSelect);
    void ZoomAtClick(int16_t Button, int32_t c);
    void DragFeedback(int32_t c);
    void PanTo(int32_t c);
    void SelectRelease(int32_t c);

    MotherFrm* Mother();
    QLabel* DisplayPosLbl(int i);
    void ShowPosition(int16_t Index, int32_t c, int32_t v);
    void BlankPosition();
    void PlaceCursorLines(int16_t Index, int32_t c);

    DocumentView& view_;
    WaveEditorControls& ui_;
    MouseDrawing& drawing_;
    QPointer<MotherFrm> mother_;
    std::array<QCursor, 7> pointers_; // by PointerShape
    bool built_ = false;
};
