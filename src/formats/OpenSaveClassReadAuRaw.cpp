// The AU and headerless RAW readers: their samples are read into memory blocks.

#include "formats/OpenSaveClassRead.h"

#include "formats/FormatsServices.h"

#include "storage/DiskSpace.h"

using namespace readers;

namespace {

// Each public method builds a Load, runs its loader inside a try and turns an exception into a
// message and false. Both loaders check the file and its format first, then reset the document,
// set its format fields, cut the samples into blocks and insert them. AU takes the format from a
// big-endian header, RAW from the registered asker. Once StorageReset has run, a failure can no
// longer bring back the old contents.
constexpr ReaderTexts AuTexts{"Sound Clip (Au) file loading failed", "Sound Clip (Au) file load error"};
constexpr ReaderTexts RawTexts{"Raw file loading failed", "Raw file load error"};

// ---------------------------------------------------------------- AU

bool LoadAuSnd(OpenSaveClass& os, FileMemoClass& doc, const QString& fileName1, Load& load)
{
    SameStoreCheck(os, doc);
    progress::Show(ProgressColorRead);
    if (fileName1.trimmed().isEmpty() || !load.file.Open(fileName1))
        return load.Fail();
    const QString title = ErrorLoadingTitle(fileName1);
    const int64_t length = load.file.Size();
    // The header fields read below end at byte 24, so past this check they all lie inside the
    // file.
    if (length <= 44)
        return load.Refuse(QStringLiteral("No audio Data found in file"), title);
    DiskSpaceEnough(2 * length);

    char mark[4];
    load.file.ReadHeader(0, mark, 4);
    if (QString::fromLatin1(mark, 4).toLower() != QLatin1String(".snd"))
        return load.Refuse(QStringLiteral("This is not a Sound Clip (au) file"), title);
    const int32_t dataOffset = load.file.S32be(4);
    // Kept unsigned so that 0xFFFFFFFF reaches SampleCount as its marker and sizes from 2 GB up
    // don't turn negative.
    const uint32_t dataSize = uint32_t(load.file.S32be(8));
    const int32_t encoding = load.file.S32be(12);
    const int32_t rate = load.file.S32be(16);
    const int32_t channels = load.file.S32be(20);

    if (rate < 1000 || rate > 200000)
        return load.Refuse(QStringLiteral("Sampling rate %1 Hz is not supported").arg(rate));
    if (channels != 1 && channels != 2)
        return load.Refuse(QStringLiteral("Channel info invalid"), title);
    // Encodings 1 to 3 go on. A known other one is named on a second line of the message; an
    // unknown one gets the first line alone.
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
    // Refuses data that would begin inside the 24 header bytes; an offset with its top bit set
    // reads as negative and fails here too. An offset equal to length passes, but then gives a
    // count of 0.
    if (dataOffset < 24 || dataOffset > length)
        return load.Refuse(QStringLiteral("No audio Data found in file"), title);
    // With data at 24, a length of 1024, 16-bit stereo and an open-ended size, this is 1000 / 4 =
    // 250. The limit, 2143289344, also keeps the 1-based int32 WavPos of each block from
    // overflowing.
    const int64_t count =
        std::min(SampleCount(dataSize, dataOffset, length, bytesPerSample * channels, rate), SampleCountLimit);
    if (count < 1)
        return load.Refuse(QStringLiteral("No audio Data found in file"), title);

    // Nothing above has touched the document, so any new check belongs before this line.
    doc.StorageReset();
    doc.WavFmtFreq = rate;
    doc.WavFmtChannel = channels;
    // Encoding 1 takes one byte per sample in the file but decodes to 16-bit values, so the
    // document is marked as 16-bit.
    doc.WavFmtBits = encoding == 2 ? 8 : 16;
    doc.OrgRoFileInUse = 0;
    AuEncodingChoice = encoding;

    if (encoding == 1) {
        // The table is captured by reference, which holds because CutMemoryBlocks has finished
        // decoding when it returns.
        int16_t table[256];
        OpenSaveClass::ULawTableMake(table);
        CutMemoryBlocks(os, load, dataOffset, count, 1, channels, [&table](const uint8_t* p) { return table[*p]; });
    } else if (encoding == 2) {
        CutMemoryBlocks(os, load, dataOffset, count, 1, channels,
                        [](const uint8_t* p) { return int16_t(int(*p) - 128); });
    } else {
        // High byte first: 0x80 0x00 becomes 0x8000, which is -32768 as int16_t.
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
    // Eight bytes less the largest offset of 3 leave 5, enough for one 4-byte frame, so the count
    // below is at least 1 and needs no check of its own.
    if (length <= 7)
        return load.Refuse(QStringLiteral("File size is too small to load"), ErrorLoadingTitle(fileName1));

    RawFormatAsker* asker = formats::Services().rawFormat;
    if (!asker)
        return load.Fail();
    RawFormat f;
    // A false answer counts as a cancel and ends the read without a message.
    if (!asker->AskRawFormat(f))
        return load.Quiet();
    // The answers are checked here because the channels and bits become a divisor below and the
    // offset a file position.
    if (f.rate < 1000 || f.rate > 200000 || (f.channels != 1 && f.channels != 2) || (f.bits != 8 && f.bits != 16)
        || f.offset < 0 || f.offset > 3)
        return load.Fail();

    // Shown only now, so that no progress window is up while the format is being asked for.
    progress::Show(ProgressColorRead);
    DiskSpaceEnough(2 * length);
    const int32_t bytesPerSample = f.bits / 8;
    // A partial last frame is dropped: 1003 bytes at offset 1 in 16-bit stereo give 1002 / 4 =
    // 250.
    const int64_t count = std::min((length - f.offset) / (bytesPerSample * f.channels), SampleCountLimit);

    doc.StorageReset();
    doc.WavFmtFreq = f.rate;
    doc.WavFmtChannel = f.channels;
    doc.WavFmtBits = f.bits;
    doc.OrgRoFileInUse = 0;
    // Clears the encoding an earlier AU read may have left.
    AuEncodingChoice = 0;
    // 8-bit samples are centred on 128, so 128 becomes 0 and 0 becomes -128. 16-bit ones are low
    // byte first: 0x34 0x12 is 0x1234.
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

bool OpenSaveClass::FileLoadAuSnd(FileMemoClass& filMemOb, const QString& fileName1)
{
    // Declared outside the try so that the handler can still use it: Trap closes the file,
    // releases the blocks not yet handed on and hides the progress.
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
