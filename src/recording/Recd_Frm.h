#pragma once
// The recorder window: captures sound from a device through one of two capture
// paths, shows the level, records with the automatic options and hot keys, and
// on Done inserts the recording into the active document as one undo step
// "Record". Shown while the main window is hidden; only one exists.
//
// Both paths open a SoundIn device: path 1 offers only the 16-bit formats, path 2
// opens any format the document has.

#include "recording/CaptureEngine.h"
#include "recording/RecordSettings.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class BlockCarrBuffClass;
class MotherFrm;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;
class SoundIn;

// One vertical level meter: a bar rising from the bottom in the colour of the
// chunk's state.
class LevelMeterPic : public QWidget {
    Q_OBJECT
public:
    explicit LevelMeterPic(QWidget* parent = nullptr);
    void Clear();
    // barTop: pixels from the top; colour a BGR value.
    void DrawBar(double barTop, uint32_t colour);
    void SetBackColor(uint32_t colour);
    double BarTop() const { return barTop_; }
    bool HasBar() const { return hasBar_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    double barTop_ = 0;
    uint32_t colour_ = 0;
    bool hasBar_ = false;
};

class Recd_Frm : public QWidget, public CaptureHost {
    Q_OBJECT
public:
    // Loads the window: settings, controls, layout. main comes back on close.
    explicit Recd_Frm(MotherFrm* main);
    ~Recd_Frm() override;

    // Takes the insert point and format from the active document; false: the user
    // cancelled the selection step and nothing is to be done.
    bool InitilizeForm();
    // which: 0 automatic (on return the path chosen), 1 path 1, 2 path 2.
    void InitilizeDriver(int32_t& which);

    // Capture state changes (also made by the capture processing).
    void RecordStart() override;
    void RecordStop() override;
    void RecordPause() override;
    void RecordContinue() override;
    void CaptureMessage(const QString& text) override;

    // Ends capture on the open path (Done, a change of device, unloading).
    void CaptureHalt();

    void DoneClick();
    void CancelClick();
    void MoreOptionsClick();
    void ShowFormatsClick();
    // A hot key as the window's key-down sees it (a Qt key code).
    void HotKey(int key);

    CaptureEngine& Engine() { return engine_; }
    SoundIn& Sound() { return *sound_; }
    RecordSettings& Settings() { return settings_; }

    // Stand-ins for tests: the capture devices (default: SDL's), and the sound
    // system probe (default: the DirectX version check).
    std::function<QStringList()> CaptureDevices;
    std::function<int32_t()> DirectXMinorVersion;

    int32_t CaptureKind = 0; // 0 none, 1 path 1, 2 path 2
    bool Dx7Available = false;
    int32_t PendingDriver = 0;
    QStringList DxDeviceIds;
    QStringList FormatKeys{QStringLiteral("")};
    QStringList FormatNames{QStringLiteral("Supported formats:")};
    int32_t FormatCount = 0;

    int32_t InsertPos = 0;
    int32_t InsertChn = 0;
    int32_t DocSlot = 0;
    std::vector<int64_t> SilenceMarkPos;
    std::vector<float> SilenceMarkSecs;
    int64_t SilenceMarkSamples = 0;
    std::vector<int64_t> HotMarkFrom, HotMarkTo;

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildControls();
    void loadSettings();
    void layoutControls();
    void silenceThresholdPointerDraw();
    void clearMeters();
    void setRightMeterBack();
    void setFormatLabel(const QString& text, uint32_t colour);
    void setStatus(const QString& text);
    void setRecordingControls(bool recording);

    bool DxCaptureDevicesList();
    bool DxCaptureBufferCreate();
    void DxCaptureFormatsList();
    void DxCaptureStart();
    void DxCaptureStop();
    bool WaveInDevicesList();
    void WaveInFormatsList();
    bool WaveInDeviceOpen();
    void WaveInBuffersStart();
    void WaveInCaptureStop();
    void CaptureDeviceChange(int32_t which);
    void DeviceChangeTimerTick();
    void formatsList(bool only16Bit);
    // Lists DxDeviceIds and selects device div (1-based; out of range: the first).
    void deviceListFill(int32_t& div);
    QString deviceName(int32_t div) const;
    void noDeviceFound();

    void timeBoxValidate(int index);
    void reserveUpdate();
    bool doneInsert();
    void unload();

    QPointer<MotherFrm> main_;
    std::unique_ptr<SoundIn> sound_;
    CaptureEngine engine_;
    RecordSettings settings_;
    std::unique_ptr<BlockCarrBuffClass> recordedL_, recordedR_;
    bool unloaded_ = false;
    bool resendingKey_ = false;

public:
    // The controls, by their names.
    std::array<QRadioButton*, 3> Dx7OrApiOpn{};
    QComboBox* DxDivLstCmb = nullptr;
    QPushButton* ShowFmtBtn = nullptr;
    std::array<QPushButton*, 3> RecSrcBtn{};
    QLabel* Fmt_Lbl = nullptr;
    QLabel* FmtSup_Lbl = nullptr;
    QTimer* DeviceChangeTimer = nullptr;
    LevelMeterPic* RecShowLPic = nullptr;
    LevelMeterPic* RecShowRPic = nullptr;
    std::array<QLabel*, 3> LabelLR{};
    QLabel* SilenArrowImg = nullptr;
    QGroupBox* SrcFrame = nullptr;
    QGroupBox* AdvFrame = nullptr;
    QGroupBox* CaptureFrame = nullptr;
    QWidget* DoneBtnFrame = nullptr;
    QCheckBox* StartRecAtChk = nullptr;
    QCheckBox* StopAftRecChk = nullptr;
    QCheckBox* StopIfSilenChk = nullptr;
    QCheckBox* PauseIfSilenChk = nullptr;
    QCheckBox* ContnIfNoSilenChk = nullptr;
    // 0 StartRecAtTxt, 1 StopAftRecTxt, 2 StopIfSilenTxt, 3 PauseIfSilenTxt
    std::array<QLineEdit*, 4> TimeTxt{};
    QSlider* SilenthresSlider = nullptr;
    QPushButton* MoreOpnsBtn = nullptr;
    std::array<QLabel*, 2> Dur_Lbl{};
    QLabel* InsertLbl = nullptr;
    QLabel* Rec_Stat_Lbl = nullptr;
    std::array<QPushButton*, 3> Start_Btn{};
    QPushButton* Done_Btn = nullptr;
    QPushButton* Cancel_Btn = nullptr;
    QPushButton* HelpBtn = nullptr;
};

// main's recorder; with create, a new one when none exists.
Recd_Frm* RecdFrmOf(MotherFrm* main, bool create);
