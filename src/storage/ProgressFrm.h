#pragma once
// The progress window: a small tool window with one bar, shown by long operations
// that run on the user-interface thread. It is created on first use and only hidden
// between operations.

#include "storage/Progress.h"

#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <cstdint>

class QPushButton;

class ProgressFrm : public QWidget, public ProgressView {
    Q_OBJECT
public:
    // The one window, created on first use (needs a QApplication).
    static ProgressFrm* Instance();
    // Instance() made the engine's progress view.
    static ProgressFrm* Install();

    ~ProgressFrm() override;

    // Colour of the bar, 0x00BBGGRR.
    uint32_t BarColor1 = ProgressColorRead;

    float CurrentProgress() const { return current_; }
    // Redraws the bar at fraction v (0 writes the waiting text) and repaints at once.
    void SetCurrentProgress(float v);

    void ShowProgress(uint32_t barColor) override;
    void SetProgress(float v) override { SetCurrentProgress(v); }
    void HideProgress() override;
    // A Cancel button below the bar (the window grows to hold it); meanwhile input
    // meant for the program's other windows is dropped, so that nothing else starts
    // while the work waits for events. Escape and closing the window cancel too.
    bool OfferCancel(bool on) override;

    // The window the progress is centred on and which is brought forward with it.
    // Without one, the active window (or the window owning it) when shown.
    void SetMainWindow(QWidget* window) { fixedMain_ = window; }

    // The drawing inside ProgBarPic as it shows now.
    QImage BarImage() const;

    static QColor ColorFromBgr(uint32_t bgr);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    ProgressFrm();
    QWidget* MainWindowNow() const;
    void CentreOn(const QWidget* main);
    void FollowForeground();

    class Picture;
    class InputShield;
    Picture* bar_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
    InputShield* shield_ = nullptr;
    float current_ = 0;
    bool focusedBefore_ = false;
    // The window system shows the window now (its native window is exposed).
    bool exposed_ = false;
    // This showing asked for the activation; it is given back when hidden.
    bool activationAsked_ = false;
    // The frame round the window as last seen: a new native window knows it only once shown.
    QMargins frame_;
    QPointer<QWidget> fixedMain_;
    QPointer<QWidget> main_;
};
