#pragma once
// The percentage entry of Stretch / Shrink and Change Speed: a start and an end
// percentage, whether two are used and whether the following audio moves. The
// caller sets the caption, reads the boxes after OK and checks the ranges.

#include "effects/EffectDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class EntStrchFrm : public EffectDialog {
    Q_OBJECT
public:
    explicit EntStrchFrm(QWidget* parent = nullptr);

    QLabel* StaEndLbl[3] = {};
    QLineEdit* EnterValTxt[3] = {}; // 1 start, 2 end
    QCheckBox* UseTwoChk = nullptr;
    QCheckBox* MoveAudioChk = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;



private:
    void followStart();
};
