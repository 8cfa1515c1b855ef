#pragma once
// The time ruler ScalePic: ticks and time labels of the visible range, the
// quick-play range (PlayFrom, PlayTo of the record), and the clicks and drags on the
// ruler that set it and, with QuickPlay on, play it at once.

#include <array>
#include <cstdint>
#include <functional>

class DocumentView;
class QMouseEvent;
struct WaveEditorControls;

// Tick intervals in seconds, largest first; filled by ScaleStepsInit.
inline constexpr int32_t ScaleStepsMax = 35;
extern std::array<float, ScaleStepsMax + 1> ScaleSteps;
void ScaleStepsInit();

class TimeRuler {
public:
    TimeRuler(DocumentView& view, WaveEditorControls& ui);

    // The tick interval for viewLen samples at rate in a picture width pixels wide:
    // the smallest step longer than the view's share of one label's room.
    static double TickStep(int32_t viewLen, int32_t rate, int32_t width);

    // Whole redraw of the ruler.
    void RefreshPlayScale();

    // ScalePic's mouse, as Qt's events reach it through the window's filter.
    bool MouseEvent(QMouseEvent* e);
    // Button 1 left, 2 right, 4 middle; X, Y in the ruler's pixels.
    void ScalePic_MouseDown(int16_t Button, float X);
    void ScalePic_MouseMove(float X);
    void ScalePic_MouseUp(float X);

    // A value in [0, 1) deciding the 5 % tips; tests fix it.
    static std::function<double()> TipChance;

    bool ScaleDragging = false;
    int32_t ScaleAnchor = 0;
    bool ScaleMoved = false;

private:
    int32_t DocLength() const;
    int32_t PointerSample(float X) const;
    void SetPlayChanMode() const;
    void Play(int32_t code, int32_t pos) const;

    DocumentView& view_;
    WaveEditorControls& ui_;
};
