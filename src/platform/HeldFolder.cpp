/*
 * Routes file calls by path through the descriptors of folders held open. A HeldFolder enters a
 * process-wide list when built and leaves it before its descriptor closes. RouteOf looks a path up
 * in that list and yields a descriptor with a leaf name, or -1 to go by the path; the wrappers
 * keep this Route, and its shared lock, until their system call is over. FolderHold checks a
 * folder before holding it, and the helpers at the end make random names, empty folders and word
 * faults.
 */
#include "platform/HeldFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace sys {

namespace {

// The folders held now. A call routed through one holds the registry shared for
// the length of its system call, so the descriptor cannot be closed under it.
// Never destroyed: a folder held in a static object lets go at exit, after this
// file's own statics would have gone.
struct Registry {
    // Taken shared by routed calls, exclusively to add or remove a folder.
    std::shared_mutex mu;
    std::vector<const HeldFolder*> held;
};
Registry& Held()
{
    static Registry* registry = new Registry;
    return *registry;
}

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

struct Route {
    std::shared_lock<std::shared_mutex> lock;
    int dirFd = -1;       // the held folder's descriptor; -1: go by the path
    QByteArray leaf;      // the name inside it; "." for the folder itself
};

// The caller must hold the registry lock. Paths are compared byte for byte, so a spelling with
// "//" or "/../" does not match.
const HeldFolder* FindLocked(const QByteArray& folder)
{
    for (const HeldFolder* h : Held().held)
        if (h->PathBytes() == folder)
            return h;
    return nullptr;
}

// With /tmp/w held, "/tmp/w/a.wav" gives the leaf "a.wav" and "/tmp/w/" gives ".", while
// "/tmp/w/sub/a.wav" keeps -1, because its parent is not the held folder itself.
Route RouteOf(QByteArray path)
{
    // Locked before the list is read; the lock leaves with the Route, so the descriptor stays open
    // as long as the caller keeps it.
    Route r{std::shared_lock<std::shared_mutex>(Held().mu), -1, {}};
    if (Held().held.empty() || !path.startsWith('/'))
        return r;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    if (const HeldFolder* h = FindLocked(path)) {
        r.dirFd = h->Fd();
        r.leaf = ".";
        return r;
    }
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray leaf = path.mid(slash + 1);
    // A leaf of ".." would lead out of the held folder, so such names go by their path.
    if (slash <= 0 || leaf.isEmpty() || leaf == "." || leaf == "..")
        return r;
    if (const HeldFolder* h = FindLocked(path.left(slash))) {
        r.dirFd = h->Fd();
        r.leaf = leaf;
    }
    return r;
}

template <class F>
int Retried(F&& call)
{
    int rc;
    do
        rc = call();
    while (rc < 0 && errno == EINTR);
    return rc;
}

} // namespace

HeldFolder::HeldFolder(const QString& path, int fd)
    : path_(path)
    , pathBytes_(QFile::encodeName(path))
    , fd_(fd)
{
    struct stat st {};
    if (::fstat(fd_, &st) == 0)
        id_ = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
    // Registered last: from here on other threads can route calls through this object.
    std::unique_lock lk(Held().mu);
    Held().held.push_back(this);
}

HeldFolder::~HeldFolder()
{
    {
        // The exclusive lock waits for routed calls still running; after the erase no new one can
        // pick up the descriptor, so it can be closed.
        std::unique_lock lk(Held().mu);
        std::vector<const HeldFolder*>& held = Held().held;
        held.erase(std::remove(held.begin(), held.end(), this), held.end());
    }
    ::close(fd_);
}

QString HeldFolder::Fault() const
{
    struct stat st {};
    const QString what = FolderFault(::fstat(fd_, &st) == 0 ? &st : nullptr, 077);
    return what.isEmpty() ? what : QStringLiteral("The work folder %1 %2").arg(path_, what);
}

// The entries go first because a folder must be empty to be removed; a subfolder inside makes this
// return false and leaves the folder standing.
bool HeldFolder::RemoveWithEntries(const char* last)
{
    if (!FolderEntriesRemove(fd_, last))
        return false;
    // The folder goes by its name only while that name is still this folder.
    const qsizetype slash = pathBytes_.lastIndexOf('/');
    if (slash < 0)
        return false;
    // "/work" has the parent "/", "/tmp/work" has "/tmp".
    const QByteArray parent = slash == 0 ? QByteArray("/") : pathBytes_.left(slash);
    const QByteArray name = pathBytes_.mid(slash + 1);
    const int parentFd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return false;
    // Looked at without following links, so a link now standing at the name fails the folder test
    // and is left alone.
    struct stat st {};
    bool gone = false;
    if (::fstatat(parentFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        gone = false; // moved away: it stays, empty, wherever it went
    else if (S_ISDIR(st.st_mode) && FolderIdentity{uint64_t(st.st_dev), uint64_t(st.st_ino)} == id_)
        gone = ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) == 0;
    ::close(parentFd);
    return gone;
}

std::unique_ptr<HeldFolder> FolderHold(const QString& path, const FolderIdentity* expected, QString* why)
{
    const auto fail = [&](const QString& text) -> std::unique_ptr<HeldFolder> {
        if (why)
            *why = text;
        return nullptr;
    };
    QByteArray bytes = QFile::encodeName(path);
    // Trailing slashes must go before the open: with "link/" the system would follow the link in
    // spite of O_NOFOLLOW. The registry also compares paths without them.
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    if (!bytes.startsWith('/'))
        return fail(QStringLiteral("\"%1\" is not an absolute path").arg(path));
    const int fd = Retried([&] { return ::open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0)
        return fail(QStringLiteral("\"%1\" can not be opened: %2").arg(path, ErrnoText(errno)));
    struct stat st {};
    // The checks use the open descriptor, not the path, so what is checked is what will be held.
    // Mode 0750 leaves 050 under the mask 077 and is refused; 0700 passes.
    QString no;
    if (::fstat(fd, &st) != 0)
        no = ErrnoText(errno);
    else if (st.st_uid != ::geteuid())
        no = QStringLiteral("it belongs to another user");
    else if ((st.st_mode & 077) != 0)
        no = QStringLiteral("other users may enter it (mode %1)").arg(st.st_mode & 07777, 0, 8);
    else if (expected && !(FolderIdentity{uint64_t(st.st_dev), uint64_t(st.st_ino)} == *expected))
        no = QStringLiteral("it is not the folder expected");
    if (!no.isEmpty()) {
        ::close(fd);
        return fail(QStringLiteral("\"%1\": %2").arg(path, no));
    }
    return std::make_unique<HeldFolder>(QFile::decodeName(bytes), fd);
}

const HeldFolder* HeldFolderAt(const QString& path)
{
    std::shared_lock lk(Held().mu);
    return FindLocked(QFile::encodeName(path));
}

bool InHeldFolder(const QString& path)
{
    const Route r = RouteOf(QFile::encodeName(path));
    return r.dirFd >= 0 && r.leaf != ".";
}

int OpenAt(const QByteArray& path, int flags, mode_t mode)
{
    const Route r = RouteOf(path);
    if (r.dirFd < 0)
        return Retried([&] { return ::open(path.constData(), flags | O_CLOEXEC, mode); });
    // O_NOFOLLOW makes the open fail when the leaf is a link.
    return Retried([&] { return ::openat(r.dirFd, r.leaf.constData(), flags | O_CLOEXEC | O_NOFOLLOW, mode); });
}

int OpenAt(const QString& path, int flags, mode_t mode) { return OpenAt(QFile::encodeName(path), flags, mode); }

int UnlinkAt(const QByteArray& path)
{
    const Route r = RouteOf(path);
    if (r.dirFd < 0)
        return ::unlink(path.constData());
    // The held folder itself is refused with the error Linux's unlink gives for a folder.
    if (r.leaf == ".") {
        errno = EISDIR;
        return -1;
    }
    return ::unlinkat(r.dirFd, r.leaf.constData(), 0);
}

int UnlinkAt(const QString& path) { return UnlinkAt(QFile::encodeName(path)); }

int StatAt(const QByteArray& path, struct stat* st, bool followLinks)
{
    const Route r = RouteOf(path);
    if (r.dirFd < 0)
        return followLinks ? ::stat(path.constData(), st) : ::lstat(path.constData(), st);
    if (r.leaf == ".")
        return ::fstat(r.dirFd, st);
    // followLinks has no effect here: a link in a held folder is reported as a link.
    return ::fstatat(r.dirFd, r.leaf.constData(), st, AT_SYMLINK_NOFOLLOW);
}

int StatAt(const QString& path, struct stat* st, bool followLinks)
{
    return StatAt(QFile::encodeName(path), st, followLinks);
}

int RenameAt(const QByteArray& from, const QByteArray& to, unsigned flags)
{
    // One hold of the registry for both names.
    const Route b = RouteOf(to);
    const qsizetype slash = from.lastIndexOf('/');
    int aFd = AT_FDCWD;
    QByteArray aName = from;
    if (slash > 0 && from.startsWith('/')) {
        // FindLocked serves here under the lock that b already holds. A second RouteOf would lock
        // the shared_mutex twice in one thread, which is undefined and can deadlock behind a
        // waiting writer.
        if (const HeldFolder* h = FindLocked(from.left(slash)); h && from.mid(slash + 1) != "..") {
            aFd = h->Fd();
            aName = from.mid(slash + 1);
        }
    }
    const int bFd = b.dirFd >= 0 ? b.dirFd : AT_FDCWD;
    const QByteArray bName = b.dirFd >= 0 ? b.leaf : to;
    if (flags != 0) {
        const int rc = ::renameat2(aFd, aName.constData(), bFd, bName.constData(), flags);
        // Only EINVAL falls through to the plain rename; other errors, such as EEXIST for a taken
        // name, go back to the caller.
        if (rc == 0 || errno != EINVAL)
            return rc;
    }
    return ::renameat(aFd, aName.constData(), bFd, bName.constData());
}

int FolderOpen(const QByteArray& path)
{
    const Route r = RouteOf(path);
    // Duplicated so that the caller can close its descriptor without closing the held one.
    if (r.dirFd >= 0 && r.leaf == ".")
        return ::fcntl(r.dirFd, F_DUPFD_CLOEXEC, 0);
    if (r.dirFd >= 0)
        return Retried([&] {
            return ::openat(r.dirFd, r.leaf.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        });
    return Retried([&] { return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
}

namespace {

// Draws the six letters at x of name until open makes a file that was not there.
template <class Open>
int uniqueCreate(QByteArray& name, qsizetype x, Open open)
{
    if (x < 0 || name.mid(x, 6) != "XXXXXX") {
        errno = EINVAL;
        return -1;
    }
    // Six characters out of 62 give about 57 billion names, so a clash is rare; the limit keeps
    // the loop finite. Errors other than EEXIST end it at once.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        name.replace(x, 6, RandomNameLetters(6));
        const int fd = open(name);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

int UniqueFileCreate(QByteArray& pathTemplate, int suffixBytes, int extraFlags)
{
    if (suffixBytes < 0) {
        errno = EINVAL;
        return -1;
    }
    // For "takeXXXXXX.wav" with a suffix of 4 the letters start at 14 - 4 - 6 = 4; a template too
    // short gives a negative start and EINVAL.
    return uniqueCreate(pathTemplate, pathTemplate.size() - suffixBytes - 6, [&](const QByteArray& path) {
        return OpenAt(path, O_RDWR | O_CREAT | O_EXCL | extraFlags, 0600);
    });
}

int UniqueFileCreateIn(int dirFd, QByteArray& nameTemplate)
{
    return uniqueCreate(nameTemplate, nameTemplate.size() - 6, [&](const QByteArray& name) {
        return ::openat(dirFd, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
}

std::vector<std::string> FolderEntries(int dirFd)
{
    std::vector<std::string> names;
    // closedir closes the descriptor it was given, so it gets a duplicate. The duplicate shares
    // its read position with dirFd, hence the rewind before reading.
    const int own = ::dup(dirFd);
    if (own < 0)
        return names;
    DIR* d = ::fdopendir(own);
    if (!d) {
        ::close(own);
        return names;
    }
    ::rewinddir(d);
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return names;
}

bool FolderEntriesRemove(int dirFd, const char* last)
{
    bool empty = true;
    // The names are collected before the first removal, so the folder is not changed while it is
    // being read.
    for (const std::string& entry : FolderEntries(dirFd)) {
        if (last && entry == last)
            continue;
        struct stat st {};
        if (::fstatat(dirFd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // A subfolder stays and makes the answer false. ENOENT means the entry went in the
        // meantime, which is as good as removed.
        if (S_ISDIR(st.st_mode) || (::unlinkat(dirFd, entry.c_str(), 0) != 0 && errno != ENOENT))
            empty = false;
    }
    if (last && ::unlinkat(dirFd, last, 0) != 0 && errno != ENOENT)
        empty = false;
    return empty;
}

// With denied 022 a mode of 0755 passes and 0775 is reported as writable; with denied 077 the same
// 0755 is reported as readable.
QString FolderFault(const struct stat* st, unsigned denied)
{
    if (!st)
        return QStringLiteral("can not be used: ") + ErrnoText(errno);
    if (!S_ISDIR(st->st_mode))
        return QStringLiteral("is not a folder");
    if (st->st_uid != ::geteuid())
        return QStringLiteral("belongs to another user");
    if (st->st_mode & denied & (S_IWGRP | S_IWOTH))
        return QStringLiteral("may be written by other users");
    if (st->st_mode & denied)
        return QStringLiteral("may be read by other users (mode %1)").arg(st->st_mode & 07777, 0, 8);
    return QString();
}

QByteArray RandomNameLetters(int count)
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray out;
    // sizeof counts the closing zero byte, so 63 - 1 = 62 is the exclusive bound and the index
    // runs from 0 to 61.
    for (int i = 0; i < count; ++i)
        out += Letters[QRandomGenerator::system()->bounded(int(sizeof Letters - 1))];
    return out;
}

QString CanonicalPath(const QString& path)
{
    {
        // The block releases the registry lock before QFileInfo resolves the path, so a slow file
        // system does not hold up folders being held or let go.
        const QByteArray bytes = QFile::encodeName(path);
        const Route r = RouteOf(bytes);
        if (r.dirFd >= 0)
            return r.leaf == "." ? QFile::decodeName(bytes) : path;
    }
    return QFileInfo(path).canonicalFilePath();
}

} // namespace sys
