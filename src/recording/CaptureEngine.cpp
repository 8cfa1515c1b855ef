/*
 * Turns raw device bytes into signed 16-bit samples per channel and decides, chunk by chunk, what
 * the recorder does with them. Control runs from the source's ChunksReady through CaptureDrain and
 * ProcessDeviceChunk to CaptureChunkProcess, which reads the CapturedL, CapturedR and
 * CapturedFrames the conversion has just filled. State changes are requested from host_, so
 * RecState is tested afresh after such a request. SetFormat must match the device's bytes before a
 * chunk arrives, and BeginRecording must come before anything is written, because it creates the
 * carriers.
 */
#include "recording/CaptureEngine.h"

#include "platform/SoundIn.h"
#include "storage/Numbers.h"
#include "storage/SampleLimits.h"
#include "storage/WaveBlockMod.h"

#include <QTime>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {
const QString LimitText = QStringLiteral(
    "Recording stopped: the document cannot hold a longer recording.");
const QString OverflowText = QStringLiteral(
    "Recording stopped: the recorder could not keep up with the sound device, so nothing after the recorded part was kept.");
const QString FailText = QStringLiteral("Recording stopped: the recording could not be written.\n");
} // namespace

CaptureEngine::CaptureEngine(CaptureHost& host, QObject* parent)
    : QObject(parent), host_(host)
{
    Clock = [] { return float(QTime::currentTime().msecsSinceStartOfDay() / 1000.0); };
}

CaptureEngine::~CaptureEngine() = default;

void CaptureEngine::SetFormat(int bits, int rate, int channels)
{
    RecBits = bits;
    RecRate = rate;
    RecChannels = channels;
    FullScale = SampleHighest(bits);
    MeterScale = float(MeterHeight) / float(FullScale);
}

void CaptureEngine::Attach(SoundIn* source)
{
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_)
        connect(source_, &SoundIn::ChunksReady, this, &CaptureEngine::CaptureDrain);
}

void CaptureEngine::CaptureDrain()
{
    if (!source_)
        return;
    // A message box shown by a stop runs the event loop, which may wake us again.
    if (draining_) {
        // The outer call may still be reading chunk_, so a nested call only leaves a request and
        // the outer loop makes another pass.
        drainAgain_ = true;
        return;
    }
    draining_ = true;
    do {
        drainAgain_ = false;
        while (source_->TakeChunk(chunk_))
            ProcessDeviceChunk(chunk_.data(), int64_t(chunk_.size()));
        if (source_->Overflowed()) {
            // Whatever was queued before the FIFO filled has been taken: the
            // recording ends there, so it has no gap.
            while (source_->TakeChunk(chunk_))
                ProcessDeviceChunk(chunk_.data(), int64_t(chunk_.size()));
            const bool wasRecording = RecState == Recording || RecState == Paused;
            source_->ClearOverflow();
            if (wasRecording)
                haltWith(OverflowText);
            drainAgain_ = true;
        }
    } while (drainAgain_);
    draining_ = false;
}

void CaptureEngine::ProcessDeviceChunk(const uint8_t* data, int64_t bytes)
{
    const int frameBytes = RecBits / 8 * RecChannels;
    const int64_t n = bytes / frameBytes;
    CapturedFrames = n;
    CapturedL.resize(size_t(n));
    CapturedR.resize(RecChannels == 2 ? size_t(n) : 0);
    // One loop per format, each with a fixed frame size the compiler can vectorise.
    int16_t* l = CapturedL.data();
    int16_t* r = CapturedR.data();
    if (RecBits == 8 && RecChannels == 2) {
        for (int64_t i = 0; i < n; ++i) {
            // Unsigned 8-bit samples have their zero at 128: 0 becomes -128, 128 becomes 0 and 255
            // becomes 127.
            l[i] = int16_t(int(data[2 * i]) - 128);
            r[i] = int16_t(int(data[2 * i + 1]) - 128);
        }
    } else if (RecBits == 8) {
        for (int64_t i = 0; i < n; ++i)
            l[i] = int16_t(int(data[i]) - 128);
    } else if (RecChannels == 2) {
        for (int64_t i = 0; i < n; ++i) {
            int16_t v[2];
            std::memcpy(v, data + 4 * i, sizeof v);
            l[i] = v[0];
            r[i] = v[1];
        }
    } else if (n > 0) {
        std::memcpy(l, data, size_t(n) * 2);
    }
    try {
        CaptureChunkProcess();
    } catch (const std::exception& e) {
        haltWith(FailText + QString::fromLocal8Bit(e.what()));
    }
}

// Looks at four samples, not the whole chunk, at positions counted from 1: n = 1000 reads 250,
// 500, 750 and 1000. A position that rounds to 0 is skipped, so an empty chunk gives 0. Widening
// before abs lets -32768 become 32768.
int32_t CaptureEngine::probePeak(const std::vector<int16_t>& s, int64_t n) const
{
    int32_t peak = 0;
    for (const double f : {0.25, 0.5, 0.75, 1.0}) {
        const auto pos = int64_t(RoundHalfEven(double(n) * f));
        if (pos >= 1 && pos <= int64_t(s.size()))
            peak = std::max(peak, std::abs(int32_t(s[size_t(pos - 1)])));
    }
    return peak;
}

void CaptureEngine::CaptureChunkProcess()
{
    const int64_t n = CapturedFrames;
    const uint32_t colour = RecState == Recording ? BarRecording : BarReady;

    const int32_t peakL = probePeak(CapturedL, n);
    emit LevelMeterDraw(0, peakL, MeterHeight - peakL * double(MeterScale), colour);
    float level = float(peakL) / float(FullScale);
    if (RecChannels == 2) {
        const int32_t peakR = probePeak(CapturedR, n);
        emit LevelMeterDraw(1, peakR, MeterHeight - peakR * double(MeterScale), colour);
        level = std::max(level, float(peakR) / float(FullScale));
    }

    // Tested before this chunk is counted, so the stop comes with the first chunk after the limit
    // is reached. Elapsed time includes pauses.
    if (StopAfterRecfor && double(ElapsedSamples) / RecRate >= double(RecordTime))
        host_.RecordStop();

    if (RecState == Recording || RecState == Paused) {
        ElapsedSamples += n;
        emit DurationText(1, SecondsToTimeText(float(double(ElapsedSamples) / RecRate)));
        if (level >= Silenthreshold) {
            SilentSeconds = 0;
            // Comes before the write below, so once the host has resumed, the loud chunk that
            // ended the pause is itself recorded.
            if (RecState == Paused && ContinWhenNotSilen)
                host_.RecordContinue();
        } else if (RecState == Recording) {
            SilentSeconds += float(double(n) / RecRate);
            // Stopping takes precedence: with both options on, silence does not pause. 4410 quiet
            // frames at 44100 Hz count as 0.1 second.
            if (StopIfSilentfor) {
                if (SilentSeconds >= StopTime)
                    host_.RecordStop();
            } else if (PauseIfSilentfor && SilentSeconds >= PauseTime) {
                host_.RecordPause();
            }
        }
    }

    if (RecState == Recording && n > 0) {
        // A chunk that would pass the limit is left out whole, not cut to fit.
        if (ReservedSamples + RecordedSamples + n > MaxChannelSamples) {
            haltWith(LimitText);
            return;
        }
        const int64_t position = RecordedSamples + 1;
        try {
            CarrierL->BuffPut(int32_t(position), CapturedL.data(), n);
            if (RecChannels == 2)
                CarrierR->BuffPut(int32_t(position), CapturedR.data(), n);
        } catch (...) {
            // Keep the chunks written before this one, both channels alike.
            const auto keep = int32_t(std::max<int64_t>(RecordedSamples, 1));
            // If the right write fails after the left one succeeded, the left carrier is a chunk
            // longer, so both are cut to keep, which is 1 even when nothing was recorded yet.
            // CarrierR is null in mono.
            for (FileCarrBuffClass* c : {CarrierL.get(), CarrierR.get()})
                if (c && c->WaveINos > keep) {
                    // A failing trim is swallowed so that the rethrow below still reports the
                    // original write error.
                    try {
                        c->ReDimSize(keep, false);
                    } catch (...) {
                    }
                }
            throw;
        }
        RecordedSamples += n;
        emit DurationText(0, SecondsToTimeText(float(double(RecordedSamples) / RecRate)));
    }

    // Checked last, so recording starts with the chunk after this one. A start time of 3600
    // matches clock values from 3600 to 3601, so a chunk has to arrive within that second.
    if (RecState == Ready && StartRecordAt) {
        const float t = Clock();
        if (StartRecAtTime <= t && t <= StartRecAtTime + 1)
            host_.RecordStart();
    }
}

void CaptureEngine::haltWith(const QString& text)
{
    if (RecState == Recording || RecState == Paused)
        host_.RecordStop();
    host_.CaptureMessage(text);
}

// The previous carriers are released before new ones are built on store, and CarrierR stays null
// in mono. RecState changes last, so a throw while the carriers are made leaves it as it was.
void CaptureEngine::BeginRecording(WaveBlockMod& store)
{
    CarrierL.reset();
    CarrierR.reset();
    CarrierL = std::make_unique<FileCarrBuffClass>(store);
    CarrierL->SetBuffLength(CarrierWindow);
    if (RecChannels == 2) {
        CarrierR = std::make_unique<FileCarrBuffClass>(store);
        CarrierR->SetBuffLength(CarrierWindow);
    }
    RecordedSamples = 0;
    ElapsedSamples = 0;
    SilentSeconds = 0;
    RecState = Recording;
}

void CaptureEngine::ContinueRecording()
{
    // Left uncleared, the silence that caused a pause would still stand at PauseTime and the first
    // quiet chunk would pause again.
    SilentSeconds = 0;
    RecState = Recording;
}

void CaptureEngine::LevelMeterScaleSet(double scaleHeight, double scaleWidth)
{
    MeterHeight = int32_t(RoundHalfEven(scaleHeight));
    MeterScale = float(MeterHeight) / float(FullScale);
    MeterWidth = int32_t(RoundHalfEven(scaleWidth));
}

void CaptureEngine::SilenthresSliderScroll(int value, int maximum)
{
    Silenthreshold = float(value) / float(maximum);
}

int CaptureEngine::SilenthresSliderValue(int maximum) const
{
    return std::clamp(int(RoundHalfEven(double(Silenthreshold) * maximum)), 1, maximum);
}

int CaptureEngine::SilenceThresholdPointerTop(int meterTop, double meterScaleHeight, int arrowHeight) const
{
    // A higher threshold moves the arrow up: top 10, height 200, threshold 0.1 and arrow 8 give 10
    // + 200 - 20 - 4 + 2 = 188.
    return int(RoundHalfEven(meterTop + meterScaleHeight - meterScaleHeight * double(Silenthreshold)
                             - arrowHeight / 2.0 + 2));
}
