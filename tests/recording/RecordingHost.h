#pragma once
// A stand-in for the recorder window: makes the engine's state changes the way
// the window's RecordStart etc. do, and keeps the order of what it was asked.

#include "recording/CaptureEngine.h"
#include "storage/FileCarrBuffClass.h"

#include <QFile>
#include <QStringList>

#include <cstring>
#include <vector>

struct RecordingHost : CaptureHost {
    explicit RecordingHost(WaveBlockMod& s) : store(s) {}
    WaveBlockMod& store;
    CaptureEngine* engine = nullptr;
    QStringList calls;
    QStringList messages;

    void RecordStart() override { calls << "Start"; engine->BeginRecording(store); }
    void RecordStop() override { calls << "Stop"; engine->EndRecording(); }
    void RecordPause() override { calls << "Pause"; engine->PauseRecording(); }
    void RecordContinue() override { calls << "Continue"; engine->ContinueRecording(); }
    void CaptureMessage(const QString& text) override { messages << text; }
};

// The first count samples a carrier holds, read back from its file.
inline std::vector<int16_t> CarrierSamples(FileCarrBuffClass& c, int64_t count)
{
    QFile f(c.FileName1());
    std::vector<int16_t> s;
    if (!f.open(QIODevice::ReadOnly))
        return s;
    const QByteArray bytes = f.read(2 * count);
    s.resize(size_t(bytes.size() / 2));
    std::memcpy(s.data(), bytes.constData(), s.size() * 2);
    return s;
}
