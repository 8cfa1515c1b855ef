#pragma once
// The OK and Cancel buttons of a dialog, right-aligned in one row: OK is the
// default button, Cancel never takes Enter. Object names "OkBtn" and "CancelBtn".

#include <QHBoxLayout>
#include <QPushButton>

struct OkCancelRow {
    QPushButton* ok;
    QPushButton* cancel;
    QHBoxLayout* layout; // not yet placed: the caller adds it to its own layout
};

// okText: the caption the dialog uses ("OK" or "Ok").
template <class Dialog>
OkCancelRow MakeOkCancelRow(Dialog* dialog, const QString& okText, void (Dialog::*onOk)(), void (Dialog::*onCancel)())
{
    auto* ok = new QPushButton(okText, dialog);
    ok->setObjectName(QStringLiteral("OkBtn"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, onOk);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, onCancel);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return {ok, cancel, row};
}
