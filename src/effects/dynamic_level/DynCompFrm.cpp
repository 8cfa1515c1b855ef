/*
 * Builds a modal dialog of three text boxes, fills them from one comma-separated setting and
 * writes them back to it. The constructor lays out the rows and checks each stored number, so the
 * boxes open with values inside their ranges. Checking what the user then types is left to the
 * caller, which runs the dialog and calls Unload once the values pass.
 */
#include "effects/dynamic_level/DynCompFrm.h"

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
const QString Key = QStringLiteral("DynamicCE");

} // namespace

DynCompFrm::DynCompFrm(QWidget* parent)
    : EffectDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("DynCompFrm"));
    setWindowTitle(QStringLiteral("Enter Dynamic Compress / Expand Parameters:"));
    setModal(true);

    auto label = [this](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setWordWrap(true);
        return l;
    };
    auto* grid = new QGridLayout;
    // Each entry takes two grid rows: caption, box and hint in row 2 * r, and the explanation
    // across all three columns below. The entry with r = 2 therefore fills rows 4 and 5.
    auto row = [&](int r, const char* name, const char* caption, const char* hint, const char* explanation) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        grid->addWidget(label(QString::fromUtf8(caption)), 2 * r, 0);
        grid->addWidget(box, 2 * r, 1);
        grid->addWidget(label(QString::fromUtf8(hint)), 2 * r, 2);
        grid->addWidget(label(QString::fromUtf8(explanation)), 2 * r + 1, 0, 1, 3);
        return box;
    };
    SampDurTxt = row(0, "SampDurTxt", "Sampling Duration (Seconds) :", "Use range: 0.1 to 4.0",
                     "Average volume for this much of audio samples will be checked to adjust a sample at the "
                     "center that region.");
    TargetVolTxt = row(1, "TargetVolTxt", "Target Volume (%) :", "Use range 10 to 200",
                       "This will be the final volume. Use less than 100 to compress, more than 100 to expand.");
    CutOffVolTxt = row(2, "CutOffVolTxt", "Cut off Volume (%) :", "Use range 0 to 10",
                       "If the original volume is found less than this, the audio in that region will not be "
                       "changed. Use it to avoid processing silence region so that, the noise is not amplified.");

    const OkCancelRow okCancel =
        MakeOkCancelRow<EffectDialog>(this, QStringLiteral("OK"), &EffectDialog::accept, &EffectDialog::reject);
    OkBtn = okCancel.ok;
    CancelBtn = okCancel.cancel;
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(okCancel.layout);
    // Holds the window at the size its layout asks for, so the user cannot resize it.
    top->setSizeConstraint(QLayout::SetFixedSize);


    const QStringList parts = SettingRead(Section, Key, QStringLiteral("0.3,100,3")).split(QLatin1Char(','));
    // Narrowed to float before the test, so a stored 0.1 equals 0.1f and passes at the lower edge.
    const float d = float(Val(effects::StoredPart(parts, 0)));
    SampDurTxt->setText(d >= 0.1f && d <= 4.0f ? effects::SingleText(d) : QStringLiteral("0.3"));
    // Rounding comes before the range test: 9.5 becomes 10 and is shown, while 9.4 becomes 9 and
    // is replaced.
    const double t = RoundHalfEven(Val(effects::StoredPart(parts, 1)));
    TargetVolTxt->setText(t >= 10 && t <= 200 ? QString::number(int32_t(t)) : QStringLiteral("30"));
    const double c = RoundHalfEven(Val(effects::StoredPart(parts, 2)));
    CutOffVolTxt->setText(c >= 0 && c <= 10 ? QString::number(int32_t(c)) : QStringLiteral("3"));
}

// Has to be called while the dialog still exists, since it reads the boxes; closing the dialog
// does not save by itself.
void DynCompFrm::Unload()
{
    if (OkClicked)
        SettingWrite(Section, Key,
                     SampDurTxt->text() + QLatin1Char(',') + TargetVolTxt->text() + QLatin1Char(',')
                         + CutOffVolTxt->text());
}
