#pragma once
// The dialog in which the user picks the MP3 bit rate (from the rates MP3 has for
// the document's sampling rate) and the stereo mode.

#include "formats/OpenSaveClass.h"
#include "platform/EntryDialog.h"

#include <cstdint>
#include <vector>

class QComboBox;
class QLabel;
class QSlider;

class Mp3ParamFrm : public EntryDialog, public Mp3ParamsAsker {
    Q_OBJECT
public:
    explicit Mp3ParamFrm(QWidget* parent = nullptr);

    int32_t CurrentBitRate = 128;  // kbit/s, in and out
    int32_t CurrentFreq = 44100;   // Hz, in: picks the list
    int32_t CurrentStereoMode = 0; // 0..4, in and out

    // Shows the dialog modally with the normal arrow pointer.
    bool AskMp3Params(int32_t freq, int32_t& bitRate, int32_t& stereoMode) override;

    // Makes the MP3 writers ask through a new dialog each time.
    static void Install();

protected:
    // The controls are set from the inputs each time the dialog shows.
    void showEvent(QShowEvent* event) override;

private:
    void BitRateSliderChange();
    void StereoModeCmbClick(int index);
    void OkBtnClick();
    void CancelBtnClick();

    std::vector<int32_t> bitRates_;
    bool busy_ = false;
    QSlider* bitRateSlider_ = nullptr;
    QLabel* bitRateLbl_ = nullptr;
    QComboBox* stereoModeCmb_ = nullptr;
};
