/*
 * Walks the caller's candidate names until an exclusive create succeeds; ExclusiveFileNew does the
 * same walk and closes the descriptor.
 */
#include "platform/ExclusiveFile.h"

#include "platform/HeldFolder.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

QString ExclusiveFileCreate(const std::function<QString(int64_t attempt)>& nameFor, int* fd, int64_t attempts)
{
    *fd = -1;
    for (int64_t i = 0; i < attempts; ++i) {
        const QString name = nameFor(i);
        *fd = sys::OpenAt(name, O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW, 0600);
        if (*fd >= 0)
            return name;
        // Only a taken name is worth another try; a missing folder or full disk would not be cured
        // by one.
        if (errno != EEXIST)
            return QString();
    }
    errno = EEXIST;
    return QString();
}

QString ExclusiveFileNew(const std::function<QString(int64_t attempt)>& nameFor, int64_t attempts)
{
    int fd = -1;
    const QString name = ExclusiveFileCreate(nameFor, &fd, attempts);
    if (fd >= 0)
        ::close(fd);
    return name;
}
