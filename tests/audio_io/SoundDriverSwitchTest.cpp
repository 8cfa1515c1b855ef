// The sound-driver switch against the real playback server, and what the editor
// does when that server dies or stops answering.

#include "ServerFixture.h"
#include "../support/ScriptedResponder.h"
#include "audio_io/AudioIoServices.h"
#include "platform/ServicesOverride.h"

#include "audio_io/SoundDriverSwitch.h"

#include <QSignalSpy>

#include <csignal>

namespace {

constexpr int32_t Rate = 8000;
// Sixty seconds at Rate, 8000 * 60 = 480000 samples, long enough that a play just started is still
// running when its state is asked.
constexpr int32_t Minute = Rate * 60;

// The driver is looked at from both sides: DriverOn reads the editor's own SoundDriverState, while
// ServerDriverOff learns the server's state from a hand-over. A test that checks both notices when
// the two disagree.
class SoundDriverSwitchTest : public ServerFixture {
protected:
    // The server's driver is off exactly when a hand-over reports it.
    bool ServerDriverOff()
    {
        // Statuses of earlier hand-overs are dropped first, or an old "Driver is Off" would be
        // found again. The hand-over itself must succeed with the driver on or off, and DsPlay
        // must already be started.
        views.statuses.clear();
        EXPECT_TRUE(DsPlay->HandOver(16, 1, Rate, Minute, SilenceList(Minute), nullptr));
        return views.statuses.contains(QStringLiteral("Driver is Off"));
    }
};

// Four line feeds part the five lines; the two in a row after the third line make the fourth one
// empty.
TEST(SoundDriverFailureText, IsTheFiveLinesJoinedByLineFeeds)
{
    EXPECT_EQ(SoundDriverFailureText(),
              QStringLiteral("There is an error initializing Sound Driver\n"
                             "Check whether another application is using sound driver exclusively.\n"
                             "If yes, put that off and then ON the Sound driver in Options window (Tools-Options menu).\n\n"
                             "Otherwise, if this problem persists you may need to reinstall SDL2 (package libsdl2-2.0-0) or Sound Card's Driver"));
}

class SoundDriverNoClientTest : public ClientFixture {};

// StartDsPlay is not called here, so DsPlay is empty, and the plain client fixture does not ask
// for a built server.
TEST_F(SoundDriverNoClientTest, SwitchWithoutAClientIsATrappedFailure)
{
    for (const int16_t value : {int16_t(-1), int16_t(0)}) {
        SCOPED_TRACE(value);
        // Starts from a state that counts as on, so the 0 expected below has to come from the
        // switch, when switching on as well as off.
        SoundDriverState = 2;
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        SoundDriverSwitch(value);
        EXPECT_EQ(SoundDriverState, 0);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("Playback server is not available"));
    }
}

TEST_F(SoundDriverSwitchTest, OnAndOffFollowTheServer)
{
    StartDsPlay();
    SoundDriverSwitch(-1);
    EXPECT_TRUE(DriverOn()) << SoundDriverState;
    EXPECT_FALSE(ServerDriverOff());

    SoundDriverSwitch(0);
    EXPECT_EQ(SoundDriverState, 0);
    EXPECT_TRUE(ServerDriverOff());

    // Switching on again is allowed and keeps the same server.
    const qint64 pid = DsPlay->Dll->ServerProcessId();
    SoundDriverSwitch(-1);
    EXPECT_TRUE(DriverOn());
    EXPECT_EQ(DsPlay->Dll->ServerProcessId(), pid);
}

TEST_F(SoundDriverSwitchTest, OtherValuesChangeNothing)
{
    StartDsPlay();
    // Each value is tried once from off and once from on, since a value that wrongly switched one
    // way would go unnoticed from the matching state.
    for (const int16_t value : {int16_t(1), int16_t(2), int16_t(-2), int16_t(100)}) {
        SCOPED_TRACE(value);
        SoundDriverSwitch(0);
        SoundDriverSwitch(value);
        EXPECT_EQ(SoundDriverState, 0);
        EXPECT_TRUE(ServerDriverOff());

        SoundDriverSwitch(-1);
        // On may be 1 or 2, so the state reached is kept and compared instead of a fixed number.
        const int32_t on = SoundDriverState;
        SoundDriverSwitch(value);
        EXPECT_EQ(SoundDriverState, on);
        EXPECT_FALSE(ServerDriverOff());
    }
}

// One way for switching on to fail: installSource and windowId set up what the window source
// answers, state and title are what must come out.
struct FailureCase {
    const char* name;
    bool installSource;
    int32_t windowId;
    int32_t state;
    QString title;
};

// Each failure shows the one box; its title is the failure's description, or the
// program's own title when the server answered the failure itself.
TEST_F(SoundDriverSwitchTest, FailuresShowTheBoxWithTheirTitle)
{
    // With no window the attempt ends with the state at 0 and a title naming the cause. With
    // window id -1 the server's own answer, -1, stays as the state, and the title is the
    // program's.
    const FailureCase cases[] = {
        {"no document window", true, 0, 0, QStringLiteral("No document window is open")},
        {"no window source installed", false, 4242, 0, QStringLiteral("No document window is open")},
        {"server answers -1", true, -1, -1, QString::fromLatin1(ProgramTitle)},
    };
    StartDsPlay();
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Switched on with a good window first, so the state expected below is the work of the
        // failing second switch and not left from the round before.
        SoundDriverSwitch(-1);
        ASSERT_TRUE(DriverOn());
        views.windowId = c.windowId;
        // Held in an optional so that the override lasts just for the failing call: the reset
        // below puts the window source back before the next round switches on.
        std::optional<ServicesOverride<AudioIoServices>> noWindow;
        if (!c.installSource)
            noWindow.emplace(audio_io::Services()), (*noWindow)->activeWindow = nullptr;

        ScriptedResponder boxes;
        boxes.answer(vbOK);
        SoundDriverSwitch(-1);
        noWindow.reset();
        views.windowId = 4242;

        EXPECT_EQ(SoundDriverState, c.state);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, SoundDriverFailureText());
        EXPECT_EQ(boxes.shown()[0].title, c.title);
        EXPECT_EQ(boxes.shown()[0].style, vbOKOnly);
    }
}

// A killed server: the next call fails at once, the driver counts as off, and
// switching on starts a new server that plays.
TEST_F(SoundDriverSwitchTest, KilledServerIsReplacedWhenSwitchingOn)
{
    DsPlayClass& ds = StartDsPlay();
    SoundDriverSwitch(-1);
    ASSERT_TRUE(DriverOn());
    ASSERT_TRUE(ds.HandOver(16, 1, Rate, Minute, TempFileList(Minute), nullptr));
    // Kept to show that losing the server does not release or replace the play buffer the editor
    // holds.
    BlockCarrBuffClass* const kept = PlayBuffL.get();
    QSignalSpy stopped(&ds, &DsPlayClass::ServerStopped);
    const qint64 first = ds.Dll->ServerProcessId();

    ASSERT_EQ(::kill(pid_t(first), SIGKILL), 0);
    // The loss is found by the call itself: state, signal and ServerLost are checked right after
    // it, with no event loop run by the test.
    EXPECT_THROW(ds.Dll->PlayAgain(), ServerGoneError);
    EXPECT_EQ(SoundDriverState, 0);
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_TRUE(ds.ServerLost());
    EXPECT_THROW(ds.Dll->PlayRunningDx7State(), ServerGoneError);
    EXPECT_EQ(stopped.count(), 1) << "the loss is reported once";
    EXPECT_EQ(PlayBuffL.get(), kept);

    // The same client object goes on with a new server, so ds stays valid, but the process id has
    // to be read again.
    SoundDriverSwitch(-1);
    ASSERT_TRUE(DriverOn()) << SoundDriverState;
    ASSERT_TRUE(ds.Dll);
    EXPECT_TRUE(ds.ConfigAccepted());
    const qint64 second = ds.Dll->ServerProcessId();
    EXPECT_NE(second, first);
    EXPECT_TRUE(IsRunningChild(second));
    EXPECT_FALSE(IsRunningChild(first));

    // Cleared so that last() below can only be a status of the hand-over to the new server.
    views.statuses.clear();
    ASSERT_TRUE(ds.HandOver(16, 1, Rate, Minute, TempFileList(Minute), nullptr));
    EXPECT_EQ(views.statuses.last(), QStringLiteral("Done"));
    ds.Dll->PlayAgain();
    EXPECT_EQ(ds.Dll->PlayRunningDx7State(), 1);
}

// Death is noticed without any call too, once the event loop runs.
TEST_F(SoundDriverSwitchTest, DeathIsReportedWithoutACall)
{
    DsPlayClass& ds = StartDsPlay();
    SoundDriverSwitch(-1);
    ASSERT_TRUE(DriverOn());
    // The spy is made before the kill so that the signal cannot come too early to be counted.
    QSignalSpy stopped(&ds, &DsPlayClass::ServerStopped);
    ASSERT_EQ(::kill(pid_t(ds.Dll->ServerProcessId()), SIGKILL), 0);
    ASSERT_TRUE(stopped.wait(30000));
    EXPECT_EQ(SoundDriverState, 0);
    EXPECT_TRUE(ds.ServerLost());
}

// A server that stops answering is given up after the call timeout and ended.
TEST_F(SoundDriverSwitchTest, ServerThatStopsAnsweringIsGivenUp)
{
    DsPlayClass& ds = StartDsPlay();
    SoundDriverSwitch(-1);
    ASSERT_TRUE(DriverOn());
    const qint64 pid = ds.Dll->ServerProcessId();
    ds.Dll->SetCallTimeout(300);
    // SIGSTOP leaves the process alive and its connection open, so the missing answer is the one
    // sign of trouble the call gets.
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);

    EXPECT_THROW(ds.Dll->PlayRunningDx7State(), ServerGoneError);
    EXPECT_EQ(SoundDriverState, 0);
    EXPECT_FALSE(ds.Dll->IsRunning());

    SoundDriverSwitch(-1);
    EXPECT_TRUE(DriverOn());
    EXPECT_NE(ds.Dll->ServerProcessId(), pid);
    // A merely stopped process would still be listed as a running child, so this holds only if the
    // old server was really ended.
    EXPECT_FALSE(IsRunningChild(pid));
}

// Switching off a lost server is a trapped failure like any other.
TEST_F(SoundDriverSwitchTest, SwitchingOffALostServerShowsTheBox)
{
    DsPlayClass& ds = StartDsPlay();
    SoundDriverSwitch(-1);
    ASSERT_EQ(::kill(pid_t(ds.Dll->ServerProcessId()), SIGKILL), 0);
    ScriptedResponder boxes;
    boxes.answer(vbOK);
    // No call is made between the kill and this switch, so the switch has to meet the loss itself
    // and turn it into a box instead of letting the error out.
    SoundDriverSwitch(0);
    EXPECT_EQ(SoundDriverState, 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("Playback server has stopped"));
    EXPECT_TRUE(ds.ServerLost()) << "only switching on starts a new server";
}

} // namespace
