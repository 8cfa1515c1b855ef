#pragma once
// The recorder's per-chunk processing: the level meters, the automatic stop,
// pause and continue, the timed start and the appending of each chunk to the
// recording's two carrier files. The recorder window owns one, draws what the
// signals report and implements CaptureHost; the engine itself needs no display.
//
// Chunks come from a SoundIn FIFO: every wake-up takes all queued chunks in
// order, so none is dropped, repeated or split however late the wake-up is.

#include "recording/CaptureHost.h"
#include "storage/FileCarrBuffClass.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class SoundIn;
class WaveBlockMod;

class CaptureEngine : public QObject {
    Q_OBJECT
public:
    enum State : int { Idle = 0, Ready = 1, Recording = 2, Paused = 3 };
    static constexpr uint32_t BarRecording = 0xFF;    // red, as a BGR colour value
    static constexpr uint32_t BarReady = 0xFF0000;    // blue
    static constexpr int64_t MaxChannelSamples = 2147483647;
    static constexpr int32_t CarrierWindow = 0x20000;

    explicit CaptureEngine(CaptureHost& host, QObject* parent = nullptr);
    ~CaptureEngine() override;

    // Capture format; also sets FullScale and the meter scale.
    void SetFormat(int bits, int rate, int channels);

    // Chunks of device bytes from source are processed when it signals.
    void Attach(SoundIn* source);
    // Takes every chunk queued in the attached source, in order.
    void CaptureDrain();
    // One chunk of device bytes in the capture format (whole frames).
    void ProcessDeviceChunk(const uint8_t* data, int64_t bytes);
    void CaptureChunkProcess();

    // The state changes the window's RecordStart etc. make to the engine.
    void BeginRecording(WaveBlockMod& store);
    void PauseRecording() { RecState = Paused; }
    void ContinueRecording();
    void EndRecording() { RecState = Ready; }

    void LevelMeterScaleSet(double scaleHeight, double scaleWidth);
    // The slider's Scroll handler: value 1..maximum.
    void SilenthresSliderScroll(int value, int maximum = 100);
    int SilenthresSliderValue(int maximum = 100) const;
    // Top of the threshold arrow, beside a meter picture whose top is meterTop.
    int SilenceThresholdPointerTop(int meterTop, double meterScaleHeight, int arrowHeight) const;

    // Clock for the timed start (seconds since midnight); tests replace it.
    std::function<float()> Clock;

    int RecState = Idle;
    int RecBits = 16, RecRate = 44100, RecChannels = 1;
    std::vector<int16_t> CapturedL, CapturedR;
    int64_t CapturedFrames = 0;
    int64_t RecordedSamples = 0;
    int64_t ElapsedSamples = 0;
    float SilentSeconds = 0;
    std::unique_ptr<FileCarrBuffClass> CarrierL, CarrierR;
    int32_t FullScale = 32767;
    int32_t MeterHeight = 0, MeterWidth = 0;
    float MeterScale = 0;
    bool StartRecordAt = false;
    float StartRecAtTime = 0;
    bool StopAfterRecfor = false;
    float RecordTime = 0;
    bool StopIfSilentfor = false;
    float StopTime = 0;
    bool PauseIfSilentfor = false;
    float PauseTime = 0;
    bool ContinWhenNotSilen = false;
    float Silenthreshold = 0.1f;
    // Samples per channel the recording must leave room for: the document's
    // length plus the silences marked so far.
    int64_t ReservedSamples = 0;

signals:
    // The meter picture of channel (0 left, 1 right) is cleared and a bar drawn in
    // colour from its bottom up to barTop (pixels from the picture's top).
    void LevelMeterDraw(int channel, int peak, double barTop, uint32_t colour);
    // Dur_Lbl(index): 0 recorded duration, 1 total elapsed.
    void DurationText(int index, const QString& text);

private:
    void haltWith(const QString& text);
    int32_t probePeak(const std::vector<int16_t>& s, int64_t n) const;

    CaptureHost& host_;
    SoundIn* source_ = nullptr;
    bool draining_ = false;
    bool drainAgain_ = false;
    std::vector<uint8_t> chunk_;
};
