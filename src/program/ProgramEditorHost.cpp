#include "program/ProgramEditorHost.h"

#include "audio_io/PlayControlState.h"
#include "play_control/PlayControl.h"
#include "program/DocumentSlots.h"
#include "program/FileCommands.h"
#include "program/RecentFiles.h"
#include "program/SaveCommands.h"
#include "program/ProgramMainHost.h"
#include "shell/MotherFrm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

ProgramEditorHost& ProgramEditorHost::Instance()
{
    static ProgramEditorHost host;
    return host;
}

void ProgramEditorHost::OpenDroppedFile(const QString& path, int32_t& effect)
{
    effect = 0;
    if (MotherFrm* main = MainWindow(); main && FileCommands::Of(*main))
        FileCommands::Of(*main)->OpenDroppedFile(path, effect);
}

bool ProgramEditorHost::SaveOnClose(int32_t slot)
{
    int32_t savInd = 1; // the save dialog always shows
    return SaveLocal(savInd, slot);
}

void ProgramEditorHost::RecentFilesMenuRebuild() { LastFilesUpdate(QString()); }

void ProgramEditorHost::StopPlaybackOf(int32_t slot)
{
    // With the driver off nothing plays, and a stop would only raise its box.
    if (slot == 0 || slot != PlayMonkNo || SoundDriverState == 0)
        return;
    ProgramMainHost::Instance().PlayControl(PlayCmdStop, 0);
    if (MotherFrm* main = MainWindow())
        if (auto* timer = main->findChild<QTimer*>(QStringLiteral("PlayPosTimer")))
            timer->stop();
    // Events keep flowing while the server lets go; no user input meanwhile.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 400) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(10);
    }
}
