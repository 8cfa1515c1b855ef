// Loads arbitrary bytes as an old binary bookmark file (".bok"); what it read must
// survive a save as a version 1 file and a second read.
//
//   build-fuzz/bin/bok_fuzz -max_len=4096

#include "BookmarkFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzbookmark::Frame frame;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const BookmarkSet set = OpenSaveBookClass::LoadOldBinaryBookmarks(frame.Write("in.bok", bytes));
    frame.CheckRead(set, bytes.size());
    return 0;
}
