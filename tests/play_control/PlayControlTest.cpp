// The play-control dispatcher against the real playback server of this build,
// with SDL's disk driver: what the device received, silence stripped, is
// compared with what sox makes of the same sox-made file.

#include "audio_io/DsPlayClass.h"
#include "audio_io/PlayViews.h"
#include "audio_io/PlayControlState.h"
#include "audio_io/SoundDriverSwitch.h"
#include "platform/Dialogs.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/MotherFrm.h"
#include "shell/PictureButton.h"
#include "play_control/PlayControl.h"
#include "play_control/PlayCursor.h"
#include "storage/Numbers.h"
#include "storage/STD1.h"

#include "../editor_window/EditorFixture.h"
#include "../support/InPlaceDocs.h"
#include "../support/LongPaths.h"
#include "../support/ScriptedMainHost.h"
#include "../support/ScriptedResponder.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <tuple>
#include <utility>
#include <vector>

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// The sound driver asks for a document window to attach to.
struct OneWindow : ActiveWindowSource {
    OneWindow() { previous = SetActiveWindowSource(this); }
    ~OneWindow() override { SetActiveWindowSource(previous); }
    int32_t ActiveDocumentWindowId() override { return 4242; }
    ActiveWindowSource* previous = nullptr;
};

class PlayControlTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        savedTmp_ = AppTmpDir;
        AppTmpDir = t.dir.path();
        PlayDirection = PlayChanMode = PlayMonkNo = 0;
        PlayStartPos = PlayEndPos = PlayLength = 0;
    }
    void TearDown() override
    {
        DsPlay.reset();
        PlayBuffL.reset();
        PlayBuffR.reset();
        SoundDriverState = 0;
        AppTmpDir = savedTmp_;
        EditorTest::TearDown();
    }

    // A stereo sox file of frames at rate, read in place into an active document
    // with its window. Never zero, so the device's silence can be told from it.
    int32_t SoxDoc(int32_t frames, int32_t rate = 44100)
    {
        wav_ = t.path(q("in%1.wav").arg(++sources_));
        EXPECT_TRUE(RunTool(q("sox"), {q("-D"), q("-R"), q("-r"), QString::number(rate), q("-c"), q("2"), q("-n"),
                                       q("-b"), q("16"), wav_, q("synth"), QString::number(frames) + q("s"),
                                       q("sine"), q("300"), q("sine"), q("500"), q("vol"), q("0.8"), q("dcshift"),
                                       q("0.05")}));
        const int32_t slot = NewDoc(2, 16, rate);
        loadInPlace(Doc(slot), wav_, 700);
        OpenWindow(slot);
        ActiveMonkNo = slot;
        return slot;
    }

    // sox's frames of the file after the effects, as the device gets them.
    std::vector<int16_t> Sox(const QStringList& effects, bool oneChannel)
    {
        QByteArray raw;
        QStringList args{q("-D"), wav_, q("-t"), q("raw"), q("-e"), q("signed"), q("-b"), q("16"), q("-L"), q("-")};
        if (oneChannel)
            args << q("remix") << q("2");
        EXPECT_TRUE(RunTool(q("sox"), args + effects, &raw));
        return Int16sOf(raw);
    }

    // Runs the request against a fresh server and device; the samples it played.
    std::vector<int16_t> Played(const std::function<void()>& request)
    {
        const QString device = t.path(q("device%1.raw").arg(++devices_));
        EnvOverride driver("SDL_AUDIODRIVER", QByteArray("disk"));
        EnvOverride output("SDL_DISKAUDIOFILE", QFile::encodeName(device));
        EnvOverride pace("SDL_DISKAUDIODELAY", QByteArray("4"));
        DsPlay = std::make_unique<DsPlayClass>();
        SoundDriverSwitch(-1);
        EXPECT_NE(SoundDriverState, 0);
        request();
        QDeadlineTimer guard(30000);
        while (DsPlay->Dll->PlayRunningDx7State() != 0 && !guard.hasExpired()) {
            QApplication::processEvents();
            QThread::msleep(5);
        }
        EXPECT_EQ(DsPlay->Dll->PlayRunningDx7State(), 0) << "play did not end";
        // Closing the device completes its file.
        SoundDriverSwitch(0);
        DsPlay.reset();
        std::vector<int16_t> played = Int16sOf(ReadAllBytes(device));
        played.erase(std::remove(played.begin(), played.end(), int16_t(0)), played.end());
        return played;
    }

    OneWindow window_;
    QString wav_;
    QString savedTmp_;
    int devices_ = 0;
    int sources_ = 0;
};

TEST_F(PlayControlTest, PlaysWhatTheSelectionNames)
{
    constexpr int32_t N = 3000;
    struct Case {
        const char* name;
        int32_t code, selFrom, selTo;
        bool rightOnly;
        QStringList effects;
        int32_t direction, playFrom, playTo;
    };
    const std::vector<Case> cases = {
        {"no selection", 1, 0, 0, false, {}, 1, 1, N},
        {"range", 1, 401, 1600, false, {q("trim"), q("400s"), q("1200s")}, 1, 401, 1600},
        {"range reversed", 10, 401, 1600, false, {q("trim"), q("400s"), q("1200s"), q("reverse")}, -1, 401, 1600},
        {"point forward", 1, 1001, 1001, false, {q("trim"), q("1000s")}, 1, 1001, 1001},
        {"point reversed", 10, 1001, 1001, false, {q("trim"), q("0s"), q("1001s"), q("reverse")}, -1, 1001, 1001},
        {"right channel", 1, 401, 1600, true, {q("trim"), q("400s"), q("1200s")}, 1, 401, 1600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t slot = SoxDoc(N);
        Rec(slot).SelFrom = c.selFrom;
        Rec(slot).SelTo = c.selTo;
        Rec(slot).SelBothChan = !c.rightOnly;
        Rec(slot).SelChan = c.rightOnly ? 2 : 0;
        const std::vector<int16_t> played = Played([&] { PlayControl(c.code, 0); });
        EXPECT_EQ(played, Sox(c.effects, c.rightOnly));
        EXPECT_EQ(PlayDirection, c.direction);
        EXPECT_EQ(Rec(slot).PlayFrom, c.playFrom);
        EXPECT_EQ(Rec(slot).PlayTo, c.playTo);
        EXPECT_EQ(PlayMonkNo, slot);
        EXPECT_EQ(PlayChannels, c.rightOnly ? 1 : 2);
    }
}

// Replays take the document's play range and the channel of the last collected
// request; no play range plays the whole document.
TEST_F(PlayControlTest, ReplaysThePlayRangeOnTheLastChannel)
{
    const int32_t slot = SoxDoc(3000);
    Rec(slot).SelFrom = 401;
    Rec(slot).SelTo = 1600;
    Rec(slot).SelChan = 2;
    const QStringList range{q("trim"), q("400s"), q("1200s")};
    EXPECT_EQ(Played([] { PlayControl(1, 0); }), Sox(range, true));

    Rec(slot).SelFrom = Rec(slot).SelTo = 0;
    EXPECT_EQ(Played([] { PlayControl(12, 0); }), Sox(range + QStringList{q("reverse")}, true));
    EXPECT_EQ(PlayDirection, -1);

    Rec(slot).PlayFrom = Rec(slot).PlayTo = 0;
    EXPECT_EQ(Played([] { PlayControl(11, 0); }), Sox({}, true));
    EXPECT_EQ(PlayDirection, 1);
    EXPECT_EQ(PlayStartPos, 1);
    EXPECT_EQ(PlayEndPos, 3000);
}

// The play toolbar follows the server after each request: Pause/Continue only
// while something plays or is paused, in the look of what it would do, with the
// position timer running; the replay buttons once something was handed over.
TEST_F(PlayControlTest, ToolbarFollowsTheServer)
{
    MotherFrm w;
    w.PlacementScreen = [] { return QRect(0, 0, 1280, 800); };
    w.Engine()->ScreenRect = [] { return QRect(0, 0, 1280, 800); };
    w.Load();
    PictureButton* pause = w.Button(q("PlayBtnPic"), 4);
    auto* timer = w.findChild<QTimer*>(q("PlayPosTimer"));
    ASSERT_TRUE(pause && timer);
    const auto look = [&](const QString& key) { return w.Engine()->StoredPicture(ButtonPictureEngine::NormalStore, key); };

    const int32_t slot = SoxDoc(44100);
    Rec(slot).SelBothChan = true;
    const std::vector<int16_t> played = Played([&] {
        PlayControl(4, 0, &w);
        EXPECT_EQ(PlayDirection, 0) << "nothing to turn before the first play";
        EXPECT_FALSE(pause->isEnabled());

        PlayControl(1, 0, &w);
        for (int i = 2; i <= 6; ++i)
            EXPECT_TRUE(w.Button(q("PlayBtnPic"), i)->isEnabled()) << i;
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(look(q("PlayBtnPic4")), look(q("PlayPauseBtnPic0")));

        PlayControl(3, 0, &w);
        EXPECT_EQ(DsPlay->Dll->PlayRunningDx7State(), 3);
        EXPECT_TRUE(pause->isEnabled());
        EXPECT_EQ(look(q("PlayBtnPic4")), look(q("PlayPauseBtnPic1")));

        PlayControl(4, 0, &w);
        EXPECT_EQ(PlayDirection, -1);

        PlayControl(2, 0, &w);
        EXPECT_FALSE(pause->isEnabled());
    });
    EXPECT_LT(played.size(), 2u * 44100) << "stopped before the end";
}

// The cursor lines and the time label follow the server while it plays, never past
// the end of the range, hidden outside the view; a stopped or lost server parks them
// and stops the timer.
TEST_F(PlayControlTest, CursorFollowsThePlay)
{
    MotherFrm w;
    w.PlacementScreen = [] { return QRect(0, 0, 1280, 800); };
    w.Engine()->ScreenRect = [] { return QRect(0, 0, 1280, 800); };
    w.Load();
    auto* timer = w.findChild<QTimer*>(q("PlayPosTimer"));
    auto* label = w.findChild<QLabel*>(q("PlayPosLbl"));
    ASSERT_TRUE(timer && label);
    CursorMonkNo = 0;

    const int32_t slot = SoxDoc(44100);
    WaveEditor_Frm* frm = Rec(slot).EditorFrm;
    QWidget* left = frm->PlayPosShp(1);
    QWidget* right = frm->PlayPosShp(2);
    ASSERT_GT(Rec(slot).XScale, 0);
    Played([&] {
        Rec(slot).SelBothChan = true;
        PlayControl(1, 0, &w);
        ASSERT_TRUE(timer->isActive());
        PlayPosTimerTick(&w);
        EXPECT_EQ(left->x(), right->x());
        EXPECT_GE(left->x(), 0);
        EXPECT_LE(left->x(), frm->Wave_Pic(1)->width());
        EXPECT_FALSE(label->text().isEmpty());

        // The server runs past a range ending at sample 2: the cursor waits there.
        QDeadlineTimer started(10000);
        while (DsPlay->Dll->PlayCurrentPosition() < 2 && !started.hasExpired())
            QThread::msleep(2);
        PlayEndPos = 2;
        PlayPosTimerTick(&w);
        EXPECT_EQ(left->x(), int(std::nearbyint(Rec(slot).XScale)));
        EXPECT_EQ(label->text(), SecondsToTimeText(float(2.0 / 44100)));
        PlayEndPos = 44100;

        PlayChanMode = 2;
        PlayPosTimerTick(&w);
        EXPECT_EQ(left->x(), -2) << "only the right channel plays";
        EXPECT_GE(right->x(), 0);
        PlayChanMode = 0;

        const int32_t viewFrom = Rec(slot).ViewFrom;
        Rec(slot).ViewFrom = 44000;
        PlayPosTimerTick(&w);
        EXPECT_EQ(left->x(), -2);
        EXPECT_EQ(right->x(), -2);
        EXPECT_FALSE(label->text().isEmpty()) << "the time still counts";
        Rec(slot).ViewFrom = viewFrom;

        PlayControl(2, 0, &w);
        PlayPosTimerTick(&w);
        EXPECT_FALSE(timer->isActive());
        EXPECT_TRUE(label->text().isEmpty());
        EXPECT_EQ(left->x(), -2);
    });

    // The server is gone: one tick stops the timer and clears the label.
    timer->start();
    label->setText(q("0:00:01.00"));
    PlayPosTimerTick(&w);
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(label->text().isEmpty());
}

// 220 samples at 44.1 kHz last less than 5 ms: refused, nothing handed over.
TEST_F(PlayControlTest, TooSmallToPlayBelowFiveMilliseconds)
{
    ScriptedResponder boxes;
    boxes.answer(vbOK);
    const int32_t slot = SoxDoc(1000);
    Rec(slot).SelBothChan = true;
    Rec(slot).SelFrom = 101;
    Rec(slot).SelTo = 320;
    const std::vector<int16_t> refused = Played([] { PlayControl(1, 0); });
    EXPECT_TRUE(refused.empty());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, q("Too small to play"));
    EXPECT_EQ(PlayDirection, 0);
    EXPECT_FALSE(PlayBuffL);

    Rec(slot).SelTo = 321;
    const std::vector<int16_t> played = Played([] { PlayControl(1, 0); });
    EXPECT_EQ(played, Sox({q("trim"), q("100s"), q("221s")}, false));
    EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST_F(PlayControlTest, DriverOffRefusesWithABox)
{
    ScriptedResponder boxes;
    boxes.answer(vbOK);
    SoxDoc(1000);
    PlayControl(1, 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, q("Put ON the Sound driver in Options box (Tools-Options menu) to play"));
    EXPECT_EQ(boxes.shown()[0].title, q("Play failed"));
    EXPECT_EQ(PlayMonkNo, 0);
}

TEST_F(PlayControlTest, KeysWhilePausedStopAndMarkAtThePlayPosition)
{
    ScriptedMainHost mainHost;
    std::vector<std::pair<int32_t, int32_t>> requests;
    MainHooks::PlayControl = [&](int32_t code, int32_t pos) { requests.emplace_back(code, pos); };
    std::vector<std::tuple<int32_t, int32_t, int64_t>> marks;
    EditorHooks::PlayTimeBookmarkKey = [&](int32_t slot, int32_t c, int64_t pos) { marks.emplace_back(slot, c, pos); };
    EditorHooks::PlayMonkNo = [] { return PlayMonkNo; };
    EditorHooks::PlayStartPos = [] { return PlayStartPos; };
    ScriptedResponder boxes;

    const int32_t other = SoxDoc(44100);
    const int32_t slot = SoxDoc(44100);
    Rec(slot).SelBothChan = true;
    Rec(slot).SelFrom = 10001;
    Rec(slot).SelTo = 40000;
    WaveEditor_Frm* frm = Rec(slot).EditorFrm;
    Played([&] {
        PlayControl(1, 0);
        PlayControl(3, 0);
        ASSERT_EQ(DsPlay->Dll->PlayRunningDx7State(), 3);
        ASSERT_EQ(PlayStartPos, 10001);

        QTest::keyClick(frm->Wave_Pic(1), Qt::Key_Space);
        EXPECT_EQ(requests, (std::vector<std::pair<int32_t, int32_t>>{{2, 0}})) << "Space while paused stops";

        const int64_t expected = int64_t(PlayStartPos) + DsPlay->Dll->PlayCurrentPosition();
        QTest::keyClick(frm->Wave_Pic(1), '\\');
        QTest::keyClick(frm->Wave_Pic(1), Qt::Key_Backspace);
        EXPECT_EQ(marks, (std::vector<std::tuple<int32_t, int32_t, int64_t>>{{slot, '\\', expected}, {slot, 8, expected}}));
        EXPECT_TRUE(boxes.shown().empty());

        // The other document does not play: its window gives the message.
        boxes.answer(vbOK);
        QTest::keyClick(Rec(other).EditorFrm->Wave_Pic(1), ']');
        EXPECT_EQ(marks.size(), 2u);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_TRUE(boxes.shown()[0].text.startsWith(q("These hot keys")));
        PlayControl(2, 0);
    });
    EditorHooks::PlayTimeBookmarkKey = nullptr;
    EditorHooks::PlayMonkNo = nullptr;
    EditorHooks::PlayStartPos = nullptr;
}

} // namespace
