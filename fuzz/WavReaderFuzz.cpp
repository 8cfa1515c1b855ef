// Loads arbitrary bytes as a WAV file. The first byte's bit 0 puts a RIFF/WAVE mark
// before the rest, so that mutations reach the chunk walk.
//
//   build-fuzz/bin/wav_reader_fuzz -max_len=4096

#include "ReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzreader::Frame frame;
    if (size < 1)
        return 0;
    QByteArray bytes;
    if (data[0] & 1)
        bytes = QByteArray("RIFF\xff\xff\xff\xffWAVE", 12);
    bytes += QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    frame.Run(
        bytes, [](OpenSaveClass& os, FileMemoClass& doc, const QString& path) { return os.FileLoadWave(doc, path); },
        true);
    return 0;
}
