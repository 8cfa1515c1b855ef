// Loads arbitrary bytes as an old binary bookmark file (".bok"); what it read must
// stay within the side-file limits and survive a save as a version 1 file and a
// second read.
//
//   build-fuzz/bin/bok_fuzz -max_len=4096

#include "BookmarkFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzbookmark::Frame frame;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const int64_t boxesBefore = frame.dialogs.boxes;
    QString refused;
    const BookmarkSet set = OpenSaveBookClass::LoadOldBinaryBookmarks(frame.Write("in.bok", bytes), &refused);
    if (!refused.isEmpty())
        fuzzbookmark::Check(set.Count == 0 && frame.dialogs.boxes == boxesBefore,
                            "a file beyond the limits gave bookmarks or a box");
    frame.CheckRead(set, bytes.size());
    return 0;
}
