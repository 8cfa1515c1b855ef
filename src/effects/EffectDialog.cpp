/*
 * Clears the main window's hint on pointer moves, then passes the event on.
 */
#include "effects/EffectDialog.h"

#include "shell/GuideMessages.h"

#include <QEvent>

bool EffectDialog::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseMove)
        StatusGuideShow(QString());
    return EntryDialog::eventFilter(watched, e);
}
