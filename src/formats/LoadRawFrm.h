#pragma once
// The dialog in which the user gives the format of a file without a header:
// sampling rate, channels, bits per sample and bytes to skip at the start.

#include "formats/OpenSaveClass.h"
#include "platform/EntryDialog.h"

#include <cstdint>

class QComboBox;
class QPushButton;
class QRadioButton;

class LoadRawFrm : public EntryDialog, public RawFormatAsker {
    Q_OBJECT
public:
    explicit LoadRawFrm(QWidget* parent = nullptr);

    int32_t OtherFreqEntered = 0; // the rate typed for the other-rate choice; 0 until one is typed

    // Runs the dialog modally with the normal arrow pointer and reads the choices.
    bool AskRawFormat(RawFormat& format) override;

    // True once the dialog was closed from its title bar: its owner drops it.
    bool Unloaded() const { return unloaded_; }

    // Makes the RAW reader ask through one dialog kept between loads, so the choices
    // are offered again; a dialog closed from its title bar is replaced by a fresh one.
    static void Install();
    // The dialog the installed asker keeps; nullptr before the first ask and after a
    // title-bar close.
    static LoadRawFrm* Loaded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OkBtnClick();
    void CancelBtnClick();
    void FmtFreqOthBtnClick();

    QRadioButton* fmtFreqOpn_[4] = {};
    QRadioButton* fmtChnOpn_[3] = {};  // [1] mono, [2] stereo
    QRadioButton* fmtBitsOpn_[3] = {}; // [1] 8 bits, [2] 16 bits
    QComboBox* dataOffsetCmb_ = nullptr;
    bool unloaded_ = false;
};
