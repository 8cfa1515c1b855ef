#pragma once
// The two ways the editor guides its user: a one-line hint on the main window's
// status line, and longer tips for new users in the guide window.

#include <QString>

// Where status hints go: the main window's status-line label, which sits in
// ShellServices::statusLine.
class StatusLineView {
public:
    virtual ~StatusLineView() = default;
    virtual void SetStatusGuideText(const QString& text) = 0;
};

// Sets the status-line hint; an empty text clears it.
void StatusGuideShow(const QString& text);

// Shows a tip in the guide window unless guides are off or (without force) the user
// marked it as known. An empty key becomes the text (its first 50 characters) and is
// written back into key.
void UserGuideShow(const QString& text, QString& key, bool force = false);
void UserGuideShow(const QString& text, const QString& key = QString(), bool force = false);

// The guide window is placed in ShellServices::guideArea (set at the main window's load).
// Closes the guide window when it is open and guides are on (shut-down), saving its
// position. With guides off it does nothing: closing would switch them back on.
void UserGuideClose();
// Loads the guide window when it is not open and shows or hides it (start-up's last
// steps, the Options dialog's OK); it is on the screen only while a tip shows. Call
// it once the main window is laid out: the stored position is fitted into the MDI
// area when the window loads.
void UserGuideFrmSetVisible(bool visible);
