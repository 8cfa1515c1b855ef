#pragma once
// File names as the bytes the file system counts.

#include <QByteArray>

#include <algorithm>

namespace sys {

// bytes (UTF-8) cut to at most max, at the first byte of a letter: a shortened name
// is still whole text.
inline QByteArray CutBetweenLetters(const QByteArray& bytes, qsizetype max)
{
    qsizetype keep = std::min(bytes.size(), std::max<qsizetype>(max, 0));
    while (keep > 0 && keep < bytes.size() && (uchar(bytes[keep]) & 0xC0) == 0x80)
        --keep;
    return bytes.left(keep);
}

} // namespace sys
