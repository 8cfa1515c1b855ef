#pragma once
// The Channel Mix dialog and the Convert to Mono dialog. Both only collect a
// choice: OK and Cancel (and the close box, Esc) set OkClicked and hide.

#include "platform/EntryDialog.h"

class QComboBox;
class QPushButton;
class QRadioButton;

class ChnMixFrm : public EntryDialog {
    Q_OBJECT
public:
    explicit ChnMixFrm(QWidget* parent = nullptr);

    QComboBox* LeftSrcCmb = nullptr;
    QComboBox* RightSrcCmb = nullptr;
    QComboBox* LeftDescCmb = nullptr;
    QComboBox* RightDescCmb = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void accept() override;
    void reject() override;
};

class CompMonoFrm : public EntryDialog {
    Q_OBJECT
public:
    explicit CompMonoFrm(QWidget* parent = nullptr);

    QRadioButton* MonoOpn[3] = {};
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The chosen option's index.
    int Choice() const;
    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};
