/*
 * Sets a widget's background through its palette and finds the main window, first from the
 * widget's own window and then among all top-level ones.
 */
#include "editor_window/WindowWidgets.h"

#include "shell/MotherFrm.h"

#include <QApplication>
#include <QBrush>
#include <QImage>
#include <QPalette>
#include <QWidget>

void SetPicture(QWidget* w, const QImage& img)
{
    QPalette pal = w->palette();
    pal.setBrush(QPalette::Window, QBrush(img));
    w->setPalette(pal);
    // Without this a child widget would not paint its palette background.
    w->setAutoFillBackground(true);
}

MotherFrm* MotherOf(const QWidget& w)
{
    if (auto* m = qobject_cast<MotherFrm*>(w.window()))
        return m;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MotherFrm*>(top))
            return m;
    return nullptr;
}
