// The recorder's states with a stand-in for the window: what the buttons, the
// status line and the duration boxes show as the user and the engine change the
// state, and a start that cannot begin.

#include "recording/CaptureEngine.h"
#include "recording/RecorderStateMachine.h"
#include "recording/RecordingTake.h"
#include "storage/DocumentMarks.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include "../support/TempStore.h"

#include <gtest/gtest.h>

#include <array>

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

constexpr int Rate = 1000; // 100 frames a chunk

// The window as it stands.
struct Screen : RecorderStateView {
    FileMemoClass* doc = nullptr;
    bool recording = false;
    bool doneEnabled = true;
    QString startCaption = q("Start");
    QString pauseCaption = q("Pause");
    QString status = q("Ready");
    std::array<QString, 2> durations{q("0.0"), q("0.0")};
    QStringList messages;

    FileMemoClass* TargetDocument() override { return doc; }
    void ShowRecording(bool on) override
    {
        recording = on;
        doneEnabled = !on;
    }
    void EnableDone(bool on) override { doneEnabled = on; }
    void ShowStartCaption(const QString& text) override { startCaption = text; }
    void ShowPauseCaption(const QString& text) override { pauseCaption = text; }
    void ShowStatus(const QString& text) override { status = text; }
    void ShowDuration(int index, const QString& text) override { durations[size_t(index)] = text; }
    void Message(const QString& text) override { messages << text; }
};

struct Rig {
    TempStore temp;
    DocumentMarks slot;
    FileMemoClass doc{temp.store};
    RecordingTake take;
    Screen screen;
    RecorderStateMachine states{engine, take, screen};
    CaptureEngine engine{states};

    Rig()
    {
        doc.ThisMonkNo = 1;
        doc.AttachSlot(&slot);
        screen.doc = &doc;
        states.Connect();
        engine.SetFormat(16, Rate, 1);
        engine.LevelMeterScaleSet(100, 20);
        engine.Silenthreshold = 0.01f;
        engine.RecState = CaptureEngine::Ready;
    }
    void chunk(int16_t v)
    {
        const std::vector<int16_t> s(100, v);
        engine.ProcessDeviceChunk(reinterpret_cast<const uint8_t*>(s.data()), int64_t(s.size()) * 2);
    }
    static QString secs(double s) { return SecondsToTimeText(float(s)); }
};

// Paused by silence, continued by sound, paused by the user and stopped: the
// recorded duration carries " [P]" exactly while paused and loses it on Stop.
TEST(RecorderStates, PauseMarksTheRecordedDurationUntilRecordingResumesOrStops)
{
    Rig rig;
    rig.engine.PauseIfSilentfor = true;
    rig.engine.PauseTime = 0.2f;
    rig.engine.ContinWhenNotSilen = true;
    rig.states.RecordStart();
    EXPECT_TRUE(rig.screen.recording);
    EXPECT_FALSE(rig.screen.doneEnabled);
    EXPECT_EQ(rig.screen.status, q("Now Recording"));

    rig.chunk(5000);
    rig.chunk(0);
    rig.chunk(0); // reaches the pause time: not kept
    EXPECT_EQ(rig.engine.RecState, CaptureEngine::Paused);
    EXPECT_EQ(rig.screen.status, q("Recording Paused"));
    EXPECT_EQ(rig.screen.pauseCaption, q("Continue"));
    EXPECT_EQ(rig.screen.durations[0], Rig::secs(0.2) + q(" [P]"));
    rig.chunk(0); // paused: only the elapsed time goes on
    EXPECT_EQ(rig.screen.durations[0], Rig::secs(0.2) + q(" [P]"));
    EXPECT_EQ(rig.screen.durations[1], Rig::secs(0.4));

    rig.chunk(5000);
    EXPECT_EQ(rig.engine.RecState, CaptureEngine::Recording);
    EXPECT_EQ(rig.screen.status, q("Now Recording"));
    EXPECT_EQ(rig.screen.pauseCaption, q("Pause"));
    EXPECT_EQ(rig.screen.durations[0], Rig::secs(0.3));

    rig.states.PauseOrContinue();
    EXPECT_EQ(rig.screen.durations[0], Rig::secs(0.3) + q(" [P]"));
    rig.states.RecordStop();
    EXPECT_EQ(rig.engine.RecState, CaptureEngine::Ready);
    EXPECT_EQ(rig.screen.durations[0], Rig::secs(0.3));
    EXPECT_EQ(rig.screen.pauseCaption, q("Pause"));
    EXPECT_EQ(rig.screen.startCaption, q("Restart"));
    EXPECT_EQ(rig.screen.status, q("Recording Done"));
    EXPECT_FALSE(rig.screen.recording);
    EXPECT_TRUE(rig.screen.doneEnabled);
    EXPECT_EQ(rig.screen.messages, QStringList());
}

// Continue shows the mark until the next chunk writes the duration, and the
// Pause/Continue button does nothing while the recorder is only ready.
TEST(RecorderStates, PauseOrContinueFollowsTheState)
{
    Rig rig;
    rig.states.PauseOrContinue();
    EXPECT_EQ(rig.engine.RecState, CaptureEngine::Ready);
    EXPECT_EQ(rig.screen.status, q("Ready"));
    rig.states.RecordStart();
    rig.chunk(5000);
    rig.states.PauseOrContinue();
    EXPECT_EQ(rig.engine.RecState, CaptureEngine::Paused);
    rig.states.PauseOrContinue();
    EXPECT_EQ(rig.engine.RecState, CaptureEngine::Recording);
    EXPECT_EQ(rig.screen.durations[0], Rig::secs(0.1) + q(" [P]"));
    rig.chunk(5000);
    EXPECT_EQ(rig.screen.durations[0], Rig::secs(0.2));
}

// A new recording drops the last one's marks and reserves only the document.
TEST(RecorderStates, StartDropsTheLastTakesMarks)
{
    Rig rig;
    rig.doc.WavWaveINos = 5000;
    rig.take.SilenceMarkPos = {10};
    rig.take.SilenceMarkSecs = {2};
    rig.take.SilenceMarkSamples = 2000;
    rig.take.HotMarkFrom = {3};
    rig.take.HotMarkTo = {4};
    rig.engine.ReservedSamples = 7000;
    rig.states.RecordStart();
    EXPECT_TRUE(rig.take.SilenceMarkPos.empty());
    EXPECT_TRUE(rig.take.SilenceMarkSecs.empty());
    EXPECT_EQ(rig.take.SilenceMarkSamples, 0);
    EXPECT_TRUE(rig.take.HotMarkFrom.empty());
    EXPECT_TRUE(rig.take.HotMarkTo.empty());
    EXPECT_EQ(rig.engine.ReservedSamples, 5000);
    EXPECT_EQ(rig.screen.durations, (std::array<QString, 2>{q("0.0"), q("0.0")}));
}

TEST(RecorderStates, StartWithTheDocumentGoneChangesNothing)
{
    Rig rig;
    rig.screen.doc = nullptr;
    rig.take.SilenceMarkPos = {10};
    rig.states.RecordStart();
    EXPECT_EQ(rig.engine.RecState, CaptureEngine::Ready);
    EXPECT_FALSE(rig.screen.recording);
    EXPECT_EQ(rig.screen.status, q("Ready"));
    EXPECT_EQ(rig.take.SilenceMarkPos.size(), 1u);
}

// The recording's file cannot be made: back to ready, Done off, and why.
TEST(RecorderStates, StartThatCannotMakeItsFileReturnsToReady)
{
    Rig rig;
    rig.temp.store.SetWorkDir(rig.temp.path(q("gone")));
    rig.states.RecordStart();
    EXPECT_EQ(rig.engine.RecState, CaptureEngine::Ready);
    EXPECT_FALSE(rig.screen.recording);
    EXPECT_FALSE(rig.screen.doneEnabled);
    EXPECT_EQ(rig.screen.status, q("Ready"));
    ASSERT_EQ(rig.screen.messages.size(), 1);
    EXPECT_TRUE(rig.screen.messages[0].startsWith(q("Recording could not start: "))) << rig.screen.messages[0].toStdString();
}

} // namespace
