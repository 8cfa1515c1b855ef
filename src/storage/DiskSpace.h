#pragma once
// Whether the temporary folder's drive has room for what a command will write and
// for everything the block store may still have to move to temporary files.

#include <cstdint>

class WaveBlockMod;

// Bytes the store would write if every memory-only, in-place and silence block had
// to move to a temporary file: 2 per sample.
int64_t DiskSpaceToMoveAll(const WaveBlockMod& store);

// Free bytes of the temporary root's drive, or of StorageServices::diskFreeSpace
// when set (tests).
int64_t DiskFreeSpaceNow();

// Shown when the space is short. Returns true when the user chose to go on. The
// figures are bytes: to move blocks, the operation's own, their total, free now.
class DiskSpaceDialog {
public:
    virtual ~DiskSpaceDialog() = default;
    virtual bool AskToContinue(int64_t toMove, int64_t operation, int64_t total, int64_t available) = 0;
};

// What the dialog's "Clear undo backup data" button runs (the active document's
// user-assisted clearing, StorageServices::clearUndo); nothing when unset.
void DiskSpaceClearUndo();

// The room for operationBytes is short: DiskSpaceCheck would ask.
bool DiskSpaceShort(int64_t operationBytes, const WaveBlockMod& store);

// True to go on. Enough room answers at once; otherwise the dialog asks (without a
// dialog installed the answer is false).
bool DiskSpaceCheck(int64_t operationBytes, const WaveBlockMod& store);
bool DiskSpaceCheck(int64_t operationBytes);

// Compares free space with a byte count; warns "Free disk space for this is low." when
// it is not strictly greater.
bool DiskSpaceEnough(int64_t bytesNeeded);
