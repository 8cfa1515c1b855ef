#pragma once
// The controls of one document window, made by the window and its status panel and
// reached by the window's collaborators. Every one is a Qt child of the window and
// carries its name as objectName ("Wave_Pic(1)"); arrays of per-channel controls
// are indexed 1 (left or only channel) and 2 (right), index 0 unused.

#include <array>
#include <vector>

class PictureButton;
class PicturePane;
class QFrame;
class QLabel;
class QTimer;
class QToolBar;
class QWidget;

struct WaveEditorControls {
    std::array<PicturePane*, 3> wavePic{};
    std::array<PicturePane*, 3> waveBakPic{};
    PicturePane* backGroundProcessPic = nullptr;
    PicturePane* scalePic = nullptr;
    PicturePane* hScrollPic = nullptr;
    std::array<QLabel*, 2> arrowImg{};

    // The status panel; label arrays indexed from 0 as their names are.
    QFrame* bottomFrame = nullptr;
    QToolBar* mouseToolbar = nullptr;
    QFrame* displayFrame2 = nullptr;
    QFrame* displayFrame = nullptr;
    std::array<QLabel*, 2> displayFmtSmpLbl{};
    std::array<QLabel*, 2> displayFmtBitsLbl{};
    std::array<QLabel*, 2> displayDurTimLbl{};
    std::array<QLabel*, 2> displayDurSmpLbl{};
    std::array<QLabel*, 4> selectLbl{};
    std::array<QLabel*, 4> viewLbl{};

    // Inside each channel picture.
    std::array<QWidget*, 3> selFlagSqrPic{};
    std::array<QWidget*, 3> flagToolBarPic{};
    std::array<QWidget*, 3> dragSelStartPic{};
    std::array<QWidget*, 3> dragSelEndPic{};
    std::array<QWidget*, 3> bookMrkSqrPic{};
    std::array<QWidget*, 3> bmToolBarPic{};
    std::array<QWidget*, 3> mouseLine{};
    std::array<QWidget*, 3> playPosShp{};
    std::vector<PictureButton*> flagToolBtnPic; // indexes 0..4, 10..14 in that order
    std::vector<PictureButton*> bmToolBtnPic;   // indexes 0..7, 10..17

    QTimer* drawBtnEnblTimer = nullptr;
    QTimer* freqDispTimer = nullptr;
    QTimer* dispDynEqGrpWaitTimer = nullptr;
    QTimer* mouseMoveWaitTimer = nullptr;
};
