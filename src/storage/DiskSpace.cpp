/*
 * Decides whether there is room for an operation: the free space, from an installed provider or
 * else the temporary disk, must exceed the bytes needed, an exact fit being short. DiskSpaceCheck
 * adds what the store's blocks may take to the operation's own bytes, and asks the dialog when
 * that does not fit.
 */
#include "storage/DiskSpace.h"

#include "platform/Dialogs.h"
#include "storage/STD1.h"
#include "storage/StorageServices.h"
#include "storage/WaveBlockMod.h"

int64_t DiskSpaceToMoveAll(const WaveBlockMod& store)
{
    int64_t sum = 0;
    for (int32_t b = 1; b <= store.BlockCount(); ++b) {
        const BlockRecord& r = store.Block(b);
        // Len is widened before doubling: 1500000000 gives 3000000000, past 32 bits.
        if (r.Type == BlkMem || r.Type == BlkOrg || r.Type == BlkSilence)
            sum += 2 * int64_t(r.Len);
    }
    return sum;
}

int64_t DiskFreeSpaceNow()
{
    const auto& provider = storage::Services().diskFreeSpace;
    return provider ? provider() : TempDiskFreeSpace();
}

void DiskSpaceClearUndo()
{
    if (const auto& clear = storage::Services().clearUndo)
        clear();
}

bool DiskSpaceShort(int64_t operationBytes, const WaveBlockMod& store)
{
    return DiskFreeSpaceNow() <= DiskSpaceToMoveAll(store) + operationBytes;
}

bool DiskSpaceCheck(int64_t operationBytes, const WaveBlockMod& store)
{
    const int64_t toMove = DiskSpaceToMoveAll(store);
    const int64_t need = toMove + operationBytes;
    const int64_t available = DiskFreeSpaceNow();
    if (available > need)
        return true;
    // With no dialog installed the answer is no.
    DiskSpaceDialog* dialog = storage::Services().diskSpaceDialog;
    return dialog && dialog->AskToContinue(toMove, operationBytes, need, available);
}

bool DiskSpaceCheck(int64_t operationBytes) { return DiskSpaceCheck(operationBytes, WaveBlockMod::Default()); }

bool DiskSpaceEnough(int64_t bytesNeeded)
{
    if (DiskFreeSpaceNow() > bytesNeeded)
        return true;
    MsgBox(QStringLiteral("Free disk space for this is low."));
    return false;
}
