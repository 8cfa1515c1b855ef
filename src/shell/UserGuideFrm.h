#pragma once
// The guide window: a small tool window inside the main window's MDI area that
// shows one new-user tip at a time on a pale yellow panel. It is a plain child of
// the MDI area's viewport, never an MDI sub-window, so it is never the active
// document. Its left and top are kept in [GuideWindow] Position in twips.

#include <QFrame>
#include <QPoint>
#include <QString>

class QCheckBox;
class QLabel;
class QTimer;
class QToolButton;

class UserGuideFrm : public QFrame {
    Q_OBJECT
public:
    // clientArea: the MDI area's viewport (nullptr: a free tool window on the screen).
    // Loading places the window from the stored position; it is not shown yet.
    explicit UserGuideFrm(QWidget* clientArea);

    // The key of the tip now on show.
    QString ShortText1;

    // Puts a tip on show: its text, its key and whether it is marked known already
    // (the tick is then set and disabled). Restarts the 20-second hide timer.
    void ShowTip(const QString& text, const QString& key, bool known);
    // Writes the position, ends the tip on show and unloads the window.
    void Unload();
    // True once Unload has run; the object is then about to be deleted.
    bool Unloaded() const { return unloaded_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UserGuideHide();
    void PlaceFromSettings();
    void StatusHintFor(QObject* control);
    QSize clientSize() const;

    QWidget* titleBar_ = nullptr;
    QToolButton* closeBtn_ = nullptr;
    QFrame* showFrame_ = nullptr;
    QLabel* guideLbl_ = nullptr;
    QCheckBox* iKnowChk_ = nullptr;
    QCheckBox* dontShowChk_ = nullptr;
    QTimer* hideTimer_ = nullptr;
    bool unloaded_ = false;
    QPoint dragStartGlobal_;
    QPoint dragStartPos_;
    bool dragging_ = false;
};
