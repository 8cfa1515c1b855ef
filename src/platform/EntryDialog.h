#pragma once
// The base of the entry dialogs: they collect values and leave their use to the
// caller, who reads OkClicked once the dialog is gone.

#include <QDialog>

class EntryDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    // True after OK; Cancel, Esc and the close box leave it false.
    bool OkClicked = false;

    // OK, after the dialog's own check (entryAccepted).
    void accept() override;
    // Cancel; Esc and the close box come here too.
    void reject() override;

protected:
    // The dialog's check of what was entered; false keeps it open and OkClicked as it was.
    virtual bool entryAccepted() { return true; }

    // For buttons that only hide the dialog, as some have always done; Esc and the
    // close box still go through reject.
    void hideAfterOk();
    void hideAfterCancel();

    // A close of a dialog already hidden never reaches reject, yet counts as Cancel.
    void closeEvent(QCloseEvent* event) override;
};
