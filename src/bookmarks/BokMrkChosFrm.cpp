/*
 * Builds a modal dialog with two radio buttons and reports the choice as a number. Choose runs it,
 * and the button handlers store OptionChoosen before they hide the window, which ends exec.
 */
#include "bookmarks/BokMrkChosFrm.h"

#include "platform/ControlName.h"
#include "platform/OkCancelRow.h"
#include "platform/PlainLabel.h"

#include <QRadioButton>
#include <QVBoxLayout>

BokMrkChosFrm::BokMrkChosFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("BokMrkChosFrm"));
    setWindowTitle(QStringLiteral(" Adding New Bookmarks:"));
    setModal(true);

    MsgLbl = WrappedLabel(this, QStringLiteral("MsgLbl"), QStringLiteral("Message:"));
    // Both radio buttons share the dialog as parent, so Qt keeps them exclusive without a button
    // group.
    addOpn1_ = new QRadioButton(QStringLiteral("Add new ones with the current list"), this);
    addOpn1_->setObjectName(ControlName("AddOpn", 1));
    addOpn1_->setChecked(true);
    addOpn2_ = new QRadioButton(QStringLiteral("Delete the current list and add only the new ones"), this);
    addOpn2_->setObjectName(ControlName("AddOpn", 2));

    const OkCancelRow row = MakeOkCancelRow(this, QStringLiteral("OK"), &BokMrkChosFrm::OKBtn_Click,
                                            &BokMrkChosFrm::CancelBtn_Click);
    row.ok->setObjectName(QStringLiteral("OKBtn"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MsgLbl);
    layout->addWidget(addOpn1_);
    layout->addWidget(addOpn2_);
    layout->addLayout(row.layout);
    // Keeps the window at its layout's size, so it fits the message text that Choose sets after
    // construction.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void BokMrkChosFrm::OKBtn_Click()
{
    OptionChoosen = addOpn2_->isChecked() ? 2 : 1;
    hide();
}

void BokMrkChosFrm::CancelBtn_Click()
{
    OptionChoosen = 0;
    hide();
}

int BokMrkChosFrm::Choose(const QString& message, QWidget* parent)
{
    // A fresh window each time: the close box and Esc leave OptionChoosen at 0.
    BokMrkChosFrm frm(parent);
    frm.MsgLbl->setText(message);
    // The result of exec is ignored; frm lives on after it is hidden, so its field can still be
    // read.
    frm.exec();
    return frm.OptionChoosen;
}
