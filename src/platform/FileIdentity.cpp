/*
 * Fills a FileIdentity from stat data, taken from a descriptor or a path; a failed look returns
 * the default value, whose Size of -1 makes Valid() false.
 */
#include "platform/FileIdentity.h"

#include "platform/HeldFolder.h"

#include <QFile>

#include <sys/stat.h>

namespace sys {

FileIdentity FileIdentityOfStat(const struct stat& st)
{
    FileIdentity id;
    id.Dev = uint64_t(st.st_dev);
    id.Ino = uint64_t(st.st_ino);
    id.Size = int64_t(st.st_size);
    // Widened before multiplying: 5 s and 20 ns give 5000000020, beyond 32 bits.
    id.MtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
    id.CtimeNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + int64_t(st.st_ctim.tv_nsec);
    return id;
}

FileIdentity FileIdentityOf(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    return FileIdentityOfStat(st);
}

FileIdentity FileIdentityAt(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || StatAt(path, &st, true) != 0)
        return {};
    return FileIdentityOfStat(st);
}

} // namespace sys
