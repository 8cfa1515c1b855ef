#pragma once
// The recorder's states (Ready, Recording, Paused, back to Ready) and what each
// change shows: the Start, Pause/Continue and Stop buttons' captions, the status
// line and the two duration boxes ("Recorded Duration", "Total elapsed Dur."),
// whose recorded one carries " [P]" while paused. The user's buttons and the
// engine's own decisions (timed start, stops and pauses on silence) take the same
// way; what is shown goes through RecorderStateView, so no widgets are needed.

#include "recording/CaptureHost.h"

#include <QObject>
#include <QString>

#include <array>

class CaptureEngine;
class RecordingTake;
class FileMemoClass;

class RecorderStateView {
public:
    virtual ~RecorderStateView() = default;
    // The document recorded into; nullptr when it has gone.
    virtual FileMemoClass* TargetDocument() = 0;
    // Start against Pause and Stop, and the controls a recording must not change.
    virtual void ShowRecording(bool recording) = 0;
    virtual void EnableDone(bool on) = 0;
    virtual void ShowStartCaption(const QString& text) = 0;
    virtual void ShowPauseCaption(const QString& text) = 0;
    virtual void ShowStatus(const QString& text) = 0;
    // index 0 the recorded duration, 1 the total elapsed.
    virtual void ShowDuration(int index, const QString& text) = 0;
    virtual void Message(const QString& text) = 0;
};

class RecorderStateMachine : public QObject, public CaptureHost {
    Q_OBJECT
public:
    // engine may still be under construction: it is first used by a state change.
    RecorderStateMachine(CaptureEngine& engine, RecordingTake& take, RecorderStateView& view);

    // Shows the engine's durations from now on.
    void Connect();

    void RecordStart() override;
    void RecordStop() override;
    void RecordPause() override;
    void RecordContinue() override;
    void CaptureMessage(const QString& text) override;
    // The Pause/Continue button.
    void PauseOrContinue();

    const QString& Duration(int index) const { return durations_[size_t(index & 1)]; }

private:
    void showDuration(int index, const QString& text);

    CaptureEngine& engine_;
    RecordingTake& take_;
    RecorderStateView& view_;
    std::array<QString, 2> durations_{QStringLiteral("0.0"), QStringLiteral("0.0")};
};
