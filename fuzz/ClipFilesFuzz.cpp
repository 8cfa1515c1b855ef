// The clip files another editor left, read as a paste reads them: arbitrary bytes
// become InfoLeft.dat and InfoRight.dat in a private folder named by a record, and
// each descriptor is read as a stream, checked as its words read whole are, and
// decoded into copies in this editor's store.
// Byte 0: bit 0 a two-channel record; bit 1 the files describe real block files of
// the other editor, patched by the input. Without bit 1: bytes 1-4 are the record's
// samples per channel, little-endian, and byte 5 says where the rest is cut between
// the left and the right file. With it: bytes 1-2 give the clip's length and byte 3
// its block size, and the rest are patches of five bytes (a word's index, a value).
//
//   build-fuzz/bin/clip_files_fuzz -dict=fuzz/block_list_desc.dict -max_len=4096

#include "FuzzCheck.h"
#include "editing/ClipFiles.h"
#include "editing/ClipboardRecord.h"
#include "platform/PlatformServices.h"
#include "storage/StorageServices.h"

#include "platform/Dialogs.h"
#include "storage/BlockCarrBuffClass.h"
#include "storage/BlockListDesc.h"
#include "storage/BlockListWriter.h"
#include "storage/DiskSpace.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <algorithm>
#include <memory>
#include <cstdio>
#include <vector>

namespace {

using fuzzcheck::Check;
using fuzzcheck::NoDialogs;

struct Frame {
    QTemporaryDir workDir; // this editor's
    QTemporaryDir clipDir; // the other editor's
    WaveBlockMod store{StoreMode::Editor};
    WaveBlockMod other{StoreMode::Editor};
    NoDialogs dialogs;
    Frame()
    {
        if (!workDir.isValid() || !clipDir.isValid())
            __builtin_trap();
        store.SetWorkDir(workDir.path());
        other.SetWorkDir(clipDir.path());
        // Small, so that copies push blocks out to temporary files.
        store.SetMemorySizeToUse(64 * 1024);
        platform::Services().dialogs = &dialogs;
        storage::Services().diskFreeSpace = [] { return int64_t(1) << 50; };
    }
    int InUse() const
    {
        int n = 0;
        for (int32_t b = 1; b <= store.BlockCount(); ++b)
            n += store.Block(b).Type != BlkFree;
        return n;
    }
};

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(),
          "could not write a clip file");
}

int32_t Word(const QByteArray& bytes, qsizetype i)
{
    uint32_t w = 0;
    for (int k = 0; k < 4; ++k)
        w |= uint32_t(uint8_t(bytes[i + k])) << (8 * k);
    return int32_t(w);
}

// The descriptor in one clip file, read as a stream and decoded into copies, as
// its words read whole decode; nothing is held afterwards.
void ReadOne(Frame& f, const QString& path, const QByteArray& bytes, int32_t samples)
{
    std::unique_ptr<ClipFile> file;
    try {
        file = std::make_unique<ClipFile>(path);
    } catch (const ClipFileError&) {
        // Refused only when word 0 does not fit the file.
        Check(bytes.size() < 4 || Word(bytes, 0) < 0 || (int64_t(Word(bytes, 0)) + 1) * 4 > bytes.size(),
              "a file whose words fit is refused");
        return;
    }
    const int64_t size = file->Size();
    Check(size >= 1 && int64_t(Word(bytes, 0)) == size - 1, "word 0 is not the last index");
    Check(size * 4 <= bytes.size(), "more words than the file holds");
    // Read in uneven pieces, twice: the words are the file's each time.
    std::vector<int32_t> words(static_cast<size_t>(size));
    for (int pass = 0; pass < 2; ++pass) {
        file->Rewind();
        QString why;
        for (int64_t at = 0, piece = 1; at < size; at += piece, piece = piece % 7 + 1) {
            piece = std::min(piece, size - at);
            Check(file->Read(words.data() + at, piece, why), "a word of the file could not be read");
        }
        int32_t extra = 0;
        Check(!file->Read(&extra, 1, why) && !why.isEmpty(), "a word past the descriptor was read");
        for (size_t i = 0; i < words.size(); ++i)
            Check(words[i] == Word(bytes, qsizetype(4 * i)), "a word differs from the file's");
    }

    QString whole;
    const bool wholeOk = BlockListCopyCheck(words, &whole).has_value();
    QString why;
    const auto blocks = BlockListDecode(f.store, *file, true, &why);
    if (!wholeOk)
        Check(!blocks && why == whole, "the stream is taken unlike the words read whole");
    if (!blocks) {
        Check(!why.isEmpty(), "a rejection without a reason");
    } else {
        BlockCarrBuffClass list(f.store);
        list.BuffBlocksPutFresh(*blocks);
        // The paste takes a list only when it tiles and holds the record's samples.
        if (list.CheckTiling().empty() && list.WaveINos == samples) {
            std::vector<int16_t> all(size_t(std::min(samples, 1 << 20)));
            list.QuickBuffGet(1, all);
        }
        Check(f.store.CheckConsistency().empty(), "store inconsistent after the decode");
    }
    f.store.FilesCleanUnused();
    Check(f.store.CheckConsistency().empty(), "store inconsistent after the release");
    Check(f.InUse() == 0, "blocks left after the release");
}

QByteArray Bytes(const std::vector<int32_t>& words)
{
    QByteArray out;
    for (const int32_t w : words)
        for (int k = 0; k < 4; ++k)
            out.append(char(uint32_t(w) >> (8 * k)));
    return out;
}

// The descriptor of a clip the other editor holds in its block files, patched.
std::vector<int32_t> Described(Frame& f, const uint8_t* data, size_t size, int32_t& samples,
                               std::unique_ptr<BlockCarrBuffClass>& held)
{
    samples = 1 + int32_t((uint32_t(data[1]) | uint32_t(data[2]) << 8) % 1000);
    f.other.SetBlockSizeOverride(16 + data[3]);
    std::vector<int16_t> ramp(static_cast<size_t>(samples));
    for (int32_t i = 0; i < samples; ++i)
        ramp[size_t(i)] = int16_t(i * 7);
    BlockListWriter writer(f.other);
    writer.Append(ramp.data(), samples);
    held = writer.Finish();
    for (const int32_t b : held->BuffBlocksGet())
        f.other.BlockWriteToFile(b);
    std::vector<int32_t> words = BlockListEncode(f.other, held->BuffBlocksGet());
    Check(!words.empty(), "the other editor could not describe its clip");
    for (size_t at = 6; at + 5 <= size; at += 5)
        words[data[at] % words.size()] = int32_t(uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8
                                                 | uint32_t(data[at + 3]) << 16 | uint32_t(data[at + 4]) << 24);
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Frame f;
    if (size < 6)
        return 0;
    ClipboardRecord made;
    made.Layout = (data[0] & 1) ? 2 : 1;
    made.Samples = int32_t(uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16
                           | uint32_t(data[4] & 0x7F) << 24);
    std::unique_ptr<BlockCarrBuffClass> held; // the other editor's clip
    QByteArray left, right;
    if (data[0] & 2) {
        left = Bytes(Described(f, data, size, made.Samples, held));
        right = made.Layout == 2 ? left : Bytes({0});
    } else {
        const QByteArray rest(reinterpret_cast<const char*>(data) + 6, qsizetype(size - 6));
        const qsizetype cut = rest.size() * data[5] / 255;
        left = rest.left(cut);
        right = rest.mid(cut);
    }
    made.Bits = 16;
    made.Rate = 22050;
    made.Id = 4242;
    made.Folder = f.clipDir.path();
    const auto rec = ClipboardRecord::Parse(made.Text());
    if (made.Samples < 1) {
        Check(!rec, "a record without samples is accepted");
        return 0;
    }
    Check(rec && rec->Folder == f.clipDir.path() && rec->Samples == made.Samples, "a good record is refused");

    const QString base = rec->Folder + QLatin1Char('/');
    Write(base + QLatin1String(ClipFileLeft), left);
    Write(base + QLatin1String(ClipFileRight), right);

    ClipFolderCheck(rec->Folder);
    ReadOne(f, base + QLatin1String(ClipFileLeft), left, rec->Samples);
    ReadOne(f, base + QLatin1String(ClipFileRight), right, rec->Samples);
    held.reset();
    f.other.FilesCleanUnused();
    return 0;
}
