#include "program/ShutDown.h"

#include "shell/MainWindowHost.h"

#include "audio_io/DsPlayClass.h"
#include "audio_io/PlayControlState.h"
#include "audio_io/SoundDriverSwitch.h"
#include "document/Monks.h"
#include "document/ProgramSettings.h"
#include "document/SettingsGlobals.h"
#include "platform/Shell.h"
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
#include <cstring>
#include <exception>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString g_madeFolder;

std::function<void(int)>& ProcessEnd()
{
    static std::function<void(int)> end = [](int code) {
        std::fflush(nullptr);
        ::_exit(code);
    };
    return end;
}

// Deletes every entry of dir that is not a folder; true when none is left.
bool DeleteFilesIn(const QString& dir)
{
    const QByteArray path = QFile::encodeName(dir);
    DIR* d = ::opendir(path.constData());
    if (!d)
        return true;
    bool allGone = true;
    const int fd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            allGone = false;
            continue;
        }
        if (::unlinkat(fd, name, 0) != 0)
            allGone = false;
    }
    ::closedir(d);
    return allGone;
}

} // namespace

void WorkFolderMadeNote(const QString& dir) { g_madeFolder = dir; }

void SetProcessEnd(std::function<void(int)> end)
{
    ProcessEnd() = end ? std::move(end) : [](int code) {
        std::fflush(nullptr);
        ::_exit(code);
    };
}

void WorkFolderDelete()
{
    if (g_madeFolder.isEmpty() || AppTmpDir != g_madeFolder)
        return;
    if (!DeleteFilesIn(AppTmpDir))
        QThread::msleep(200);
    ::rmdir(QFile::encodeName(AppTmpDir).constData());
    g_madeFolder.clear();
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
    if (SoundDriverState != 0 && DsPlay)
        SoundDriverSwitch(0);
    DsPlay.reset();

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
    ProcessEnd()(ShutDownExitCode);
    return true;
}
