#pragma once
// Asks for one frequency, or a start and an end one. The dialog checks nothing:
// its callers hold the entries to 2..20000 and show it again otherwise. OK and
// Cancel only hide it; the caller reads OkClicked and the boxes.

#include "effects/EffectDialog.h"

#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class EntFrqFrm : public EffectDialog {
    Q_OBJECT
public:
    explicit EntFrqFrm(QWidget* parent = nullptr);

    QLabel* Label1[3] = {};
    QLabel* StaEndLbl[3] = {};
    QLineEdit* EnterFrqTxt[3] = {}; // 1 start (or the only one), 2 end
    QCheckBox* UseTwoChk = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // Steps 1 and 2 of a caller: the texts and the check box, the end box
    // enabled only for two values.
    void Prepare(const QString& startText, const QString& endText, bool useTwo);



private:
    void followStart();
};

// Shows the dialog until both frequencies lie in 2..20000 or the user cancels.
// startText, endText and useTwo come in as the entry to show and go out as the
// accepted one; f1, f2 get the rounded numbers. False: cancelled.
bool EntFrqAsk(EntFrqFrm& dialog, QString& startText, QString& endText, bool& useTwo, int32_t& f1, int32_t& f2);
