#include "program/ShutDown.h"

#include "program/ProgramServices.h"
#include "shell/MainWindowHost.h"

#include "audio_io/DsPlayClass.h"
#include "audio_io/PlayControlState.h"
#include "audio_io/SoundDriverSwitch.h"
#include "document/Monks.h"
#include "document/ProgramSettings.h"
#include "document/SettingsGlobals.h"
#include "editing/PrivateClipboard.h"
#include "platform/PrivateFolders.h"
#include "platform/Shell.h"
#include "platform/TermSignals.h"
#include "play_control/TempoFrm.h"
#include "program/DocumentSlots.h"
#include "shell/GuideMessages.h"
#include "shell/MotherFrm.h"
#include "storage/FileMemoClass.h"
#include "storage/STD1.h"
#include "storage/WaveBlockMod.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <exception>

#include <unistd.h>

namespace {

// The release's bound when a signal ends the process: a server that does not
// answer is killed after it.
constexpr int SignalReleaseMs = 1000;

std::unique_ptr<sys::HeldFolder> g_madeFolder;
int g_lockFd = -1;

void ProcessEnd(int code)
{
    if (const auto& end = program::Services().processEnd)
        return end(code);
    std::fflush(nullptr);
    ::_exit(code);
}

} // namespace

void WorkFolderMadeNote(std::unique_ptr<sys::HeldFolder> folder, int lockFd)
{
    g_madeFolder = std::move(folder);
    g_lockFd = lockFd;
}

void WorkFolderDelete()
{
    if (!g_madeFolder || AppTmpDir != g_madeFolder->Path())
        return;
    if (!g_madeFolder->RemoveWithEntries(sys::WorkFolderLockName)) {
        QThread::msleep(200);
        g_madeFolder->RemoveWithEntries(sys::WorkFolderLockName);
    }
    // Held until the folder is gone, so no other instance's clean-up takes it meanwhile.
    if (g_lockFd >= 0)
        ::close(g_lockFd);
    g_lockFd = -1;
}

// Only the server process and the files are touched, no window, document or loop:
// this runs inside whatever event loop is running, or inside exit().
static void ReleaseServerAndWorkFolder()
{
    if (DsPlay && DsPlay->Dll) {
        DsPlay->Dll->SetCallTimeout(SignalReleaseMs);
        DsPlay->Dll->Release();
    }
    // Block files queued for deletion go before their folder does.
    WaveBlockMod::Default().DeletesDrain();
    WorkFolderDelete();
}

void SignalShutDown(int signo)
{
    // Never returns into the loop it was called from, a modal dialog's or start-up's.
    ReleaseServerAndWorkFolder();
    EndBySignal(signo);
}

void ExitShutDown(int status)
{
    ReleaseServerAndWorkFolder();
    // What exit() runs next, the static objects' destructors, races the threads
    // still running (sound, D-Bus, block helpers) and can crash: end here instead.
    std::fflush(nullptr);
    ::_exit(status);
}

bool MotherFrmQueryUnload(MotherFrm& window)
{
    for (int32_t n = 1; n <= MonkCount; ++n) {
        if (!MonkInUse(n))
            continue;
        DocumentWindowClose(n);
        if (MonkInUse(n)) {
            DocumentWindowActivate(ActiveMonkNo);
            return false;
        }
    }

    window.MainWindowPlacement(MotherFrm::PlacementSave);
    UserGuideClose();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    window.hide();

    MainHost().PlayControl(6, 0);
    if (DsPlay && DsPlay->Dll) {
        try {
            DsPlay->ReleasePlayingFiles(false);
        } catch (const std::exception&) {
            // A server that cannot be reached holds nothing; the end goes on.
        }
    }
    // Dropped only once the server no longer reads their files.
    PlayBuffL.reset();
    PlayBuffR.reset();
    ClipboardReleaseOwn();
    if (SoundDriverState != 0 && DsPlay)
        SoundDriverSwitch(0);
    DsPlay.reset();
    if (TempoFrmShown)
        if (TempoFrm* tempo = TempoFrmOf(&window, false))
            tempo->close();

    for (int32_t n = 1; n <= MonkCount; ++n) {
        Monks[size_t(n)].FileMemo.reset();
        Monks[size_t(n)].EditorFrm = nullptr;
    }

    settings::SetBmVisible(BmVisible);
    settings::SetBmRemarkVis(BmRemarkVis);
    settings::SetFrqScaleVisible(FrqScaleVisible);
    settings::SetChannel(DefaultChannels);
    settings::SetBits(DefaultBits);
    settings::SetSamplingRate(DefaultSampleRate);
    settings::SetTempoFor(TempoFor);
    settings::SetTempoRev(TempoRev);
    settings::SetLastWaveDir(LastWaveDir);

    WaveBlockMod::Default().TmpFilesDeleteAll();
    WorkFolderDelete();
    HelpFileClear();
    QApplication::restoreOverrideCursor();
    ProcessEnd(ShutDownExitCode);
    return true;
}
