/*
 * Carries out each change of recording state in two halves: a call on the engine, and calls on the
 * view that make the window match. The last duration texts are kept in durations_, so the pause
 * mark can be added and removed without asking the engine. Connect() must be called before the
 * engine's durations arrive here.
 */
#include "recording/RecorderStateMachine.h"

#include "recording/CaptureEngine.h"
#include "recording/RecordingTake.h"
#include "storage/FileMemoClass.h"

#include <exception>

namespace {
// RecordPause() appends this and RecordStop() strips it, so both must use the same text.
const QString PausedMark = QStringLiteral(" [P]");
} // namespace

RecorderStateMachine::RecorderStateMachine(CaptureEngine& engine, RecordingTake& take, RecorderStateView& view)
    : engine_(engine), take_(take), view_(view)
{
}

void RecorderStateMachine::Connect()
{
    // Kept out of the constructor because connecting needs an engine that is fully built.
    connect(&engine_, &CaptureEngine::DurationText, this, &RecorderStateMachine::showDuration);
}

void RecorderStateMachine::showDuration(int index, const QString& text)
{
    // The mask keeps the index inside the array: 2 becomes 0 and 3 becomes 1.
    durations_[size_t(index & 1)] = text;
    view_.ShowDuration(index & 1, text);
}

void RecorderStateMachine::RecordStart()
{
    FileMemoClass* doc = view_.TargetDocument();
    if (!doc)
        return;
    view_.ShowRecording(true);
    // Reset comes before Reserve, otherwise silences marked in the previous recording would still
    // count against the room.
    take_.Reset();
    take_.Reserve(engine_, int64_t(doc->WavWaveINos));
    try {
        engine_.BeginRecording(doc->Store());
    } catch (const std::exception& e) {
        engine_.RecState = CaptureEngine::Ready;
        view_.ShowRecording(false);
        // Must follow ShowRecording(false), which in RecordingPanel enables Done, although nothing
        // was recorded.
        view_.EnableDone(false);
        view_.Message(QStringLiteral("Recording could not start: ") + QString::fromLocal8Bit(e.what()));
        return;
    }
    engine_.CapturedL.clear();
    engine_.CapturedR.clear();
    showDuration(0, QStringLiteral("0.0"));
    showDuration(1, QStringLiteral("0.0"));
    view_.ShowStatus(QStringLiteral("Now Recording"));
}

void RecorderStateMachine::RecordPause()
{
    engine_.PauseRecording();
    view_.ShowPauseCaption(QStringLiteral("Continue"));
    // "12.5" becomes "12.5 [P]", in the stored text as well as on screen.
    showDuration(0, durations_[0] + PausedMark);
    view_.ShowStatus(QStringLiteral("Recording Paused"));
}

// The recorded duration keeps its mark until the next chunk writes it.
void RecorderStateMachine::RecordContinue()
{
    engine_.ContinueRecording();
    view_.ShowPauseCaption(QStringLiteral("Pause"));
    view_.ShowStatus(QStringLiteral("Now Recording"));
}

void RecorderStateMachine::RecordStop()
{
    // Stopping from a pause must also undo what the pause showed. The mark is cut only if present,
    // since a later duration text may have replaced it.
    if (engine_.RecState == CaptureEngine::Paused) {
        QString t = durations_[0];
        if (t.endsWith(PausedMark))
            t.chop(PausedMark.size());
        showDuration(0, t);
        view_.ShowPauseCaption(QStringLiteral("Pause"));
    }
    engine_.EndRecording();
    view_.ShowRecording(false);
    view_.ShowStartCaption(QStringLiteral("Restart"));
    view_.ShowStatus(QStringLiteral("Recording Done"));
}

void RecorderStateMachine::CaptureMessage(const QString& text) { view_.Message(text); }

// In any other state, such as Ready, the button does nothing.
void RecorderStateMachine::PauseOrContinue()
{
    if (engine_.RecState == CaptureEngine::Recording)
        RecordPause();
    else if (engine_.RecState == CaptureEngine::Paused)
        RecordContinue();
}
