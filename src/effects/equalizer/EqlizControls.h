#pragma once
// The controls of the equaliser window, made at their fixed places and reached by
// the window's collaborators and by tests under their names.

#include <QImage>

#include <array>
#include <vector>

class EqPicture;
class QAction;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QTimer;

struct EqlizControls {
    QLabel* Label1 = nullptr;
    QLineEdit* NoofBand_Txt = nullptr;
    QScrollBar* BandChgAroScrol = nullptr;
    std::array<QLabel*, 2> DisplayLbl{}; // [0] the band's edge, [1] its level or Stop/Pass
    EqPicture* EqalizPic = nullptr;
    EqPicture* BandPassPic = nullptr;
    QLabel* BndPasLbl = nullptr;
    EqPicture* BandPlayPic = nullptr;
    QPushButton* OK_Btn = nullptr;
    QPushButton* Cancel_Btn = nullptr;
    QTimer* ToolTipTimer = nullptr;
    QMenu* EqalizPopUpMnu = nullptr;
    QMenu* EqalizSetFromSub = nullptr;
    std::array<QAction*, 5> EqalizSetFromMnu{}; // 0 "[none]", 1..4 added on first use
    QAction* EqalizAllZeroMnu = nullptr;
    QAction* EqalizReverseMnu = nullptr;
    QAction* EqalizInvertMnu = nullptr;
    std::vector<QImage> TxtBkPic; // [0] template; [i] band i's upright label

    // Makes every control on window; the Set From items wait for SetFromItemsAdd.
    void Build(QDialog& window);
    // Adds the four Set From items and hides "[none]"; false when they are there.
    bool SetFromItemsAdd();
};
