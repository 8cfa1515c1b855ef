// The three readers. Every check of a file comes before the document store is
// reset, so a refused file leaves the document as it was; every number read from a
// file is bounded by the file's size before it sizes a loop or an allocation.

#include "formats/FormatsServices.h"
#include "formats/OpenSaveClass.h"

#include "formats/CodecLstFrm.h"
#include "formats/OpenSaveAcmClass.h"

#include "platform/AcmDecoder.h"
#include "platform/Dialogs.h"
#include "platform/SafeOpen.h"
#include "storage/BlockCarrBuffClass.h"
#include "storage/DiskSpace.h"
#include "storage/Numbers.h"
#include "storage/Progress.h"
#include "storage/STD1.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A WAV longer than this is read only this far (and decoded only this far).
int64_t WaveLengthLimit()
{
    const int64_t set = formats::Services().waveLengthLimit;
    return set > 0 ? set : int64_t(2047) * 1048576;
}
// The most samples per channel a document is given from one file.
constexpr int64_t SampleCountLimit = int64_t(2044) * 1048576;
// A RIFF file with more chunks than this before its samples is not walked further.
constexpr int WaveChunkWalkLimit = 10000;
// The fallback search for the data tag looks no further than this 1-based position.
constexpr int64_t WaveTagSearchEnd = 100000;

QString ErrorLoadingTitle(const QString& path) { return QStringLiteral("Error Loading ") + path; }

QString Lines(std::initializer_list<QString> lines)
{
    QStringList l(lines);
    return l.join(QLatin1Char('\n'));
}

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A file opened for the duration of one read, by position.
class SourceFile {
public:
    SourceFile() = default;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    ~SourceFile() { Close(); }

    // False unless the path names a regular file that can be opened for reading.
    bool Open(const QString& path)
    {
        Close();
        QString why;
        fd_ = sys::OpenOrdinaryFileForReading(path, 0, sys::NoSizeLimit, &why, &size_);
        if (fd_ < 0)
            return false;
        path_ = path;
        return true;
    }
    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int64_t Size() const { return size_; }

    // Header bytes: what lies past the end of the file reads as 0.
    void ReadHeader(int64_t offset, void* buf, int64_t n) const
    {
        std::memset(buf, 0, size_t(n));
        if (offset < 0 || offset >= size_)
            return;
        read(offset, buf, std::min(n, size_ - offset), false);
    }
    uint32_t U32le(int64_t offset) const
    {
        uint8_t b[4];
        ReadHeader(offset, b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    uint16_t U16le(int64_t offset) const
    {
        uint8_t b[2];
        ReadHeader(offset, b, 2);
        return uint16_t(b[0] | b[1] << 8);
    }
    int32_t S32be(int64_t offset) const
    {
        int32_t v;
        ReadHeader(offset, &v, 4);
        return OpenSaveClass::LongEndianSwap(v);
    }

    // Sample bytes, all of which the checks placed inside the file.
    void ReadSamples(int64_t offset, void* buf, int64_t n) const { read(offset, buf, n, true); }

private:
    void read(int64_t offset, void* buf, int64_t n, bool exact) const
    {
        auto* p = static_cast<char*>(buf);
        while (n > 0) {
            const ssize_t got = ::pread(fd_, p, size_t(n), off_t(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw std::runtime_error(
                    (QStringLiteral("Could not read ") + path_ + QStringLiteral(": ") + ErrnoText()).toStdString());
            if (got == 0) {
                if (!exact)
                    return;
                throw std::runtime_error(
                    (QStringLiteral("Could not read ") + path_ + QStringLiteral(": the file became shorter while it was read"))
                        .toStdString());
            }
            p += got;
            n -= got;
            offset += got;
        }
    }

    int fd_ = -1;
    int64_t size_ = 0;
    QString path_;
};

struct ReaderTexts {
    const char* failure;   // shown after every refusal
    const char* trapTitle; // title of an unforeseen failure's description
};
constexpr ReaderTexts WaveTexts{"Wave file loading failed", "Wave file load error"};
constexpr ReaderTexts AuTexts{"Sound Clip (Au) file loading failed", "Sound Clip (Au) file load error"};
constexpr ReaderTexts RawTexts{"Raw file loading failed", "Raw file load error"};

// One read in progress: its file, the blocks made so far and the ways it ends.
class Load {
public:
    Load(const ReaderTexts& texts, WaveBlockMod& store)
        : texts_(texts)
        , store_(store)
    {
    }
    ~Load() { releaseBlocks(); }

    SourceFile file;
    std::vector<int32_t> left;  // blocks made, not yet in a list
    std::vector<int32_t> right;

    bool Fail()
    {
        wind();
        MsgBox(QString::fromLatin1(texts_.failure));
        return false;
    }
    // A refusal: its own message, then the reader's general one.
    bool Refuse(const QString& text, const QString& title = QString())
    {
        wind();
        MsgBox(text, vbOKOnly, title);
        MsgBox(QString::fromLatin1(texts_.failure));
        return false;
    }
    bool Trap(const std::exception& e)
    {
        wind();
        MsgBox(QString::fromLocal8Bit(e.what()), vbOKOnly, QString::fromLatin1(texts_.trapTitle));
        return false;
    }
    // Ends without any message (a cancelled choice of format).
    bool Quiet()
    {
        wind();
        return false;
    }

private:
    void wind()
    {
        file.Close();
        releaseBlocks();
        progress::Hide();
    }
    void releaseBlocks()
    {
        for (auto* v : {&left, &right}) {
            for (int32_t b : *v)
                store_.BlockRelease(b);
            v->clear();
        }
    }

    const ReaderTexts& texts_;
    WaveBlockMod& store_;
};

// Samples per block (per channel) of a layout: one block or pair covers 2 x BlockSize bytes.
int64_t SamplesPerBlock(const OpenSaveClass& os, int32_t bitsRead, int32_t channels)
{
    const int64_t bytes = 2 * int64_t(os.BlockSize);
    return std::max<int64_t>(1, bytes / (bitsRead / 8 * channels));
}

// Cuts total samples into blocks from offset 0; make(offset, len) makes the block
// (or pair) for that range and appends it to the load's lists.
template <class Make>
void CutBlocks(int64_t total, int64_t perBlock, Make make)
{
    for (int64_t offset = 0; offset < total;) {
        progress::Set(float(offset) / float(total));
        const int64_t len = std::min(perBlock, total - offset);
        make(offset, int32_t(len));
        offset += len;
    }
}

// The size message shown when the header claims more samples than the file holds.
void SizeMessage(int64_t declared, int64_t holds, int32_t rate)
{
    const auto seconds = [rate](int64_t n) { return QString::number(double(float(n) / float(rate)), 'f', 3); };
    MsgBox(Lines({QStringLiteral("Header shows that the size of audio is"),
                  QString::number(declared) + QStringLiteral(" Samples (") + seconds(declared) + QStringLiteral(" Seconds)"),
                  QStringLiteral("But as per the size of the file it will be"),
                  QString::number(holds) + QStringLiteral(" Samples (") + seconds(holds) + QStringLiteral(" Seconds)")}));
}

// Samples per channel from the declared data bytes and what the file holds from
// dataStart0 (0-based) to length. 0 and 0xFFFFFFFF declare "to the end of the file";
// a larger claim than the file holds shows the size message. 0 when no whole frame.
int64_t SampleCount(uint32_t declaredBytes, int64_t dataStart0, int64_t length, int32_t bytesPerFrame, int32_t rate)
{
    const int64_t holds = length > dataStart0 ? (length - dataStart0) / bytesPerFrame : 0;
    if (holds < 1)
        return 0;
    if (declaredBytes == 0 || declaredBytes == 0xFFFFFFFFu)
        return holds;
    const int64_t declared = int64_t(RoundHalfEven(double(declaredBytes) / bytesPerFrame));
    if (declared > holds) {
        SizeMessage(declared, holds, rate);
        return holds;
    }
    return declared;
}

// Hands the made blocks to two lists and inserts them as the whole document,
// leaving no undo step and the document unchanged.
void InsertLoaded(FileMemoClass& doc, WaveBlockMod& store, Load& load, bool stereo)
{
    BlockCarrBuffClass listL(store);
    BlockCarrBuffClass listR(store);
    listL.BuffBlocksPutFresh(std::exchange(load.left, {}));
    if (stereo)
        listR.BuffBlocksPutFresh(std::exchange(load.right, {}));
    load.file.Close();
    struct UndoOff {
        FileMemoClass& d;
        ~UndoOff() { d.SwitchUndoOff = false; }
    } undoOff{doc};
    doc.SwitchUndoOff = true;
    doc.WaveDataInsert(1, stereo ? 0 : 1, &listL, stereo ? &listR : nullptr, QString(), true);
    doc.SwitchUndoOff = false;
    doc.DataChanged = false;
}

void SameStoreCheck(const OpenSaveClass& os, const FileMemoClass& doc)
{
    if (&os.Store() != &doc.Store())
        throw std::logic_error("the reader and the document use different block stores");
}

// Makes memory blocks of frames read from the file, each block's frames in one read.
// decode turns the bytes of one sample into its value.
template <class Decode>
void CutMemoryBlocks(const OpenSaveClass& os, Load& load, int64_t dataStart0, int64_t total, int32_t bytesPerSample,
                     int32_t channels, Decode decode)
{
    WaveBlockMod& store = os.Store();
    const int32_t bytesPerFrame = bytesPerSample * channels;
    std::vector<uint8_t> buf;
    CutBlocks(total, SamplesPerBlock(os, bytesPerSample * 8, channels), [&](int64_t offset, int32_t len) {
        buf.resize(size_t(len) * size_t(bytesPerFrame));
        load.file.ReadSamples(dataStart0 + offset * bytesPerFrame, buf.data(), int64_t(buf.size()));
        for (int32_t c = 0; c < channels; ++c) {
            // Made as silence and then turned writable, so that a block file failing
            // while the budget is kept never loses the new block's number.
            const int32_t b = store.BlockCreate(len, BlkSilence);
            (c == 0 ? load.left : load.right).push_back(b);
            store.BlockMakeWritable(b);
            BlockRecord& r = store.BlockMutable(b);
            r.WavPos = int32_t(offset + 1);
            const uint8_t* p = buf.data() + c * bytesPerSample;
            for (int32_t i = 0; i < len; ++i, p += bytesPerFrame)
                r.Samples[size_t(i)] = decode(p);
        }
    });
}

// ---------------------------------------------------------------- WAV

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
// RIFF marks, any other value at the tag's place says the file is no WAV at all.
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
    bool cut = false;   // stopped at the open limit with audio left over
};

// A WAV whose format tag is not PCM, decoded into a PCM WAV file in the work folder,
// no longer than the reader opens. The room it may take is checked first; a refused
// check or a Cancel leaves no file and tells nothing more.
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
        const bool done = acm.AcmDecodeFile(path, tmp, 0.8f);
        if (acm.Cancelled) {
            FileDeleteIfExists(tmp);
            progress::Hide();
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
        SourceFile f;
        int64_t channelByte = 23;
        if (f.Open(path))
            channelByte = WaveWalk(f, std::min(f.Size(), WaveLengthLimit())).fmt0 + 3;
        MsgBox(QStringLiteral("Channel info invalid at byte location %1").arg(channelByte), vbOKOnly,
               ErrorLoadingTitle(path));
        out.refused = true;
        return out;
    }

    // The decoded file could not be written: the data is not at fault.
    if (error.startsWith(QLatin1String(AcmWriteFailed))) {
        DecodeStoppedMessage();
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
        if (!layout.riffWave && !KnownFormatTag(formatTag))
            return load.Refuse(QStringLiteral("This is not a Wave (wav) file"), ErrorLoadingTitle(shownName));
        const Decoded decoded = WaveCompressedToPcm(store, fileName1, formatTag, load.file, layout);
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

// ---------------------------------------------------------------- AU

bool LoadAuSnd(OpenSaveClass& os, FileMemoClass& doc, const QString& fileName1, Load& load)
{
    SameStoreCheck(os, doc);
    progress::Show(ProgressColorRead);
    if (fileName1.trimmed().isEmpty() || !load.file.Open(fileName1))
        return load.Fail();
    const QString title = ErrorLoadingTitle(fileName1);
    const int64_t length = load.file.Size();
    if (length <= 44)
        return load.Refuse(QStringLiteral("No audio Data found in file"), title);
    DiskSpaceEnough(2 * length);

    char mark[4];
    load.file.ReadHeader(0, mark, 4);
    if (QString::fromLatin1(mark, 4).toLower() != QLatin1String(".snd"))
        return load.Refuse(QStringLiteral("This is not a Sound Clip (au) file"), title);
    const int32_t dataOffset = load.file.S32be(4);
    const uint32_t dataSize = uint32_t(load.file.S32be(8));
    const int32_t encoding = load.file.S32be(12);
    const int32_t rate = load.file.S32be(16);
    const int32_t channels = load.file.S32be(20);

    if (rate < 1000 || rate > 200000)
        return load.Refuse(QStringLiteral("Sampling rate %1 Hz is not supported").arg(rate));
    if (channels != 1 && channels != 2)
        return load.Refuse(QStringLiteral("Channel info invalid"), title);
    if (encoding < 1 || encoding > 3) {
        const QString first = QStringLiteral("Could not open this format .au file");
        QString second;
        switch (encoding) {
        case 4: second = QStringLiteral("24-bit linear PCM"); break;
        case 5: second = QStringLiteral("32-bit linear PCM"); break;
        case 6: second = QStringLiteral("32-bit IEEE floating point"); break;
        case 7: second = QStringLiteral("64-bit IEEE floating point"); break;
        case 23: second = QStringLiteral("8-bit ISDN u-law compressed (CCITT)"); break;
        default: break;
        }
        return load.Refuse(second.isEmpty() ? first : Lines({first, second}));
    }
    const int32_t bytesPerSample = encoding == 3 ? 2 : 1;
    if (dataOffset < 24 || dataOffset > length)
        return load.Refuse(QStringLiteral("No audio Data found in file"), title);
    const int64_t count =
        std::min(SampleCount(dataSize, dataOffset, length, bytesPerSample * channels, rate), SampleCountLimit);
    if (count < 1)
        return load.Refuse(QStringLiteral("No audio Data found in file"), title);

    doc.StorageReset();
    doc.WavFmtFreq = rate;
    doc.WavFmtChannel = channels;
    doc.WavFmtBits = encoding == 2 ? 8 : 16;
    doc.OrgRoFileInUse = 0;
    AuEncodingChoice = encoding;

    if (encoding == 1) {
        int16_t table[256];
        OpenSaveClass::ULawTableMake(table);
        CutMemoryBlocks(os, load, dataOffset, count, 1, channels, [&table](const uint8_t* p) { return table[*p]; });
    } else if (encoding == 2) {
        CutMemoryBlocks(os, load, dataOffset, count, 1, channels,
                        [](const uint8_t* p) { return int16_t(int(*p) - 128); });
    } else {
        CutMemoryBlocks(os, load, dataOffset, count, 2, channels,
                        [](const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); });
    }
    InsertLoaded(doc, os.Store(), load, channels == 2);
    progress::Hide();
    return true;
}

// ---------------------------------------------------------------- RAW

bool LoadRaw(OpenSaveClass& os, FileMemoClass& doc, const QString& fileName1, Load& load)
{
    SameStoreCheck(os, doc);
    if (fileName1.trimmed().isEmpty() || !load.file.Open(fileName1))
        return load.Fail();
    const int64_t length = load.file.Size();
    if (length <= 7)
        return load.Refuse(QStringLiteral("File size is too small to load"), ErrorLoadingTitle(fileName1));

    RawFormatAsker* asker = formats::Services().rawFormat;
    if (!asker)
        return load.Fail();
    RawFormat f;
    if (!asker->AskRawFormat(f))
        return load.Quiet();
    if (f.rate < 1000 || f.rate > 200000 || (f.channels != 1 && f.channels != 2) || (f.bits != 8 && f.bits != 16)
        || f.offset < 0 || f.offset > 3)
        return load.Fail();

    progress::Show(ProgressColorRead);
    DiskSpaceEnough(2 * length);
    const int32_t bytesPerSample = f.bits / 8;
    const int64_t count = std::min((length - f.offset) / (bytesPerSample * f.channels), SampleCountLimit);

    doc.StorageReset();
    doc.WavFmtFreq = f.rate;
    doc.WavFmtChannel = f.channels;
    doc.WavFmtBits = f.bits;
    doc.OrgRoFileInUse = 0;
    AuEncodingChoice = 0;
    if (f.bits == 8)
        CutMemoryBlocks(os, load, f.offset, count, 1, f.channels,
                        [](const uint8_t* p) { return int16_t(int(*p) - 128); });
    else
        CutMemoryBlocks(os, load, f.offset, count, 2, f.channels,
                        [](const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); });
    InsertLoaded(doc, os.Store(), load, f.channels == 2);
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

bool OpenSaveClass::FileLoadAuSnd(FileMemoClass& filMemOb, const QString& fileName1)
{
    Load load(AuTexts, Store());
    try {
        return LoadAuSnd(*this, filMemOb, fileName1, load);
    } catch (const std::exception& e) {
        return load.Trap(e);
    }
}

bool OpenSaveClass::FileLoadRaw(FileMemoClass& filMemOb, const QString& fileName1)
{
    Load load(RawTexts, Store());
    try {
        return LoadRaw(*this, filMemOb, fileName1, load);
    } catch (const std::exception& e) {
        return load.Trap(e);
    }
}
