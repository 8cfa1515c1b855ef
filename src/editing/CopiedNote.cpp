/*
 * Opens the dialog over the active window, or without a parent when there is none.
 */
#include "editing/CopiedNote.h"

#include "editing/CopiedFrm.h"

#include <QApplication>

void ShowCopiedNote(const QString& samplesLine, const QString& durationLine)
{
    CopiedFrm::ShowNote(QApplication::activeWindow(), samplesLine, durationLine);
}
