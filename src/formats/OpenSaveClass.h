#pragma once
// Reading audio files into a document store and writing a document, or a range of
// it, back to a file. One object serves one read or write and is dropped after.
//
// Readers replace the whole content of the store, leave no undo step and clear
// DataChanged; a refused file leaves the store as it was and the user has been
// told why. Writers write a temporary file beside the target, flush it and rename
// it over the target, so a failure part-way leaves the old file whole; they tell
// the user what went wrong and return false.

#include "storage/FileMemoClass.h"
#include "storage/WaveBlockMod.h"

#include <QString>
#include <cstdint>

// The AU encoding the next ".au" save uses without asking: 0 ask (or choose by bit
// depth), 1 8-bit mu-law, 2 8-bit linear, 3 16-bit linear. Shared by the program.
extern int32_t AuEncodingChoice;

// True when the text after the last "." (lower-cased) is wav, mp3, raw, snd or au.
bool IsAudioFileExt(const QString& path);

// What the RAW reader asks the user: the format of a file without a header.
struct RawFormat {
    int32_t rate = 44100;
    int32_t channels = 2;
    int32_t bits = 16;
    int32_t offset = 0; // bytes skipped at the start, 0..3
};

class RawFormatAsker {
public:
    virtual ~RawFormatAsker() = default;
    // Shows the format dialog; false when the user cancels. format holds the choices.
    virtual bool AskRawFormat(RawFormat& format) = 0;
};
RawFormatAsker* SetRawFormatAsker(RawFormatAsker* asker);
RawFormatAsker* CurrentRawFormatAsker();

class OpenSaveClass {
public:
    explicit OpenSaveClass(WaveBlockMod& store = WaveBlockMod::Default());

    // Samples per block and chunk: the store's budget / 20, a multiple of 4, at least 524288
    // (a test store's block size when it has one).
    int32_t BlockSize;

    // --- readers: true when the store now holds exactly the file's audio ---
    bool FileLoadWave(FileMemoClass& filMemOb, const QString& fileName1);
    bool FileLoadAuSnd(FileMemoClass& filMemOb, const QString& fileName1);
    bool FileLoadRaw(FileMemoClass& filMemOb, const QString& fileName1);

    // --- writers: true when the file was written whole ---
    bool FileWriteWave(FileMemoClass& filMemOb, const QString& fileName1);
    bool FileWriteWavePart(FileMemoClass& filMemOb, int32_t savFromPos, int32_t savToPos, int32_t workChn,
                           const QString& fileName1);
    bool FileWriteAuSnd(FileMemoClass& filMemOb, const QString& fileName1);
    bool FileWriteAuSndPart(FileMemoClass& filMemOb, int32_t savFromPos, int32_t savToPos, int32_t workChn,
                            const QString& fileName1);
    bool FileWriteRaw(FileMemoClass& filMemOb, const QString& fileName1);
    bool FileWriteRawPart(FileMemoClass& filMemOb, int32_t savFromPos, int32_t savToPos, int32_t workChn,
                          const QString& fileName1);

    // Byte-order turns for the big-endian AU fields.
    static int32_t LongEndianSwap(int32_t v);
    static int16_t IntEndianSwap(int16_t v);
    // The G.711 mu-law expansion of codes 0..255 (values -32124..32124).
    static void ULawTableMake(int16_t table[256]);

    WaveBlockMod& Store() const { return *store_; }

private:
    WaveBlockMod* store_;
};
