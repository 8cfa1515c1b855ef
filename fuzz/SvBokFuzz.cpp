// Loads arbitrary bytes as a version 1 bookmark side file (".SvBok"), then saves
// what was read and reads it again. The first byte's bit 0 puts the header up to
// "Data=" before the rest, so that mutations reach the integers.
//
//   build-fuzz/bin/svbok_fuzz -dict=fuzz/bookmark.dict -max_len=4096

#include "BookmarkFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzbookmark::Frame frame;
    if (size < 1)
        return 0;
    QByteArray bytes;
    if (data[0] & 1)
        bytes = "SvBok\r\nFile Version=1\r\nData=";
    bytes += QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const QString path = frame.Write("in.SvBok", bytes);
    const int64_t boxesBefore = frame.dialogs.boxes;
    QString refused;
    const BookmarkSet set = OpenSaveBookClass::LoadBookmarkData(path, &refused);
    if (frame.dialogs.boxes > boxesBefore || !refused.isEmpty())
        fuzzbookmark::Check(set.Count == 0 && set.Items.empty(), "a refused file gave bookmarks");
    if (!refused.isEmpty())
        fuzzbookmark::Check(frame.dialogs.boxes == boxesBefore, "a file beyond the limits showed a box");
    frame.CheckRead(set, bytes.size());
    return 0;
}
