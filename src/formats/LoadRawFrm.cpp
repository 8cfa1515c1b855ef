/*
 * Asks for the sampling rate, channels, sample size and start offset of a headerless audio file.
 * Install() registers an asker that keeps one dialog alive between questions, so the last choices
 * are offered again. AskRawFormat() runs the dialog modally and copies the choices out only after
 * OK. Closing it from the title bar just marks it as unloaded; the asker deletes it once the modal
 * call is over, and the next question starts from the defaults. A rate outside the three fixed
 * ones lives in OtherFreqEntered and is shown by a fourth button, hidden at first.
 */
#include "formats/LoadRawFrm.h"

#include "formats/FormatsServices.h"
#include "platform/ControlName.h"
#include "platform/OkCancelRow.h"
#include "platform/PlainLabel.h"

#include "platform/Dialogs.h"
#include "storage/Numbers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Keeps one dialog between asks until the user closes it from its title bar.
class KeptDialogAsker : public RawFormatAsker {
public:
    bool AskRawFormat(RawFormat& format) override
    {
        // The QPointer turns null when the dialog is deleted, whether below or by its parent
        // window, so a new one is made rather than a dead one used.
        if (!form)
            form = new LoadRawFrm(QApplication::activeWindow());
        const bool ok = form->AskRawFormat(format);
        // Deleted here and not in closeEvent(), where exec() would still be running on it. The
        // answer is already in ok and format by now.
        if (form->Unloaded())
            delete form.data();
        return ok;
    }
    QPointer<LoadRawFrm> form;
};

KeptDialogAsker& Kept()
{
    // Built on first use and shared by Install() and Loaded(), so both speak of the same dialog.
    static KeptDialogAsker asker;
    return asker;
}

// Whole hertz with a thousands separator as the system writes it ("0,000").
QString RateCaption(int32_t hz)
{
    const QString digits = QString::number(hz);
    const QString sep = QLocale::system().groupSeparator();
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes in where the digits left are a multiple of three, but not in front. For
        // 48000, at i = 2 three digits are left, giving "48", the separator, then "000".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += sep;
        out += digits[i];
    }
    return out + QStringLiteral(" Hz");
}

} // namespace

LoadRawFrm::LoadRawFrm(QWidget* parent)
    : EntryDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                              | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("LoadRawFrm"));
    setWindowTitle(QStringLiteral(" Choose format for loading a Raw/Snd/Binary file"));

    auto* label1 = WrappedLabel(
        this, QStringLiteral("Label1"),
        QStringLiteral("Since there is no header in this file, you need to choose the format for this file."));

    auto* frame3 = new QGroupBox(QStringLiteral("Sampling rate:"), this);
    frame3->setObjectName(QStringLiteral("Frame3"));
    auto* rates = new QVBoxLayout(frame3);
    const QString rateTexts[] = {QStringLiteral("11,025 Hz"), QStringLiteral("22,050 Hz"), QStringLiteral("44,100 Hz"),
                                 QStringLiteral("Other Hz")};
    // Radio buttons with the same parent exclude one another, so each group box makes its own
    // independent choice. The order here is the one AskRawFormat() tests: 0 to 2 are the fixed
    // rates, 3 the entered one.
    for (int i = 0; i < 4; ++i) {
        fmtFreqOpn_[i] = new QRadioButton(rateTexts[i], frame3);
        fmtFreqOpn_[i]->setObjectName(ControlName("FmtFreqOpn", i));
        rates->addWidget(fmtFreqOpn_[i]);
    }
    fmtFreqOpn_[2]->setChecked(true);
    // Hidden until FmtFreqOthBtnClick() accepts a rate, so it cannot be picked while there is no
    // rate behind it.
    fmtFreqOpn_[3]->setVisible(false);
    auto* other = new QPushButton(QStringLiteral("Other"), frame3);
    other->setObjectName(QStringLiteral("FmtFreqOthBtn"));
    other->setAutoDefault(false);
    connect(other, &QPushButton::clicked, this, &LoadRawFrm::FmtFreqOthBtnClick);
    rates->addWidget(other);

    auto* frame1 = new QGroupBox(QStringLiteral("Channel:"), this);
    frame1->setObjectName(QStringLiteral("Frame1(0)"));
    auto* chans = new QVBoxLayout(frame1);
    // The index is the number of channels, not the position on screen.
    fmtChnOpn_[2] = new QRadioButton(QStringLiteral("Stereo"), frame1);
    fmtChnOpn_[2]->setObjectName(QStringLiteral("FmtChnOpn(2)"));
    fmtChnOpn_[1] = new QRadioButton(QStringLiteral("Mono"), frame1);
    fmtChnOpn_[1]->setObjectName(QStringLiteral("FmtChnOpn(1)"));
    fmtChnOpn_[2]->setChecked(true);
    chans->addWidget(fmtChnOpn_[2]);
    chans->addWidget(fmtChnOpn_[1]);

    auto* frame2 = new QGroupBox(QStringLiteral("Bits per sample:"), this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    auto* bits = new QVBoxLayout(frame2);
    // The index is the number of bytes per sample: 2 for 16 bits, 1 for 8.
    fmtBitsOpn_[2] = new QRadioButton(QStringLiteral("16 Bits"), frame2);
    fmtBitsOpn_[2]->setObjectName(QStringLiteral("FmtBitsOpn(2)"));
    fmtBitsOpn_[1] = new QRadioButton(QStringLiteral(" 8 Bits"), frame2);
    fmtBitsOpn_[1]->setObjectName(QStringLiteral("FmtBitsOpn(1)"));
    fmtBitsOpn_[2]->setChecked(true);
    bits->addWidget(fmtBitsOpn_[2]);
    bits->addWidget(fmtBitsOpn_[1]);

    auto* label2 = WrappedLabel(this, QStringLiteral("Label2"), QStringLiteral("Data read offset:"));
    dataOffsetCmb_ = new QComboBox(this);
    dataOffsetCmb_->setObjectName(QStringLiteral("DataOffsetCmb"));
    // The position in this list is the offset in bytes that AskRawFormat() returns, so the order
    // must not change.
    dataOffsetCmb_->addItems({QStringLiteral("No Offset"), QStringLiteral("Offset 1 byte"),
                              QStringLiteral("Offset 2 bytes"), QStringLiteral("Offset 3 bytes")});
    dataOffsetCmb_->setCurrentIndex(0);
    label2->setBuddy(dataOffsetCmb_);
    auto* label3 = WrappedLabel(
        this, QStringLiteral("Label3"),
        QStringLiteral("Data read offset can be zero in case of normal raw/snd audio file. But if you are trying to "
                       "load other (any binary) file as audio file, you can play with read offset to look for audio "
                       "data."));
    label3->setMinimumWidth(360);

    const OkCancelRow buttons = MakeOkCancelRow(this, QStringLiteral("OK"), &LoadRawFrm::OkBtnClick, &LoadRawFrm::CancelBtnClick);

    auto* right = new QVBoxLayout;
    right->addWidget(frame1);
    right->addWidget(frame2);
    right->addStretch(1);
    auto* offsetRow = new QHBoxLayout;
    offsetRow->addWidget(label2);
    offsetRow->addWidget(dataOffsetCmb_, 1);

    auto* layout = new QGridLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(label1, 0, 0, 1, 2);
    layout->addWidget(frame3, 1, 0);
    layout->addLayout(right, 1, 1);
    layout->addLayout(offsetRow, 2, 0, 1, 2);
    layout->addWidget(label3, 3, 0, 1, 2);
    layout->addLayout(buttons.layout, 4, 0, 1, 2);
}

bool LoadRawFrm::AskRawFormat(RawFormat& format)
{
    // The dialog is reused, so an OK from an earlier question must be cleared, or closing it this
    // time would count as OK.
    OkClicked = false;
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    exec();
    QApplication::restoreOverrideCursor();
    // The caller's format is left untouched. The widgets are not reset either, so changes made
    // before cancelling show up at the next question if the dialog is kept.
    if (!OkClicked)
        return false;
    // When none of the fixed rates is checked, the fourth button is, and its rate is the last one
    // entered.
    format.rate = fmtFreqOpn_[0]->isChecked()   ? 11025
                  : fmtFreqOpn_[1]->isChecked() ? 22050
                  : fmtFreqOpn_[2]->isChecked() ? 44100
                                                : OtherFreqEntered;
    format.channels = fmtChnOpn_[2]->isChecked() ? 2 : 1;
    format.bits = fmtBitsOpn_[2]->isChecked() ? 16 : 8;
    // A combo box with nothing selected reports -1, which is taken as no offset.
    format.offset = std::max(0, dataOffsetCmb_->currentIndex());
    return true;
}

void LoadRawFrm::Install() { formats::Services().rawFormat = &Kept(); }

// Null before the first question and after the dialog was deleted.
LoadRawFrm* LoadRawFrm::Loaded() { return Kept().form.data(); }

void LoadRawFrm::closeEvent(QCloseEvent* event)
{
    // Only a mark: the asker reads it through Unloaded() after exec() returns and then deletes the
    // dialog.
    unloaded_ = true;
    EntryDialog::closeEvent(event);
}

void LoadRawFrm::OkBtnClick() { hideAfterOk(); }

void LoadRawFrm::CancelBtnClick() { hideAfterCancel(); }

void LoadRawFrm::FmtFreqOthBtnClick()
{
    // The first prompt offers 44100; later ones offer the rate entered last.
    if (OtherFreqEntered == 0)
        OtherFreqEntered = 44100;
    const QString answer = InputBox(QStringLiteral("Enter the other frequency (Hz) for sampling rate"),
                                    QStringLiteral("Sampling rate"), QString::number(OtherFreqEntered));
    // An empty answer keeps the rate button chosen before.
    if (answer.isEmpty())
        return;
    // Rounded before the range test, so 999.5 becomes 1000 and is accepted, while 999.4 becomes
    // 999 and is refused. The test also ensures that the value fits the int32_t cast below.
    const double v = RoundHalfEven(Val(answer));
    if (v < 1000 || v > 200000) {
        MsgBox(QStringLiteral("Invalid entry") + QLatin1Char('\n')
               + QStringLiteral("Please enter in this range: 1000 ~ 200000 Hz"));
        return;
    }
    OtherFreqEntered = int32_t(v);
    // An entry equal to a fixed rate checks that rate's own button: 22050.5 rounds to the even
    // 22050 and selects the second one.
    switch (OtherFreqEntered) {
    case 11025: fmtFreqOpn_[0]->setChecked(true); break;
    case 22050: fmtFreqOpn_[1]->setChecked(true); break;
    case 44100: fmtFreqOpn_[2]->setChecked(true); break;
    default:
        // Any other rate, such as 48000, is written on the fourth button, which is then shown and
        // checked; checking it clears the other three.
        fmtFreqOpn_[3]->setText(RateCaption(OtherFreqEntered));
        fmtFreqOpn_[3]->setVisible(true);
        fmtFreqOpn_[3]->setChecked(true);
        break;
    }
}
