#pragma once
// The options of Delete Silence. The seven values come from the [General] keys
// (out-of-range values load as their fallbacks) and go back there only when the
// dialog closes after OK. Red labels flag bad values while typing; leaving a box
// with a bad value shows a box and keeps the focus there.

#include "platform/EntryDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class DelSilenFrm : public EntryDialog {
    Q_OBJECT
public:
    explicit DelSilenFrm(QWidget* parent = nullptr);

    int32_t SilenDelStyl = 1; // 1 fixed duration, 2 percentage

    QLineEdit* VolTxt = nullptr;
    QLineEdit* DurTxt = nullptr;
    QLineEdit* BalDurTxt = nullptr;
    QLineEdit* BalPerTxt = nullptr;
    QLineEdit* BalMinDurTxt = nullptr;
    QLineEdit* BalMaxDurTxt = nullptr;
    QRadioButton* DetStylOpn[3] = {};
    QLabel* BalUnitLbl = nullptr;
    QLabel* MinMaxLbl[3] = {};
    QLabel* Err1Lbl = nullptr;
    QLabel* Err2Lbl = nullptr;
    QLabel* Err3Lbl = nullptr;
    QLabel* Err4Lbl = nullptr;
    QLabel* Err5Lbl = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void done(int r) override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void settingsRead();
    void settingsWrite();
    void styleShow();
    void errorsShow();
    bool validate(QLineEdit* box);
};
