#pragma once
// The recorder window: captures sound from a device through one of two capture
// paths, shows the level, records with the automatic options and hot keys, and
// on Done inserts the recording into the active document as one undo step
// "Record". Shown while the main window is hidden; only one exists.
//
// The window keeps the meters, the layout, the keys and its lifecycle, and owns
// one collaborator per other concern, reached through its operations:
//   CaptureSourcePanel    Source frame; the two capture paths (CapturePath)
//   RecorderOptions       Advanced options frame and the settings
//   RecordingPanel        Capture frame, showing the RecorderStateMachine
//   RecorderDone          the insert point, the bottom bar, Done and Cancel
//   RecordingTake         the recording's marks and its insertion

#include "recording/CaptureEngine.h"
#include "recording/RecordSettings.h"
#include "recording/RecorderControls.h"
#include "recording/RecorderStateMachine.h"
#include "recording/RecordingTake.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CaptureSourcePanel;
class MotherFrm;
class RecorderDone;
class RecorderOptions;
class RecordingPanel;
class SoundIn;

class Recd_Frm : public QWidget, public RecorderControls {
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
    void RecordStart();
    void RecordStop();
    void RecordPause();
    void RecordContinue();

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
    RecordingTake& Take() { return take_; }
    RecorderDone& Done() { return *done_; }

    // Stand-ins for tests: the capture devices (default: SDL's), and the sound
    // system probe (default: the DirectX version check).
    std::function<QStringList()> CaptureDevices;
    std::function<int32_t()> DirectXMinorVersion;

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildMeters();
    void layoutControls();
    void unload();

    // In the order they are made: each refers only to those before it, or keeps a
    // reference for later use.
    QPointer<MotherFrm> main_;
    std::unique_ptr<SoundIn> sound_;
    RecordSettings settings_;
    RecordingTake take_;
    std::unique_ptr<RecordingPanel> recording_;
    RecorderStateMachine states_;
    CaptureEngine engine_;
    std::unique_ptr<CaptureSourcePanel> source_;
    std::unique_ptr<RecorderOptions> options_;
    std::unique_ptr<RecorderDone> done_;
    bool unloaded_ = false;
    bool resendingKey_ = false;

public:
    // What tests read, held by the collaborators.
    const int32_t& CaptureKind; // 0 none, 1 path 1, 2 path 2
    const int32_t& InsertPos;
    const int32_t& InsertChn;
    const std::vector<int64_t>& SilenceMarkPos;
    const std::vector<int64_t>& HotMarkFrom;
    const std::vector<int64_t>& HotMarkTo;
};

// main's recorder; with create, a new one when none exists.
Recd_Frm* RecdFrmOf(MotherFrm* main, bool create);
