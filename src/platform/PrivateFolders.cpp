#include "platform/PrivateFolders.h"

#include "platform/ReplaceNotes.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// The one deletion every clean-up shares: each entry that is not a folder, the
// lock file last (while it exists the folder reads as taken), then the folder.
bool RemoveFolderAt(int parentFd, const char* name)
{
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    FolderEntriesRemove(fd, WorkFolderLockName);
    ::close(fd);
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// "sv" and the six letters or digits mkdtemp puts in, or an older build's digits.
bool IsWorkFolderName(const char* name)
{
    if (std::strncmp(name, "sv", 2) != 0 || name[2] == '\0')
        return false;
    bool digits = true;
    size_t n = 0;
    for (const char* c = name + 2; *c; ++c, ++n) {
        const bool digit = *c >= '0' && *c <= '9';
        if (!digit && !((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')))
            return false;
        digits = digits && digit;
    }
    return digits || n == 6;
}

// Every entry a plain file of this user: nothing else may be deleted on a guess.
bool OnlyOwnPlainFiles(int dirFd, const std::vector<std::string>& entries)
{
    for (const std::string& entry : entries) {
        struct stat st {};
        if (::fstatat(dirFd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid())
            return false;
    }
    return true;
}

bool RemoveIfStale(int rootFd, const char* name)
{
    const int fd = ::openat(rootFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) {
        ::close(fd);
        return false;
    }
    // O_NONBLOCK: a fifo in place of the lock file must not hang the start.
    const int lock = ::openat(fd, WorkFolderLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    bool stale;
    if (lock >= 0)
        stale = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
    else
        stale = errno == ENOENT && FolderEntries(fd).empty()
            && std::time(nullptr) - st.st_mtime >= LocklessFolderMinAgeSeconds;
    // The lock stays held through the deletion, so no one else takes the folder meanwhile.
    bool removed = false;
    const std::vector<std::string> entries = stale ? FolderEntries(fd) : std::vector<std::string>{};
    if (stale && OnlyOwnPlainFiles(fd, entries)) {
        // A save it was killed in left its new file beside the target.
        ReplaceLeftoversRemove(fd, entries);
        removed = RemoveFolderAt(rootFd, name);
    }
    if (lock >= 0)
        ::close(lock);
    ::close(fd);
    return removed;
}

// An absolute, real folder of this user that no one else may enter.
bool IsPrivateFolder(const QByteArray& path)
{
    struct stat st {};
    return path.startsWith('/') && ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

QByteArray WithoutTrailingSlashes(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

QString TempRootFault(const QString& root)
{
    const QByteArray path = QFile::encodeName(root);
    if (!path.startsWith('/'))
        return QStringLiteral("it is not an absolute path");
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return ErrnoText(errno);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("it is not a folder");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return QStringLiteral("other users may write to it, and it has no sticky bit");
    // The sticky bit does not bind a folder's owner: they may rename anything in it.
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return QStringLiteral("it belongs to another user");
    return QString();
}

std::unique_ptr<HeldFolder> WorkFolderMake(const QString& root)
{
    const QByteArray rootPath = WithoutTrailingSlashes(QFile::encodeName(root));
    const int rootFd = ::open(rootPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return nullptr;
    const QString canonical = QFileInfo(QFile::decodeName(rootPath)).canonicalFilePath();
    const QByteArray spelled = canonical.isEmpty() ? rootPath : WithoutTrailingSlashes(QFile::encodeName(canonical));
    int err = EEXIST;
    for (int attempt = 0; attempt < 10000 && err == EEXIST; ++attempt) {
        const QByteArray name = "sv" + RandomNameLetters(6);
        if (::mkdirat(rootFd, name.constData(), 0700) != 0) {
            err = errno;
            continue;
        }
        const int fd = ::openat(rootFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        // mkdir's mode passes through the umask; the folder must be ours alone all the same.
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
            && ((st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0)) {
            ::close(rootFd);
            return std::make_unique<HeldFolder>(QFile::decodeName(spelled + '/' + name), fd);
        }
        err = errno ? errno : EPERM;
        if (fd >= 0)
            ::close(fd);
        ::unlinkat(rootFd, name.constData(), AT_REMOVEDIR);
    }
    ::close(rootFd);
    errno = err;
    return nullptr;
}

QString OwnFolderFault(const QString& folder, unsigned denied)
{
    struct stat st {};
    return FolderFault(::lstat(QFile::encodeName(folder).constData(), &st) == 0 ? &st : nullptr, denied);
}

QString WorkFolderFault(const QString& dir)
{
    if (const HeldFolder* held = HeldFolderAt(dir))
        return held->Fault();
    const QString fault = OwnFolderFault(dir, 077);
    return fault.isEmpty() ? fault : QStringLiteral("The work folder %1 %2").arg(dir, fault);
}

int WorkFolderLock(const QString& dir)
{
    const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + QLatin1String(WorkFolderLockName));
    const int fd = OpenAt(path, O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        errno = EWOULDBLOCK;
        return -1;
    }
    // Another start's clean-up may have taken the file, in the instant before the
    // lock, for an abandoned folder's, and removed the folder: the lock holds nothing.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0) {
        ::close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}

bool PrivateFolderRemove(const QString& dir)
{
    QByteArray path = WithoutTrailingSlashes(QFile::encodeName(dir));
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray parent = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    const QByteArray name = path.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    const int parentFd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return errno == ENOENT;
    const bool gone = RemoveFolderAt(parentFd, name.constData());
    ::close(parentFd);
    return gone;
}

QStringList StaleWorkFoldersRemove(const QString& root)
{
    QStringList removed;
    const QByteArray rootPath = WithoutTrailingSlashes(QFile::encodeName(root));
    const int rootFd = ::open(rootPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return removed;
    for (const std::string& name : FolderEntries(rootFd)) {
        if (IsWorkFolderName(name.c_str()) && RemoveIfStale(rootFd, name.c_str()))
            removed.append(QFile::decodeName(rootPath + '/' + QByteArray::fromStdString(name)));
    }
    ::close(rootFd);
    return removed;
}

QString PrivateRuntimeFolder()
{
    const QByteArray runtime = WithoutTrailingSlashes(qgetenv("XDG_RUNTIME_DIR"));
    return IsPrivateFolder(runtime) ? QFile::decodeName(runtime) : QString();
}

QStringList SocketFolderRoots()
{
    QStringList roots;
    if (const QString runtime = PrivateRuntimeFolder(); !runtime.isEmpty())
        roots.append(runtime);
    roots.append(QStringLiteral("/tmp"));
    return roots;
}

QString SocketFolderCreate(const QStringList& roots, QString* why)
{
    QString problem = QStringLiteral("no folder to make it in");
    for (const QString& root : roots) {
        QByteArray path = WithoutTrailingSlashes(QFile::encodeName(root)) + "/svl-XXXXXX";
        if (path.size() > MaxSocketFolderBytes) {
            problem = QStringLiteral("\"%1\" is %2 bytes long, too long for a socket path inside (at most %3)")
                          .arg(QFile::decodeName(path))
                          .arg(path.size())
                          .arg(MaxSocketFolderBytes);
            continue;
        }
        if (!::mkdtemp(path.data())) {
            problem = QStringLiteral("\"%1\": %2").arg(QFile::decodeName(path), ErrnoText(errno));
            continue;
        }
        // mkdtemp's mode passes through the umask; the folder must be ours alone all the same.
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
            && ((st.st_mode & 07777) == 0700 || ::chmod(path.constData(), 0700) == 0))
            return QFile::decodeName(path);
        problem = QStringLiteral("\"%1\" is not a private folder").arg(QFile::decodeName(path));
        ::rmdir(path.constData());
    }
    if (why)
        *why = QStringLiteral("No folder for the playback server's socket: ") + problem;
    return QString();
}

} // namespace sys
