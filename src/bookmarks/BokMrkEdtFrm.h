#pragma once
// The window of the bookmark add and edit dialog. BookmarkEditDialog fills it,
// shows it and reads it back; positions come from the active document.

#include "platform/EntryDialog.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class BokMrkEdtFrm : public EntryDialog {
    Q_OBJECT
public:
    explicit BokMrkEdtFrm(QWidget* parent = nullptr);

    int32_t PositionFrom = 0;
    int32_t PositionTo = 0;
    // The positions given by the caller or last typed; "Enter Value" brings them back.
    int32_t PositionFromBak = 0;
    int32_t PositionToBak = 0;

    // Rewrites the four position boxes and their enabled state.
    void UpdateFromTo();

    QLineEdit* NameTxt = nullptr;
    QPlainTextEdit* RemarkTxt = nullptr;
    QPushButton* ColorBtn = nullptr;
    QComboBox* HeightCmb = nullptr;
    std::array<QRadioButton*, 3> TypOption{};     // 1 flag, 2 range
    std::array<QRadioButton*, 3> PosOption{};     // 1 fixed, 2 floating
    std::array<QRadioButton*, 5> SrcOption{};     // 1 selection, 2 view, 3 enter value, 4 play
    std::array<QLineEdit*, 3> EnterSamplesTxt{};  // 1 from, 2 to
    std::array<QLineEdit*, 3> EnterTimeTxt{};

    // The button's colour as 0x00BBGGRR.
    int32_t ButtonColor() const { return color_; }
    void SetButtonColor(int32_t color);

private:
    void SrcOption_Click(int index);
    void PositionTyped(int box);
    void ColorBtn_Click();

    int32_t color_ = 0;
    bool updating_ = false;
    int typing_ = 0; // 1 from samples, 2 from time, 3 to samples, 4 to time
};
