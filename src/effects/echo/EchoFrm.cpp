/*
 * Takes six echo settings from stored text into the caller's record, shows them in boxes, checks
 * what is typed and stores the texts after OK. A number goes from Val through FieldValue, which
 * rounds and checks it, to FieldSet, which writes the record; FieldText makes box text from the
 * record again. One field number, 1 to 6, ties together the boxes, Ranges, both switches and, less
 * one, the place in the stored list. The constructor overwrites the record from the settings, and
 * from then on boxes change it as they are left, before OK is pressed.
 */
#include "effects/echo/EchoFrm.h"

#include "effects/echo/Echo.h"
#include "effects/EffectDialogText.h"
#include "platform/ControlName.h"
#include "platform/OkCancelRow.h"
#include "shell/GuideMessages.h"
#include "storage/Numbers.h"
#include "storage/STD1.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString Section = QStringLiteral("Effects");
const QString Key = QStringLiteral("Echo");
// The same values as EchoRecord's initialisers, in box order. Keep the two alike: settingsRead
// falls back on the record's values for a single refused part.
const QString Default = QStringLiteral("0.08,0.06,5,80,10,100");

struct FieldRange {
    double lo;
    bool loOpen; // FirstDelay and NextDelay: 0 itself is out
    double hi;
    bool whole;
};
constexpr FieldRange Ranges[7] = {
    {0, false, 0, false}, {0, true, 100, false}, {0, true, 100, false}, {1, false, 100, true},
    {1, false, 200, true}, {0, false, 100, true}, {1, false, 200, true},
};

// The value a field takes from v, rounded half to even for whole-number fields;
// false when it lies outside the field's range.
bool FieldValue(int index, double v, double& out)
{
    const FieldRange& r = Ranges[index];
    // Rounding comes before the range test: 0.5 repeats become 0 and are refused, 100.5 become 100
    // and are taken. The delays are narrowed to float first, so the value tested is the one the
    // record will hold; a positive number too small for a float turns into 0 and fails the open
    // lower bound.
    if (r.whole)
        v = RoundHalfEven(v);
    else
        v = double(float(v));
    // NaN compares false with both bounds, so without isfinite it would pass as a valid value.
    if (!std::isfinite(v) || (r.loOpen ? v <= r.lo : v < r.lo) || v > r.hi)
        return false;
    out = v;
    return true;
}

// v must have come through FieldValue, which leaves whole numbers within int32_t for fields 3 to
// 6, so the casts lose nothing. An index outside 1 to 5 lands on HiFi.
void FieldSet(EchoRecord& p, int index, double v)
{
    switch (index) {
    case 1: p.FirstDelay = float(v); break;
    case 2: p.NextDelay = float(v); break;
    case 3: p.Repeats = int32_t(v); break;
    case 4: p.VolReduction = int32_t(v); break;
    case 5: p.DelayVariation = int32_t(v); break;
    default: p.HiFi = int32_t(v); break;
    }
}

QString FieldText(const EchoRecord& p, int index)
{
    switch (index) {
    case 1: return effects::SingleText(p.FirstDelay);
    case 2: return effects::SingleText(p.NextDelay);
    case 3: return QString::number(p.Repeats);
    case 4: return QString::number(p.VolReduction);
    case 5: return QString::number(p.DelayVariation);
    default: return QString::number(p.HiFi);
    }
}

} // namespace

EchoFrm::EchoFrm(EchoRecord& params, QWidget* parent)
    : EntryDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
    , params_(params)
{
    setObjectName(QStringLiteral("EchoFrm"));
    setWindowTitle(QStringLiteral("Enter Echo Parameters:"));
    setModal(true);
    setMouseTracking(true);

    auto* grid = new QGridLayout;
    auto label = [this](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setWordWrap(true);
        return l;
    };
    const char* captions[7] = {"", "First Delay: (Sec.)", "Next Delays: (Sec)", "No of repeats:",
                               "Volume Reduction: (%)", "Delay variation: (%)", "Volume Reduction: (%)"};
    const char* marks[7] = {"", "", "", "", "(Over all)", "", "(Hi Fi)"};
    for (int i = 1; i <= 6; ++i) {
        EcoTxt[i] = new QLineEdit(this);
        EcoTxt[i]->setObjectName(ControlName(QStringLiteral("EcoTxt"), i));
        // The filter sees the box lose focus, which is when its number is validated.
        EcoTxt[i]->installEventFilter(this);
        EcoTxt[i]->setMouseTracking(true);
        grid->addWidget(label(captions[i]), i, 0);
        grid->addWidget(EcoTxt[i], i, 1);
        grid->addWidget(label(marks[i]), i, 2);
    }
    // accept is virtual, so calling this pointer on the dialog reaches EchoFrm::accept and its
    // validation.
    const OkCancelRow okCancel =
        MakeOkCancelRow<QDialog>(this, QStringLiteral("Ok"), &QDialog::accept, &QDialog::reject);
    OkBtn = okCancel.ok;
    CancelBtn = okCancel.cancel;
    for (QPushButton* b : {OkBtn, CancelBtn}) {
        b->installEventFilter(this);
        b->setMouseTracking(true);
    }

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addWidget(label("The first delay is used once, for the first echo; the next delay is used once for each "
                         "further repeat."));
    top->addWidget(label("The delay variation changes each later delay a little at random."));
    top->addWidget(label("It avoids an artificial resonating sound."));
    QLabel* last = label("Volume will be reducing from one echo to the next gradually. This is the percentage "
                         "reduction from one to the next. You can have additional value for hi-fi, but if you use "
                         "100 for hi-fi the processing will be fast.");
    last->installEventFilter(this);
    last->setMouseTracking(true);
    top->addWidget(last);
    top->addLayout(okCancel.layout);
    top->setSizeConstraint(QLayout::SetFixedSize);

    // Comes last because it writes into the boxes, which have to exist by then.
    settingsRead();
}

void EchoFrm::settingsRead()
{
    const QStringList parts = SettingRead(Section, Key, Default).split(QLatin1Char(','));
    const EchoRecord defaults;
    // Defaults go in first, so a refused part simply leaves its field alone: with
    // "0.08,0.06,5,80,150,100" the 150 exceeds 100 and DelayVariation stays 10.
    params_ = defaults;
    for (int i = 1; i <= 6; ++i) {
        double v = 0;
        if (FieldValue(i, Val(effects::StoredPart(parts, i - 1)), v))
            FieldSet(params_, i, v);
        show(i);
    }
}

void EchoFrm::show(int index) { EcoTxt[index]->setText(FieldText(params_, index)); }

void EchoFrm::Validate(int index)
{
    // An accepted text is left as typed even when the record rounds it: 7.5 in the repeats box
    // stays visible while Repeats becomes 8. A later pass over the same text gives the same 8.
    double v = 0;
    if (FieldValue(index, Val(EcoTxt[index]->text()), v))
        FieldSet(params_, index, v);
    else
        show(index);
}

void EchoFrm::Unload()
{
    if (!OkClicked)
        return;
    // The texts are stored as typed, not as rounded; settingsRead rounds and checks them again at
    // the next opening.
    QStringList texts;
    for (int i = 1; i <= 6; ++i)
        texts << EcoTxt[i]->text().trimmed();
    SettingWrite(Section, Key, texts.join(QLatin1Char(',')));
}

void EchoFrm::accept()
{
    // The box being typed in is validated before OK acts, as when the focus leaves
    // it; the others were validated when left, so validating them again changes nothing.
    for (int i = 1; i <= 6; ++i)
        Validate(i);
    EntryDialog::accept();
}

bool EchoFrm::eventFilter(QObject* watched, QEvent* e)
{
    // Mouse moves over a watched child reach that child first, so the guide text is cleared here;
    // mouseMoveEvent does it for the dialog's own surface.
    if (e->type() == QEvent::MouseMove)
        StatusGuideShow(QString());
    if (e->type() == QEvent::FocusOut)
        for (int i = 1; i <= 6; ++i)
            if (watched == EcoTxt[i])
                Validate(i);
    return QDialog::eventFilter(watched, e);
}

void EchoFrm::mouseMoveEvent(QMouseEvent* e)
{
    StatusGuideShow(QString());
    QDialog::mouseMoveEvent(e);
}
