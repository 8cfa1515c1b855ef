#pragma once
// The echo's six parameters. The boxes start from [Effects] Echo, each value out of
// its range taking the default; leaving a box takes its number into the record when
// it lies in range, else the box shows the value it had. OK and Cancel only hide
// the dialog; the caller reads OkClicked and calls Unload, which stores the six
// texts after OK.

#include "platform/EntryDialog.h"

struct EchoRecord;

class QLineEdit;
class QPushButton;

class EchoFrm : public EntryDialog {
    Q_OBJECT
public:
    // params: the record the boxes fill, the command's own.
    explicit EchoFrm(EchoRecord& params, QWidget* parent = nullptr);

    // Boxes 1..6 in the order of EchoRecord's fields; [0] is unused.
    QLineEdit* EcoTxt[7] = {};
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // Writes [Effects] Echo after OK.
    void Unload();

    // A box's number into the record when it lies in range, else the box shows the
    // field's current value again.
    void Validate(int index);

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void settingsRead();
    void show(int index);

    EchoRecord& params_;
};
