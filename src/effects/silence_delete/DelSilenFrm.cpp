/*
 * Collects the thresholds for finding silence and the rule for how much of each silence to keep.
 * The constructor builds the controls and then loads the stored settings; from there each text
 * change refreshes the red warnings through errorsShow, and switching the delete style swaps the
 * visible fields through styleShow. Leaving a box runs the stricter step, validate, which shows a
 * message and brings the focus back. Closing goes through done, which saves the values only after
 * OK.
 */
#include "effects/silence_delete/DelSilenFrm.h"

#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "platform/OkCancelRow.h"
#include "storage/Numbers.h"
#include "storage/STD1.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString Section = QStringLiteral("General");

// Reads one number and accepts it only within lo to hi, both included. def is the text passed on
// for a missing setting, while fallback replaces a value that is out of range; the two may differ,
// as they do for SilenMaxDur.
double Stored(const char* key, const char* def, double lo, double hi, double fallback)
{
    const double v = Val(SettingRead(Section, QLatin1String(key), QLatin1String(def)));
    return std::isfinite(v) && v >= lo && v <= hi ? v : fallback;
}

// What is shown is also what gets saved: a stored 33.333 appears as 33.33 and is written back as
// 33.33 after OK.
QString Fixed2(double v) { return QString::number(v, 'f', 2); }

// "0.00#": two decimals, a third one only when it is not 0.
QString Fixed2Or3(double v)
{
    // 0.1 gives "0.100" and is cut to "0.10", while 0.005 stays whole. With two fixed decimals the
    // smallest allowed duration could not be shown.
    QString s = QString::number(v, 'f', 3);
    if (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    return s;
}

// The warnings, the checks and the saving all read a box through this, so they agree on the number
// a text stands for.
double N(const QLineEdit* box) { return Val(box->text()); }

} // namespace

DelSilenFrm::DelSilenFrm(QWidget* parent) : EntryDialog(parent)
{
    setObjectName(QStringLiteral("DelSilenFrm"));
    setWindowTitle(QStringLiteral(" Delete Silence / Low volume"));
    setModal(true);
    auto box = [this](const char* name) {
        auto* b = new QLineEdit(this);
        b->setObjectName(QLatin1String(name));
        // Sends the box's focus events through eventFilter, where validate is called. A box made
        // without this helper would get neither that check nor the live warnings.
        b->installEventFilter(this);
        connect(b, &QLineEdit::textChanged, this, [this] { errorsShow(); });
        return b;
    };
    auto red = [this](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(QLatin1String(name));
        l->setStyleSheet(QStringLiteral("color: red"));
        // Starts hidden; errorsShow decides from then on.
        l->setVisible(false);
        return l;
    };
    VolTxt = box("VolTxt");
    DurTxt = box("DurTxt");
    BalDurTxt = box("BalDurTxt");
    BalPerTxt = box("BalPerTxt");
    BalMinDurTxt = box("BalMinDurTxt");
    BalMaxDurTxt = box("BalMaxDurTxt");
    Err1Lbl = red("Err1Lbl", "Volume should be in the range of 0~99%");
    Err2Lbl = red("Err2Lbl", "Too small duration may delete  part of pure low frequency sound");
    Err3Lbl = red("Err3Lbl", "Invalid duration");
    Err4Lbl = red("Err4Lbl", "Min. Invalid");
    Err5Lbl = red("Err5Lbl", "Max. Invalid");

    auto* frame1 = new QGroupBox(QStringLiteral("Silence threshold :"), this);
    auto* g1 = new QGridLayout(frame1);
    g1->addWidget(new QLabel(QStringLiteral("Volume threshold :"), frame1), 0, 0);
    g1->addWidget(VolTxt, 0, 1);
    g1->addWidget(new QLabel(QStringLiteral("(% of total waveform height)"), frame1), 0, 2);
    g1->addWidget(new QLabel(QStringLiteral("Less than this will be considered as silence "), frame1), 1, 0, 1, 3);
    g1->addWidget(Err1Lbl, 2, 0, 1, 3);
    g1->addWidget(new QLabel(QStringLiteral("Duration threshold :"), frame1), 3, 0);
    g1->addWidget(DurTxt, 3, 1);
    g1->addWidget(new QLabel(QStringLiteral("(Seconds)"), frame1), 3, 2);
    g1->addWidget(new QLabel(QStringLiteral("More than this will be taken for processing"), frame1), 4, 0, 1, 3);
    g1->addWidget(Err2Lbl, 5, 0, 1, 3);

    auto* frame2 = new QGroupBox(QStringLiteral("Delete style :"), this);
    auto* g2 = new QGridLayout(frame2);
    // Indexed by style number, so the subscripts 1 and 2 are the values SilenDelStyl takes and the
    // setting stores.
    DetStylOpn[1] = new QRadioButton(QStringLiteral("Reduce to fixed duration"), frame2);
    DetStylOpn[2] = new QRadioButton(QStringLiteral("Percentage duration"), frame2);
    for (int i : {1, 2}) {
        DetStylOpn[i]->setObjectName(ControlName(QStringLiteral("DetStylOpn"), i));
        // Both buttons are connected, so one switch of style can run styleShow twice. It works
        // from the buttons' current state, so the last run settles the display.
        connect(DetStylOpn[i], &QRadioButton::toggled, this, [this] { styleShow(); });
    }
    BalUnitLbl = new QLabel(QStringLiteral("(Seconds)"), frame2);
    BalUnitLbl->setObjectName(QStringLiteral("BalUnitLbl"));
    const char* minMax[3] = {"Min.:", "Max.:", "(Seconds)"};
    for (int i = 0; i < 3; ++i) {
        MinMaxLbl[i] = new QLabel(QString::fromLatin1(minMax[i]), frame2);
        MinMaxLbl[i]->setObjectName(ControlName(QStringLiteral("MinMaxLbl"), i));
    }
    g2->addWidget(DetStylOpn[1], 0, 0, 1, 3);
    g2->addWidget(DetStylOpn[2], 1, 0, 1, 3);
    g2->addWidget(new QLabel(QStringLiteral("Balance duration after deleting :"), frame2), 2, 0);
    // BalPerTxt sits where BalDurTxt is; only one of them shows.
    g2->addWidget(BalDurTxt, 2, 1);
    g2->addWidget(BalPerTxt, 2, 1);
    g2->addWidget(BalUnitLbl, 2, 2);
    g2->addWidget(Err3Lbl, 3, 0, 1, 3);
    g2->addWidget(MinMaxLbl[0], 4, 0);
    g2->addWidget(BalMinDurTxt, 4, 1);
    g2->addWidget(Err4Lbl, 4, 2);
    g2->addWidget(MinMaxLbl[1], 5, 0);
    g2->addWidget(BalMaxDurTxt, 5, 1);
    g2->addWidget(Err5Lbl, 5, 2);
    g2->addWidget(MinMaxLbl[2], 6, 1);

    const OkCancelRow okCancel =
        MakeOkCancelRow<QDialog>(this, QStringLiteral("OK"), &QDialog::accept, &QDialog::reject);
    OkBtn = okCancel.ok;
    CancelBtn = okCancel.cancel;
    auto* top = new QVBoxLayout(this);
    top->addWidget(frame1);
    top->addWidget(frame2);
    top->addLayout(okCancel.layout);
    // The dialog keeps to the size of its contents, so it grows and shrinks as styleShow and
    // errorsShow reveal or hide rows.
    top->setSizeConstraint(QLayout::SetFixedSize);

    // Has to stay last: setting the texts and the style fires errorsShow and styleShow, which use
    // the boxes, warning labels and unit labels created above.
    settingsRead();
}

void DelSilenFrm::settingsRead()
{
    VolTxt->setText(Fixed2(Stored("SilenceVol", "1", 0, 100, 1)));
    DurTxt->setText(Fixed2Or3(Stored("SilenceDur", "0.1", 0.005, 100, 0.1)));
    BalDurTxt->setText(Fixed2(Stored("SilenBalDur", "1", 0, 100, 1)));
    BalPerTxt->setText(Fixed2(Stored("SilenBalPer", "30", 0, 100, 30)));
    const double style = Val(SettingRead(Section, QStringLiteral("SilenDelSty"), QStringLiteral("1")));
    // Anything but exactly 2 counts as style 1, which keeps the subscript below valid.
    SilenDelStyl = style == 2 ? 2 : 1;
    BalMinDurTxt->setText(Fixed2(Stored("SilenMinDur", "0", 0, 100, 0)));
    // With nothing stored the text "100" is used and passes the range; a stored value outside it,
    // such as 0.01, turns into 60 instead.
    BalMaxDurTxt->setText(Fixed2(Stored("SilenMaxDur", "100", 0.025, 100, 60)));
    DetStylOpn[SilenDelStyl]->setChecked(true);
    // Called directly as well, so the display is right even if checking the button caused no
    // toggle.
    styleShow();
    errorsShow();
}

void DelSilenFrm::settingsWrite()
{
    // Writes the parsed number rather than the typed text, so stray characters in a box do not
    // reach the settings.
    auto put = [](const char* key, const QLineEdit* b) { SettingWrite(Section, QLatin1String(key), NumText(N(b))); };
    put("SilenceVol", VolTxt);
    // The boxes of both styles are saved, including the hidden ones, so values entered for the
    // other style survive until it is chosen again.
    put("SilenceDur", DurTxt);
    put("SilenBalDur", BalDurTxt);
    put("SilenBalPer", BalPerTxt);
    SettingWrite(Section, QStringLiteral("SilenDelSty"), DetStylOpn[2]->isChecked() ? QStringLiteral("2")
                                                                                    : QStringLiteral("1"));
    put("SilenMinDur", BalMinDurTxt);
    put("SilenMaxDur", BalMaxDurTxt);
}

void DelSilenFrm::styleShow()
{
    // Takes the style from the buttons, so SilenDelStyl follows the user's choice as well as the
    // loaded one.
    SilenDelStyl = DetStylOpn[1]->isChecked() ? 1 : 2;
    const bool pct = SilenDelStyl == 2;
    BalDurTxt->setVisible(!pct);
    BalPerTxt->setVisible(pct);
    BalMinDurTxt->setVisible(pct);
    BalMaxDurTxt->setVisible(pct);
    for (QLabel* l : MinMaxLbl)
        l->setVisible(pct);
    BalUnitLbl->setText(pct ? QStringLiteral("(% of original silence duration)") : QStringLiteral("(Seconds)"));
    // Which limits apply depends on the style, so a warning belonging to the style just left must
    // be cleared.
    errorsShow();
}

void DelSilenFrm::errorsShow()
{
    // Only sets labels and blocks nothing, so a half-typed number may show a warning until it is
    // finished.
    const bool pct = DetStylOpn[2] && DetStylOpn[2]->isChecked();
    const double vol = N(VolTxt), dur = N(DurTxt);
    Err1Lbl->setVisible(vol < 0 || vol >= 100);
    Err2Lbl->setVisible(dur <= 0.005);
    const double per = N(BalPerTxt);
    // One label serves both styles. A balance of 150 is wrong as a percentage, which must stay
    // below 100, but fine as seconds, where only negative values are flagged.
    Err3Lbl->setVisible(pct ? (per < 0 || per >= 100) : N(BalDurTxt) < 0);
    const double mn = N(BalMinDurTxt), mx = N(BalMaxDurTxt);
    // The minimum and maximum matter only for the percentage style; with a fixed duration their
    // labels stay hidden whatever the boxes contain.
    Err4Lbl->setVisible(pct && (mn < 0 || mn > 100));
    Err5Lbl->setVisible(pct && (mx < 0.025 || mx > 100));
}

// Checks the box being left and returns false after telling the user what is wrong. The balance
// fields are tested only under their own style, so a bad value in a field the current style does
// not use cannot hold the user there.
bool DelSilenFrm::validate(QLineEdit* box)
{
    const bool pct = DetStylOpn[2]->isChecked();
    const double v = N(box);
    QString msg;
    if (box == VolTxt && (v < 0 || v >= 100))
        msg = QStringLiteral("Volume threshold is not valid");
    else if (box == DurTxt && v < 0.005)
        msg = QStringLiteral("Duration threshold is too small.\r\n(minimum is 0.005)");
    else if (box == BalDurTxt && !pct && v < 0)
        msg = QStringLiteral("Balance duration invalid");
    else if (box == BalPerTxt && pct && (v < 0 || v >= 100))
        msg = QStringLiteral("Balance duration % invalid");
    else if (box == BalMinDurTxt && pct && (v < 0 || v > 100))
        msg = QStringLiteral("Balance Min. duration invalid");
    else if (box == BalMaxDurTxt && pct && (v < 0 || v > 100))
        msg = QStringLiteral("Balance Max. duration invalid");
    // No branch matched: the value is in range or its box is not in use.
    if (msg.isEmpty())
        return true;
    MsgBox(msg, vbOKOnly);
    return false;
}

bool DelSilenFrm::eventFilter(QObject* watched, QEvent* e)
{
    // Once the dialog is hidden, a box losing focus no longer brings up a message.
    if (e->type() == QEvent::FocusOut && isVisible()) {
        auto* box = qobject_cast<QLineEdit*>(watched);
        // Cancel and the close box leave without a check.
        QWidget* to = QApplication::focusWidget();
        // Qt has already recorded the new focus widget when FocusOut arrives, so this sees where
        // the focus is going. Setting it back is put off to the next event loop pass, because the
        // change is still under way here. With the box as context, the call is dropped if the box
        // is destroyed first.
        if (box && to != CancelBtn && !validate(box))
            QTimer::singleShot(0, box, [box] { box->setFocus(); });
    }
    // The event is passed on even after a failed check, so the box still handles its own loss of
    // focus.
    return QDialog::eventFilter(watched, e);
}

void DelSilenFrm::done(int r)
{
    // QDialog's accept and reject both end in done, so this one place covers every button.
    // OkClicked tells them apart: after Cancel the stored settings stay as they were.
    if (OkClicked)
        settingsWrite();
    EntryDialog::done(r);
}
