/*
 * Decodes a block list handed over for play and checks it against the wave length and the files
 * behind it before any of it is played. HandOverDecode walks the blocks in order, examines each
 * file at its first use and compares the bytes a block needs with the file's size. Once the list
 * is decoded, a refusal releases all its blocks before throwing PlayError; on success the blocks
 * stay held for the caller.
 */
#include "playback_server/HandOverCheck.h"

#include "platform/FileIdentity.h"
#include "platform/HeldFolder.h"
#include "playback_server/PlayServerState.h"
#include "storage/BlockListDesc.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

namespace {

// Size of an ordinary file, or the reason it cannot be read in place.
struct FileFacts {
    bool ok = false;
    int64_t size = 0;
    QString why;
};

FileFacts Examine(const QString& name)
{
    FileFacts f;
    struct stat st {};
    if (name.isEmpty())
        f.why = QStringLiteral("a block names no file");
    else if (!sys::InHeldFolder(name))
        f.why = QStringLiteral("\"%1\" is not in the editor's work folder").arg(name);
    else if (sys::StatAt(name, &st, true) != 0)
        f.why = QStringLiteral("\"%1\": %2").arg(name, QString::fromLocal8Bit(std::strerror(errno)));
    else if (!S_ISREG(st.st_mode))
        // A FIFO or device could block or act when read.
        f.why = QStringLiteral("\"%1\" is not an ordinary file").arg(name);
    else {
        f.ok = true;
        f.size = st.st_size;
    }
    return f;
}

// A source file opened afresh by name, as play will open it, and checked against
// the identity the editor gave for it.
FileFacts ExamineSource(WaveBlockMod& store, int32_t entry)
{
    FileFacts f;
    // Drops a descriptor the store may still hold, which could refer to an older file than the one
    // now under that name.
    store.OrgFileReadClose(entry);
    try {
        f.size = sys::FileIdentityOf(store.OrgFileReadFd(entry)).Size;
        f.ok = f.size >= 0;
    } catch (const SourceChangedError&) {
        // Passed on unchanged so that HandOverDecode can release the blocks and report it without
        // a block number; other storage errors become a block's reason.
        throw;
    } catch (const StorageError& e) {
        f.why = QString::fromLocal8Bit(e.what());
    }
    return f;
}

} // namespace

void HandOverRelease(WaveBlockMod& store, const std::vector<int32_t>& blocks)
{
    // The blocks go first, since a file can only become unused once the blocks that refer to it
    // are released.
    for (const int32_t b : blocks)
        store.BlockRelease(b);
    store.FilesCleanUnused();
}

std::vector<int32_t> HandOverDecode(WaveBlockMod& store, const std::vector<int32_t>& desc, int32_t waveNos,
                                    const QString& which)
{
    QString why;
    std::optional<std::vector<int32_t>> made;
    try {
        made = BlockListDecode(store, desc, /*takeCopy=*/false, &why);
    } catch (const SourceChangedError& e) {
        throw PlayError(QString::fromLocal8Bit(e.what()));
    }
    if (!made)
        throw PlayError(which + QStringLiteral(": ") + why);
    const std::vector<int32_t>& blocks = *made;

    std::map<std::pair<int32_t, int32_t>, FileFacts> files; // (kind, entry)
    // Blocks must ascend without overlap, but gaps are allowed: after a block at frame 1 with 100
    // frames, the next may start at 101 or later.
    int64_t nextFree = 1;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const BlockRecord& r = store.Block(blocks[i]);
        const int64_t first = r.WavPos;
        const int64_t last = first + r.Len - 1;
        QString bad;
        if (first < nextFree)
            bad = QStringLiteral("starts at frame %1, before the end of the block ahead of it or the first frame")
                      .arg(first);
        else if (last > waveNos)
            bad = QStringLiteral("ends at frame %1, beyond the wave's %2 frames").arg(last).arg(waveNos);
        else if (r.Type == BlkTmp || r.Type == BlkOrg) {
            // Many blocks can share one file, so results are kept per file. The type is part of
            // the key because temporary and source files have separate entry numbers.
            const auto key = std::make_pair(r.Type, r.FileNo);
            auto it = files.find(key);
            if (it == files.end()) {
                try {
                    it = files.emplace(key, r.Type == BlkTmp ? Examine(store.TmpFile(r.FileNo).Name)
                                                             : ExamineSource(store, r.FileNo))
                             .first;
                } catch (const SourceChangedError& e) {
                    HandOverRelease(store, blocks);
                    throw PlayError(QString::fromLocal8Bit(e.what()));
                }
            }
            int64_t need = 0;
            if (r.Type == BlkTmp) {
                // FilePos is a 1-based byte position and a temporary file holds one channel of
                // 2-byte samples: FilePos 1 with 100 frames needs 200 bytes.
                need = r.FilePos - 1 + 2 * int64_t(r.Len);
            } else {
                const OrgFileRecord& o = store.OrgFile(r.FileNo);
                const int64_t bytes = o.Bits / 8;
                // A source file interleaves its channels, so the last frame counts only up to this
                // channel's sample. For 16-bit stereo, FilePos 45 and 100 frames need 44 + (99 * 2
                // + 1) * 2 = 442 bytes; counting whole frames would ask for 444.
                need = r.FilePos - 1 + ((int64_t(r.Len) - 1) * o.Channels + 1) * bytes;
            }
            if (!it->second.ok) {
                bad = it->second.why;
            } else if (need > it->second.size) {
                if (r.Type == BlkOrg) {
                    // The editor's blocks lie inside the file it registered.
                    const QString name = store.OrgFile(r.FileNo).Name;
                    // The name is copied beforehand because the release also cleans out unused
                    // files, after which the entry may be gone.
                    HandOverRelease(store, blocks);
                    throw PlayError(QString::fromLocal8Bit(SourceChangedError(name).what()));
                }
                bad = QStringLiteral("needs %1 bytes of a file of %2").arg(need).arg(it->second.size);
            }
        }
        if (!bad.isEmpty()) {
            HandOverRelease(store, blocks);
            throw PlayError(QStringLiteral("%1: block %2 %3").arg(which).arg(i + 1).arg(bad));
        }
        nextFree = last + 1;
    }
    return blocks;
}
