#pragma once
// What the storage engine calls that the windows above it provide: the progress
// indicator, the low-disk-space dialog, the Undo menu and the undo-clearing
// dialog. Start-up fills it once; a test swaps it through ServicesOverride.

#include "storage/DiskSpace.h"
#include "storage/Progress.h"
#include "storage/UndoUi.h"

#include <cstdint>
#include <functional>

struct StorageServices {
    // None: nothing is shown. A view may put itself in front of another by saving
    // the field and restoring it when done.
    ProgressView* progress = nullptr;
    // None: a short-space check answers "do not go on".
    DiskSpaceDialog* diskSpaceDialog = nullptr;
    // Free bytes of the temporary root's drive; empty asks the drive itself.
    std::function<int64_t()> diskFreeSpace;
    // What the disk-space dialog's "Clear undo backup data" button runs.
    std::function<void()> clearUndo;
    UndoMenuTarget* undoMenu = nullptr;
    UndoClearDialog* undoClear = nullptr;
};

namespace storage {
StorageServices& Services();
}
