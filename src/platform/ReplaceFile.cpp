#include "platform/ReplaceFile.h"

#include "platform/HeldFolder.h"
#include "platform/PlatformServices.h"
#include "platform/PrivateFolders.h"
#include "platform/ReplaceNotes.h"
#include "platform/System.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray noteFolder;
void stepTaken(ReplaceFile::Step step)
{
    if (const auto& hook = platform::Services().replaceFileStep)
        hook(step);
}

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

void syncFolderOf(const QByteArray& path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    const int dfd = sys::FolderOpen(dir);
    if (dfd >= 0) {
        const int rc = ::fsync(dfd);
        static_cast<void>(rc);
        ::close(dfd);
    }
}

QString ownerName(uid_t uid)
{
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[2048];
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("user id %1").arg(uid);
}

// path's folder with its links resolved as the kernel resolves them, so a link's
// "../" is taken from where the folder really is.
QString realFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QString real = sys::CanonicalPath(folder);
    return real.isEmpty() ? folder : real;
}

QString inFolder(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

ReplaceFile::Target ReplaceFile::Look(const QString& name)
{
    Target t;
    QString at = QDir::cleanPath(QFileInfo(name).absoluteFilePath());
    // Nothing in the work folder is a link: its names are looked at as they stand.
    if (sys::InHeldFolder(at)) {
        struct stat st {};
        t.Path = at;
        t.Exists = sys::StatAt(at, &st, false) == 0;
        return t;
    }
    at = inFolder(realFolderOf(at), QFileInfo(at).fileName());
    const QString first = at;
    for (int hops = 0;; ++hops) {
        t.Path = at;
        struct stat st {};
        const QByteArray bytes = QFile::encodeName(at);
        // Nothing there, or nothing this user may look at: Create tells why. A
        // dangling link of this user's is replaced itself, as a plain rename would.
        if (::lstat(bytes.constData(), &st) != 0) {
            if (hops > 0) {
                t.Path = first;
                t.Exists = true;
            }
            return t;
        }
        if (!S_ISLNK(st.st_mode)) {
            t.Exists = true;
            struct stat folder {};
            const QByteArray folderBytes = QFile::encodeName(QFileInfo(at).absolutePath());
            if (st.st_uid != ::geteuid() && ::stat(folderBytes.constData(), &folder) == 0 && (folder.st_mode & S_ISVTX))
                t.Refusal = at + QStringLiteral(" belongs to another user (") + ownerName(st.st_uid)
                            + QStringLiteral(") in a shared folder, where only its owner may replace it.\r\n"
                                             "Nothing was written. Please choose another name.");
            return t;
        }
        // Followed by us, not by the kernel: no kernel setting guards it.
        if (st.st_uid != ::geteuid() && st.st_uid != 0) {
            t.Refusal = at + QStringLiteral(" is a symbolic link of another user (") + ownerName(st.st_uid)
                        + QStringLiteral(").\r\nIt is not followed, and nothing was written. Please choose another name.");
            return t;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(bytes.constData(), link, sizeof link);
        if (hops >= 40 || n <= 0 || size_t(n) >= sizeof link) {
            t.Refusal = at + QStringLiteral(": ") + errnoText(hops >= 40 ? ELOOP : n < 0 ? errno : ENAMETOOLONG);
            return t;
        }
        const QString next = QFile::decodeName(QByteArray(link, qsizetype(n)));
        const QString whole = QDir::cleanPath(QDir::isAbsolutePath(next) ? next : inFolder(QFileInfo(at).absolutePath(), next));
        at = inFolder(realFolderOf(whole), QFileInfo(whole).fileName());
    }
}

void ReplaceFile::SetNoteFolder(const QString& folder) { noteFolder = QFile::encodeName(folder); }


void ReplaceFile::Note()
{
    if (noteFolder.isEmpty())
        return;
    sys::FileIdentity id;
    struct stat st {};
    if (fd_ >= 0) {
        id = sys::FileIdentityOf(fd_);
    } else if (sys::StatAt(tmp_, &st, false) == 0 && S_ISREG(st.st_mode)) {
        id.Dev = uint64_t(st.st_dev);
        id.Ino = uint64_t(st.st_ino);
        id.Size = int64_t(st.st_size);
    }
    if (!id.Valid() || id.SameFile(noted_))
        return;
    // The new note before the old one goes: a kill between the two leaves one that fits.
    const QByteArray note = sys::ReplaceNoteWrite(noteFolder, target_, tmp_, id);
    if (note.isEmpty())
        return;
    NoteRemove();
    note_ = note;
    noted_ = id;
}

void ReplaceFile::NoteRemove()
{
    if (!note_.isEmpty())
        sys::UnlinkAt(note_);
    note_.clear();
    noted_ = {};
}

QString ReplaceFile::Create(const QString& target)
{
    Discard();
    refused_ = false;
    // Its note would go into a folder someone else may read or replace.
    if (!noteFolder.isEmpty()) {
        const QString fault = sys::WorkFolderFault(QFile::decodeName(noteFolder));
        if (!fault.isEmpty())
            return fault;
    }
    const Target look = Look(target);
    if (!look.Refusal.isEmpty()) {
        refused_ = true;
        return look.Refusal;
    }
    replacing_ = look.Exists;
    target_ = QFile::encodeName(look.Path);
    tmp_ = sys::ReplaceTempPrefix(look.Path) + "XXXXXX";
    fd_ = sys::UniqueFileCreate(tmp_, 0);
    if (fd_ < 0)
        return errnoText(errno);
    created_ = true;
    // Before a byte goes in, and before an outside program is given the path.
    Note();

    // Permissions of the file replaced, else of a newly created file. Best effort:
    // some file systems keep no modes or owners.
    struct stat st {};
    int rc = 0;
    if (sys::StatAt(target_, &st, true) == 0 && S_ISREG(st.st_mode)) {
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
            rc = ::fchown(fd_, st.st_uid, st.st_gid);
        rc = ::fchmod(fd_, st.st_mode & 07777);
    } else {
        rc = ::fchmod(fd_, 0666 & ~mode_t(sys::CurrentUmask()));
    }
    static_cast<void>(rc);
    return QString();
}

int64_t ReplaceFile::Size() const
{
    struct stat st {};
    return created_ && sys::StatAt(tmp_, &st, true) == 0 ? int64_t(st.st_size) : -1;
}

int ReplaceFile::Write(const void* data, int64_t n)
{
    stepTaken(Step::Write);
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd_, p, size_t(std::min<int64_t>(n, int64_t(1) << 30)));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (w == 0)
            return EIO;
        p += w;
        n -= w;
    }
    return 0;
}

int ReplaceFile::CopyFrom(int fd, int64_t from, int64_t bytes, int64_t* copied)
{
    stepTaken(Step::Write);
    *copied = 0;
    off_t at = off_t(from);
    while (*copied < bytes) {
        const ssize_t c =
            ::copy_file_range(fd, &at, fd_, nullptr, size_t(std::min<int64_t>(bytes - *copied, int64_t(1) << 30)), 0);
        if (c < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (c == 0)
            return ENODATA;
        *copied += c;
    }
    return 0;
}

void ReplaceFile::StartWriteback(int64_t offset, int64_t n)
{
    const int rc = ::sync_file_range(fd_, off_t(offset), off_t(n), SYNC_FILE_RANGE_WRITE);
    static_cast<void>(rc); // only a hint: Finish() reports what failed
}

QString ReplaceFile::Finish()
{
    // An outside program closed its own descriptor: open one to flush.
    if (fd_ < 0 && created_)
        fd_ = sys::OpenAt(tmp_, O_RDONLY);
    if (fd_ < 0)
        return errnoText(errno);
    stepTaken(Step::Flush);
    if (::fsync(fd_) != 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        return errnoText(err);
    }
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? QString() : errnoText(errno);
}

int ReplaceFile::Replace()
{
    stepTaken(Step::Rename);
    replaced_ = replacing_ ? sys::FileIdentityAt(QFile::decodeName(target_)) : sys::FileIdentity();
    // A name that was free is taken only while it still is: a link planted there
    // meanwhile is neither followed nor replaced.
    if (sys::RenameAt(tmp_, target_, replacing_ ? 0u : unsigned(RENAME_NOREPLACE)) != 0) {
        const int err = errno;
        Discard();
        return err;
    }
    created_ = false;
    stepTaken(Step::Renamed);
    NoteRemove();
    syncFolderOf(target_);
    return 0;
}

void ReplaceFile::Discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (created_) {
        sys::UnlinkAt(tmp_);
        created_ = false;
    }
    NoteRemove();
}
