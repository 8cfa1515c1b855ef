#pragma once
// Bytes this process has read through system calls so far (rchar of /proc/self/io);
// -1 where the kernel does not tell.

#include <QFile>

#include <cstdint>

inline int64_t BytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = io.readAll();
    const qsizetype at = text.indexOf("rchar: ");
    return at < 0 ? -1 : text.mid(at + 7, text.indexOf('\n', at) - at - 7).toLongLong();
}
