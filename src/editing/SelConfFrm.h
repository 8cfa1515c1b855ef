#pragma once
// The selection confirmation dialog of the selection step: what the command needs,
// what is selected, and one frame of substitutes to choose from. It is made on its
// first use and only hidden by OK and Cancel, so each frame keeps the option last
// chosen in it for the rest of the run.

#include "platform/EntryDialog.h"

#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QLabel;
class QRadioButton;

class SelConfFrm : public EntryDialog {
    Q_OBJECT
public:
    // The one dialog, made on first use; owner becomes its parent (it is centred on it).
    static SelConfFrm* Instance(QWidget* owner);
    // The dialog if it has been made, else nullptr.
    static SelConfFrm* Existing();

    enum Frame : int { OneZero, OneTwo, TwoZero, TwoOne, ThreeZero, FrameCount };

    int32_t SelectNeed = 0;      // the command's need, 1..3
    int32_t SelectAvailable = 0; // the selection kind, 0..2

    // Sets NeedLbl and AvailLbl (a value outside their lists leaves a label as it
    // was) and shows the one frame that fits need and kind, or none.
    void UpdateForm();

    // The frame that fits need and kind; -1 for none.
    static int FrameFor(int32_t need, int32_t kind);
    // The option that decides in a frame: the first one switched on, else the last.
    int ChosenOption(int frame) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SelConfFrm(QWidget* owner);
    void HowToSelLbl_Click();

    QLabel* needLbl_ = nullptr;
    QLabel* availLbl_ = nullptr;
    QLabel* howToSelLbl_ = nullptr;
    std::array<QWidget*, FrameCount> frames_{};
    std::array<std::vector<QRadioButton*>, FrameCount> options_{};
    QHash<QObject*, QString> hints_;
};
