#pragma once
// The options of Edit > Lap: which part the selection is and how the two parts
// are joined. The choices come from and go back to the [Lap] settings; they are
// written whenever the dialog closes, so a Cancel keeps what was shown too.
//
// OK and Cancel (Enter and Esc, the close box) only hide the dialog; the caller
// reads OkClicked and the two choices.

#include "platform/EntryDialog.h"

class QGroupBox;
class QPushButton;
class QRadioButton;

class LapFrm : public EntryDialog {
    Q_OBJECT
public:
    explicit LapFrm(QWidget* parent = nullptr);

    // 0 both parts, 1 the first part, 2 the second part.
    QRadioButton* SelcOpn[3] = {};
    // 0 smooth, 1 simple.
    QRadioButton* TransOpn[2] = {};
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    int32_t SelectionType() const;
    int32_t TransitionStyle() const;

    void done(int r) override;

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void settingsRead();
    void settingsWrite();
};
