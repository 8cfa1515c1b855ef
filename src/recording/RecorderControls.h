#pragma once
// The recorder window's controls, by their names, shared by the window and the
// collaborators that build and drive them; and the small helpers they all use.

#include <QString>

#include <array>
#include <cstdint>

class CaptureEngine;
class LevelMeterPic;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;
class QWidget;

namespace RecorderUi {
constexpr uint32_t Blue = 0xFF0000; // BGR colour values
constexpr uint32_t Red = 0xFF;
constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Grey = 0xC0C0C0;
constexpr int MeterTop = 8;
constexpr int MeterWidth = 22;
constexpr int ArrowHeight = 11;

// The text the status guide shows while the pointer is over w.
void Hint(QWidget* w, const QString& text);
void SetTextColour(QWidget* w, uint32_t bgr);
void SetWindowTextColour(QWidget* w);
QLabel* Label(const QString& text, QWidget* parent, const QString& name = QString());
QPushButton* Button(const QString& text, QWidget* parent, const QString& name);
} // namespace RecorderUi

struct RecorderControls {
    // Level meters
    LevelMeterPic* RecShowLPic = nullptr;
    LevelMeterPic* RecShowRPic = nullptr;
    std::array<QLabel*, 3> LabelLR{};
    QLabel* SilenArrowImg = nullptr;
    // Source
    QGroupBox* SrcFrame = nullptr;
    std::array<QRadioButton*, 3> Dx7OrApiOpn{};
    QComboBox* DxDivLstCmb = nullptr;
    QPushButton* ShowFmtBtn = nullptr;
    std::array<QPushButton*, 3> RecSrcBtn{};
    QLabel* Fmt_Lbl = nullptr;
    QLabel* FmtSup_Lbl = nullptr;
    QTimer* DeviceChangeTimer = nullptr;
    // Advanced options
    QGroupBox* AdvFrame = nullptr;
    QCheckBox* StartRecAtChk = nullptr;
    QCheckBox* StopAftRecChk = nullptr;
    QCheckBox* StopIfSilenChk = nullptr;
    QCheckBox* PauseIfSilenChk = nullptr;
    QCheckBox* ContnIfNoSilenChk = nullptr;
    // 0 StartRecAtTxt, 1 StopAftRecTxt, 2 StopIfSilenTxt, 3 PauseIfSilenTxt
    std::array<QLineEdit*, 4> TimeTxt{};
    QSlider* SilenthresSlider = nullptr;
    QPushButton* MoreOpnsBtn = nullptr;
    // Capture
    QGroupBox* CaptureFrame = nullptr;
    std::array<QLabel*, 2> Dur_Lbl{};
    QLabel* InsertLbl = nullptr;
    QLabel* Rec_Stat_Lbl = nullptr;
    std::array<QPushButton*, 3> Start_Btn{};
    // The bottom bar
    QWidget* DoneBtnFrame = nullptr;
    QPushButton* Done_Btn = nullptr;
    QPushButton* Cancel_Btn = nullptr;
    QPushButton* HelpBtn = nullptr;

    void ClearMeters();
    // White for a stereo recording, grey (unused) for mono.
    void SetRightMeterBack(int channels);
    // The silence threshold arrow beside the right meter, at the engine's threshold.
    void PlaceSilenceArrow(const CaptureEngine& engine);
    void SetFormatLabel(const QString& text, uint32_t colour);
    void SetStatus(const QString& text);
};
