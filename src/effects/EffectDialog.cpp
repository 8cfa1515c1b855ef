#include "effects/EffectDialog.h"

#include "shell/GuideMessages.h"

#include <QEvent>

void EffectDialog::accept()
{
    OkClicked = true;
    QDialog::accept();
}

void EffectDialog::reject()
{
    OkClicked = false;
    QDialog::reject();
}

bool EffectDialog::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseMove)
        StatusGuideShow(QString());
    return QDialog::eventFilter(watched, e);
}
