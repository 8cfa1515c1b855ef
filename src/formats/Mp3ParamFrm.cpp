/*
 * Asks the user for an MP3 bit rate and stereo mode in a modal dialog. AskMp3Params puts the
 * caller's values into the Current fields and runs the dialog; showing it makes showEvent turn
 * those fields into control positions. From then on the two change handlers write each move back
 * to the fields, and the caller's variables are changed only after Ok. The slider runs over
 * indexes into bitRates_, not over kbit/s.
 */
#include "formats/Mp3ParamFrm.h"

#include "formats/FormatsServices.h"
#include "platform/OkCancelRow.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A new dialog for each question, dropped after it.
class NewDialogAsker : public Mp3ParamsAsker {
public:
    bool AskMp3Params(int32_t freq, int32_t& bitRate, int32_t& stereoMode) override
    {
        // Lives on the stack, so it is gone before its parent window could delete it; the choice
        // survives only in the caller's two references.
        Mp3ParamFrm form(QApplication::activeWindow());
        return form.AskMp3Params(freq, bitRate, stereoMode);
    }
};

QLabel* NamedLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

} // namespace

Mp3ParamFrm::Mp3ParamFrm(QWidget* parent)
    : EntryDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                              | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Mp3ParamFrm"));
    setWindowTitle(QStringLiteral(" Select Mp3 Compressing Parameters"));

    auto* rateFrame = new QGroupBox(QStringLiteral("Bit Rate"), this);
    rateFrame->setObjectName(QStringLiteral("Frame1"));
    bitRateLbl_ = NamedLabel(rateFrame, QStringLiteral("BitRateLbl"), QStringLiteral("128kbps"));
    QFont bold = bitRateLbl_->font();
    bold.setBold(true);
    bitRateLbl_->setFont(bold);
    bitRateSlider_ = new QSlider(Qt::Horizontal, rateFrame);
    bitRateSlider_->setObjectName(QStringLiteral("BitRateSlider"));
    bitRateSlider_->setToolTip(QStringLiteral("Encoding Bitrate"));
    bitRateSlider_->setTickPosition(QSlider::TicksBelow);
    // One rate per page step: the default of 10 would jump over most of the 14 rates in a list.
    bitRateSlider_->setPageStep(1);
    bitRateSlider_->setMinimumWidth(300);
    connect(bitRateSlider_, &QSlider::valueChanged, this, &Mp3ParamFrm::BitRateSliderChange);
    auto* poor = NamedLabel(rateFrame, QStringLiteral("Label1(0)"), QStringLiteral("Poor Quality Smaller Size   "));
    auto* best = NamedLabel(rateFrame, QStringLiteral("Label1(1)"), QStringLiteral("Best Quality Larger Size   "));
    auto* rateGrid = new QGridLayout(rateFrame);
    rateGrid->addWidget(bitRateLbl_, 0, 1, Qt::AlignRight);
    rateGrid->addWidget(bitRateSlider_, 1, 0, 1, 2);
    rateGrid->addWidget(poor, 2, 0, Qt::AlignLeft);
    rateGrid->addWidget(best, 2, 1, Qt::AlignRight);

    auto* modeFrame = new QGroupBox(QStringLiteral("Stereo Mode:"), this);
    modeFrame->setObjectName(QStringLiteral("Frame2"));
    stereoModeCmb_ = new QComboBox(modeFrame);
    stereoModeCmb_->setObjectName(QStringLiteral("StereoModeCmb"));
    stereoModeCmb_->setToolTip(QStringLiteral("Encoding Stereo Mode"));
    stereoModeCmb_->addItems(Mp3StereoModeNames());
    // Connected after the filling, because adding the first item already makes index 0 current and
    // would call the handler.
    connect(stereoModeCmb_, &QComboBox::currentIndexChanged, this, &Mp3ParamFrm::StereoModeCmbClick);
    auto* modeLayout = new QVBoxLayout(modeFrame);
    modeLayout->addWidget(stereoModeCmb_);

    const OkCancelRow buttons = MakeOkCancelRow(this, QStringLiteral("Ok"), &Mp3ParamFrm::OkBtnClick, &Mp3ParamFrm::CancelBtnClick);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(rateFrame);
    layout->addWidget(modeFrame);
    layout->addLayout(buttons.layout);
}

bool Mp3ParamFrm::AskMp3Params(int32_t freq, int32_t& bitRate, int32_t& stereoMode)
{
    // The fields must be set before exec, since showEvent reads them.
    CurrentBitRate = bitRate;
    CurrentFreq = freq;
    CurrentStereoMode = stereoMode;
    OkClicked = false;
    // Put on top of a cursor already in force, such as a wait cursor, which comes back with the
    // matching restore.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    exec();
    QApplication::restoreOverrideCursor();
    if (!OkClicked)
        return false;
    bitRate = CurrentBitRate;
    stereoMode = CurrentStereoMode;
    return true;
}

void Mp3ParamFrm::Install()
{
    // Static because the services keep a bare pointer to it; a second call stores the same pointer
    // again.
    static NewDialogAsker asker;
    formats::Services().mp3Params = &asker;
}

void Mp3ParamFrm::showEvent(QShowEvent* event)
{
    bitRates_ = Mp3BitRateList(CurrentFreq);
    auto at = std::find(bitRates_.begin(), bitRates_.end(), CurrentBitRate);
    if (at == bitRates_.end()) {
        // A rate missing from the list gives way to the default, which both lists contain, so the
        // second search finds it. With 22050 Hz and 320 kbit/s the rate becomes 64, index 7 in a
        // range of 0..13.
        CurrentBitRate = Mp3BitRateDefault(CurrentFreq);
        at = std::find(bitRates_.begin(), bitRates_.end(), CurrentBitRate);
    }
    // Setting the controls emits their change signals; while busy_ is true the handlers ignore
    // them, so the fields are not written from half-set controls.
    busy_ = true;
    bitRateSlider_->setRange(0, int(bitRates_.size()) - 1);
    bitRateSlider_->setValue(int(at - bitRates_.begin()));
    if (CurrentStereoMode < 0 || CurrentStereoMode > stereoModeCmb_->count() - 1)
        CurrentStereoMode = 0;
    stereoModeCmb_->setCurrentIndex(CurrentStereoMode);
    busy_ = false;
    // Called by hand because the signals were ignored above: this fills in the label even when the
    // slider did not move.
    BitRateSliderChange();
    QDialog::showEvent(event);
}

void Mp3ParamFrm::BitRateSliderChange()
{
    if (busy_)
        return;
    const int pos = bitRateSlider_->value();
    // The list is empty until the first showEvent, so a position need not have a rate yet. At
    // 44100 Hz position 8 gives 128.
    if (pos < 0 || size_t(pos) >= bitRates_.size())
        return;
    CurrentBitRate = bitRates_[size_t(pos)];
    bitRateLbl_->setText(QString::number(CurrentBitRate) + QStringLiteral("kbps"));
}

void Mp3ParamFrm::StereoModeCmbClick(int index)
{
    // Qt reports -1 when no item is current; the last mode is then kept.
    if (busy_ || index < 0)
        return;
    CurrentStereoMode = index;
}

void Mp3ParamFrm::OkBtnClick() { hideAfterOk(); }

void Mp3ParamFrm::CancelBtnClick() { hideAfterCancel(); }
