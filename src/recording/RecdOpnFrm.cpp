/*
 * Builds the modal dialog for the silence and bookmark hot keys and carries a RecordSettings
 * through it. RecdOpnFrmRun fills the controls, runs the dialog and writes back only when
 * OkClicked is set, so cancelling leaves s untouched. The accessors find controls by the object
 * names the constructor gives them, so both must use the same base names and 1-based numbers.
 * Seconds are limited by the focus guard while the dialog is visible and again on the way back
 * into the settings.
 */
#include "recording/RecdOpnFrm.h"

#include "platform/ControlName.h"
#include "platform/OkCancelRow.h"
#include "recording/RecordSettings.h"
#include "storage/Numbers.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString Secs(double v) { return QString::number(v, 'f', 2); }

double SecsLimited(double v)
{
    // The negated test also catches NaN, which fails every comparison. So 0.05 and NaN become 0.1,
    // and 250 becomes 100.
    if (!(v >= 0.1))
        return 0.1;
    return v > 100 ? 100 : v;
}

// Leaving a seconds box out of 0.1..100 puts the limit in and keeps the focus there.
class SecondsBoxGuard : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* box = qobject_cast<QLineEdit*>(watched);
        if (box && e->type() == QEvent::FocusOut && box->window()->isVisible()) {
            const double v = Val(box->text());
            if (!(v >= 0.1) || v > 100) {
                box->setText(Secs(SecsLimited(v)));
                // Focus is still on its way to the next control while FocusOut is handled, so
                // taking it back waits for the event loop. With box as context object, the call is
                // dropped if the box is destroyed first.
                QTimer::singleShot(0, box, [box] {
                    if (box->isVisible())
                        box->setFocus();
                });
            }
        }
        // The base filter returns false, so the box still handles its own FocusOut.
        return QObject::eventFilter(watched, e);
    }
};

} // namespace

RecdOpnFrm::RecdOpnFrm(QWidget* parent)
    : EntryDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("RecdOpnFrm"));
    setWindowTitle(QStringLiteral(" Advanced Recording Options:"));
    setModal(true);
    auto* guard = new SecondsBoxGuard(this);

    auto* silenFrame = new QGroupBox(QStringLiteral("Insert silence with hot keys:"), this);
    auto* g = new QGridLayout(silenFrame);
    const char* design[5] = {"1.00", "2.00", "3.00", "4.00", "10.00"};
    for (int k = 1; k <= 5; ++k) {
        auto* chk = new QCheckBox(QStringLiteral("Hotkey \"%1\" to insert").arg(k), silenFrame);
        chk->setObjectName(ControlName("InstSilenChk", k));
        auto* txt = new QLineEdit(QLatin1String(design[k - 1]), silenFrame);
        txt->setObjectName(ControlName("InstSilenTxt", k));
        txt->installEventFilter(guard);
        g->addWidget(chk, k - 1, 0);
        g->addWidget(txt, k - 1, 1);
        g->addWidget(new QLabel(QStringLiteral("Seconds"), silenFrame), k - 1, 2);
    }

    auto* bkFrame = new QGroupBox(QStringLiteral("Bookmarks with hot keys:"), this);
    auto* v = new QVBoxLayout(bkFrame);
    auto* bChk = new QCheckBox(QStringLiteral("Hotkey \"B\" to add a new bookmark"), bkFrame);
    bChk->setObjectName(ControlName("InstBkMrkChk", 1));
    auto* nChk = new QCheckBox(QStringLiteral("Hotkey \"N\" to adjust last bookmark range"), bkFrame);
    nChk->setObjectName(ControlName("InstBkMrkChk", 2));
    v->addWidget(bChk);
    v->addWidget(nChk);
    // clicked comes from the user only, not from setChecked, so code that fills the boxes must set
    // the state of N itself, as RecdOpnFrmRun does.
    for (QCheckBox* chk : {bChk, nChk})
        connect(chk, &QCheckBox::clicked, this, [bChk, nChk] {
            if (!bChk->isChecked())
                nChk->setChecked(false);
            nChk->setEnabled(bChk->isChecked());
        });

    QDialog* self = this;
    const OkCancelRow row = MakeOkCancelRow(self, QStringLiteral("OK"), &QDialog::accept, &QDialog::reject);
    auto* top = new QVBoxLayout(this);
    top->addWidget(silenFrame);
    top->addWidget(bkFrame);
    top->addLayout(row.layout);
    top->setSizeConstraint(QLayout::SetFixedSize);
}

QCheckBox* RecdOpnFrm::InstSilenChk(int k) const
{
    // Null when no control has that number; RecdOpnFrmRun uses the result unchecked, so k must
    // stay within 1..5.
    return findChild<QCheckBox*>(ControlName("InstSilenChk", k));
}

QLineEdit* RecdOpnFrm::InstSilenTxt(int k) const
{
    return findChild<QLineEdit*>(ControlName("InstSilenTxt", k));
}

QCheckBox* RecdOpnFrm::InstBkMrkChk(int i) const
{
    return findChild<QCheckBox*>(ControlName("InstBkMrkChk", i));
}

bool RecdOpnFrmRun(RecordSettings& s, QWidget* parent)
{
    RecdOpnFrm frm(parent);
    for (int k = 1; k <= 5; ++k) {
        frm.InstSilenChk(k)->setChecked(s.InsSilen[size_t(k - 1)]);
        frm.InstSilenTxt(k)->setText(Secs(double(s.InsSilenVal[size_t(k - 1)])));
    }
    frm.InstBkMrkChk(1)->setChecked(s.HotBkMrkB);
    frm.InstBkMrkChk(2)->setEnabled(s.HotBkMrkB);
    frm.InstBkMrkChk(2)->setChecked(s.HotBkMrkB && s.HotBkMrkN);

    // The size must be settled before the move, which centres by width() and height().
    frm.adjustSize();
    if (parent)
        frm.move(parent->window()->frameGeometry().center() - QPoint(frm.width() / 2, frm.height() / 2));
    frm.exec();
    if (frm.OkClicked) {
        for (int k = 1; k <= 5; ++k) {
            s.InsSilen[size_t(k - 1)] = frm.InstSilenChk(k)->isChecked();
            // Limited again, so the stored value is within 0.1..100 even if the guard did not
            // replace the text: 0 is stored as 0.1.
            s.InsSilenVal[size_t(k - 1)] = float(SecsLimited(Val(frm.InstSilenTxt(k)->text())));
        }
        s.HotBkMrkB = frm.InstBkMrkChk(1)->isChecked();
        s.HotBkMrkN = s.HotBkMrkB && frm.InstBkMrkChk(2)->isChecked();
    }
    return frm.OkClicked;
}
