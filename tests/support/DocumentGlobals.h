#pragma once
// The program's globals as a fixture with real document windows starts from: no
// documents, the default new-document format, files in one folder and block files
// in another, the store's 64 MiB budget.

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "storage/STD1.h"
#include "storage/WaveBlockMod.h"

#include <QFileInfo>
#include <QString>

inline void DocumentGlobalsReset(const QString& filesDir, const QString& workDir)
{
    MonksReset();
    DefaultSampleRate = 22050;
    DefaultBits = 16;
    DefaultChannels = 1;
    LastWaveDir = filesDir;
    AppTmpDir = workDir;
    TempRootDir = QFileInfo(AppTmpDir).path();
    WaveBlockMod::Default().SetWorkDir(AppTmpDir);
    WaveBlockMod::Default().SetMemorySizeToUse(64 << 20);
}
