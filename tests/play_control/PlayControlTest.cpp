// The play-control dispatcher against the real playback server of this build,
// with SDL's disk driver: what the device received, silence stripped, is
// compared with what sox makes of the same sox-made file.

#include "PlayServerTest.h"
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

using namespace playtest;
using PlayControlTest = PlayServerTest;

TEST_F(PlayControlTest, PlaysWhatTheSelectionNames)
{
    constexpr int32_t N = 3000;
    struct Case {
        const char* name;
        // Selection ends are sample numbers counted from 1, both included, while sox's `trim`
        // takes a count to skip and a length. So 401 to 1600 becomes skip 400, keep 1200.
        int32_t code, selFrom, selTo;
        bool rightOnly;
        QStringList effects;
        int32_t direction, playFrom, playTo;
    };
    // Equal ends are a point, not a range of one sample. From 1001 forward, sox skips 1000 and
    // keeps the rest; backward it keeps samples 1 to 1001 and reverses them. The play range kept
    // for the point is still 1001 to 1001, whereas no selection at all stores the whole document,
    // 1 to 3000.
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
        // The right channel alone is chosen by clearing `SelBothChan` and setting `SelChan` to 2,
        // and the play must then report one channel instead of two.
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
    // The first play leaves its range in `PlayFrom` and `PlayTo` and its channel in the play
    // state. The two replays below depend on both, so the order of the three plays matters.
    const int32_t slot = SoxDoc(3000);
    Rec(slot).SelFrom = 401;
    Rec(slot).SelTo = 1600;
    Rec(slot).SelChan = 2;
    const QStringList range{q("trim"), q("400s"), q("1200s")};
    EXPECT_EQ(Played([] { PlayControl(1, 0); }), Sox(range, true));

    // With the selection cleared, samples 401 to 1600 can come only from the stored play range.
    // Code 12 replays them backward.
    Rec(slot).SelFrom = Rec(slot).SelTo = 0;
    EXPECT_EQ(Played([] { PlayControl(12, 0); }), Sox(range + QStringList{q("reverse")}, true));
    EXPECT_EQ(PlayDirection, -1);

    // Zero ends mean no play range, so code 11 plays forward from 1 to 3000, still on the right
    // channel.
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
    // Both screen hooks are replaced before `Load`, so the toolbar is laid out for the same screen
    // size on any machine.
    w.PlacementScreen = [] { return QRect(0, 0, 1280, 800); };
    w.Engine()->ScreenRect = [] { return QRect(0, 0, 1280, 800); };
    w.Load();
    PictureButton* pause = w.Button(q("PlayBtnPic"), 4);
    auto* timer = w.findChild<QTimer*>(q("PlayPosTimer"));
    ASSERT_TRUE(pause && timer);
    // Fetches a picture from the engine's normal store by key, so the pause button's present look
    // can be compared with its Pause and Continue pictures.
    const auto look = [&](const QString& key) { return w.Engine()->StoredPicture(ButtonPictureEngine::NormalStore, key); };

    // One second of sound at 44.1 kHz, which leaves time to pause, turn and stop before the play
    // ends by itself.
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
        // While playing, the button wears picture 0; once code 3 has paused the server, it wears
        // picture 1.
        EXPECT_EQ(look(q("PlayBtnPic4")), look(q("PlayPauseBtnPic0")));

        PlayControl(3, 0, &w);
        EXPECT_EQ(DsPlay->Dll->PlayRunningDx7State(), 3);
        EXPECT_TRUE(pause->isEnabled());
        EXPECT_EQ(look(q("PlayBtnPic4")), look(q("PlayPauseBtnPic1")));

        // The same code that did nothing before the first play now turns the direction from 1 to
        // -1, even though the server is paused.
        PlayControl(4, 0, &w);
        EXPECT_EQ(PlayDirection, -1);

        PlayControl(2, 0, &w);
        EXPECT_FALSE(pause->isEnabled());
    });
    // Each frame holds two samples, so a play that ran to its end would have given 88200.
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
    // The cursor code keeps this between ticks, so the test starts from 0 whatever an earlier test
    // left there.
    CursorMonkNo = 0;

    const int32_t slot = SoxDoc(44100);
    WaveEditor_Frm* frm = Rec(slot).EditorFrm;
    QWidget* left = frm->PlayPosShp(1);
    QWidget* right = frm->PlayPosShp(2);
    // A scale of 0 would put every sample at the left edge, and the position checks below would
    // prove nothing.
    ASSERT_GT(Rec(slot).XScale, 0);
    Played([&] {
        Rec(slot).SelBothChan = true;
        PlayControl(1, 0, &w);
        ASSERT_TRUE(timer->isActive());
        // Ticks are called by hand, so each check follows a known change of state instead of
        // waiting for the timer.
        PlayPosTimerTick(&w);
        EXPECT_EQ(left->x(), right->x());
        EXPECT_GE(left->x(), 0);
        EXPECT_LE(left->x(), frm->Wave_Pic(1)->width());
        EXPECT_FALSE(label->text().isEmpty());

        // The server runs past a range ending at sample 2: the cursor waits there.
        QDeadlineTimer started(10000);
        // The server must really have passed sample 2, or the tick would not show the cursor being
        // held back. The deadline keeps a server that never advances from hanging the test.
        while (DsPlay->Dll->PlayCurrentPosition() < 2 && !started.hasExpired())
            QThread::msleep(2);
        // Only the cursor's idea of the end is moved; the server plays on. Sample 2 lies one
        // sample to the right of the view's first, so the line belongs at one `XScale`, rounded.
        // The real end is put back afterwards for the later ticks.
        PlayEndPos = 2;
        PlayPosTimerTick(&w);
        EXPECT_EQ(left->x(), int(std::nearbyint(Rec(slot).XScale)));
        EXPECT_EQ(label->text(), SecondsToTimeText(float(2.0 / 44100)));
        PlayEndPos = 44100;

        // Mode 2 parks the left line at -2, just outside the picture, and leaves the right one in
        // view.
        PlayChanMode = 2;
        PlayPosTimerTick(&w);
        EXPECT_EQ(left->x(), -2) << "only the right channel plays";
        EXPECT_GE(right->x(), 0);
        PlayChanMode = 0;

        const int32_t viewFrom = Rec(slot).ViewFrom;
        // Moves the view ahead of the play position. This counts on the play not having reached
        // sample 44000 yet, which would bring the lines back into view.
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
    // The timer is started and the label filled so that the tick has something to undo.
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
    // Samples 101 to 320 are 220 in all, about 4.99 ms.
    Rec(slot).SelTo = 320;
    const std::vector<int16_t> refused = Played([] { PlayControl(1, 0); });
    EXPECT_TRUE(refused.empty());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, q("Too small to play"));
    // A refusal must come before any play state is set: no direction and no left buffer.
    EXPECT_EQ(PlayDirection, 0);
    EXPECT_FALSE(PlayBuffL);

    // One sample more makes 221, about 5.01 ms, which is enough. The count of boxes staying at 1
    // shows that no second message came.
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
    // Called outside `Played`, unlike the plays in the other tests, so the sound driver is still
    // off. The request must end in the box without naming a playing document.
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
    // The window's requests are only recorded here, not carried out. Space therefore leaves the
    // server paused, and the keys after it still find the same play position.
    MainHooks::PlayControl = [&](int32_t code, int32_t pos) { requests.emplace_back(code, pos); };
    std::vector<std::tuple<int32_t, int32_t, int64_t>> marks;
    EditorHooks::PlayTimeBookmarkKey = [&](int32_t slot, int32_t c, int64_t pos) { marks.emplace_back(slot, c, pos); };
    // The editor window learns through these hooks which document plays and where its play began;
    // they hand it the live values.
    EditorHooks::PlayMonkNo = [] { return PlayMonkNo; };
    EditorHooks::PlayStartPos = [] { return PlayStartPos; };
    ScriptedResponder boxes;

    // Two documents are open but only the second plays, so the same kind of key can be tried in a
    // window that does not.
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

        // The server counts from the start of what it was given, so the document position adds the
        // start: 500 samples into a play from 10001 is 10501. Being paused, it stays the same for
        // both keys.
        const int64_t expected = int64_t(PlayStartPos) + DsPlay->Dll->PlayCurrentPosition();
        QTest::keyClick(frm->Wave_Pic(1), '\\');
        QTest::keyClick(frm->Wave_Pic(1), Qt::Key_Backspace);
        // Backspace arrives as character code 8, and the backslash as its own character.
        EXPECT_EQ(marks, (std::vector<std::tuple<int32_t, int32_t, int64_t>>{{slot, '\\', expected}, {slot, 8, expected}}));
        EXPECT_TRUE(boxes.shown().empty());

        // The other document does not play: its window gives the message.
        boxes.answer(vbOK);
        QTest::keyClick(Rec(other).EditorFrm->Wave_Pic(1), ']');
        EXPECT_EQ(marks.size(), 2u);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_TRUE(boxes.shown()[0].text.startsWith(q("These hot keys")));
        // The stop asked for by Space was only recorded, so the paused play is ended here
        // directly.
        PlayControl(2, 0);
    });
    // This hook refers to the local `marks`, so it must not outlive the test; the other two are
    // cleared with it.
    EditorHooks::PlayTimeBookmarkKey = nullptr;
    EditorHooks::PlayMonkNo = nullptr;
    EditorHooks::PlayStartPos = nullptr;
}

// Codes 13 and 14 play the document's play range from the offset Pos on: forward
// to the range's end, or backward to its start.
TEST_F(PlayControlTest, PlayAtOffsetForward)
{
    const int32_t slot = SoxDoc(3000);
    Rec(slot).PlayFrom = 401;
    Rec(slot).PlayTo = 1600;
    PlayChanMode = 0;
    // The offset counts from 1, so 200 in a range starting at 401 is sample 600. Sox skips 599 and
    // keeps the 1001 samples from 600 to 1600.
    EXPECT_EQ(Played([] { PlayControl(13, 200); }), Sox({q("trim"), q("599s"), q("1001s")}, false));
    EXPECT_EQ(PlayDirection, 1);
    // The start stays that of the whole range, not the sample where the sound began.
    EXPECT_EQ(PlayStartPos, 401);
    EXPECT_EQ(PlayEndPos, 1600);
}

TEST_F(PlayControlTest, PlayAtOffsetBackward)
{
    const int32_t slot = SoxDoc(3000);
    Rec(slot).PlayFrom = 401;
    Rec(slot).PlayTo = 1600;
    PlayChanMode = 2;
    // Backward play begins at the same sample 600 and runs down to 401: sox skips 400, keeps 200
    // and reverses them.
    EXPECT_EQ(Played([] { PlayControl(14, 200); }), Sox({q("trim"), q("400s"), q("200s"), q("reverse")}, true));
    EXPECT_EQ(PlayDirection, -1);
    EXPECT_EQ(PlayChannels, 1) << "the channel of the last collected request";
}

} // namespace
