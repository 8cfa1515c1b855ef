/*
 * Looks up folders, memory and disk figures from the environment, sysconf, statvfs and /proc, and
 * sets two limits of the allocator. The queries report failure through their return value (0, -1
 * or a fallback folder or mask) and keep nothing between calls. MakeDirs is the one that changes
 * the file system: it walks to the wanted name, makes it in the folder the walk reached, and calls
 * itself for a parent that is not there yet.
 */
#include "platform/System.h"

#include "platform/PathWalk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace sys {

namespace {
QString xdgDir(const char* var, const char* fallbackUnderHome)
{
    const QByteArray value = qgetenv(var);
    // A relative XDG path is invalid by the base-directory rules and is ignored.
    if (!value.isEmpty() && value.startsWith('/'))
        return QString::fromLocal8Bit(value);
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackUnderHome);
}
} // namespace

QString ProgramDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without a QCoreApplication object applicationDirPath() cannot be used, so the link to the
    // executable is read directly. readlink writes no terminating zero, hence the length n is
    // passed on.
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return QDir::currentPath();
    return QFileInfo(QString::fromLocal8Bit(buf, int(n))).absolutePath();
}

QString SettingsDir() { return xdgDir("XDG_CONFIG_HOME", ".config") + QStringLiteral("/SonveraWaveEditor"); }

QString WorkDir() { return xdgDir("XDG_DATA_HOME", ".local/share") + QStringLiteral("/SonveraWaveEditor/Work"); }

QString SystemTempDir()
{
    QString t = QDir::tempPath();
    // The size test keeps a bare "/" from being chopped to an empty path.
    while (t.size() > 1 && t.endsWith(QLatin1Char('/')))
        t.chop(1);
    return t;
}

int64_t PhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0)
        return 0;
    // Widened before multiplying, so the product does not overflow where long has 32 bits.
    return int64_t(pages) * int64_t(size);
}

int MemoryLoadPercent()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long avail = sysconf(_SC_AVPHYS_PAGES);
    if (pages <= 0 || avail < 0)
        return 0;
    // The free share is truncated, so the load rounds up: with a third of the pages available, 33
    // is subtracted and the result is 67.
    return int(100 - (int64_t(avail) * 100) / pages);
}

void OneHeapForAllThreads() { mallopt(M_ARENA_MAX, 1); }

// Setting the threshold explicitly also turns off glibc's own adjusting of it.
void LargeBuffersMapped(size_t bytes) { mallopt(M_MMAP_THRESHOLD, int(bytes)); }

int64_t FreeDiskBytes(const QString& path)
{
    struct statvfs st {};
    if (path.isEmpty() || statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // f_bavail leaves out the blocks reserved for privileged users, and it counts in units of
    // f_frsize.
    return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

unsigned CurrentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        // The value is octal text: "Umask:", a tab and "0022" give 022, which is 18 in decimal. A
        // status without that line falls through to the default below.
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return unsigned(line.mid(6).trimmed().toUInt(nullptr, 8)) & 0777u;
    }
    return 022;
}

bool MakeDirs(const QString& dir, unsigned mode, QString* why)
{
    const auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const auto failErrno = [&](int err) { return fail(QString::fromLocal8Bit(std::strerror(err))); };
    if (dir.isEmpty())
        return failErrno(ENOENT);
    const QString clean = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    // Each missing folder is made in the one above it as the walk reached it, never
    // through another user's link.
    for (int tries = 0; tries < 3; ++tries) {
        const NameWalk w = WalkToName(clean);
        if (!w.ForeignLink.isEmpty())
            return fail(ForeignLinkText(w));
        if (w.Reached() && w.Exists)
            return S_ISDIR(w.St.st_mode) || failErrno(ENOTDIR);
        if (w.Reached()) {
            if (::mkdirat(w.Folder.get(), w.Name.constData(), mode_t(mode)) == 0)
                return true;
            if (errno != EEXIST)
                return failErrno(errno);
            // Someone else made the name between the walk and mkdirat. The next pass walks again
            // and judges what is there now, a folder or something else.
            continue;
        }
        if (w.Error != ENOENT || clean == QLatin1String("/"))
            return failErrno(w.Error);
        // Only a missing parent leads here. With just /a present, a request for /a/b/c first makes
        // /a/b in the nested call, and the next pass makes c. The nested call has already filled
        // *why when it fails.
        if (!MakeDirs(QFileInfo(clean).path(), mode, why))
            return false;
    }
    return failErrno(EEXIST);
}

} // namespace sys
