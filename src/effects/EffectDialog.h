#pragma once
// The base of the effects' entry dialogs: OK and Cancel only close the dialog and
// leave OkClicked for the caller to read; a pointer move over a watched child clears
// the main window's hint.

#include <QDialog>

class EffectDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    bool OkClicked = false;

    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};
