#pragma once
// The keys the window takes before its controls: on key down, play control, the
// temporary mouse modes, zoom, moving the view, undo and the bookmark commands; on
// typed characters, the play key and the bookmark keys used while playing.
//
// One application event filter per window sees every key event whose receiver is
// the window or lies inside it, so controls made later are covered too. A key that
// acts is taken; any other goes on to the control.

#include <QObject>

#include <cstdint>

class DocumentView;
class QKeyEvent;

class KeyboardCommands : public QObject {
public:
    explicit KeyboardCommands(DocumentView& view);
    ~KeyboardCommands() override;

    // The key-down handler: code a Qt key, shift a bit set of 1 Shift, 2 Ctrl, 4 Alt.
    // True when the key did something.
    bool Form_KeyDown(int code, int32_t shift);
    // The character handler: character code of the typed key. True when it acted.
    bool Form_KeyPress(int32_t character);

    // The window became active: the focus goes into it unless it is there already.
    void Activated();

    // The playback server's play state: 0 stopped, 1 playing, 2 looping, 3 paused.
    // No server, a refused one or a lost one counts as 0.
    static int32_t ServerPlayState();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool Inside(QObject* watched) const;
    bool KeyEvent(QKeyEvent* e);
    void Escape();
    void MoveViewTo(double from);
    void TriggerMenu(const QString& name, bool onlyEnabled);
    void BookmarkKey(int32_t character);

    DocumentView& view_;
};
