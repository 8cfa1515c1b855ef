/*
 * Builds the frequency dialog and runs the loop that asks until the entries are usable. While the
 * check box is off, the end box is disabled and mirrors the start box, so both texts can be read
 * in either state. EntFrqAsk fills the dialog, shows it, reads it back and hands the result over
 * only once both numbers pass.
 */
#include "effects/modulate/EntFrqFrm.h"

#include "platform/ControlName.h"
#include "platform/OkCancelRow.h"
#include "shell/GuideMessages.h"
#include "storage/Numbers.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

EntFrqFrm::EntFrqFrm(QWidget* parent)
    : EffectDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("EntFrqFrm"));
    setWindowTitle(QStringLiteral(" Enter Frequency"));
    setModal(true);
    setMouseTracking(true);
    installEventFilter(this);
    auto tracked = [this](QWidget* w) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    };
    auto label = [&](const char* name, int i, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(ControlName(QLatin1String(name), i));
        tracked(l);
        return l;
    };
    Label1[2] = label("Label1", 2, "Frequency (Hz):");
    Label1[0] = label("Label1", 0, "(2 to 20000 Hz)");
    StaEndLbl[1] = label("StaEndLbl", 1, "Start:");
    StaEndLbl[2] = label("StaEndLbl", 2, "End:");
    // Index 1 is the start and 2 the end; slot 0 stays null.
    for (int i : {1, 2}) {
        EnterFrqTxt[i] = new QLineEdit(QStringLiteral("0000000"), this);
        EnterFrqTxt[i]->setObjectName(ControlName(QStringLiteral("EnterFrqTxt"), i));
        tracked(EnterFrqTxt[i]);
        // Both boxes are connected, so a change to either one restores the match while one value
        // is in use. followStart reads UseTwoChk, so no text may change before that box is made.
        connect(EnterFrqTxt[i], &QLineEdit::textChanged, this, [this] { followStart(); });
    }
    UseTwoChk = new QCheckBox(QStringLiteral("Use Two Values"), this);
    UseTwoChk->setObjectName(QStringLiteral("UseTwoChk"));
    UseTwoChk->setChecked(true);
    tracked(UseTwoChk);
    // Unticking with 440 and 880 entered turns the end into 440. Ticking again enables the box but
    // does not bring 880 back.
    connect(UseTwoChk, &QCheckBox::toggled, this, [this](bool on) {
        EnterFrqTxt[2]->setEnabled(on);
        if (!on)
            EnterFrqTxt[2]->setText(EnterFrqTxt[1]->text());
    });
    const OkCancelRow okCancel =
        MakeOkCancelRow<EffectDialog>(this, QStringLiteral("OK"), &EffectDialog::accept, &EffectDialog::reject);
    OkBtn = okCancel.ok;
    CancelBtn = okCancel.cancel;
    tracked(OkBtn);
    tracked(CancelBtn);

    auto* grid = new QGridLayout;
    grid->addWidget(StaEndLbl[1], 0, 1);
    grid->addWidget(StaEndLbl[2], 0, 2);
    grid->addWidget(Label1[2], 1, 0);
    grid->addWidget(EnterFrqTxt[1], 1, 1);
    grid->addWidget(EnterFrqTxt[2], 1, 2);
    grid->addWidget(Label1[0], 2, 0);
    grid->addWidget(UseTwoChk, 2, 1, 1, 2);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(okCancel.layout);
    // The layout keeps the dialog at its size hint, so the user cannot resize it.
    top->setSizeConstraint(QLayout::SetFixedSize);
}

void EntFrqFrm::Prepare(const QString& startText, const QString& endText, bool useTwo)
{
    UseTwoChk->setChecked(useTwo);
    EnterFrqTxt[1]->setText(startText);
    // toggled fires only when the state changes, so the enabling is set here as well. For a single
    // value the end text needs no line of its own, since followStart has copied the start.
    EnterFrqTxt[2]->setEnabled(useTwo);
    if (useTwo)
        EnterFrqTxt[2]->setText(endText);
}

void EntFrqFrm::followStart()
{
    // Setting the text calls this method again through textChanged; the comparison ends that
    // second call.
    if (!UseTwoChk->isChecked() && EnterFrqTxt[2]->text() != EnterFrqTxt[1]->text())
        EnterFrqTxt[2]->setText(EnterFrqTxt[1]->text());
}

bool EntFrqAsk(EntFrqFrm& dialog, QString& startText, QString& endText, bool& useTwo, int32_t& f1, int32_t& f2)
{
    // Working copies keep a rejected entry on show for the next round, while the caller's values
    // stay untouched until one is accepted.
    QString s = startText, e = endText;
    bool two = useTwo;
    for (;;) {
        dialog.Prepare(s, e, two);
        // Cleared before each showing, because a true left from an earlier round would make Cancel
        // look like OK.
        dialog.OkClicked = false;
        dialog.exec();
        if (!dialog.OkClicked)
            return false;
        two = dialog.UseTwoChk->isChecked();
        s = dialog.EnterFrqTxt[1]->text();
        e = two ? dialog.EnterFrqTxt[2]->text() : s;
        const double a = RoundHalfEven(Val(s)), b = RoundHalfEven(Val(e));
        // The rounded numbers are tested, so 1.6 passes as 2 and 1.4 is asked again. Testing them
        // as doubles keeps oversized entries away from the casts to int32_t.
        if (a >= 2 && a <= 20000 && b >= 2 && b <= 20000) {
            startText = s;
            endText = e;
            useTwo = two;
            f1 = int32_t(a);
            f2 = int32_t(b);
            return true;
        }
    }
}
