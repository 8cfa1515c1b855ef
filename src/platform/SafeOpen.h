#pragma once
// Opening a file whose name came from outside (a settings file, a block-list
// descriptor, a hand-over) for reading. Only an ordinary file is ever opened: a
// FIFO can block an open or a read for ever, a device can act or never end, and a
// folder is no data. Plain POSIX and QtCore, so the playback server uses it too.

#include <QByteArray>
#include <QString>

#include <cstdint>

struct stat;

namespace sys {

inline constexpr int64_t NoSizeLimit = -1;

// Opens path read-only (O_CLOEXEC | O_NONBLOCK | O_NOCTTY, plus extraFlags, such as
// O_NOFOLLOW for a name that must not be a symbolic link; a name in a held folder
// never is) when it names an ordinary file of at most maxSize bytes (any size for
// NoSizeLimit). The name is
// checked before the open, so nothing else is opened at all, and the descriptor
// after it, so a file swapped in between is refused too.
// Returns the descriptor, its size in *size when asked. On failure returns -1 with
// *why saying why ("not an ordinary file (a FIFO)", "larger than 4 MiB", or the
// system's text) and errno set; errno is ENOENT or ENOTDIR when no such file exists.
int OpenOrdinaryFileForReading(const QByteArray& path, int extraFlags, int64_t maxSize, QString* why,
                               int64_t* size = nullptr);
int OpenOrdinaryFileForReading(const QString& path, int extraFlags, int64_t maxSize, QString* why,
                               int64_t* size = nullptr);
// The same for name in the open folder folderFd, never following a link at it.
int OpenOrdinaryFileInFolder(int folderFd, const QByteArray& name, int64_t maxSize, QString* why,
                             int64_t* size = nullptr);
// Why a file with these facts is not read: "not an ordinary file (a FIFO)", "larger
// than 4 MiB"; "" when it may be.
QString OrdinaryFileRefusal(const struct stat& st, int64_t maxSize);

} // namespace sys
