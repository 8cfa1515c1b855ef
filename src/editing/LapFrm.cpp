/*
 * Builds a modal dialog with two groups of radio buttons and keeps the user's choices in the
 * buttons alone. The constructor makes the controls and then checks one button in each group from
 * the stored settings. SelectionType and TransitionStyle read the buttons back, both for the
 * caller and for settingsWrite, which done calls on closing. Pointer movement over the dialog or
 * its controls sends an empty text to the status guide.
 */
#include "editing/LapFrm.h"

#include "platform/ControlName.h"
#include "shell/GuideMessages.h"
#include "storage/Numbers.h"
#include "storage/STD1.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString Section = QStringLiteral("Lap");

// A stored index: its number rounded half to even; anything else, or out of 0..last, is 0.
int32_t StoredIndex(const QString& key, int32_t last)
{
    const double v = RoundHalfEven(Val(SettingRead(Section, key, QStringLiteral("0"))));
    // The result is used as an array index, so the range is tested before the conversion. For last
    // = 1 a stored 1.5 rounds to 2, which is out of range and gives 0.
    return std::isfinite(v) && v >= 0 && v <= last ? int32_t(v) : 0;
}

} // namespace

LapFrm::LapFrm(QWidget* parent)
    : EntryDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                              | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("LapFrm"));
    setWindowTitle(QStringLiteral(" Lap (Cut and overlap)"));
    setModal(true);
    setMouseTracking(true);

    // Qt reports moves without a pressed button only to widgets that track the mouse, and the
    // filter lets the dialog see those of its controls.
    auto tracked = [this](QWidget* w) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    };
    auto option = [&](QGroupBox* frame, const char* name, int index, const char* text) {
        // The frame as parent keeps the two groups apart: Qt unchecks only radio buttons with the
        // same parent.
        auto* b = new QRadioButton(QString::fromLatin1(text), frame);
        b->setObjectName(ControlName(QLatin1String(name), index));
        tracked(b);
        return b;
    };

    Frame1 = new QGroupBox(QStringLiteral("Current Selection type:"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    tracked(Frame1);
    // The array index is the value that SelectionType returns and the settings store, so it must
    // not follow the order on screen, which is 1, 2, 0.
    SelcOpn[1] = option(Frame1, "SelcOpn", 1, "Current selection is the first part (cut at the end of it)");
    SelcOpn[2] = option(Frame1, "SelcOpn", 2, "Current selection is second part  (cut at the start)");
    SelcOpn[0] = option(Frame1, "SelcOpn", 0, "Current selection is both (cut in the middle)");
    auto* l1 = new QVBoxLayout(Frame1);
    for (int i : {1, 2, 0})
        l1->addWidget(SelcOpn[i]);

    Frame2 = new QGroupBox(QStringLiteral("Transition style"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    tracked(Frame2);
    TransOpn[0] = option(Frame2, "TransOpn", 0, "Smooth transition (fade out and fade in)");
    TransOpn[1] = option(Frame2, "TransOpn", 1, "Simple overlap");
    auto* l2 = new QVBoxLayout(Frame2);
    for (QRadioButton* b : TransOpn)
        l2->addWidget(b);

    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    for (QPushButton* b : {OkBtn, CancelBtn})
        tracked(b);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* top = new QVBoxLayout(this);
    top->addWidget(Frame1);
    top->addWidget(Frame2);
    top->addLayout(buttons);
    // Keeps the dialog at the size its layout asks for.
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(OkBtn, &QPushButton::clicked, this, &LapFrm::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &LapFrm::reject);

    // Must come after the buttons exist, since it checks two of them.
    settingsRead();
}

int32_t LapFrm::SelectionType() const
{
    for (int32_t i = 0; i < 3; ++i)
        if (SelcOpn[i]->isChecked())
            return i;
    // With no button checked the answer is the same as for both parts.
    return 0;
}

int32_t LapFrm::TransitionStyle() const { return TransOpn[1]->isChecked() ? 1 : 0; }

void LapFrm::settingsRead()
{
    SelcOpn[StoredIndex(QStringLiteral("SelOpn"), 2)]->setChecked(true);
    TransOpn[StoredIndex(QStringLiteral("TransOpn"), 1)]->setChecked(true);
}

void LapFrm::settingsWrite()
{
    SettingWrite(Section, QStringLiteral("SelOpn"), QString::number(SelectionType()));
    SettingWrite(Section, QStringLiteral("TransOpn"), QString::number(TransitionStyle()));
}

// Every way out (OK, Cancel, Esc, the close box) passes here.
void LapFrm::done(int r)
{
    settingsWrite();
    EntryDialog::done(r);
}

void LapFrm::mouseMoveEvent(QMouseEvent* e)
{
    // Covers the dialog's own surface; eventFilter does the same for the controls.
    StatusGuideShow(QString());
    QDialog::mouseMoveEvent(e);
}

bool LapFrm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseMove)
        StatusGuideShow(QString());
    // The move is only observed here and still goes on to the control.
    return QDialog::eventFilter(watched, e);
}
