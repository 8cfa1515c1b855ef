/*
 * Carries out the main window's requests to the sound driver, the tempo and recorder windows and
 * the document windows. Playback calls catch std::exception here, so a failing driver ends in a
 * message box or a plain false, not in an exception inside the window code. Requests aimed at a
 * document go through WindowOf and do nothing when the slot has no window.
 */
#include "program/ProgramMainHost.h"

#include "audio_io/DsPlayClass.h"
#include "audio_io/PlayControlState.h"
#include "audio_io/SoundDriverSwitch.h"
#include "document/Monks.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/Dialogs.h"
#include "play_control/PlayControl.h"
#include "play_control/TempoFrm.h"
#include "recording/Recd_Frm.h"
#include "program/DocumentSlots.h"

#include <QApplication>

#include <exception>

namespace {

WaveEditor_Frm* WindowOf(int32_t slot)
{
    // The in-use test comes before the array access, so an unused slot gives null without its
    // record being read.
    return MonkInUse(slot) ? Monks[size_t(slot)].EditorFrm : nullptr;
}

} // namespace

ProgramMainHost& ProgramMainHost::Instance()
{
    static ProgramMainHost host;
    return host;
}

void ProgramMainHost::PlayControl(int32_t code, int32_t pos)
{
    try {
        ::PlayControl(code, pos, MainWindow());
    } catch (const std::exception& e) {
        // Qt stacks override cursors, so an interrupted request may leave several. All are removed
        // before the box, which would otherwise appear under a busy cursor.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        MsgBox(QString::fromUtf8(e.what()), vbOKOnly, QString::fromUtf8(ProgramTitle));
    }
}

void ProgramMainHost::LoopToServer(bool loopOn)
{
    try {
        if (DsPlay && DsPlay->Dll && !DsPlay->ServerLost())
            DsPlay->Dll->SetLoopPlayON(loopOn);
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbOKOnly, QString::fromUtf8(ProgramTitle));
    }
}

bool ProgramMainHost::DirectSoundPlaying()
{
    // Driver state 1 is required before the server is asked; a missing or lost server counts as
    // not playing.
    if (::SoundDriverState != 1 || !DsPlay || !DsPlay->Dll || DsPlay->ServerLost())
        return false;
    try {
        const int32_t state = DsPlay->Dll->PlayRunningDx7State();
        return state == 1 || state == 2;
    } catch (const std::exception&) {
        // A failed query is answered with false and no box, unlike the requests above.
        return false;
    }
}

void ProgramMainHost::TempoFrmShow() { ::TempoFrmShow(MainWindow()); }

bool ProgramMainHost::RecdFrmInitilizeForm()
{
    Recd_Frm* recorder = RecdFrmOf(MainWindow(), true);
    if (recorder->InitilizeForm())
        return true;
    // A recorder that could not be initialized is closed again, so no half-prepared window stays
    // behind.
    recorder->close();
    return false;
}

void ProgramMainHost::RecdFrmInitilizeDriver(int32_t which)
{
    if (Recd_Frm* recorder = RecdFrmOf(MainWindow(), false))
        recorder->InitilizeDriver(which);
}

void ProgramMainHost::RecdFrmShow()
{
    if (Recd_Frm* recorder = RecdFrmOf(MainWindow(), false)) {
        recorder->show();
        // Showing a window that is already open doesn't bring it forward, hence the raise and
        // activation.
        recorder->raise();
        recorder->activateWindow();
    }
}

void ProgramMainHost::SoundDriverSwitch(int16_t onOff) { ::SoundDriverSwitch(onOff); }

int32_t ProgramMainHost::SoundDriverState() { return ::SoundDriverState; }

void ProgramMainHost::DocumentSetObjectColors(int32_t slot)
{
    if (WaveEditor_Frm* w = WindowOf(slot))
        w->SetObjectColors();
}

void ProgramMainHost::DocumentRefreshWaveView(int32_t slot)
{
    if (WaveEditor_Frm* w = WindowOf(slot))
        w->Refresh_Wave_View();
}
