#include "storage/DiskSpace.h"

#include "platform/Dialogs.h"
#include "storage/STD1.h"
#include "storage/WaveBlockMod.h"

namespace {
std::function<int64_t()> g_provider;
DiskSpaceDialog* g_dialog = nullptr;
std::function<void()> g_clearUndo;
} // namespace

int64_t DiskSpaceToMoveAll(const WaveBlockMod& store)
{
    int64_t sum = 0;
    for (int32_t b = 1; b <= store.BlockCount(); ++b) {
        const BlockRecord& r = store.Block(b);
        if (r.Type == BlkMem || r.Type == BlkOrg || r.Type == BlkSilence)
            sum += 2 * int64_t(r.Len);
    }
    return sum;
}

int64_t DiskFreeSpaceNow() { return g_provider ? g_provider() : TempDiskFreeSpace(); }

void SetDiskFreeSpaceProvider(std::function<int64_t()> provider) { g_provider = std::move(provider); }

DiskSpaceDialog* SetDiskSpaceDialog(DiskSpaceDialog* dialog)
{
    DiskSpaceDialog* old = g_dialog;
    g_dialog = dialog;
    return old;
}

void SetDiskSpaceClearUndoAction(std::function<void()> action) { g_clearUndo = std::move(action); }

void DiskSpaceClearUndo()
{
    if (g_clearUndo)
        g_clearUndo();
}

bool DiskSpaceCheck(int64_t operationBytes, const WaveBlockMod& store)
{
    const int64_t toMove = DiskSpaceToMoveAll(store);
    const int64_t need = toMove + operationBytes;
    const int64_t available = DiskFreeSpaceNow();
    if (available > need)
        return true;
    return g_dialog && g_dialog->AskToContinue(toMove, operationBytes, need, available);
}

bool DiskSpaceCheck(int64_t operationBytes) { return DiskSpaceCheck(operationBytes, WaveBlockMod::Default()); }

bool DiskSpaceEnough(int64_t bytesNeeded)
{
    if (DiskFreeSpaceNow() > bytesNeeded)
        return true;
    MsgBox(QStringLiteral("Free disk space for this is low."));
    return false;
}
