#pragma once
// The recorder's Source frame and its two capture paths: choosing a path and a
// device, opening it (InitilizeDriver), the half-second pause while a change of
// device settles, and ending capture on the open path (CaptureHalt).

#include "recording/CaptureFormats.h"
#include "recording/CapturePath.h"

#include <QObject>

#include <cstdint>

class Recd_Frm;

class CaptureSourcePanel : public QObject, public CapturePathView {
    Q_OBJECT
public:
    explicit CaptureSourcePanel(Recd_Frm& frm);

    // Makes SrcFrame with its controls, and DeviceChangeTimer.
    void Build();
    // which: 0 automatic (on return the path chosen), 1 the first path, 2 the second.
    void InitilizeDriver(int32_t& which);
    void CaptureHalt();
    void ShowFormatsClick();
    // Capture ends now; the path opens again on the timer's tick.
    void CaptureDeviceChange(int32_t which);
    void StopDeviceChange();

    int32_t Kind = 0; // the open path: 0 none, 1 first, 2 second

    void ShowDevices(const QStringList& ids, int index) override;
    void ShowFormatSupport(const QString& text, uint32_t colour) override;
    void ShowStatus(const QString& text) override;
    void Message(const QString& text) override;
    void MetersReset() override;

private:
    void deviceChangeTimerTick();
    void setSourceEnabled(bool on);

    Recd_Frm& frm_;
    bool firstPathAvailable_ = false;
    int32_t pendingDriver_ = 0;
    CaptureFormats formats_;
    SixteenBitCapture first_;
    AnyFormatCapture second_;
};
