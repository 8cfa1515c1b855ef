#pragma once
// The dynamic level's sampling duration, target and cut-off volumes, shown from
// [Effects] DynamicCE. OK and Cancel only hide the dialog, so refused values stay
// in the boxes between attempts; Unload stores the three texts as typed after OK.

#include <QDialog>

class QLineEdit;
class QPushButton;

class DynCompFrm : public QDialog {
    Q_OBJECT
public:
    explicit DynCompFrm(QWidget* parent = nullptr);

    bool OkClicked = false;
    QLineEdit* SampDurTxt = nullptr;
    QLineEdit* TargetVolTxt = nullptr;
    QLineEdit* CutOffVolTxt = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void Unload();

    void accept() override;
    void reject() override;
};
