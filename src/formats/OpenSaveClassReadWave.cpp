// The WAV reader: the chunk walk and the tag search, PCM read in place, and every
// other format decoded into a PCM file in the work folder first.

#include "formats/OpenSaveClassRead.h"

#include "formats/CodecLstFrm.h"
#include "formats/FormatsServices.h"
#include "formats/OpenSaveAcmClass.h"

#include "platform/AcmDecoder.h"
#include "storage/DiskSpace.h"
#include "storage/STD1.h"

#include <cctype>
#include <cmath>

using namespace readers;

namespace {

// A WAV longer than this is read only this far (and decoded only this far).
int64_t WaveLengthLimit()
{
    const int64_t set = formats::Services().waveLengthLimit;
    return set > 0 ? set : int64_t(2047) * 1048576;
}
// A RIFF file with more chunks than this before its samples is not walked further.
constexpr int WaveChunkWalkLimit = 10000;
// The fallback search for the data tag looks no further than this 1-based position.
constexpr int64_t WaveTagSearchEnd = 100000;

constexpr ReaderTexts WaveTexts{"Wave file loading failed", "Wave file load error"};

// Where a WAV file keeps its format fields and its samples.
struct WaveLayout {
    bool riffWave = false;  // the file begins with the RIFF and WAVE marks
    int64_t fmt0 = 20;      // 0-based offset of the format tag (the fmt chunk's body)
    bool dataFound = false; // the data chunk's header was found by the walk
    int64_t dataTag0 = 0;   // 0-based offset of the data chunk's id
    int64_t factFrames = -1; // samples per channel of a fact chunk met on the walk; -1 without one
};

bool IdIs(const uint8_t* id, const char* want)
{
    for (int i = 0; i < 4; ++i)
        if (std::tolower(id[i]) != want[i])
            return false;
    return true;
}

// Walks the chunks of a RIFF WAVE file inside length for its fmt and data chunks,
// and a fact chunk on the way. Either of the first two not found keeps the fixed
// format offsets or leaves the data to the tag search.
WaveLayout WaveWalk(const SourceFile& f, int64_t length)
{
    WaveLayout w;
    uint8_t head[12];
    f.ReadHeader(0, head, 12);
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return w;
    w.riffWave = true;
    bool fmtFound = false;
    int64_t pos = 12;
    for (int n = 0; n < WaveChunkWalkLimit && pos + 8 <= length; ++n) {
        uint8_t id[4];
        f.ReadHeader(pos, id, 4);
        const int64_t size = f.U32le(pos + 4);
        if (!fmtFound && IdIs(id, "fmt ") && size >= 16 && pos + 8 + 16 <= length) {
            fmtFound = true;
            w.fmt0 = pos + 8;
        } else if (!w.dataFound && IdIs(id, "data")) {
            w.dataFound = true;
            w.dataTag0 = pos;
            // The samples usually end the walk; a fmt chunk after them is still looked for.
            if (fmtFound || size == 0 || size == 0xFFFFFFFF || pos + 8 + size > length)
                break;
        } else if (w.factFrames < 0 && IdIs(id, "fact") && size >= 4 && pos + 8 + 4 <= length) {
            w.factFrames = f.U32le(pos + 8);
        }
        if (fmtFound && w.dataFound)
            break;
        pos += 8 + size + (size & 1);
    }
    return w;
}

// 0-based offset of the first "data", in any letter case, from 1-based position 36
// to the smaller of 100000 and length - 4; -1 when there is none.
int64_t WaveTagSearch(const SourceFile& f, int64_t length)
{
    const int64_t last = std::min(WaveTagSearchEnd, length - 4); // 1-based
    if (last < 36)
        return -1;
    std::vector<uint8_t> buf(size_t(last - 36 + 4));
    f.ReadHeader(35, buf.data(), int64_t(buf.size()));
    for (size_t i = 0; i + 4 <= buf.size(); ++i)
        if (IdIs(buf.data() + i, "data"))
            return 35 + int64_t(i);
    return -1;
}

// Bytes of a decoded frame: 16-bit samples of the header's one or two channels.
int64_t DecodedFrameBytes(const SourceFile& f, const WaveLayout& w)
{
    return 2 * std::clamp<int64_t>(f.U16le(w.fmt0 + 2) & 0xFF, 1, 2);
}

// The most bytes a WAV decodes to that the reader opens: the fact chunk's frames,
// or else the data's length at the stated byte rate, as 16-bit frames; the open
// limit bounds it and stands in when the header tells neither.
int64_t DecodedLengthEstimate(const SourceFile& f, const WaveLayout& w, int64_t limit)
{
    const int64_t align = DecodedFrameBytes(f, w);
    double frames = -1;
    if (w.factFrames > 0) {
        frames = double(w.factFrames);
    } else {
        const int64_t rate = f.U32le(w.fmt0 + 4);
        const int64_t byteRate = f.U32le(w.fmt0 + 8);
        int64_t data = f.Size() - (w.dataFound ? w.dataTag0 + 8 : w.fmt0 + 16);
        if (w.dataFound) {
            const uint32_t declared = f.U32le(w.dataTag0 + 4);
            if (declared != 0 && declared != 0xFFFFFFFF)
                data = std::min<int64_t>(data, declared);
        }
        if (rate > 0 && byteRate > 0)
            frames = double(std::max<int64_t>(data, 0)) / double(byteRate) * double(rate);
    }
    if (frames < 0)
        return limit;
    return int64_t(std::min(double(limit), 44 + std::ceil(frames) * double(align)));
}

// Decoding began but its output could not be completed.
void DecodeStoppedMessage()
{
    MsgBox(Lines({QStringLiteral("There was some problem opening this compressed wave file."),
                  QStringLiteral("The decodeing was started but could not continue."),
                  QStringLiteral("If the free space in the disk is low, you can try again by freeing up the space.")}));
}

// The format tag whose decoder a file needs: a WAVE_FORMAT_EXTENSIBLE file names it in
// the first two bytes of its sub-format, a GUID on the registered base; 0 for none.
uint16_t DecoderTag(const SourceFile& src, const WaveLayout& layout, int32_t formatTag)
{
    if (uint16_t(formatTag) != 0xFFFE)
        return uint16_t(formatTag);
    static constexpr uint8_t base[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (src.U32le(layout.fmt0 - 4) < 40 || src.U16le(layout.fmt0 + 16) < 22)
        return 0;
    uint8_t guid[16];
    src.ReadHeader(layout.fmt0 + 24, guid, 16);
    return std::memcmp(guid + 2, base, sizeof base) == 0 ? uint16_t(guid[0] | guid[1] << 8) : 0;
}

// A tag of the register, or the extensible format the reader looks into. Without the
// RIFF marks, any other value at the tag's place leaves the file to the decoder alone
// (RF64, or FLAC named .wav): what it cannot read is no WAV at all.
bool KnownFormatTag(int32_t formatTag)
{
    if (uint16_t(formatTag) == 0xFFFE)
        return true;
    QString hex, name, company, description;
    CodecLstFrm().GetCodedInfo(int16_t(uint16_t(formatTag)), hex, name, company, description);
    return hex != QLatin1String("????");
}

struct Decoded {
    QString path;       // the PCM file; empty when there is none
    bool refused = false; // the general failure message is to follow what was shown
    bool notWave = false; // a file of no known kind the decoder could not read: nothing was shown
    bool cut = false;   // stopped at the open limit with audio left over
    bool cancelled = false; // the decoding's Cancel ended it: nothing was shown
};

// A WAV whose format tag is not PCM, decoded into a PCM WAV file in the work folder,
// no longer than the reader opens; the decoder reads the file src has open. The room
// it may take is checked first; a refused check or a Cancel leaves no file and tells
// nothing more.
Decoded WaveCompressedToPcm(WaveBlockMod& store, const QString& path, int32_t formatTag, const SourceFile& src,
                            const WaveLayout& layout)
{
    Decoded out;
    store.OrgFileReleaseByName(path);
    const int64_t limit = WaveLengthLimit();
    const int64_t estimate = DecodedLengthEstimate(src, layout, limit);
    // The dialog asks with no progress window over it.
    const bool asks = DiskSpaceShort(estimate, store);
    if (asks)
        progress::Hide();
    if (!DiskSpaceCheck(estimate, store)) {
        progress::Hide();
        return out;
    }
    if (asks)
        progress::Show(ProgressColorRead);
    const QString tmp = TempFileNameNew();
    QString error;
    {
        OpenSaveAcmClass acm;
        if (!acm.HandleReady) {
            progress::Hide();
            FileDeleteIfExists(tmp);
            return out;
        }
        acm.OutputBytesLimit = limit;
        // The reader opens no more of a compressed file's frames than its fact chunk counts.
        acm.OutputFramesLimit = std::max<int64_t>(layout.factFrames, 0);
        // The file checked, not whatever the name leads to by now.
        const bool done = acm.AcmDecodeFile(src.Descriptor(), tmp, 0.8f);
        if (acm.Cancelled) {
            FileDeleteIfExists(tmp);
            progress::Hide();
            out.cancelled = true;
            return out;
        }
        if (done) {
            if (FileExists(tmp)) {
                out.path = tmp;
                // Stopped by the fact count alone, the file is not too large.
                out.cut = acm.OutputCut
                       && (layout.factFrames <= 0
                           || (limit - 44) / DecodedFrameBytes(src, layout) < layout.factFrames);
                return out;
            }
            DecodeStoppedMessage();
        }
        error = acm.LastError();
    }
    FileDeleteIfExists(tmp);
    progress::Hide();

    // The decoder names a file of more than two channels: that is the channel refusal.
    if (error == QLatin1String(AcmTooManyChannels)) {
        MsgBox(QStringLiteral("Channel info invalid at byte location %1").arg(layout.fmt0 + 3), vbOKOnly,
               ErrorLoadingTitle(path));
        out.refused = true;
        return out;
    }

    // The decoded file could not be written: the data is not at fault.
    if (error.startsWith(QLatin1String(AcmWriteFailed))) {
        DecodeStoppedMessage();
        return out;
    }

    // Neither the marks nor the tag said WAV, and the decoder could not read it either.
    if (!layout.riffWave && !KnownFormatTag(formatTag)) {
        out.notWave = true;
        return out;
    }

    const int16_t tag = int16_t(uint16_t(formatTag));
    QString hex, name, company, description;
    CodecLstFrm().GetCodedInfo(tag, hex, name, company, description);
    // The decoder ran (it says why it stopped) on a format it has: the data is at fault.
    if (!error.isEmpty() && xAcm_DecodesFormatTag(DecoderTag(src, layout, formatTag))) {
        MsgBox(Lines({QStringLiteral("Failed to decode the compressed wave file."),
                      QStringLiteral("The codec for its format is installed, but the data in this file could not "
                                     "be decoded."),
                      QStringLiteral("The file may be damaged or cut short."), QString(),
                      QStringLiteral("Format Tag No = ") + QString::number(tag),
                      QStringLiteral("Format Tag Hex No = ") + hex, QStringLiteral("Format Name = ") + name}),
               vbOKOnly, ErrorLoadingTitle(path));
        out.refused = true;
        return out;
    }
    MsgBox(Lines({QStringLiteral("Failed to decode the compressed wave file."),
                  QStringLiteral("You need to install the codec needed to open this file."),
                  QStringLiteral("Contact us if you need help and write us the format tag number."), QString(),
                  QStringLiteral("Format Tag No = ") + QString::number(tag),
                  QStringLiteral("Format Tag Hex No = ") + hex, QStringLiteral("Format Name = ") + name,
                  QStringLiteral("Format's Company Name = ") + company,
                  QStringLiteral("Codec Description = ") + description}));
    return out;
}

bool LoadWave(OpenSaveClass& os, FileMemoClass& doc, const QString& fileName1, const QString& shownName, Load& load)
{
    WaveBlockMod& store = os.Store();
    SameStoreCheck(os, doc);
    os.Cancelled = false;
    progress::Show(ProgressColorRead);
    if (fileName1.trimmed().isEmpty() || !load.file.Open(fileName1))
        return load.Fail();
    if (load.file.Size() < 45)
        return load.Refuse(QStringLiteral("No wave Data found in file"), ErrorLoadingTitle(shownName));

    QString readPath = fileName1;
    int64_t length = std::min(load.file.Size(), WaveLengthLimit());
    WaveLayout layout = WaveWalk(load.file, length);
    const int32_t formatTag = load.file.U16le(layout.fmt0);
    const int64_t factFrames = layout.factFrames;
    // A decoded file that is refused or fails later is ours to remove at once.
    struct DecodedFile {
        QString path;
        bool kept = false;
        ~DecodedFile()
        {
            if (!kept && !path.isEmpty())
                FileDeleteIfExists(path);
        }
    } decodedFile;
    bool decodeCut = false;
    if (formatTag != 1) {
        const Decoded decoded = WaveCompressedToPcm(store, fileName1, formatTag, load.file, layout);
        if (decoded.notWave)
            return load.Refuse(QStringLiteral("This is not a Wave (wav) file"), ErrorLoadingTitle(shownName));
        os.Cancelled = decoded.cancelled;
        if (decoded.path.isEmpty())
            return decoded.refused ? load.Fail() : load.Quiet();
        decodedFile.path = decoded.path;
        decodeCut = decoded.cut;
        readPath = decoded.path;
        if (!load.file.Open(readPath))
            return load.Fail();
        if (load.file.Size() < 45)
            return load.Refuse(QStringLiteral("No wave Data found in file"), ErrorLoadingTitle(shownName));
        length = std::min(load.file.Size(), WaveLengthLimit());
        layout = WaveWalk(load.file, length);
    }
    const QString title = ErrorLoadingTitle(shownName);

    const bool tooLarge = load.file.Size() > WaveLengthLimit() || decodeCut;
    if (tooLarge)
        MsgBox(Lines({QStringLiteral("This wav file is too large"), QStringLiteral("Only about 2GB will be opened")}));
    DiskSpaceEnough(2 * length);

    const int64_t tag0 = layout.dataFound ? layout.dataTag0 : WaveTagSearch(load.file, length);
    if (tag0 < 0)
        return load.Refuse(QStringLiteral("The String 'Data' - is not found"), title);

    const int32_t rate = int32_t(load.file.U32le(layout.fmt0 + 4));
    if (rate < 1000 || rate > 200000)
        return load.Refuse(QStringLiteral("Sampling rate %1 Hz is not supported").arg(rate));
    // Only the low byte of the channel field counts.
    const int32_t channels = load.file.U16le(layout.fmt0 + 2) & 0xFF;
    if (channels != 1 && channels != 2)
        return load.Refuse(QStringLiteral("Channel info invalid at byte location %1").arg(layout.fmt0 + 3), title);
    const int32_t bits = int16_t(load.file.U16le(layout.fmt0 + 14));
    if (bits != 8 && bits != 16)
        return load.Refuse(QStringLiteral("Bits per sample %1 is invalid or not supported (at byte location %2)")
                               .arg(bits)
                               .arg(layout.fmt0 + 15),
                           title);

    const int32_t bytesPerSample = bits / 8;
    const int32_t bytesPerFrame = bytesPerSample * channels;
    const int64_t dataStart0 = tag0 + 8;
    int64_t count = SampleCount(load.file.U32le(tag0 + 4), dataStart0, length, bytesPerFrame, rate);
    // Compressed samples come in whole blocks, the last one padded; the fact chunk says
    // how many of the decoded frames are sound. Some writers leave it 0: no count then.
    if (formatTag != 1 && factFrames > 0)
        count = std::min(count, factFrames);
    if (count < 1)
        return load.Refuse(QStringLiteral("No wave Data found in file"), title);
    if (count > SampleCountLimit) {
        count = SampleCountLimit;
        if (!tooLarge)
            MsgBox(Lines({QStringLiteral("This wav file is too long"), QStringLiteral("Only about 2GB will be opened")}));
    }

    AuEncodingChoice = 0;
    doc.StorageReset();
    doc.WavFmtFreq = rate;
    doc.WavFmtChannel = channels;
    doc.WavFmtBits = bits;
    const int32_t entry = store.OrgFileRegister(readPath, channels, bits, readPath != fileName1);
    if (entry == 0)
        return load.Fail();
    decodedFile.kept = true;
    doc.OrgRoFileInUse = entry;

    CutBlocks(count, SamplesPerBlock(os, bits, channels), [&](int64_t offset, int32_t len) {
        const int64_t filePos = dataStart0 + 1 + offset * bytesPerFrame;
        for (int32_t c = 0; c < channels; ++c) {
            const int32_t b = store.BlockCreate(len, BlkSilence);
            (c == 0 ? load.left : load.right).push_back(b);
            store.BlockPlaceInFile(b, BlkOrg, entry, filePos + c * bytesPerSample);
            store.BlockMutable(b).WavPos = int32_t(offset + 1);
        }
    });
    InsertLoaded(doc, store, load, channels == 2);
    // The document holds copies of the listed blocks: pair those, so that one read of
    // the interleaved region fills both channels.
    if (channels == 2 && doc.BlocksL().size() == doc.BlocksR().size())
        for (size_t i = 0; i < doc.BlocksL().size(); ++i)
            store.OrgFilePairAdd(doc.BlocksL()[i], doc.BlocksR()[i]);
    progress::Hide();
    return true;
}

} // namespace

bool OpenSaveClass::FileLoadWave(FileMemoClass& filMemOb, const QString& fileName1, const QString& shownName)
{
    Load load(WaveTexts, Store());
    try {
        return LoadWave(*this, filMemOb, fileName1, shownName.isEmpty() ? fileName1 : shownName, load);
    } catch (const std::exception& e) {
        return load.Trap(e);
    }
}
