#pragma once
// The guide window: a small frameless tool window of the main window that shows
// one new-user tip at a time on a pale yellow panel. It is on the screen only while
// a tip shows and the main window does, and then above the main window and its
// documents (a window manager keeps a tool window above the window it belongs to);
// it never takes the keyboard.
// Its place is kept relative to the main window's MDI area, in [GuideWindow]
// Position in twips, and it keeps that place when the area moves on the screen.

#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QString>

class QCheckBox;
class QLabel;
class QTimer;
class QToolButton;

class UserGuideFrm : public QFrame {
    Q_OBJECT
public:
    // clientArea: the MDI area's viewport, whose window owns this one (nullptr: a
    // free tool window on the screen). Loading places the window from the stored
    // position; it is not shown yet.
    explicit UserGuideFrm(QWidget* clientArea);

    // The key of the tip now on show.
    QString ShortText1;

    // Puts a tip on show: its text, its key and whether it is marked known already
    // (the tick is then set and disabled). Shows the window on top and restarts the
    // 20-second hide timer.
    void ShowTip(const QString& text, const QString& key, bool known);
    // Shows the window when a tip is on show (with none there is nothing to see) and
    // the main window shows, or hides it.
    void SetShown(bool on);
    // The window's left and top in the client area's pixels; moving keeps the place.
    QPoint ClientPos() const { return clientPos_; }
    void MoveInClient(QPoint pos);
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
    void FollowClient();

    QWidget* titleBar_ = nullptr;
    QToolButton* closeBtn_ = nullptr;
    QFrame* showFrame_ = nullptr;
    QLabel* guideLbl_ = nullptr;
    QCheckBox* iKnowChk_ = nullptr;
    QCheckBox* dontShowChk_ = nullptr;
    QTimer* hideTimer_ = nullptr;
    bool unloaded_ = false;
    QPointer<QWidget> client_;
    QPoint clientPos_;
    QPoint dragStartGlobal_;
    QPoint dragStartPos_;
    bool dragging_ = false;
};
