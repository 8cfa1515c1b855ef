/*
 * Carries out the play commands on the active document through the playback server. PlayControl
 * sends the tempos, checks for a document where the code needs one, and for the playing commands
 * settles a range that PlayRequestPrepare collects and hands over before the server is told to
 * start. The range, format and channel mode of the request are kept in globals, which replaying
 * and resending draw on. A command that runs to its end finishes with FitToolbar, which matches
 * the pause button to the server's state.
 */
#include "play_control/PlayControl.h"

#include "audio_io/DsPlayClass.h"
#include "audio_io/PlayControlState.h"
#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editing/SelectionStep.h"
#include "editor_window/CommandScope.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/Dialogs.h"
#include "platform/WaitCursor.h"
#include "shell/MotherFrm.h"
#include "shell/PictureButton.h"
#include "storage/FileMemoClass.h"

#include <QTimer>

#include <stdexcept>

int32_t PlayStartPos = 0;
int32_t PlayEndPos = 0;
// Both range ends are 1-based and inclusive, so the length is end - start + 1: frames 101 to 600
// make 500.
int32_t PlayLength = 0;
int32_t PlayBits = 0;
int32_t PlayRate = 0;
int32_t PlayMonkNo = 0;

namespace {

PictureButton* PlayButton(MotherFrm* window, int index)
{
    return window ? window->Button(QStringLiteral("PlayBtnPic"), index) : nullptr;
}

// After a hand-over the buttons that replay, stop and turn have something to act on.
void EnableReplayButtons(MotherFrm* window)
{
    // Button 2 stands for the whole group: when it is already enabled, the others are not touched.
    PictureButton* previous = PlayButton(window, 2);
    if (!previous || previous->isEnabled())
        return;
    for (int i : {2, 3, 5, 6})
        if (PictureButton* b = PlayButton(window, i))
            window->ButtonPictureEnabled(b, int16_t(i));
}

void FitToolbar(MotherFrm* window)
{
    // State 0 disables the pause button and 1 to 3 enable it, with the second picture for 3, the
    // state from which PlayCmdPauseContinue continues. Other values leave the toolbar as it is.
    // The position timer is started here but not stopped.
    const int32_t state = DsPlay->Server().PlayRunningDx7State();
    PictureButton* pause = PlayButton(window, 4);
    if (!pause)
        return;
    auto* timer = window->findChild<QTimer*>(QStringLiteral("PlayPosTimer"));
    if (state == 0) {
        window->ButtonPictureDisabled(pause, 4);
    } else if (state >= 1 && state <= 3) {
        if (timer)
            timer->start();
        window->ButtonPictureEnabled(pause, 4);
        const int look = state == 3 ? 1 : 0;
        if (PictureButton* pic = window->Button(QStringLiteral("PlayPauseBtnPic"), look))
            window->ButtonPictureChange(pause, 4, pic, int16_t(look));
    }
}

// Collects first..last of the active document in mode and hands it over. False when
// the range is too short to play (the request ends there).
bool PlayRequestPrepare(const ActiveDoc& doc, int32_t first, int32_t last, int32_t mode, MotherFrm* window)
{
    FileMemoClass& memo = *doc.memo;
    // A zero at either end stands for no range and selects the whole document.
    if (first == 0 || last == 0) {
        first = 1;
        last = memo.WavWaveINos;
    }
    PlayBits = memo.WavFmtBits;
    PlayRate = memo.WavFmtFreq;
    // Converted to double before the arithmetic, so neither the subtraction nor the division is
    // done in integers.
    const double seconds = (double(last) - double(first) + 1) / PlayRate;
    // Written as a negated test so that NaN is refused as well; a reversed range gives a negative
    // time and is refused too. At 44100 frames a second the shortest range accepted is 221 frames,
    // since 220 last just under 0.005 s.
    if (!(seconds >= 0.005)) {
        // The nested call stops what is playing and refits the toolbar, because the caller returns
        // on false without reaching its own FitToolbar.
        PlayControl(PlayCmdStop, 0, window);
        MsgBox(QStringLiteral("Too small to play"), vbOKOnly, QString::fromUtf8(ProgramTitle));
        return false;
    }
    // A one-channel document has no right channel, whatever the last request took.
    if (memo.WavFmtChannel == 1)
        mode = 1;

    WaitCursor wait;
    std::unique_ptr<BlockCarrBuffClass> a, b;
    memo.WaveCollectData_ForPlay(first, last, mode, a, b);
    const int32_t channels = mode == 0 ? memo.WavFmtChannel : 1;
    // Mode 0 sends both lists, mode 1 only a, and mode 2 only b, which then travels in the left
    // place as a single channel.
    std::unique_ptr<BlockCarrBuffClass> listL = mode == 2 ? std::move(b) : std::move(a);
    std::unique_ptr<BlockCarrBuffClass> listR = mode == 0 ? std::move(b) : nullptr;
    const int32_t length = last - first + 1;
    if (!DsPlay)
        throw std::runtime_error("The playback server is not running");
    if (!DsPlay->HandOver(PlayBits, channels, PlayRate, length, std::move(listL), std::move(listR)))
        throw std::runtime_error("The range could not be handed to the playback server");
    // Recorded only once the hand-over has succeeded: after an exception above, the previous range
    // and channel mode still stand. PlayChanMode is what the replay commands pass in as their
    // mode.
    PlayStartPos = first;
    PlayEndPos = last;
    PlayLength = length;
    PlayChanMode = mode;
    EnableReplayButtons(window);
    return true;
}

void StoreRangeAndShow(const ActiveDoc& doc, int32_t& first, int32_t& last)
{
    doc.rec->PlayFrom = first;
    doc.rec->PlayTo = last;
    if (doc.window) {
        doc.window->RefreshPlayScale();
        doc.window->RefreshScrollScale();
    }
    // Read back after the refresh, so the caller goes on with the range the record now holds.
    first = doc.rec->PlayFrom;
    last = doc.rec->PlayTo;
}

} // namespace

// Sends the lists already held in PlayBuffL and PlayBuffR, with the stored format and length,
// without collecting from the document. Throws when a list that the channel count calls for is
// missing.
void PlayBuffersResend(MotherFrm* window)
{
    if (!PlayBuffL || (PlayChannels == 2 && !PlayBuffR))
        throw std::runtime_error("There is nothing to play");
    // A right list left from a two-channel request must not go out with a one-channel one.
    if (PlayChannels != 2)
        PlayBuffR.reset();
    WaitCursor wait;
    if (!DsPlay->SendLists(PlayBits, PlayChannels, PlayRate, PlayLength, *PlayBuffL, PlayBuffR.get()))
        return;
    EnableReplayButtons(window);
}

void PlayControl(int32_t Code, int32_t Pos, MotherFrm* window)
{
    // Shut-down must not ask about the driver: the lists only have to go.
    if (Code == PlayCmdStopRelease && (SoundDriverState == 0 || !DsPlay || !DsPlay->Dll || DsPlay->ServerLost())) {
        PlayBuffL.reset();
        PlayBuffR.reset();
        return;
    }
    if (SoundDriverState == 0) {
        MsgBox(QStringLiteral("Put ON the Sound driver in Options box (Tools-Options menu) to play"), vbOKOnly,
               QStringLiteral("Play failed"));
        return;
    }
    if (!DsPlay)
        throw std::runtime_error("The playback server is not running");
    PlayDllProxy& server = DsPlay->Server();
    // The window's gear multiplies both tempos: 1.5 with gear 2 is sent as 3. Without a window the
    // tempos go unchanged. They are sent ahead of the command, so a start below already uses them.
    const float gear = window ? window->PlayGear : 1.0f;
    server.SetPlayTempoFor(float(TempoFor) * gear);
    server.SetPlayTempoRev(float(TempoRev) * gear);

    // For these codes a missing document ends the request without a message. The others go on with
    // whatever ActiveDocument returned.
    const bool needsDocument = Code == 1 || Code == 5 || (Code >= 10 && Code <= 14);
    const ActiveDoc doc = ActiveDocument();
    if (needsDocument && (!doc.slot || !doc.memo))
        return;

    switch (Code) {
    case PlayCmdPlay:
    case PlayCmdPlayRev: {
        PlayMonkNo = doc.slot;
        int32_t first = 0, last = 0, mode = 0;
        if (!SelectionForOperation(first, last, mode, 0, QStringLiteral("Play"))) {
            first = 1;
            last = doc.memo->WavWaveINos;
        }
        StoreRangeAndShow(doc, first, last);
        // A single position is a starting point, not a range. At frame 500 of 2000, forward play
        // takes 500 to 2000 and reverse play 1 to 500. This follows StoreRangeAndShow, so the
        // record keeps the point and not the widened range.
        if (first == last) {
            if (Code == PlayCmdPlay)
                last = doc.memo->WavWaveINos;
            else
                first = 1;
        }
        if (!PlayRequestPrepare(doc, first, last, mode, window))
            return;
        if (Code == PlayCmdPlay) {
            PlayDirection = 1;
            server.PlayAgain();
        } else {
            PlayDirection = -1;
            server.PlayAgainRev();
        }
        break;
    }
    case PlayCmdReplay:
    case PlayCmdReplayRev:
    case PlayCmdPlayAt:
    case PlayCmdPlayAtRev: {
        PlayMonkNo = doc.slot;
        int32_t first = doc.rec->PlayFrom;
        int32_t last = doc.rec->PlayTo;
        // Only PlayCmdReplayRev widens a point back to the start. The two commands that play at
        // Pos get the stretch from the point to the end, in either direction.
        if (first == last) {
            if (Code == PlayCmdReplayRev)
                first = 1;
            else
                last = doc.memo->WavWaveINos;
        }
        if (!PlayRequestPrepare(doc, first, last, PlayChanMode, window))
            return;
        PlayDirection = Code == PlayCmdReplay || Code == PlayCmdPlayAt ? 1 : -1;
        if (Code == PlayCmdReplay)
            server.PlayAgain();
        else if (Code == PlayCmdReplayRev)
            server.PlayAgainRev();
        else if (Code == PlayCmdPlayAt)
            server.PlayAtPos(Pos);
        else
            server.PlayAtPosRev(Pos);
        break;
    }
    // The document's range is not consulted here, and play starts forward whatever the last
    // direction was.
    case PlayCmdResend:
        PlayMonkNo = doc.slot;
        PlayBuffersResend(window);
        PlayDirection = 1;
        server.PlayAgain();
        break;
    case PlayCmdStop:
        server.StopPlay();
        break;
    case PlayCmdPauseContinue: {
        // States 1 and 2 can be paused and 3 continued; in any other state the command does
        // nothing to the server.
        const int32_t state = server.PlayRunningDx7State();
        if (state == 1 || state == 2) {
            server.PlayPause();
            server.UpdatePlayPosition();
        } else if (state == 3) {
            server.PlayContinue();
        }
        break;
    }
    case PlayCmdUTurn:
        // Zero means there is no direction to turn, and the command is ignored. Otherwise the sign
        // flips along with the server, so a second turn restores the first direction.
        if (PlayDirection != 0) {
            PlayDirection = -PlayDirection;
            server.PlayUTurn();
        }
        break;
    case PlayCmdStopRelease:
        // Playback is stopped before the lists are let go.
        server.StopPlay();
        PlayBuffL.reset();
        PlayBuffR.reset();
        break;
    default:
        break;
    }
    // The early returns above skip this step.
    FitToolbar(window);
}
