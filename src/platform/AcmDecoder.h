#pragma once
// The outside decoder library's four calls, over libsndfile: a non-PCM WAV file is
// decoded on a worker thread into a 16-bit PCM WAV file while the caller polls the
// percentage. Every failure sets the percentage to -1, so a polling loop always ends.

#include <QString>
#include <cstdint>

// A decoder object; 0 when it could not be made. The settings file is accepted for
// the calling convention and not read.
int32_t xAcm_CreateObject(const QString& settingsFile);
// Starts decoding the whole file open at compressedFd into a PCM WAV at pcmOut
// (created or truncated). The decoding reads a duplicate of the descriptor and closes
// it, so the caller may close its own at once, and reads that file whatever its name
// leads to by then. 0 when decoding could not start (a bad handle, one already
// decoding, no descriptor, or none left to duplicate).
int16_t xAcm_DecodeFile(int32_t handle, int compressedFd, const QString& pcmOut);
// -1 failed, 0..100 progress; 100 once the output file is complete.
int32_t xAcm_GetDecodingPercent(int32_t handle);
// Why the last decoding failed ("" when it did not).
QString xAcm_GetErrorString(int32_t handle);
// Bounds the next decoding's output: at most maxBytes bytes of file, header
// included, and maxFrames frames (0: no bound of that kind), cut at a whole frame.
void xAcm_SetOutputLimit(int32_t handle, int64_t maxBytes, int64_t maxFrames);
// The last decoding ended at a bound of xAcm_SetOutputLimit with audio left over.
bool xAcm_OutputWasCut(int32_t handle);
// Asks a running decoding to stop; it then ends with -1 ("Decoding was stopped").
void xAcm_StopDecoding(int32_t handle);
// Stops a running decoding and frees the object.
void xAcm_DestroyObject(int32_t handle);

// The library has a decoder for WAV data of this format tag (the sub-format's tag for
// a WAVE_FORMAT_EXTENSIBLE file): a file of it that fails has data it cannot decode.
bool xAcm_DecodesFormatTag(uint16_t formatTag);

// The text set when a file has more than two channels.
inline constexpr const char* AcmTooManyChannels = "Channel info invalid";
// The start of the text set when the decoded file could not be written.
inline constexpr const char* AcmWriteFailed = "Could not write the decoded file: ";
