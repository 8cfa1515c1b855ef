#pragma once
// Sizes at which what a window manager or Qt's own dialogs draw shows whole.

class QFileDialog;
class QString;

// The narrowest width of a top-level window whose title the window manager draws
// whole beside its buttons. The manager's title font is not the program's to know:
// the title is measured bold in the program's title-bar font, at no less than the
// 9 points the usual themes use, with room for an icon or menu button at the left,
// four buttons at the right and the frame's ends.
int WidthForWholeWindowTitle(const QString& title);

// Opens the file dialog, when it is Qt's own, large enough that its detail list shows
// a name of 40 characters (fewer on a narrow screen), a size, the type of any file the
// editor reads or writes and a modification time whole; columns the user made wider
// stay so.
void SizeForNameSizeAndDate(QFileDialog& dialog);
