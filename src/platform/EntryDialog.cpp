/*
 * Records the answer in OkClicked before the dialog is hidden or closed, so slots run by QDialog's
 * signals already see it; a refused entry leaves the dialog open.
 */
#include "platform/EntryDialog.h"

#include <QCloseEvent>

void EntryDialog::accept()
{
    if (!entryAccepted())
        return;
    OkClicked = true;
    QDialog::accept();
}

void EntryDialog::reject()
{
    OkClicked = false;
    QDialog::reject();
}

void EntryDialog::hideAfterOk()
{
    if (!entryAccepted())
        return;
    OkClicked = true;
    hide();
    setResult(Accepted);
}

void EntryDialog::hideAfterCancel()
{
    OkClicked = false;
    hide();
    setResult(Rejected);
}

void EntryDialog::closeEvent(QCloseEvent* event)
{
    OkClicked = false;
    QDialog::closeEvent(event);
}
