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
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

// The AU encoding the next ".au" save uses without asking: 0 ask (or choose by bit
// depth), 1 8-bit mu-law, 2 8-bit linear, 3 16-bit linear. Shared by the program.
extern int32_t AuEncodingChoice;

// Writers copy the frames that lie unchanged in a source file read in place inside
// the kernel where it can (on by default); off, every frame passes through the
// program, as where it cannot. Tests compare the two.
void SetFastCopyEnabled(bool on);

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

// Outside encoder programs: 1 the MP3 encoder and decoder (lame), 2 the WMA encoder
// (the wmaenc wrapper beside the editor).
inline constexpr int32_t EncoderMp3 = 1;
inline constexpr int32_t EncoderWma = 2;

// The program's path as stored ([Mp3] ExeName, [Wma] WM8EUTILExe), not trimmed; the
// WMA encoder's defaults to the wrapper beside the editor, the MP3 one's to "".
QString EncoderExeSettingRead(int32_t whichEncoder);
bool EncoderExeSettingWrite(int32_t whichEncoder, const QString& path);
// The path offered when none is stored.
QString EncoderSuggestedPath(int32_t whichEncoder);
// The installed program used when none is stored: lame on the search path, the
// wrapper beside the editor; "" when it is not there.
QString EncoderInstalledPath(int32_t whichEncoder);
// The program's file name, and the Debian package that provides it (for WMA the
// package of ffmpeg, which the wrapper runs).
QString EncoderExpectedFileName(int32_t whichEncoder);
QString EncoderPackageName(int32_t whichEncoder);

// MP3 bit rates (kbit/s) offered for a sampling rate (Hz), lowest first, and the one
// proposed when the stored rate is not among them.
std::vector<int32_t> Mp3BitRateList(int32_t freq);
int32_t Mp3BitRateDefault(int32_t freq);
// The stereo modes by index 0..4.
QStringList Mp3StereoModeNames();
// WMA bit rates (kbit/s) the encoder supports for a sampling rate and channel count,
// the fallback choice first; empty when it supports none.
std::vector<int32_t> WmaBitRateList(int32_t freq, int32_t channels);

class EncoderAppChooser {
public:
    virtual ~EncoderAppChooser() = default;
    // Asks the user where the program is; an answer is stored in its setting, which
    // the caller reads again.
    virtual void ChooseEncoderApp(int32_t whichEncoder) = 0;
};

class Mp3ParamsAsker {
public:
    virtual ~Mp3ParamsAsker() = default;
    // Shows the MP3 parameters for a document of freq Hz starting from bitRate (kbit/s)
    // and stereoMode (0..4); false when cancelled, else both hold the choice.
    virtual bool AskMp3Params(int32_t freq, int32_t& bitRate, int32_t& stereoMode) = 0;
};

class WmaParamsAsker {
public:
    virtual ~WmaParamsAsker() = default;
    // Shows the WMA bit rates for freq Hz and channels starting from bitRate (bit/s);
    // false when cancelled, else bitRate holds the choice.
    virtual bool AskWmaParams(int32_t freq, int32_t channels, int32_t& bitRate) = 0;
};

// The system clipboard's text, which the engine may replace but never links.
class ClipboardTextTarget {
public:
    virtual ~ClipboardTextTarget() = default;
    virtual void SetClipboardText(const QString& text) = 0;
};

class OpenSaveClass {
public:
    explicit OpenSaveClass(WaveBlockMod& store = WaveBlockMod::Default());

    // Samples per block and chunk: the store's budget / 20, a multiple of 4, at least 524288
    // (a test store's block size when it has one).
    int32_t BlockSize;

    // --- readers: true when the store now holds exactly the file's audio ---
    // After a read that returned false: true when it ended at the Cancel of its
    // decoding (a compressed WAV's, an MP3's), with nothing shown and nothing left
    // behind; the caller has nothing to tell either.
    bool Cancelled = false;
    // shownName is the file a refusal names when fileName1 is one decoded from it.
    bool FileLoadWave(FileMemoClass& filMemOb, const QString& fileName1, const QString& shownName = QString());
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

    // --- MP3 and WMA through the outside encoders. False when nothing was loaded or
    // written: after telling the user, or silently when the user cancelled. A failed
    // encode leaves the target as it was. ---
    // Decodes to a WAV in the work folder, which stays the document's source file. The
    // wait for the decoder offers a Cancel, which ends it and removes what it wrote.
    bool FileLoadMp3(FileMemoClass& filMemOb, const QString& fileName1);
    // blnUsePrevPrm: the stored bit rate is used without asking when it fits the rate.
    bool FileWriteMp3(FileMemoClass& filMemOb, const QString& fileName1, bool blnUsePrevPrm);
    // Always asks for the parameters.
    bool FileWriteMp3Part(FileMemoClass& filMemOb, int32_t savFromPos, int32_t savToPos, int32_t workChn,
                          const QString& fileName1);
    // blnUsePrevPrm is accepted and not used: the bit rate is always asked. The command
    // line is put on the clipboard as text.
    bool FileWriteWma(FileMemoClass& filMemOb, const QString& fileName1, bool blnUsePrevPrm);

private:
    friend struct EncodersTestAccess;

    // The encoder's program path; "" when there is none to use (the user has been told
    // unless nothing was ever stored).
    QString EncoderExeNameGet(int32_t whichEncoder);
    // A new, empty file "tm<n>" and extension in the work folder, created exclusively;
    // "" when the folder is unusable.
    QString TempWorkFileNew(const QString& extension);
    // The same, "tm<n>.wav".
    QString TempWavNameNew();
    // Runs the program and waits for it; "" when it exited with status 0, else why not.
    // kept: an open file the program is handed (sys::ProcessRun). With offerCancel the
    // progress window's Cancel ends the program (killed and reaped, its log removed)
    // and sets Cancelled.
    QString EncoderProcessRun(const QString& program, const QStringList& args, uint32_t barColor, int kept = -1,
                              bool offerCancel = false);
    // The temporary WAV written by write; false after "Error writing intermediate wave file".
    bool TempWavWrite(const std::function<bool(const QString& tmpWav)>& write, QString& tmpWav);
    // Runs the encoder on a new empty file in the work folder (argsFor gets the name to
    // give it; extension is its name's end) and, when the encoder succeeded and wrote
    // something, copies that into a new file beside the target, which replaces it. The
    // new file is made before the encoder starts, so a target that cannot be written
    // is told without an encode.
    bool EncodeToTarget(const QString& program, const std::function<QStringList(const QString& output)>& argsFor,
                        const QString& fileName1, const QString& extension);
    bool Mp3Write(FileMemoClass& filMemOb, const QString& fileName1, bool blnUsePrevPrm,
                  const std::function<bool(const QString& tmpWav)>& writeWav);
    // freq in Hz, bitRate in kbit/s; chosen is the document's flag, set when confirmed.
    bool Mp3ParamsAsk(int32_t freq, bool blnUsePrevPrm, int32_t& bitRate, int32_t& stereoMode, bool& chosen);
    // bitRate in bit/s.
    bool WmaParamsAsk(int32_t freq, int32_t channels, int32_t& bitRate);
    QString WorkFolder() const;

    WaveBlockMod* store_;
};
