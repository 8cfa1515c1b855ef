#include "editing/PrivateClipboard.h"

bool ClipboardCopyWave(int32_t, int32_t, int32_t, BlockCarrBuffClass*, BlockCarrBuffClass*) { return false; }

bool ClipboardPasteWave(std::unique_ptr<BlockCarrBuffClass>&, std::unique_ptr<BlockCarrBuffClass>&, int32_t, int32_t,
                        int32_t)
{
    return false;
}

bool ClipboardGetInfo(int32_t&, int32_t&, int32_t&, int32_t&) { return false; }

void ClipboardReleaseOwn() {}
