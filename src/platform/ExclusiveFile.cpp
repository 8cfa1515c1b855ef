#include "platform/ExclusiveFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

QString ExclusiveFileNew(const std::function<QString(int64_t attempt)>& nameFor, int64_t attempts)
{
    for (int64_t i = 0; i < attempts; ++i) {
        const QString name = nameFor(i);
        int fd;
        do
            fd = ::open(QFile::encodeName(name).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            return QString();
    }
    errno = EEXIST;
    return QString();
}
