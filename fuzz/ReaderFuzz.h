#pragma once
// Shared frame of the audio reader fuzz targets: the input becomes a file, a reader
// loads it into a fresh document, and whatever the outcome the stores must stay
// consistent and give everything back when the document is dropped.

#include "formats/OpenSaveClass.h"
#include "FuzzCheck.h"
#include "platform/Dialogs.h"
#include "platform/PlatformServices.h"
#include "storage/DiskSpace.h"
#include "storage/FileMemoClass.h"
#include "storage/StorageServices.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fuzzreader {

using fuzzcheck::Check;
using fuzzcheck::CountingDialogs;


struct Frame {
    QTemporaryDir workDir;  // the store's: it may delete files there
    QTemporaryDir inputDir; // the input file lives outside it
    WaveBlockMod store{StoreMode::Editor};
    CountingDialogs dialogs;
    QString input;

    Frame()
    {
        if (!workDir.isValid() || !inputDir.isValid())
            __builtin_trap();
        store.SetWorkDir(workDir.path());
        // Small, so that a load cuts many blocks and pushes some out to block files.
        store.SetMemorySizeToUse(64 * 1024);
        store.SetBlockSizeOverride(2048);
        platform::Services().dialogs = &dialogs;
        storage::Services().diskFreeSpace = [] { return int64_t(1) << 50; };
        input = inputDir.filePath(QStringLiteral("input"));
    }

    int InUse() const
    {
        int n = 0;
        for (int32_t b = 1; b <= store.BlockCount(); ++b)
            n += store.Block(b).Type != BlkFree;
        return n;
    }

    // Writes the bytes, loads them with read, checks the outcome and drops the document.
    template <class Read>
    void Run(const QByteArray& bytes, Read read, bool inPlace)
    {
        {
            QFile f(input);
            Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(),
                  "could not write the input file");
        }
        const int64_t boxesBefore = dialogs.boxes;
        {
            FileMemoClass doc(store);
            OpenSaveClass os(store);
            const bool ok = read(os, doc, input);
            Check(doc.CheckConsistency().empty(), "document inconsistent after the load");
            Check(store.CheckConsistency().empty(), "store inconsistent after the load");
            Check(!doc.HasUndoData() && !doc.DataChanged, "the load left an undo step or a change");
            if (ok) {
                Check(doc.LenL() >= 1, "a load without samples");
                Check(doc.WavFmtFreq >= 1000 && doc.WavFmtFreq <= 200000, "rate out of range");
                Check(doc.WavFmtChannel == 1 || doc.WavFmtChannel == 2, "channels out of range");
                Check(doc.WavFmtBits == 8 || doc.WavFmtBits == 16, "bits out of range");
                Check(doc.WavFmtChannel == 1 ? doc.LenR() == 0 : doc.LenR() == doc.LenL(), "channel lengths differ");
                // Frames only come from bytes of the file (a mu-law sample is one byte).
                const int64_t frameBytes = (inPlace ? doc.WavFmtBits / 8 : 1) * doc.WavFmtChannel;
                Check(int64_t(doc.LenL()) * frameBytes <= int64_t(bytes.size()), "more samples than the file holds");
                if (inPlace) {
                    Check(store.MemoryUsed() == 0, "an in-place load copied samples");
                    for (int32_t b : doc.BlocksL())
                        Check(store.Block(b).Type == BlkOrg, "a block not in place");
                }
                // Every sample can be read where it lies.
                std::vector<int16_t> l, r;
                doc.QuickBuffGet(1, doc.WavWaveINos, 0, l, r);
            } else {
                Check(dialogs.boxes > boxesBefore, "a refusal without a message");
                Check(doc.LenL() == 0 && doc.LenR() == 0, "a refusal left samples");
            }
        }
        store.FilesCleanUnused();
        Check(store.CheckConsistency().empty(), "store inconsistent after the release");
        Check(InUse() == 0, "blocks left after the release");
        for (int32_t e = 1; e <= store.OrgFileCount(); ++e)
            Check(store.OrgFile(e).RefCount == 0 && store.OrgFile(e).Fd < 0, "a source file still held");
        for (int32_t e = 1; e <= store.TmpFileCount(); ++e)
            Check(store.TmpFile(e).RefCount == 0, "a block file still held");
        Check(QFile::exists(input), "the reader deleted its input");
    }
};

} // namespace fuzzreader
