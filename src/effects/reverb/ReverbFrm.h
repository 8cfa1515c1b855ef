#pragma once
// The reverb's duration and density, shown from [Effects] Reverb. OK and Cancel only
// hide the dialog; the caller reads the boxes and OkClicked, checks the values and
// calls Unload, which stores the two texts as they stand after OK.

#include "effects/EffectDialog.h"

class QLineEdit;
class QPushButton;

class ReverbFrm : public EffectDialog {
    Q_OBJECT
public:
    explicit ReverbFrm(QWidget* parent = nullptr);

    QLineEdit* DurTxt = nullptr;
    QLineEdit* DensTxt = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void Unload();
};
