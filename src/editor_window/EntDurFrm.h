#pragma once
// The small modal dialog through which a length or a position is typed as a
// duration ("h:m:s", "m:s" or seconds) or as a number of samples. The two boxes stay
// in step at the sampling rate of the active document, read afresh at every edit.
// It checks nothing: the caller sets the caption, the prompts and the reference
// labels, fills both boxes with the guard flags set, shows it modally and, when
// OkClicked, reads EnterSmpTxt, which is the value that counts.
//
// OK and Cancel (Enter and Esc) only hide the dialog. On opening the duration box
// has the focus with its text selected; Tab goes on to the samples box.

#include "platform/EntryDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

class EntDurFrm : public EntryDialog {
    Q_OBJECT
public:
    explicit EntDurFrm(QWidget* parent = nullptr);

    // While set, an edit of EnterDurTxt does not rewrite EnterSmpTxt.
    bool WaiteForUpdateDur = false;
    // While set, an edit of EnterSmpTxt does not rewrite EnterDurTxt.
    bool WaiteForUpdateSamp = false;

    QLineEdit* EnterDurTxt = nullptr;
    QLineEdit* EnterSmpTxt = nullptr;
    QLabel* CurSizeDurLbl = nullptr; // the reference value as a duration
    QLabel* CurSizeSmpLbl = nullptr; // the same in samples
    QLabel* PromptLbl = nullptr;
    QLabel* RefSizeLbl = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void EnterDurTxt_Change();
    void EnterSmpTxt_Change();
};
