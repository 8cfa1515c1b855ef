// The server client against the real playback server: start-up and
// configuration, the server's events, hand-over, releasing files, shut-down and
// the handshake.

#include "ServerFixture.h"
#include "../support/ScriptedResponder.h"
#include "audio_io/AudioIoServices.h"
#include "platform/ServicesOverride.h"

#include "audio_io/SoundDriverSwitch.h"

#include <QSignalSpy>

#include <csignal>
#include <functional>

namespace {

// Runs the playback client against a real server process and checks what it shows, plays and
// leaves behind. The usual path is StartDsPlay, SoundDriverSwitch(-1), HandOver, then PlayAgain,
// with PlayRunningDx7State telling the outcome: 0 idle, 1 playing, 2 playing in a loop. The
// client, the lists in play, their channel count, the driver state and the loop switch are shared
// globals. What reaches the user is caught by views, for statuses and pause changes, and by a
// ScriptedResponder, whose answer is queued before the call that opens the box.
constexpr int32_t Rate = 8000;
constexpr int32_t Minute = Rate * 60; // long enough never to end during a test

class DsPlayClassTest : public ServerFixture {};

TEST_F(DsPlayClassTest, CreationStartsAConfiguredServerThatSwitchesItsDriver)
{
    DsPlayClass& ds = StartDsPlay();
    ASSERT_TRUE(ds.Dll);
    EXPECT_TRUE(ds.ConfigAccepted());
    EXPECT_TRUE(IsRunningChild(ds.Dll->ServerProcessId()));

    // Its standard error goes to a private log in the work folder.
    const QFileInfo log(ds.Dll->ServerLogPath());
    EXPECT_EQ(log.absolutePath(), QFileInfo(work.path()).absoluteFilePath());
    // Masking with the group and other bits must leave nothing, so only the owner can read or
    // write the log.
    EXPECT_EQ(log.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    EXPECT_EQ(ds.Dll->PlayCurrentPosition(), 0);
    SoundDriverSwitch(-1);
    EXPECT_TRUE(DriverOn()) << SoundDriverState;
    EXPECT_EQ(ds.Dll->PlayRunningDx7State(), 0);
}

// Started in two steps, the server runs from the first and is connected and
// configured by the second, as a start in one step leaves it.
TEST_F(DsPlayClassTest, StartInTwoStepsEndsAsAStartInOne)
{
    // Set before the start, since the loop switch goes out with the configuration; the state 2 at
    // the end shows that a start in two steps sent it too.
    LoopOn = true;
    auto ds = std::make_unique<DsPlayClass>(Options(), DsPlayClass::StartLater{});
    // After the first step the child process exists, but there is no proxy to call it through.
    EXPECT_FALSE(ds->Dll);
    EXPECT_EQ(RunningChildren().size(), 1u);
    ds->FinishStart();
    ASSERT_TRUE(ds->Dll);
    EXPECT_TRUE(ds->ConfigAccepted());
    EXPECT_TRUE(IsRunningChild(ds->Dll->ServerProcessId()));
    EXPECT_EQ(QFileInfo(ds->Dll->ServerLogPath()).absolutePath(), QFileInfo(work.path()).absoluteFilePath());

    // The driver switch takes no client argument, so the finished client moves into the shared
    // DsPlay first; ds is empty from here on.
    DsPlay = std::move(ds);
    SoundDriverSwitch(-1);
    ASSERT_TRUE(DriverOn()) << SoundDriverState;
    ASSERT_TRUE(DsPlay->HandOver(16, 2, Rate, Minute, TempFileList(Minute), SilenceList(Minute)));
    DsPlay->Dll->PlayAgain();
    EXPECT_EQ(DsPlay->Dll->PlayRunningDx7State(), 2);
    DsPlay->Dll->StopPlay();
}

// A server started but never finished goes with its client.
TEST_F(DsPlayClassTest, UnfinishedStartLeavesNoServer)
{
    {
        DsPlayClass ds(Options(), DsPlayClass::StartLater{});
        EXPECT_EQ(RunningChildren().size(), 1u);
    }
    EXPECT_TRUE(RunningChildren().empty());
}

// A handshake refused at the finish leaves no server, as at a start in one step.
TEST_F(DsPlayClassTest, RefusedHandshakeAtTheFinishLeavesNoServer)
{
    DsPlayOptions options = Options();
    // This value gets the handshake refused, which shows only at FinishStart; the first step still
    // starts a server process.
    options.configValueForTest = 12345;
    DsPlayClass ds(options, DsPlayClass::StartLater{});
    ds.FinishStart();
    EXPECT_FALSE(ds.Dll);
    EXPECT_FALSE(ds.ConfigAccepted());
    EXPECT_TRUE(RunningChildren().empty());
}

// The loop switch reaches the server at creation: what it plays shows it.
TEST_F(DsPlayClassTest, LoopSwitchIsSentAtCreation)
{
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop);
        // Has to precede StartDsPlay, which is when the server learns of it.
        LoopOn = loop;
        DsPlayClass& ds = StartDsPlay();
        SoundDriverSwitch(-1);
        ASSERT_TRUE(DriverOn());
        ASSERT_TRUE(ds.HandOver(16, 2, Rate, Minute, TempFileList(Minute), SilenceList(Minute)));
        ds.Dll->PlayAgain();
        EXPECT_EQ(ds.Dll->PlayRunningDx7State(), loop ? 2 : 1);
        ds.Dll->StopPlay();
        // Ends this server, so the next round starts one that is configured afresh.
        DsPlay.reset();
    }
}

struct EventCase {
    const char* name;
    std::function<void(PlayDllProxy&)> call;
    QStringList statuses;
    QString boxText;
    QString boxTitle;
};

// Events the server raises inside a member have reached the views when the member returns.
TEST_F(DsPlayClassTest, ServerEventsArriveBeforeTheCallReturns)
{
    // The order matters: both cases share one server, and the first needs it to have had no
    // hand-over yet. The second calls the proxy directly, past HandOver and its lists.
    const std::vector<EventCase> cases = {
        {"play before any hand-over", [](PlayDllProxy& d) { d.PlayAgain(); },
         {QStringLiteral("Play Again - Failed")}, QStringLiteral("Not ready"), QStringLiteral("Do \"Play New\" first")},
        {"zero-length hand-over",
         [](PlayDllProxy& d) { d.WriteWaveMemo(16, 1, Rate, 0, {1, 0}, {0}, {}); },
         {QStringLiteral("Writing to Play Buffer"), QStringLiteral("Sound Buffer Failed")},
         QStringLiteral("Zero size wave found"), QStringLiteral("Play wave error")},
    };
    DsPlayClass& ds = StartDsPlay();
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        views.statuses.clear();
        ScriptedResponder boxes;
        // The answer is queued first because the box opens while the call is still running.
        boxes.answer(vbOK);
        c.call(*ds.Dll);
        // No event loop runs in the test between the call and this check, so a status delivered
        // late would be missing here and fail the test.
        EXPECT_EQ(views.statuses, c.statuses);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, c.boxText);
        EXPECT_EQ(boxes.shown()[0].title, c.boxTitle);
        EXPECT_EQ(boxes.shown()[0].style, vbOKOnly);
    }
}

struct MsgCase {
    const char* msg;
    const char* ttl;
    bool isStatus;
    const char* shownTitle;
};

TEST_F(DsPlayClassTest, OnlyExactS2IsAStatusEverythingElseAMessageBox)
{
    // A different case or a trailing blank already makes it a message box, an empty status text
    // still counts as a status, and a box without a title gets ProgramTitle.
    const MsgCase cases[] = {
        {"S2", "Playing", true, nullptr},
        {"S2", "", true, nullptr},
        {"s2", "Playing", false, "Playing"},
        {"S2 ", "Playing", false, "Playing"},
        {"Stop Play error", "Stop Play error", false, "Stop Play error"},
        {"Not ready", "", false, ProgramTitle},
    };
    DsPlayClass& ds = StartDsPlay();
    for (const MsgCase& c : cases) {
        SCOPED_TRACE(std::string(c.msg) + " / " + c.ttl);
        views.statuses.clear();
        ScriptedResponder boxes;
        if (!c.isStatus)
            boxes.answer(vbOK);
        ds.MsgBoxOb(QString::fromLatin1(c.msg), QString::fromLatin1(c.ttl));
        if (c.isStatus) {
            EXPECT_EQ(views.statuses, QStringList{QString::fromLatin1(c.ttl)});
            EXPECT_TRUE(boxes.shown().empty());
        } else {
            EXPECT_TRUE(views.statuses.isEmpty());
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text, QString::fromLatin1(c.msg));
            EXPECT_EQ(boxes.shown()[0].title, QString::fromLatin1(c.shownTitle));
            EXPECT_EQ(boxes.shown()[0].style, vbOKOnly);
        }
    }
}

TEST_F(DsPlayClassTest, StatusWithoutAViewInstalledIsDropped)
{
    DsPlayClass& ds = StartDsPlay();
    {
        // The override lives only in this block; inside it the status has nowhere to go and the
        // call must simply return.
        ServicesOverride services(audio_io::Services());
        services->playStatus = nullptr;
        ds.MsgBoxOb(QStringLiteral("S2"), QStringLiteral("Playing"));
    }
    EXPECT_TRUE(views.statuses.isEmpty());
}

TEST_F(DsPlayClassTest, HandOverReplacesTheListsOnlyAfterTheServerTookThem)
{
    DsPlayClass& ds = StartDsPlay();
    SoundDriverSwitch(-1);
    ASSERT_TRUE(DriverOn());

    auto left = TempFileList(Minute);
    auto right = SilenceList(Minute);
    // The lists are moved away below, so their addresses are kept to recognise them in the
    // globals.
    BlockCarrBuffClass* const l = left.get();
    BlockCarrBuffClass* const r = right.get();
    views.statuses.clear();
    ASSERT_TRUE(ds.HandOver(16, 2, Rate, Minute, std::move(left), std::move(right)));
    EXPECT_EQ(PlayBuffL.get(), l);
    EXPECT_EQ(PlayBuffR.get(), r);
    EXPECT_EQ(PlayChannels, 2);
    ASSERT_FALSE(views.statuses.isEmpty());
    EXPECT_EQ(views.statuses.first(), QStringLiteral("Writing to Play Buffer"));
    EXPECT_EQ(views.statuses.last(), QStringLiteral("Done"));

    // One channel: a second list given anyway is dropped, not kept.
    auto mono = SilenceList(Minute);
    BlockCarrBuffClass* const m = mono.get();
    // The mono hand-over replaces a stereo one, so PlayBuffR must also lose the list it held
    // before.
    ASSERT_TRUE(ds.HandOver(8, 1, Rate, Minute, std::move(mono), TempFileList(Minute)));
    EXPECT_EQ(PlayBuffL.get(), m);
    EXPECT_EQ(PlayBuffR, nullptr);
    EXPECT_EQ(PlayChannels, 1);
    ds.Dll->PlayAgain();
    EXPECT_EQ(ds.Dll->PlayRunningDx7State(), 1);
}

// Without a usable sound device the play panel still says "Play Failed"; a box
// gives SDL's reason and what to do, and the server's log keeps the reason.
TEST_F(DsPlayClassTest, PlayWithoutASoundDeviceSaysWhyInABoxAndTheLog)
{
    // Set before the start, because the server process takes over the environment as it is then.
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    DsPlayClass& ds = StartDsPlay();
    SoundDriverSwitch(-1);
    ASSERT_EQ(SoundDriverState, 2) << "the queue player is tried when the streaming one cannot start";
    ASSERT_TRUE(ds.HandOver(16, 1, Rate, Minute, TempFileList(Minute), nullptr));

    ScriptedResponder boxes;
    boxes.answer(vbOK);
    // Drops the statuses of the hand-over, so the last one seen belongs to PlayAgain.
    views.statuses.clear();
    ds.Dll->PlayAgain();
    ASSERT_FALSE(views.statuses.isEmpty());
    EXPECT_EQ(views.statuses.last(), QStringLiteral("Play Failed"));
    ASSERT_EQ(boxes.shown().size(), 1u);
    const QString text = boxes.shown()[0].text;
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("Play Failed"));
    EXPECT_TRUE(text.contains(QStringLiteral("no-such-driver"))) << "SDL names the driver it lacks: " << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Options"))) << text.toStdString();

    QFile log(ds.Dll->ServerLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("no-such-driver")));
    // The environment belongs to the whole test process, so the dummy driver goes back in for the
    // tests after this one.
    qputenv("SDL_AUDIODRIVER", "dummy");
}

TEST_F(DsPlayClassTest, FailedHandOverKeepsThePreviousLists)
{
    DsPlayClass& ds = StartDsPlay();
    SoundDriverSwitch(-1);
    ASSERT_TRUE(ds.HandOver(16, 1, Rate, Minute, TempFileList(Minute), nullptr));
    // Three failures of different kinds follow, a list that cannot be described, a refusal and a
    // lost server, and after each PlayBuffL must still be this list.
    BlockCarrBuffClass* const kept = PlayBuffL.get();

    {
        // A block held only in memory cannot be described for the server.
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        views.statuses.clear();
        // This failure is found on the editor's side: HandOver shows a box and returns false
        // instead of throwing.
        EXPECT_FALSE(ds.HandOver(16, 1, Rate, 1000, TempFileList(1000, false), nullptr));
        EXPECT_EQ(boxes.texts(), QStringLiteral("Error - Block should be written to file before converting"));
        EXPECT_TRUE(views.statuses.isEmpty()) << "nothing may reach the server";
        EXPECT_EQ(PlayBuffL.get(), kept);
    }

    {
        // The server refuses lists longer than the wave; it goes on running.
        QSignalSpy stopped(&ds, &DsPlayClass::ServerStopped);
        try {
            ds.HandOver(16, 1, Rate, 100, SilenceList(1000), nullptr);
            ADD_FAILURE() << "handed over";
        } catch (const ServerGoneError& e) {
            // Being gone is told apart from refusing: here the server has to survive.
            ADD_FAILURE() << e.what();
        } catch (const ServerError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Left list"))) << e.what();
        }
        EXPECT_EQ(PlayBuffL.get(), kept);
        EXPECT_TRUE(ds.Dll->IsRunning());
        EXPECT_EQ(stopped.count(), 0);
        EXPECT_TRUE(DriverOn());
    }

    // SIGKILL cannot be caught, so the server dies without a word to its client.
    ASSERT_EQ(::kill(pid_t(ds.Dll->ServerProcessId()), SIGKILL), 0);
    EXPECT_THROW(ds.HandOver(16, 2, Rate, 1000, SilenceList(1000), SilenceList(1000)), ServerGoneError);
    EXPECT_EQ(PlayBuffL.get(), kept);
    // The stereo attempt must leave no trace: still no right list and still one channel.
    EXPECT_EQ(PlayBuffR, nullptr);
    EXPECT_EQ(PlayChannels, 1);
}

struct ReleaseCase {
    int32_t channels;
    bool leftInPlace;
    bool rightInPlace;
    bool released;
};

// With onlyOriginal the server is asked only when a list it reads takes samples
// in place from a source file; the second list counts only for two channels.
TEST_F(DsPlayClassTest, ReleaseOnlyOriginalLooksAtTheListsInPlay)
{
    // The fourth case is the odd one: the right list reads in place, but with one channel it is
    // not played, so no release is due.
    const ReleaseCase cases[] = {
        {2, false, false, false}, {2, true, false, true}, {2, false, true, true},
        {1, false, true, false},  {1, true, false, true}, {1, false, false, false},
    };
    DsPlayClass& ds = StartDsPlay();
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " " << c.leftInPlace << " " << c.rightInPlace);
        // The globals are filled directly, without a hand-over, since the decision looks at them
        // and not at what the server holds.
        PlayBuffL = c.leftInPlace ? SourceFileList(100) : TempFileList(100);
        PlayBuffR = c.rightInPlace ? SourceFileList(100) : SilenceList(100);
        PlayChannels = c.channels;
        views.pauseDisabled = 0;
        ds.ReleasePlayingFiles(true);
        EXPECT_EQ(views.pauseDisabled, c.released ? 1 : 0);
        ds.ReleasePlayingFiles(false);
        // The unconditional release adds one in both outcomes: 1 becomes 2, 0 becomes 1.
        EXPECT_EQ(views.pauseDisabled, c.released ? 2 : 1);
    }
    // No lists at all: only the unconditional release asks the server.
    PlayBuffL.reset();
    PlayBuffR.reset();
    views.pauseDisabled = 0;
    ds.ReleasePlayingFiles(true);
    EXPECT_EQ(views.pauseDisabled, 0);
    ds.ReleasePlayingFiles(false);
    EXPECT_EQ(views.pauseDisabled, 1);
}

TEST_F(DsPlayClassTest, ReleasingOnlyOriginalFilesLeavesATemporaryOnlyPlayGoing)
{
    DsPlayClass& ds = StartDsPlay();
    SoundDriverSwitch(-1);
    ASSERT_TRUE(DriverOn());

    ASSERT_TRUE(ds.HandOver(16, 2, Rate, Minute, TempFileList(Minute), SilenceList(Minute)));
    ds.Dll->PlayAgain();
    ASSERT_EQ(ds.Dll->PlayRunningDx7State(), 1);
    // Only a temporary file and silence are in play, so the sound must go on.
    ds.ReleasePlayingFiles(true);
    EXPECT_EQ(ds.Dll->PlayRunningDx7State(), 1);
    EXPECT_EQ(views.pauseDisabled, 0);

    // Handed over while the first wave is still playing; this list reads a source file in place,
    // so the same release call now stops the play.
    ASSERT_TRUE(ds.HandOver(16, 1, Rate, Minute, SourceFileList(Minute), nullptr));
    ds.Dll->PlayAgain();
    ASSERT_EQ(ds.Dll->PlayRunningDx7State(), 1);
    BlockCarrBuffClass* const kept = PlayBuffL.get();
    ds.ReleasePlayingFiles(true);
    EXPECT_EQ(ds.Dll->PlayRunningDx7State(), 0);
    EXPECT_EQ(views.pauseDisabled, 1);
    EXPECT_EQ(PlayBuffL.get(), kept) << "the editor's own lists stay";
}

TEST_F(DsPlayClassTest, ReleasingFilesOfALostServerIsNoFailure)
{
    DsPlayClass& ds = StartDsPlay();
    ASSERT_EQ(::kill(pid_t(ds.Dll->ServerProcessId()), SIGKILL), 0);
    // A dead process holds no files open, so the goal is already met; the pause control is
    // switched off all the same. A client that got no server at all throws here instead, as
    // RefusedHandshakeLeavesNoServer checks.
    EXPECT_NO_THROW(ds.ReleasePlayingFiles(false));
    EXPECT_EQ(views.pauseDisabled, 1);
}

TEST_F(DsPlayClassTest, ReleaseAtShutDownEndsTheServer)
{
    StartDsPlay();
    SoundDriverSwitch(-1);
    const qint64 pid = DsPlay->Dll->ServerProcessId();
    ASSERT_TRUE(IsRunningChild(pid));
    SoundDriverSwitch(0);
    DsPlay.reset();
    EXPECT_FALSE(IsRunningChild(pid));
}

TEST_F(DsPlayClassTest, MembersAfterReleaseFailAsGone)
{
    DsPlayClass& ds = StartDsPlay();
    const qint64 pid = ds.Dll->ServerProcessId();
    // Has to listen before the release to prove that no loss is reported.
    QSignalSpy stopped(&ds, &DsPlayClass::ServerStopped);
    // Ends the process but leaves the proxy object in place, so the calls below still reach it,
    // and the state query fails with an exception.
    ds.Dll->Release();
    EXPECT_FALSE(IsRunningChild(pid));
    EXPECT_FALSE(ds.Dll->IsRunning());
    EXPECT_THROW(ds.Dll->PlayRunningDx7State(), ServerGoneError);
    EXPECT_EQ(stopped.count(), 0) << "a release is no loss";
}

// A server that refuses the handshake is dropped, and everything that needs it
// then fails as for a missing server.
TEST_F(DsPlayClassTest, RefusedHandshakeLeavesNoServer)
{
    DsPlayOptions options = Options();
    options.configValueForTest = 12345;
    DsPlayClass& ds = StartDsPlay(options);
    EXPECT_FALSE(ds.Dll);
    EXPECT_FALSE(ds.ConfigAccepted());
    EXPECT_TRUE(RunningChildren().empty());

    ScriptedResponder boxes;
    boxes.answer(vbOK);
    SoundDriverSwitch(-1);
    EXPECT_EQ(SoundDriverState, 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, SoundDriverFailureText());
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("Playback server is not available"));

    EXPECT_THROW(ds.ReleasePlayingFiles(false), ServerError);
    EXPECT_THROW(ds.HandOver(16, 1, Rate, 100, SilenceList(100), nullptr), ServerError);
}

} // namespace
