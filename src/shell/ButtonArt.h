#pragma once
// The editor's own button pictures and program icon, drawn in code: an opaque
// picture for every button key of the main window (its toolbar buttons, the hidden
// looks of the loop, pause and gear buttons, and the hidden copies of the document
// windows' pop-up toolbar buttons).

#include <QImage>
#include <QSize>
#include <QString>

class ButtonArt {
public:
    // The picture of index in the control array; a null image when there is none.
    static QImage Picture(const QString& arrayName, int index);
    // 32 x 24, or 24 x 20 for the document windows' pop-up toolbar buttons.
    static QSize PictureSize(const QString& arrayName);
    // The document window's channel-choice buttons, 20 x 16: which 0 both channels,
    // 1 left only, 2 right only.
    static QImage ChannelChoice(int which);
    // The program's icon, size x size pixels.
    static QImage ProgramIcon(int size = 32);
    // Makes the program's icon the application's: every window and message box
    // without an icon of its own shows it.
    static void InstallProgramIcon();
};
