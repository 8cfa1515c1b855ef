// Loads arbitrary bytes as an AU file. The first byte's bit 0 puts the ".snd" mark
// before the rest, so that mutations reach the header fields.
//
//   build-fuzz/bin/au_reader_fuzz -max_len=4096

#include "ReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzreader::Frame frame;
    if (size < 1)
        return 0;
    QByteArray bytes;
    if (data[0] & 1)
        bytes = QByteArray(".snd", 4);
    bytes += QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    frame.Run(
        bytes, [](OpenSaveClass& os, FileMemoClass& doc, const QString& path) { return os.FileLoadAuSnd(doc, path); },
        false);
    return 0;
}
