#pragma once
// The selection shown in the channel pictures: the overlay in the wave band and the
// bookmark band (DrawSelectionArea), the two draggable posts DragSelStartPic and
// DragSelEndPic with their pop-up menu, the selection flag square SelFlagSqrPic that
// opens into the five-button toolbar FlagToolBarPic, and the first-use hints about
// selecting.
//
// Everything is drawn and placed from the document record at each redraw; between
// redraws only a post drag or an opened square changes the controls, and neither
// reads a sample: the channel pictures repaint from their own images.

#include <QObject>
#include <QPointer>

#include <array>
#include <cstdint>

class DocumentView;
class MotherFrm;
class PictureButton;
class QPoint;
struct WaveEditorControls;

class SelectionOverlay : public QObject {
    Q_OBJECT
public:
    SelectionOverlay(DocumentView& view, WaveEditorControls& ui);

    // Gives the posts and squares their pictures and handlers, and the toolbar
    // buttons their tips, commands and enabled looks (a button whose command is not
    // available looks disabled). Once, when the window loads.
    void Load();

    // The overlay in the wave band (Area 1) or the bookmark band (Area 2); with
    // Area 1 also the first-use hints of the window's first 15 redraws. A selection
    // reaching past the document's end is dropped first.
    void DrawSelectionArea(int32_t Area);
    // The selection posts and the selection flag squares; closes the flag toolbar.
    void PlaceSelectionPosts();
    // Closes an open flag toolbar: both squares back to their places before a shift
    // and to 10 x 10, both toolbars hidden. Does nothing while it is closed.
    void FlagToolBarClose();

    // A flag square is open as its toolbar.
    bool FlagToolBarOpen = false;
    // The open square was moved left to stay inside the window.
    bool FlagSqrShifted = false;
    // Left edges of both squares (index 1 and 2) before that move, pixels.
    std::array<int32_t, 3> FlagSqrSavedLeft{};
    // Wave-band overlays drawn in this window, counted up to 15; never reset.
    int32_t SelHintCount = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void PostMouseDown(bool endPost, int k, Qt::MouseButton button, const QPoint& globalPos);
    void PostMouseMove(bool endPost, int k, float X);
    void PostMouseUp(bool endPost, int k);
    void FlagSqrMouseMove(int k);
    void FlagToolBtnClick(PictureButton* b);
    void FlagToolBtnMouseMove(PictureButton* b, float X, float Y);
    // Buttons i and i + 10 look enabled or disabled.
    void FlagToolBtnEnable(int i, bool on);
    void PrintHints(int32_t selFrom, int32_t selTo);

    DocumentView& view_;
    WaveEditorControls& ui_;
    QPointer<MotherFrm> mother_;

    // A post is dragged with the left button; its left edge as the drag last placed it.
    bool DragSelStartOn = false;
    int32_t DragSelStartLeft = 0;
    bool DragSelEndOn = false;
    int32_t DragSelEndLeft = 0;
};
