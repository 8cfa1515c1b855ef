// The program's own windows for the benchmarks that drive commands as a user would
// (offscreen platform).

#pragma once

#include "BenchSupport.h"
#include "editing/EditingServices.h"
#include "program/ProgramServices.h"

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editing/EditingHost.h"
#include "program/DocumentSlots.h"
#include "shell/MainWindowHost.h"

#include <QApplication>
#include <QEvent>

#include <stdexcept>

namespace bench {

// A scratch folder with work, src, out, config and data subfolders, the settings
// and data folders moved into it (the main window writes settings when it loads),
// and the program's store and options as the commands expect them; its path.
inline QString setUpProgram(const char* name, int64_t budget)
{
    const QString root = makeScratch(name, {"work", "src", "out", "config", "data"});
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratchPath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratchPath(QStringLiteral("data"))));
    needSox();
    AppTmpDir = scratchPath(QStringLiteral("work"));
    TempRootDir = root;
    WaveBlockMod::Default().SetWorkDir(AppTmpDir);
    WaveBlockMod::Default().SetMemorySizeToUse(budget);
    UndoOptionON = true;
    ShowNewUserGuide = false;
    return root;
}

// The scratch folder's src/name opened in a new document window made active; its slot.
inline int32_t openActive(const QString& name)
{
    const int32_t slot = WindowNewFile(0);
    if (!WindowOpenFile(scratchPath(QStringLiteral("src")), name, slot))
        throw std::runtime_error("the WAV could not be opened");
    ActiveMonkNo = slot;
    DocumentWindowActivate(slot);
    return slot;
}

// Closes the slot's window without asking, then lets go of the main window.
inline void closeProgram(int32_t slot)
{
    Monks[size_t(slot)].FileMemo->DataChanged = false;
    DocumentWindowClose(slot);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    editing::Services().host = nullptr;
    program::Services().mainWindow = nullptr;
}

} // namespace bench
