/*
 * Opens a file for reading only when it is an ordinary one within the size limit. The entry points
 * stat the name first, then give openChecked the result and a small function that does the
 * matching open. openChecked judges the facts before the open, judges the descriptor again
 * afterwards and compares device and inode. Failures there leave through refuse, which sets the
 * text and errno together.
 */
#include "platform/SafeOpen.h"

#include "platform/HeldFolder.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    return QStringLiteral("of an unknown kind");
}

// Whole MiB are shown as such: 4194304 gives "4 MiB", while 4194305 gives "4194305 bytes".
QString sizeText(int64_t bytes)
{
    constexpr int64_t MiB = int64_t(1) << 20;
    if (bytes >= MiB && bytes % MiB == 0)
        return QStringLiteral("%1 MiB").arg(bytes / MiB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

int refuse(QString* why, const QString& text, int err)
{
    if (why)
        *why = text;
    // Set last, since assigning the text could change errno.
    errno = err;
    return -1;
}

int refuseWithErrno(QString* why)
{
    // Taken first, because building the text may overwrite errno.
    const int err = errno;
    return refuse(why, QString::fromLocal8Bit(std::strerror(err)), err);
}

} // namespace

QString OrdinaryFileRefusal(const struct stat& st, int64_t maxSize)
{
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("not an ordinary file (%1)").arg(kindOf(st.st_mode));
    // A negative maxSize turns the limit off; a file of exactly maxSize bytes passes.
    if (maxSize >= 0 && int64_t(st.st_size) > maxSize)
        return QStringLiteral("larger than %1").arg(sizeText(maxSize));
    return {};
}

namespace {

// The checks around an open: what stat found (statRc its result) may be read, and
// what open gave is that very file, still one that may be read.
template <class Open>
int openChecked(int statRc, const struct stat& before, Open open, int64_t maxSize, QString* why, int64_t* size)
{
    if (statRc != 0)
        return refuseWithErrno(why);
    // An ordinary file is refused only for its size, so its kind alone picks the errno.
    if (const QString no = OrdinaryFileRefusal(before, maxSize); !no.isEmpty())
        return refuse(why, no, S_ISREG(before.st_mode) ? EFBIG : EINVAL);

    // O_NONBLOCK stays set: it changes nothing for an ordinary file, and should the
    // name have become a FIFO since the check, the open cannot hang.
    const int fd = open(O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return refuseWithErrno(why);

    struct stat after {};
    if (::fstat(fd, &after) != 0) {
        // The close may change errno, and the reason wanted is that of fstat.
        const int err = errno;
        ::close(fd);
        errno = err;
        return refuseWithErrno(why);
    }
    QString no = OrdinaryFileRefusal(after, maxSize);
    int err = S_ISREG(after.st_mode) ? EFBIG : EINVAL;
    // Reached only when the opened file is acceptable in itself; a swapped-in FIFO or oversized
    // file is reported as that instead.
    if (no.isEmpty() && (after.st_dev != before.st_dev || after.st_ino != before.st_ino)) {
        no = QStringLiteral("replaced by another file while it was opened");
        err = EAGAIN;
    }
    if (!no.isEmpty()) {
        ::close(fd);
        return refuse(why, no, err);
    }
    if (size)
        *size = int64_t(after.st_size);
    return fd;
}

} // namespace

int OpenOrdinaryFileForReading(const QByteArray& path, int extraFlags, int64_t maxSize, QString* why, int64_t* size)
{
    struct stat before {};
    // The stat must treat links as the open will. With O_NOFOLLOW the link itself is examined and
    // refused as "a symbolic link"; without it both calls look at the link's target, so the
    // identities can match.
    const int rc = StatAt(path, &before, (extraFlags & O_NOFOLLOW) == 0);
    return openChecked(
        rc, before, [&](int flags) { return OpenAt(path, flags | extraFlags); }, maxSize, why, size);
}

int OpenOrdinaryFileInFolder(int folderFd, const QByteArray& name, int64_t maxSize, QString* why, int64_t* size)
{
    struct stat before {};
    const int rc = ::fstatat(folderFd, name.constData(), &before, AT_SYMLINK_NOFOLLOW);
    return openChecked(
        rc, before, [&](int flags) { return ::openat(folderFd, name.constData(), flags | O_NOFOLLOW | O_CLOEXEC); },
        maxSize, why, size);
}

int OpenOrdinaryFileForReading(const QString& path, int extraFlags, int64_t maxSize, QString* why, int64_t* size)
{
    return OpenOrdinaryFileForReading(QFile::encodeName(path), extraFlags, maxSize, why, size);
}

} // namespace sys
