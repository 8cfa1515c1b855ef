/*
 * Asks the user for a WMA bit rate and connects that question, and the clipboard, to the formats
 * code. Install registers two small adapters in formats::Services(); the asker builds a new dialog
 * per question and passes the call on to it. AskWmaParams copies its arguments into the public
 * fields, InitilizeForm builds the list from them, and the Ok handler puts the selected rate back
 * into CurrentBitRate. The caller's bitRate changes only after Ok.
 */
#include "formats/WmaParamFrm.h"

#include "formats/FormatsServices.h"
#include "platform/OkCancelRow.h"
#include "platform/PlainLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A new dialog for each question, dropped after it.
class NewDialogAsker : public WmaParamsAsker {
public:
    bool AskWmaParams(int32_t freq, int32_t channels, int32_t& bitRate) override
    {
        // With no active window the parent is null and the dialog stands on its own.
        WmaParamFrm form(QApplication::activeWindow());
        return form.AskWmaParams(freq, channels, bitRate);
    }
};

class SystemClipboard : public ClipboardTextTarget {
public:
    void SetClipboardText(const QString& text) override
    {
        QClipboard* c = QGuiApplication::clipboard();
        c->clear();
        c->setText(text);
    }
};

} // namespace

WmaParamFrm::WmaParamFrm(QWidget* parent)
    : EntryDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                              | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("WmaParamFrm"));
    setWindowTitle(QStringLiteral(" Select Wma Compressing Parameters"));

    auto* label1 = WrappedLabel(this, QStringLiteral("Label1"), QStringLiteral("Supported Bit Rates"));
    bitRateList_ = new QListWidget(this);
    bitRateList_->setObjectName(QStringLiteral("BitRateList"));
    bitRateList_->setSelectionMode(QAbstractItemView::SingleSelection);
    bitRateList_->setFixedWidth(180);
    auto* label2 = WrappedLabel(this, QStringLiteral("Label2"),
                                QStringLiteral("Supported bit rate (for the current sampling rate and channel) are "
                                               "shown here. Please select one."));
    label2->setFixedWidth(220);
    curFreqLbl_ = WrappedLabel(this, QStringLiteral("CurFreqLbl"), QStringLiteral("Current Sampling rate:"));
    curChnLbl_ = WrappedLabel(this, QStringLiteral("CurChnLbl"), QStringLiteral("Current Channel:"));

    const OkCancelRow buttons = MakeOkCancelRow(this, QStringLiteral("Ok"), &WmaParamFrm::OkBtnClick, &WmaParamFrm::CancelBtnClick);

    auto* right = new QVBoxLayout;
    right->addWidget(label2);
    right->addWidget(curFreqLbl_);
    right->addWidget(curChnLbl_);
    right->addStretch(1);

    auto* layout = new QGridLayout(this);
    // Keeps the dialog at its layout's size hint, so it refits when InitilizeForm changes the
    // label texts.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(label1, 0, 0);
    layout->addWidget(bitRateList_, 1, 0);
    layout->addLayout(right, 1, 1);
    layout->addLayout(buttons.layout, 2, 0, 1, 2);
}

void WmaParamFrm::InitilizeForm()
{
    curFreqLbl_->setText(QStringLiteral("Current Sampling rate: ") + QString::number(CurrentFreq));
    QString channel;
    // Any other channel count leaves the name blank.
    if (CurrentChannel == 1)
        channel = QStringLiteral("Mono");
    else if (CurrentChannel == 2)
        channel = QStringLiteral("Stereo");
    curChnLbl_->setText(QStringLiteral("Current Channel: ") + channel);

    // Deletes the items of an earlier filling, so the form can be filled again without doubling
    // its rows.
    bitRateList_->clear();
    QListWidgetItem* chosen = nullptr;
    for (int32_t kbits : WmaBitRateList(CurrentFreq, CurrentChannel)) {
        const int32_t bits = kbits * 1000;
        auto* item = new QListWidgetItem(
            QString::number(bits) + QStringLiteral("bps (") + QString::number(kbits) + QStringLiteral("kbps)"),
            bitRateList_);
        // The rate travels with the row as a number, so the handler need not parse the text: 128
        // gives the row "128000bps (128kbps)" and the data 128000.
        item->setData(Qt::UserRole, bits);
        if (bits == CurrentBitRate && !chosen)
            chosen = item;
    }
    // CurrentBitRate stays as given when there is no rate to offer.
    if (bitRateList_->count() == 0)
        return;
    // A rate missing from the list gives way to the first row: 50000 with rows 32, 64 and 96
    // selects 32 and sets CurrentBitRate to 32000.
    if (!chosen) {
        chosen = bitRateList_->item(0);
        CurrentBitRate = chosen->data(Qt::UserRole).toInt();
    }
    bitRateList_->setCurrentItem(chosen);
}

bool WmaParamFrm::AskWmaParams(int32_t freq, int32_t channels, int32_t& bitRate)
{
    CurrentBitRate = bitRate;
    CurrentFreq = freq;
    CurrentChannel = channels;
    // Reset before showing, so that an Ok from an earlier question on the same form cannot count
    // for this one.
    OkClicked = false;
    InitilizeForm();
    // Override cursors form a stack: this covers a busy pointer the caller may have set, and the
    // restore after exec brings it back.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    exec();
    QApplication::restoreOverrideCursor();
    if (!OkClicked)
        return false;
    // Skipped on cancel, when CurrentBitRate may already hold the first row's rate rather than the
    // caller's.
    bitRate = CurrentBitRate;
    return true;
}

void WmaParamFrm::Install()
{
    // Static because the services keep plain pointers to them; a second call registers the same
    // two objects again.
    static NewDialogAsker asker;
    static SystemClipboard clipboard;
    formats::Services().wmaParams = &asker;
    formats::Services().clipboardText = &clipboard;
}

void WmaParamFrm::OkBtnClick()
{
    // With nothing to choose from (a format the encoder lacks) the rate stays as given.
    if (QListWidgetItem* item = bitRateList_->currentItem())
        CurrentBitRate = item->data(Qt::UserRole).toInt();
    hideAfterOk();
}

void WmaParamFrm::CancelBtnClick() { hideAfterCancel(); }
