// Decodes arbitrary bytes as a block list descriptor. The first byte picks the
// store (bit 0: playback server, else editor) and the decoding (bit 1: take a
// copy); the rest are the descriptor's words, little-endian.
//
//   build-fuzz/bin/block_list_desc_fuzz -dict=fuzz/block_list_desc.dict -max_len=4096 found/ fuzz/corpus/block_list_desc
//
// fuzz/corpus/block_list_desc keeps the inputs that once broke it; found/ gets the new ones.

#include "FuzzCheck.h"
#include "platform/Dialogs.h"
#include "platform/PlatformServices.h"
#include "storage/BlockListDesc.h"

#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using fuzzcheck::Check;
using fuzzcheck::NoDialogs;

// Built once and kept for the whole run, so both block tables carry over from one input to the
// next and each input has to give back all it took. The folders are declared before the stores and
// so are destroyed after them.
struct Stores {
    QTemporaryDir editorDir;
    QTemporaryDir serverDir;
    WaveBlockMod editor{StoreMode::Editor};
    WaveBlockMod server{StoreMode::Server};
    NoDialogs dialogs;
    Stores()
    {
        if (!editorDir.isValid() || !serverDir.isValid())
            __builtin_trap();
        editor.SetWorkDir(editorDir.path());
        server.SetWorkDir(serverDir.path());
        // Small, so that copies push blocks out to temporary files.
        editor.SetMemorySizeToUse(64 * 1024);
        server.SetMemorySizeToUse(64 * 1024);
        // The address of a member is handed out here, so this object has to stay alive and in
        // place while dialogs can be asked for.
        platform::Services().dialogs = &dialogs;
    }
};

// Block numbers run from 1 to BlockCount() inclusive. Free records stay in the table, so
// BlockCount() alone does not tell how many blocks are held.
int InUse(const WaveBlockMod& s)
{
    int n = 0;
    for (int32_t b = 1; b <= s.BlockCount(); ++b)
        n += s.Block(b).Type != BlkFree;
    return n;
}


void Release(WaveBlockMod& s, const std::vector<int32_t>& blocks)
{
    for (const int32_t b : blocks)
        s.BlockRelease(b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Stores stores;
    if (size < 1)
        return 0;
    WaveBlockMod& store = (data[0] & 1) ? stores.server : stores.editor;
    const bool takeCopy = data[0] & 2;
    // The division drops one to three trailing bytes: a size of 12 leaves 11 bytes after the
    // first, which make 2 words. A lone first byte gives an empty descriptor.
    std::vector<int32_t> desc((size - 1) / 4);
    for (size_t i = 0; i < desc.size(); ++i) {
        const uint8_t* w = data + 1 + 4 * i;
        // Each byte is widened to unsigned before its shift, as a top byte of 0x80 or more would
        // not fit a signed int.
        desc[i] = int32_t(uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24);
    }

    const int32_t records = store.BlockCount();
    QString error;
    const auto got = BlockListDecode(store, desc, takeCopy, &error);
    if (!got) {
        Check(!error.isEmpty(), "a rejection without a reason");
        Check(InUse(store) == 0, "a rejected descriptor left blocks");
        Check(desc.size() < 2 || store.BlockCount() >= records, "the block table shrank");
    } else {
        if (takeCopy) {
            // Positions count from 1 and leave no gaps: blocks of 5 and 3 samples must start at 1
            // and 6.
            int64_t pos = 1;
            for (const int32_t b : *got) {
                Check(store.Block(b).WavPos == pos, "a copy does not tile its list");
                pos += store.Block(b).Len;
            }
        } else {
            Check(got->size() == (desc.size() < 2 ? 0u : size_t(desc[1])), "block count differs from word 1");
        }
        // Comparing with the whole store works because the previous input left it empty. It has to
        // come before the second decode below, while only the blocks of got are expected.
        Check(InUse(store) == int(got->size()), "blocks in use differ from those returned");
        Check(store.CheckConsistency().empty(), store.CheckConsistency().c_str());
        // Blocks read in place describe themselves again.
        if (!takeCopy) {
            // The first blocks stay held during the second decode, so both lists can be compared
            // record by record; each is then released separately.
            const std::vector<int32_t> again = BlockListEncode(store, *got);
            const auto twice = BlockListDecode(store, again, false, &error);
            Check(twice.has_value(), "a re-encoded descriptor is refused");
            for (size_t i = 0; i < got->size(); ++i) {
                const BlockRecord& a = store.Block((*got)[i]);
                const BlockRecord& b = store.Block((*twice)[i]);
                Check(a.Type == b.Type && a.Len == b.Len && a.WavPos == b.WavPos && a.FilePos == b.FilePos,
                      "a re-encoded block differs");
            }
            Release(store, *twice);
        }
        Release(store, *got);
    }
    // Rejected input gets here too, so both outcomes must end with an empty store.
    store.FilesCleanUnused();
    Check(store.CheckConsistency().empty(), "inconsistent after release");
    Check(InUse(store) == 0, "blocks left after release");
    return 0;
}
