/*
 * Runs a modal question for when free disk space falls short of a need, and answers whether to go
 * on. Install puts one long-lived object into the storage services, and each check made through it
 * builds a new dialog on the active window. AskToContinue stores the figures and starts a timer;
 * each tick measures the free space again and compares it with them, which decides whether the
 * go-on button can be pressed. That button and Cancel leave the answer in ButtonClicked, where
 * AskToContinue reads it.
 */
#include "storage/ChkDskSpcFrm.h"

#include "platform/Dialogs.h"
#include "storage/StorageServices.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {
const QString NotSufficientText = QStringLiteral("Disk free space available is not sufficient for this operation.");
const QString CanNotContinueText = QStringLiteral("Can not continue");

QLabel* NewLabel(QWidget* parent, const QString& name, const QString& text, bool bold = false)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

QLabel* NewNote(QWidget* parent, const QString& name, const QString& text)
{
    QLabel* l = NewLabel(parent, name, text);
    // The minimum width goes with the wrapping: the dialog takes its size from its contents, and a
    // wrapped label alone could settle for a narrow, tall shape.
    l->setWordWrap(true);
    l->setMinimumWidth(460);
    return l;
}

QPushButton* NewButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// Sets the normal arrow for as long as the dialog shows, whatever the caller had set.
struct ArrowPointer {
    ArrowPointer() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~ArrowPointer() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time and take the caller's own override off Qt's
    // stack.
    ArrowPointer(const ArrowPointer&) = delete;
    ArrowPointer& operator=(const ArrowPointer&) = delete;
};

// Holds no state, so one instance can serve every check; the real dialog lives on the stack of a
// single call.
class PerCheckDialog : public DiskSpaceDialog {
public:
    bool AskToContinue(int64_t toMove, int64_t operation, int64_t total, int64_t available) override
    {
        ChkDskSpcFrm dialog(QApplication::activeWindow());
        return dialog.AskToContinue(toMove, operation, total, available);
    }
};
} // namespace

ChkDskSpcFrm::ChkDskSpcFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("ChkDskSpcFrm"));
    setWindowTitle(QStringLiteral(" Disk Free Space:"));

    msg1Lbl_ = NewLabel(this, QStringLiteral("Msg1Lbl"), NotSufficientText, true);
    needLbl1_ = NewLabel(this, QStringLiteral("DskSpcNeedLbl1"), QString(), true);
    needLbl2_ = NewLabel(this, QStringLiteral("DskSpcNeedLbl2"), QString(), true);
    needLbl0_ = NewLabel(this, QStringLiteral("DskSpcNeedLbl0"), QString(), true);
    avalLbl_ = NewLabel(this, QStringLiteral("DskSpcAvalLbl"), QString(), true);

    auto* figures = new QGridLayout;
    figures->addWidget(NewLabel(this, QStringLiteral("Label1(0)"),
                                QStringLiteral("Required for transfering memory and original files:")), 0, 0);
    figures->addWidget(needLbl1_, 0, 1);
    figures->addWidget(NewLabel(this, QStringLiteral("Label1(1)"),
                                QStringLiteral("Additional requirement for this operation:")), 1, 0);
    figures->addWidget(needLbl2_, 1, 1);
    figures->addWidget(NewLabel(this, QStringLiteral("Label1(6)"), QStringLiteral("Total Needed:")), 2, 0);
    figures->addWidget(needLbl0_, 2, 1);
    figures->addWidget(NewLabel(this, QStringLiteral("Label1(2)"), QStringLiteral("Actual available:")), 2, 2);
    figures->addWidget(avalLbl_, 2, 3);
    figures->setColumnStretch(4, 1);
    figures->setHorizontalSpacing(12);

    clearUndoDataBtn_ = NewButton(this, QStringLiteral("ClearUndoDataBtn"), QStringLiteral("Clear undo backup data"));
    tryAgainBtn_ = NewButton(this, QStringLiteral("TryAgainBtn"), CanNotContinueText);
    cancelBtn_ = NewButton(this, QStringLiteral("CancelBtn"), QStringLiteral("Cancel"));
    // Enter on no particular button must not clear data or go on.
    cancelBtn_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clearUndoDataBtn_);
    buttons->addStretch(1);
    buttons->addWidget(tryAgainBtn_);
    buttons->addWidget(cancelBtn_);

    auto* layout = new QVBoxLayout(this);
    // The window follows its size hint, so it resizes itself when ShowState puts in a longer or
    // shorter text, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(msg1Lbl_);
    layout->addSpacing(6);
    layout->addLayout(figures);
    layout->addSpacing(6);
    layout->addWidget(NewNote(this, QStringLiteral("Label1(3)"),
                              QStringLiteral("You can clear undo backup data and try again.")));
    layout->addWidget(NewNote(this, QStringLiteral("Label1(4)"),
                              QStringLiteral("If you are editing a large file, you can reduce the disk space "
                                             "requirement by keeping the Undo \"Off\". (See menu Edit ...)")));
    layout->addWidget(NewNote(this, QStringLiteral("Label1(5)"),
                              QStringLiteral("If you have more than one hard disk, you can change the temp. folder "
                                             "location to a bigger hard disk. (See menu Tools - Options - Disk "
                                             "Usage.)")));
    layout->addSpacing(6);
    layout->addLayout(buttons);

    // Only set up here: it starts in AskToContinue, once there are figures to compare with.
    chkTimer1_ = new QTimer(this);
    chkTimer1_->setObjectName(QStringLiteral("ChkTimer1"));
    chkTimer1_->setInterval(800);
    connect(chkTimer1_, &QTimer::timeout, this, &ChkDskSpcFrm::ChkTimer1Timer);
    connect(clearUndoDataBtn_, &QPushButton::clicked, this, &ChkDskSpcFrm::ClearUndoDataBtnClick);
    connect(tryAgainBtn_, &QPushButton::clicked, this, &ChkDskSpcFrm::TryAgainBtnClick);
    connect(cancelBtn_, &QPushButton::clicked, this, &ChkDskSpcFrm::CancelBtnClick);
    ShowState(CanNotContinueText, false, NotSufficientText, Qt::black);
}

bool ChkDskSpcFrm::AskToContinue(int64_t toMove, int64_t operation, int64_t total, int64_t available)
{
    ArrowPointer arrow;
    needLbl1_->setText(FigureText(toMove));
    needLbl2_->setText(FigureText(operation));
    needLbl0_->setText(FigureText(total));
    avalLbl_->setText(FigureText(available));
    DiskSpaceNeeded1 = toMove;
    DiskSpaceNeeded2 = operation;
    DiskSpaceNeeded0 = total;
    DiskSpaceAvailable = available;
    ShowState(CanNotContinueText, false, NotSufficientText, Qt::black);
    // Reset before the loop runs: closing the window or pressing Escape rejects the dialog without
    // CancelBtnClick, and must still count as no.
    ButtonClicked = 0;
    // Started first because exec does not return until the dialog closes; its event loop delivers
    // the ticks. The go-on button stays disabled until the first one, about 800 ms later.
    chkTimer1_->start();
    exec();
    chkTimer1_->stop();
    return ButtonClicked == 1;
}

QString ChkDskSpcFrm::FigureText(int64_t bytes)
{
    // Hundredths of a megabyte, halves away from zero, in whole numbers so no digit is lost.
    const bool negative = bytes < 0;
    // Negated as unsigned, since the lowest int64_t has no positive counterpart and -bytes would
    // overflow.
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(bytes) : uint64_t(bytes);
    const uint64_t whole = magnitude / 1048576;
    // Only the remainder is multiplied by 100, so large sizes cannot overflow. For 1048575 bytes,
    // whole is 0 and hundredths is (104857500 + 524288) / 1048576 = 100; joined into total, that
    // carries and gives "1.00 mb".
    const uint64_t hundredths = ((magnitude % 1048576) * 100 + 524288) / 1048576; // may reach 100
    const uint64_t total = whole * 100 + hundredths;
    QString text = QString::number(total / 100) + QLatin1Char('.')
                   + QStringLiteral("%1").arg(total % 100, 2, 10, QLatin1Char('0')) + QStringLiteral(" mb");
    // A small negative that rounds to nothing, such as -1, shows as "0.00 mb" without a sign.
    if (negative && total != 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

void ChkDskSpcFrm::Install()
{
    // Static because the services keep only its address, which has to stay good after this call.
    static PerCheckDialog dialog;
    storage::Services().diskSpaceDialog = &dialog;
}

void ChkDskSpcFrm::ChkTimer1Timer()
{
    DiskSpaceAvailable = DiskFreeSpaceNow();
    avalLbl_->setText(FigureText(DiskSpaceAvailable));
    // The tests are strict, as in DiskSpaceCheck, so an exact fit is not enough. With a total of
    // 300 bytes and 100 for the operation, 301 free allows going on, 101 to 300 allows it with a
    // red warning, and 100 or less disables the button.
    if (DiskSpaceAvailable > DiskSpaceNeeded0)
        ShowState(QStringLiteral("Ok, Continue"), true, QStringLiteral("Free space is enough, try again now."),
                  QColor(0, 255, 0));
    else if (DiskSpaceAvailable > DiskSpaceNeeded2)
        ShowState(QStringLiteral("Try again"), true, QStringLiteral("Free space is not enough, trying now is risky."),
                  QColor(255, 0, 0));
    else
        ShowState(CanNotContinueText, false, NotSufficientText, Qt::black);
}

void ChkDskSpcFrm::ClearUndoDataBtnClick()
{
    // Keeps ticks from firing while undo data is cleared or the error box is open. The restart
    // comes after the catch, so both outcomes resume measuring, and the next tick shows any space
    // gained.
    chkTimer1_->stop();
    try {
        DiskSpaceClearUndo();
    } catch (const std::exception& e) {
        // An exception must not cross the dialog's event loop.
        MsgBox(QString::fromStdString(e.what()), vbCritical);
    }
    chkTimer1_->start();
}

void ChkDskSpcFrm::TryAgainBtnClick()
{
    ButtonClicked = 1;
    accept();
}

void ChkDskSpcFrm::CancelBtnClick()
{
    ButtonClicked = 0;
    reject();
}

void ChkDskSpcFrm::ShowState(const QString& caption, bool enabled, const QString& message, const QColor& color)
{
    tryAgainBtn_->setText(caption);
    tryAgainBtn_->setEnabled(enabled);
    msg1Lbl_->setText(message);
    // QLabel draws its text in the WindowText role; the change is made on a copy and takes effect
    // through setPalette.
    QPalette p = msg1Lbl_->palette();
    p.setColor(QPalette::WindowText, color);
    msg1Lbl_->setPalette(p);
}
