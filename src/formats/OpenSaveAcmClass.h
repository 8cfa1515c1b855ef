#pragma once
// One decoding of a non-PCM WAV file into a 16-bit PCM WAV file through the
// outside decoder library. Creating the object creates the decoder object;
// dropping it destroys the decoder object (stopping a decoding still running).

#include <QString>
#include <cstdint>

class OpenSaveAcmClass {
public:
    // Tells the user when the decoder object could not be created.
    OpenSaveAcmClass();
    ~OpenSaveAcmClass();
    OpenSaveAcmClass(const OpenSaveAcmClass&) = delete;
    OpenSaveAcmClass& operator=(const OpenSaveAcmClass&) = delete;

    // The decoder object was created.
    bool HandleReady = false;

    // Bounds of the decoded file, set before decoding: bytes with the header, and
    // frames; 0 is none.
    int64_t OutputBytesLimit = 0;
    int64_t OutputFramesLimit = 0;
    // Set by AcmDecodeFile: the decoding stopped at a bound with audio left over.
    bool OutputCut = false;
    // Set by AcmDecodeFile: the user stopped the decoding with the progress window's
    // Cancel (the result is then false, and nothing was shown).
    bool Cancelled = false;

    // Decodes the file open at CompWavFd (the library reads a duplicate of the
    // descriptor; the caller keeps its own) into DestWavFileNm while moving the
    // progress bar forward by at most PrgShr, with a Cancel on the progress window and
    // events handled while it waits. True when the library reported completion; a
    // failure of the calls themselves has been shown to the user. The decoding has
    // ended when it returns.
    bool AcmDecodeFile(int CompWavFd, const QString& DestWavFileNm, float PrgShr);

    // Why the library's last decoding failed ("" when it did not).
    QString LastError() const;

private:
    int32_t handle_ = 0;
};
