#pragma once
// What the equaliser window tells about the pointer: the status line's hints over
// its controls and pictures, the band's edge and level (or Stop/Pass) in the two
// display labels, and the equaliser's pop-up menu tip after ten seconds.

#include <QObject>

#include <cstdint>

class EqBandValues;
struct EqlizControls;

class EqPointerHints : public QObject {
public:
    EqPointerHints(EqlizControls& ui, const EqBandValues& values);

    // Follows the pointer over window and its controls.
    void Watch(QWidget& window);
    // The pointer at x, y over the mode's picture.
    void PictureMove(int x, int y);
    // A mode was taken: the level label's weight and the tip's timer.
    void ModeShown();
    void ToolTipTimerTick();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    EqlizControls& ui_;
    const EqBandValues& values_;
};
