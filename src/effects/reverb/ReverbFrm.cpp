/*
 * Builds the reverb dialog, fills its two boxes from one stored setting and writes them back on
 * request. The constructor replaces stored values it cannot use with defaults, but nothing here
 * checks what the user types; that is left to the caller, which must call Unload after its checks
 * and while the dialog still exists.
 */
#include "effects/reverb/ReverbFrm.h"

#include "effects/EffectDialogText.h"
#include "platform/OkCancelRow.h"
#include "storage/Numbers.h"
#include "storage/STD1.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString Section = QStringLiteral("Effects");
// Both values share this one entry as "duration,density", so the constructor and Unload must agree
// on the order and the comma.
const QString Key = QStringLiteral("Reverb");

} // namespace

ReverbFrm::ReverbFrm(QWidget* parent)
    : EffectDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("ReverbFrm"));
    setWindowTitle(QStringLiteral("Enter Reverb Parameters:"));
    setModal(true);

    auto label = [this](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setWordWrap(true);
        return l;
    };
    DurTxt = new QLineEdit(this);
    DurTxt->setObjectName(QStringLiteral("DurTxt"));
    DensTxt = new QLineEdit(this);
    DensTxt->setObjectName(QStringLiteral("DensTxt"));
    auto* grid = new QGridLayout;
    grid->addWidget(label(QStringLiteral("Duration (Seconds) :")), 0, 0);
    grid->addWidget(DurTxt, 0, 1);
    grid->addWidget(label(QStringLiteral("(0.005 to 2.0)")), 0, 2);
    grid->addWidget(label(QStringLiteral("Density (%) :")), 1, 0);
    grid->addWidget(DensTxt, 1, 1);
    grid->addWidget(label(QStringLiteral("(1 to 100)")), 1, 2);

    const OkCancelRow okCancel =
        MakeOkCancelRow<EffectDialog>(this, QStringLiteral("OK"), &EffectDialog::accept, &EffectDialog::reject);
    OkBtn = okCancel.ok;
    CancelBtn = okCancel.cancel;

    auto* top = new QVBoxLayout(this);
    top->addWidget(label(QStringLiteral(
        "Reverb will modify audio as if it is being played in a hall, adding too many small echoes. ")));
    top->addWidget(
        label(QStringLiteral("Use shorter duration for small hall like effect and longer duration for bigger hall.")));
    top->addLayout(grid);
    top->addWidget(label(QStringLiteral("Higher density will produce more numbers making it higher volume.")));
    top->addLayout(okCancel.layout);
    // Ties the window to the layout's own size, so the user cannot resize it.
    top->setSizeConstraint(QLayout::SetFixedSize);


    // The boxes must exist by now. Each part is judged separately, so a bad density does not
    // discard a good duration.
    const QStringList parts = SettingRead(Section, Key, QStringLiteral("0.3,30")).split(QLatin1Char(','));
    const float duration = float(Val(effects::StoredPart(parts, 0)));
    DurTxt->setText(duration > 0.005f && duration <= 2.0f ? effects::SingleText(duration) : QStringLiteral("0.3"));
    // Rounded half to even before the check, as the command does with the typed value: a stored
    // 29.6 shows as 30, and 0.4 becomes 0 and gives way to the default 30.
    const double density = RoundHalfEven(Val(effects::StoredPart(parts, 1)));
    DensTxt->setText(density >= 1 && density <= 100 ? QString::number(int32_t(density)) : QStringLiteral("30"));
}

void ReverbFrm::Unload()
{
    // The texts are stored as typed, not as the numbers the command used. A density of 12.6 is
    // saved that way and appears as 13 the next time. After Cancel the old setting stays.
    if (OkClicked)
        SettingWrite(Section, Key, DurTxt->text() + QLatin1Char(',') + DensTxt->text());
}
