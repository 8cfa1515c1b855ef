#pragma once
// The dialog in which the user picks the WMA bit rate among those the encoder
// supports for the document's sampling rate and channel count.

#include "formats/OpenSaveClass.h"
#include "platform/EntryDialog.h"

#include <cstdint>

class QLabel;
class QListWidget;

class WmaParamFrm : public EntryDialog, public WmaParamsAsker {
    Q_OBJECT
public:
    explicit WmaParamFrm(QWidget* parent = nullptr);

    int32_t CurrentBitRate = 0; // bit/s, in and out
    int32_t CurrentFreq = 0;    // Hz, in
    int32_t CurrentChannel = 0; // 1 or 2, in

    // Fills the labels and the list from the three inputs; called before showing.
    void InitilizeForm();
    // Shows the dialog modally with the normal arrow pointer.
    bool AskWmaParams(int32_t freq, int32_t channels, int32_t& bitRate) override;

    // Makes the WMA export ask through a new dialog each time and put its command
    // line on the system clipboard.
    static void Install();

private:
    void OkBtnClick();
    void CancelBtnClick();

    QListWidget* bitRateList_ = nullptr;
    QLabel* curFreqLbl_ = nullptr;
    QLabel* curChnLbl_ = nullptr;
};
