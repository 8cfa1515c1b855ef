#pragma once
// The overview bar HScrollPic, which stands for the whole document: the view box,
// the selection and the quick-play range drawn in it, paging and panning the view
// with the mouse, and the fine-shift arrows ArrowImg(0) and ArrowImg(1).
//
// View changes made here are not noted in the view history and leave ViewWholeFile
// as it was; the redraw brings a view past either end back into the document.

#include <QObject>

#include <cstdint>

class DocumentView;
struct WaveEditorControls;

class OverviewBar : public QObject {
    Q_OBJECT
public:
    OverviewBar(DocumentView& view, WaveEditorControls& ui);

    // Gives the bar and its arrows their pictures, pointers and handlers. Once, when
    // the window loads.
    void Load();

    // Redraws the bar.
    void RefreshScrollScale();

    // The bar's mouse handlers, X and Y in the bar's pixels (any button pages or
    // grabs the box).
    void HScrollPic_MouseDown(float X);
    void HScrollPic_MouseMove(float X);
    void HScrollPic_MouseUp();
    // The arrows' handlers: Index 0 the right arrow, 1 the left; X in the image's pixels.
    void ArrowImg_MouseDown(int16_t Index, float X);
    void ArrowImg_MouseMove(int16_t Index, float X);

    // The view box's left and right x as last drawn; 0 before the first drawing.
    int32_t ScrollBoxLeft = 0;
    int32_t ScrollBoxRight = 0;
    // The x at which the current box drag was last applied.
    int32_t ScrollDragX = 0;
    // From a press on the view box until the release.
    bool ScrollDragging = false;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Sets ViewFrom from a 64-bit value, kept inside the 32-bit range.
    void SetViewFrom(int64_t from);

    DocumentView& view_;
    WaveEditorControls& ui_;
};
