#include "program/ProgramEditorHost.h"

#include "play_control/PlayControl.h"
#include "program/DocumentSlots.h"
#include "program/FileCommands.h"
#include "program/RecentFiles.h"
#include "program/SaveCommands.h"
#include "shell/MotherFrm.h"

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

int32_t ProgramEditorHost::PlayMonkNo() { return ::PlayMonkNo; }
int32_t ProgramEditorHost::PlayStartPos() { return ::PlayStartPos; }
