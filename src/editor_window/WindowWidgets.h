#pragma once
// Small widget helpers the document window's collaborators share.

class MotherFrm;
class QImage;
class QWidget;

// The picture tiled as the widget's background.
void SetPicture(QWidget* w, const QImage& img);

// The main window the widget sits in or, for a window not yet placed in it, the
// first one among the top-level widgets; nullptr when there is none.
MotherFrm* MotherOf(const QWidget& w);
