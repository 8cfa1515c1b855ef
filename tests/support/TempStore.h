#pragma once
// A block store of its own in a fresh work folder, for tests.

#include "storage/WaveBlockMod.h"
#include "QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>

struct TempStore {
    QTemporaryDir dir;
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
