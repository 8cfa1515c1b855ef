/*
 * Converts between a typed duration and a number of samples, in both directions, at the active
 * document's sampling rate. Each box's textChanged signal runs a handler that reads its own box,
 * converts and writes the other. Because that write fires the other box's signal too, each handler
 * sets a guard flag that makes the opposite handler return at once. Results too large for their
 * type are reported in a message and the other box keeps its text. The event filter and
 * mouseMoveEvent also clear the status hint as the pointer moves over the dialog.
 */
#include "editor_window/EntDurFrm.h"

#include "document/Monks.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "shell/GuideMessages.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

const char* const OverflowText = "Overflow";
const char* const DivisionByZeroText = "Division by zero";

// The active document's sampling rate; 0 without one.
int32_t ActiveRate()
{
    // The slot is checked before it is used as an index; a slot in use can still have no FileMemo,
    // which also gives 0.
    if (!MonkInUse(ActiveMonkNo))
        return 0;
    const FileMemoClass* doc = Monks[size_t(ActiveMonkNo)].FileMemo.get();
    return doc ? doc->WavFmtFreq : 0;
}

// Time text is defined for 0 and more; a negative count (Move Forward/Back) shows
// as "-" and the time text of its size.
QString SignedTimeText(float seconds)
{
    return seconds < 0 ? QStringLiteral("-") + SecondsToTimeText(-seconds) : SecondsToTimeText(seconds);
}

// The reverse of SignedTimeText: a leading "-" applies to the whole duration.
float SignedTimeTextToSeconds(const QString& text)
{
    // The sign is cut off before parsing and put back on the result: "-1:30" is parsed as "1:30",
    // 90 seconds, and returns -90.
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('-')))
        return -TimeTextToSeconds(t.mid(1));
    return TimeTextToSeconds(text);
}

} // namespace

EntDurFrm::EntDurFrm(QWidget* parent)
    : EntryDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("EntDurFrm"));
    setWindowTitle(QStringLiteral(" Change Size"));
    setModal(true);
    setMouseTracking(true);

    auto label = [this](const QString& name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        // Without tracking, a widget gets mouse moves only while a button is held, and the filter
        // would miss plain hovering.
        l->setMouseTracking(true);
        l->installEventFilter(this);
        return l;
    };
    auto box = [this](const char* name, const char* text) {
        auto* t = new QLineEdit(QString::fromLatin1(text), this);
        t->setObjectName(QString::fromLatin1(name));
        t->setMouseTracking(true);
        t->installEventFilter(this);
        return t;
    };

    PromptLbl = label(QStringLiteral("PromptLbl"), "Enter New Size:");
    RefSizeLbl = label(QStringLiteral("RefSizeLbl"), "Current File Size:");
    CurSizeDurLbl = label(QStringLiteral("CurSizeDurLbl"), "0000000");
    CurSizeSmpLbl = label(QStringLiteral("CurSizeSmpLbl"), "000");
    for (QLabel* l : {CurSizeDurLbl, CurSizeSmpLbl})
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    EnterDurTxt = box("EnterDurTxt", "0000000");
    EnterSmpTxt = box("EnterSmpTxt", "000");
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    for (QPushButton* b : {OkBtn, CancelBtn}) {
        b->setMouseTracking(true);
        b->installEventFilter(this);
    }

    auto* grid = new QGridLayout;
    grid->addWidget(label(ControlName("Label1", 4), "Enter duration or samples"), 0, 1, 1, 2);
    grid->addWidget(PromptLbl, 1, 1);
    grid->addWidget(RefSizeLbl, 1, 2);
    grid->addWidget(label(ControlName("Label1", 0), "Duration:"), 2, 0);
    grid->addWidget(EnterDurTxt, 2, 1);
    grid->addWidget(CurSizeDurLbl, 2, 2);
    grid->addWidget(label(ControlName("Label1", 2), "(hh:mm:ss or seconds)"), 3, 1);
    grid->addWidget(label(ControlName("Label1", 3), "No of Samples:"), 4, 0);
    grid->addWidget(EnterSmpTxt, 4, 1);
    grid->addWidget(CurSizeSmpLbl, 4, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
    // The dialog follows its layout's size hint, so longer captions set by a caller make it grow
    // instead of being cut.
    top->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(EnterDurTxt, EnterSmpTxt);
    setTabOrder(EnterSmpTxt, OkBtn);
    setTabOrder(OkBtn, CancelBtn);

    // textChanged also fires on setText, unlike textEdited, which is why the guard flags are
    // needed. Connecting after the boxes have their first text keeps that text from starting a
    // conversion.
    connect(EnterDurTxt, &QLineEdit::textChanged, this, &EntDurFrm::EnterDurTxt_Change);
    connect(EnterSmpTxt, &QLineEdit::textChanged, this, &EntDurFrm::EnterSmpTxt_Change);
    connect(OkBtn, &QPushButton::clicked, this, &EntDurFrm::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &EntDurFrm::reject);
}

void EntDurFrm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // This belongs to showing, not construction: the dialog is only hidden between uses, and focus
    // could otherwise still be on the button pressed last time.
    EnterDurTxt->setFocus(Qt::OtherFocusReason);
    EnterDurTxt->selectAll();
}

void EntDurFrm::EnterDurTxt_Change()
{
    // Set while EnterSmpTxt_Change, or a caller filling both boxes, is writing here.
    if (WaiteForUpdateDur)
        return;
    WaiteForUpdateSamp = true;
    const float seconds = SignedTimeTextToSeconds(EnterDurTxt->text());
    // At 44100 Hz, "1:30" gives 90 * 44100 = 3969000 samples. Without an active document the rate
    // is 0, so the result is 0 samples and no message appears.
    const double samples = RoundHalfEven(double(seconds) * ActiveRate());
    // The range is tested on the double, before the narrowing to int32_t, which is undefined for
    // values that do not fit. Written as a negated "inside" test, it also catches NaN.
    if (!(samples >= std::numeric_limits<int32_t>::min() && samples <= std::numeric_limits<int32_t>::max())) {
        // Cleared before the box: the next edit of either box updates the other again.
        WaiteForUpdateSamp = false;
        MsgBox(QString::fromLatin1(OverflowText), vbOKOnly);
        return;
    }
    EnterSmpTxt->setText(QString::number(int32_t(samples)));
    WaiteForUpdateSamp = false;
}

void EntDurFrm::EnterSmpTxt_Change()
{
    if (WaiteForUpdateSamp)
        return;
    WaiteForUpdateDur = true;
    const int32_t rate = ActiveRate();
    // At 44100 Hz, -22050 samples give -0.5 seconds, shown as "-" and the time text of 0.5. A zero
    // rate is kept out of the division and reported below.
    const double seconds = rate != 0 ? Val(EnterSmpTxt->text()) / rate : std::nan("");
    std::optional<QString> failure;
    if (rate == 0)
        failure = QString::fromLatin1(DivisionByZeroText);
    else if (!(std::fabs(seconds) <= std::numeric_limits<float>::max()))
        failure = QString::fromLatin1(OverflowText);
    // The flag must be cleared on this path too, or later edits of the duration box would no
    // longer reach the samples box.
    if (failure) {
        WaiteForUpdateDur = false;
        MsgBox(*failure, vbOKOnly);
        return;
    }
    EnterDurTxt->setText(SignedTimeText(float(seconds)));
    WaiteForUpdateDur = false;
}

void EntDurFrm::mouseMoveEvent(QMouseEvent* e)
{
    StatusGuideShow(QString());
    QDialog::mouseMoveEvent(e);
}

// Moves over the labels, boxes and buttons go to those children first, so the hint is cleared here
// as well as in mouseMoveEvent. Except over RefSizeLbl, the event then continues to the child.
bool EntDurFrm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseMove) {
        // Over RefSizeLbl the hint stays: the move must not reach the dialog either.
        if (watched == RefSizeLbl)
            return true;
        StatusGuideShow(QString());
    }
    return QDialog::eventFilter(watched, e);
}
