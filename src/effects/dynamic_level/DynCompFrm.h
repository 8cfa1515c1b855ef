#pragma once
// The dynamic level's sampling duration, target and cut-off volumes, shown from
// [Effects] DynamicCE. OK and Cancel only hide the dialog, so refused values stay
// in the boxes between attempts; Unload stores the three texts as typed after OK.

#include "effects/EffectDialog.h"

class QLineEdit;
class QPushButton;

class DynCompFrm : public EffectDialog {
    Q_OBJECT
public:
    explicit DynCompFrm(QWidget* parent = nullptr);

    QLineEdit* SampDurTxt = nullptr;
    QLineEdit* TargetVolTxt = nullptr;
    QLineEdit* CutOffVolTxt = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void Unload();
};
