#pragma once
// The base of the effects' entry dialogs: a pointer move over a watched child clears
// the main window's hint.

#include "platform/EntryDialog.h"

class EffectDialog : public EntryDialog {
    Q_OBJECT
public:
    using EntryDialog::EntryDialog;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};
