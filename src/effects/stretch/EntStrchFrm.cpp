/*
 * Builds a small modal dialog with two percentage boxes and keeps the End box equal to the Start
 * box while Use Two Values is clear. A text change in either box, or clearing the check box,
 * triggers that copy. The widgets are children of the dialog, so Qt deletes them with it.
 */
#include "effects/stretch/EntStrchFrm.h"

#include "platform/ControlName.h"
#include "platform/OkCancelRow.h"
#include "shell/GuideMessages.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

EntStrchFrm::EntStrchFrm(QWidget* parent)
    : EffectDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("EntStrchFrm"));
    setModal(true);
    setMouseTracking(true);
    installEventFilter(this);
    // Mouse tracking makes Qt deliver move events with no button held, so the event filter also
    // hears the pointer pass over these widgets.
    auto tracked = [this](QWidget* w) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    };
    auto* enter = new QLabel(QStringLiteral("Enter Percentage:"), this);
    auto* range = new QLabel(QStringLiteral("(10 to 1000 %)"), this);
    tracked(range);
    // Slot 0 of both arrays stays null. The text handler uses both boxes and UseTwoChk, so no text
    // may be set until all three exist.
    for (int i : {1, 2}) {
        StaEndLbl[i] = new QLabel(i == 1 ? QStringLiteral("Start:") : QStringLiteral("End:"), this);
        StaEndLbl[i]->setObjectName(ControlName(QStringLiteral("StaEndLbl"), i));
        EnterValTxt[i] = new QLineEdit(this);
        EnterValTxt[i]->setObjectName(ControlName(QStringLiteral("EnterValTxt"), i));
        connect(EnterValTxt[i], &QLineEdit::textChanged, this, [this] { followStart(); });
    }
    tracked(StaEndLbl[1]);
    UseTwoChk = new QCheckBox(QStringLiteral("Use Two Values"), this);
    UseTwoChk->setObjectName(QStringLiteral("UseTwoChk"));
    tracked(UseTwoChk);
    // toggled fires on a change of state alone, so a caller that starts with the box clear must
    // disable the End box itself.
    connect(UseTwoChk, &QCheckBox::toggled, this, [this](bool on) {
        EnterValTxt[2]->setEnabled(on);
        if (!on)
            EnterValTxt[2]->setText(EnterValTxt[1]->text());
    });
    MoveAudioChk = new QCheckBox(QStringLiteral("Move the following audio"), this);
    MoveAudioChk->setObjectName(QStringLiteral("MoveAudioChk"));
    const OkCancelRow okCancel =
        MakeOkCancelRow<EffectDialog>(this, QStringLiteral("OK"), &EffectDialog::accept, &EffectDialog::reject);
    OkBtn = okCancel.ok;
    CancelBtn = okCancel.cancel;
    tracked(OkBtn);
    tracked(CancelBtn);

    auto* grid = new QGridLayout;
    grid->addWidget(StaEndLbl[1], 0, 1);
    grid->addWidget(StaEndLbl[2], 0, 2);
    grid->addWidget(enter, 1, 0);
    grid->addWidget(EnterValTxt[1], 1, 1);
    grid->addWidget(EnterValTxt[2], 1, 2);
    grid->addWidget(range, 2, 0);
    grid->addWidget(UseTwoChk, 2, 1, 1, 2);
    grid->addWidget(MoveAudioChk, 3, 0, 1, 3);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(okCancel.layout);
    top->setSizeConstraint(QLayout::SetFixedSize);
}

void EntStrchFrm::followStart()
{
    // Setting the End text raises textChanged and enters here again; the comparison ends that
    // second call. Typing in the End box while one value is in use is undone the same way.
    if (!UseTwoChk->isChecked() && EnterValTxt[2]->text() != EnterValTxt[1]->text())
        EnterValTxt[2]->setText(EnterValTxt[1]->text());
}

