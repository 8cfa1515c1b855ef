#pragma once
// A block store of its own in a fresh work folder, for tests.

#include "platform/HeldFolder.h"
#include "storage/WaveBlockMod.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

// The folder is held as the editor holds its own: its files are reached through
// its descriptor, in this process's stores of either mode.
struct TempStore {
    QTemporaryDir dir;
    std::unique_ptr<sys::HeldFolder> held{sys::FolderHold(dir.path(), nullptr, nullptr)};
    WaveBlockMod store;

    // blockSize 0 keeps the size derived from the budget.
    explicit TempStore(int32_t blockSize = 0, int64_t budget = int64_t(1) << 30, StoreMode mode = StoreMode::Editor)
        : store(mode)
    {
        store.SetWorkDir(dir.path());
        store.SetMemorySizeToUse(budget);
        store.SetBlockSizeOverride(blockSize);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Files in the work folder, sorted by name.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
};

// Files in the work folder that no temporary-file entry in use names, once the store
// has deleted the unreferenced files it may.
inline QStringList OrphanFiles(TempStore& t)
{
    t.store.FilesCleanUnused();
    QSet<QString> live;
    for (int32_t e = 1; e <= t.store.TmpFileCount(); ++e)
        if (t.store.TmpFile(e).RefCount > 0)
            live.insert(QFileInfo(t.store.TmpFile(e).Name).fileName());
    QStringList orphans;
    for (const QString& f : t.files())
        if (!live.contains(f))
            orphans << f;
    return orphans;
}
