#pragma once
// What the play side needs of the main window, as small interfaces the window
// implements and start-up puts in AudioIoServices. With none there the play side
// still works: a status text is dropped, the button call does nothing and no
// document window exists.

#include <QString>

#include <cstdint>

class PlayStatusView {
public:
    virtual ~PlayStatusView() = default;
    // The play status label's caption (may be empty).
    virtual void SetPlayStatus(const QString& text) = 0;
};

class PlayButtonsView {
public:
    virtual ~PlayButtonsView() = default;
    // Greys out and disables the Pause/Continue button.
    virtual void DisablePauseButton() = 0;
};

class ActiveWindowSource {
public:
    virtual ~ActiveWindowSource() = default;
    // Id of the active document's window for the sound driver; 0 when no document
    // window exists.
    virtual int32_t ActiveDocumentWindowId() = 0;
};

void ShowPlayStatus(const QString& text);
void DisablePauseButton();
int32_t ActiveDocumentWindowId();
