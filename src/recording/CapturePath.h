#pragma once
// The recorder's two capture paths. Both capture through a SoundIn device into the
// CaptureEngine; they differ in how they treat the document's format:
//   SixteenBitCapture  offers the 16-bit formats only and refuses, before opening,
//                      a format it does not list (the first path);
//   AnyFormatCapture   lists every format as advice only and tries the open whatever
//                      it says (the second path).
// What they show goes through CapturePathView, so the paths need no widgets.

#include "recording/CaptureFormats.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class CaptureEngine;
class SoundIn;

class CapturePathView {
public:
    static constexpr uint32_t Blue = 0xFF0000; // BGR colour values
    static constexpr uint32_t Red = 0xFF;

    virtual ~CapturePathView() = default;
    // The device list with row index (0-based) chosen; index < 0: nothing chosen.
    virtual void ShowDevices(const QStringList& ids, int index) = 0;
    // Whether the device takes the document's format.
    virtual void ShowFormatSupport(const QString& text, uint32_t colour) = 0;
    virtual void ShowStatus(const QString& text) = 0;
    virtual void Message(const QString& text) = 0;
    // Once a device has been opened or refused: the meters start empty, the right one
    // greyed for a mono recording.
    virtual void MetersReset() = 0;
};

// The message and the status line for an open the device refused, from SDL's reason.
struct OpenFailureWords {
    QString Message;
    QString Status;
};
OpenFailureWords CaptureOpenFailureWords(const QString& why);

class CapturePath {
public:
    // devices: the capture devices' names; device: the setting that keeps the chosen
    // one (1-based, out of range picks the first); formats: what the path last listed.
    CapturePath(SoundIn& sound, CaptureEngine& engine, CapturePathView& view,
                const std::function<QStringList()>& devices, int32_t& device, CaptureFormats& formats);
    virtual ~CapturePath() = default;
    CapturePath(const CapturePath&) = delete;
    CapturePath& operator=(const CapturePath&) = delete;

    // Lists the devices and opens the chosen one, paused, in the engine's format;
    // false (having said why) when it cannot record.
    virtual bool Open() = 0;
    void Start();
    // Chunks already queued still reach the engine, as a device's last buffers do.
    void Stop();

protected:
    // Lists the devices and makes the setting name one of them.
    void listDevices();
    QString deviceName() const;
    void noDeviceFound();

    SoundIn& sound_;
    CaptureEngine& engine_;
    CapturePathView& view_;
    const std::function<QStringList()>& devices_;
    int32_t& device_;
    CaptureFormats& formats_;
    QStringList ids_;
};

class SixteenBitCapture : public CapturePath {
public:
    using CapturePath::CapturePath;
    bool Open() override;
};

class AnyFormatCapture : public CapturePath {
public:
    using CapturePath::CapturePath;
    bool Open() override;
};
