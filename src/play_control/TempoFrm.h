#pragma once
// The " Play Speed / Tempo" tool window: forward and reverse play speed, each with a
// slider (top fastest) and a percentage box, applied at once while the direct
// player plays. Lives in the main window's MDI area; user-interface thread only.

#include <QMdiSubWindow>
#include <QPointer>

#include <array>
#include <cstdint>

class MotherFrm;
class QLabel;
class QLineEdit;
class QSlider;

// True while the tempo window is open.
extern bool TempoFrmShown;

class TempoFrm : public QMdiSubWindow {
    Q_OBJECT
public:
    // Adds itself to main's MDI area, placed from TempoWindow/Position.
    explicit TempoFrm(MotherFrm* main);

    // Loads TempoFor and TempoRev into the boxes and sliders.
    void FillUpForm();

    // Index 1 forward, 2 reverse.
    QSlider* PlaySpeedSlider(int i) const { return slider_[size_t(i)]; }
    QLineEdit* PlaySpeedTxt(int i) const { return text_[size_t(i)]; }

    // The controls' handlers, by index.
    void PlaySpeedSliderScroll(int i);
    void PlaySpeedTxtChange(int i);
    void PlaySpeedTxtValidate(int i);

    bool SliderUpdating = false;
    bool TextUpdating = false;
    std::array<bool, 3> TextChanged{};

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Load();
    void Apply();

    QPointer<MotherFrm> main_;
    bool holdsAreaOption_ = false;
    std::array<QSlider*, 3> slider_{};
    std::array<QLineEdit*, 3> text_{};
};

// main's open tempo window; with create, a new one when none is open.
TempoFrm* TempoFrmOf(MotherFrm* main, bool create);
// The Play Speed / Tempo command: fill, show, note it shown, focus.
void TempoFrmShow(MotherFrm* main);
