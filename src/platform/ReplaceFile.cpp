#include "platform/ReplaceFile.h"

#include "platform/HeldFolder.h"
#include "platform/PathWalk.h"
#include "platform/PlatformServices.h"
#include "platform/PrivateFolders.h"
#include "platform/ReplaceNotes.h"
#include "platform/System.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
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

// Why nothing may be written where the walk ended; "" when it may.
QString refusalOf(const sys::NameWalk& w)
{
    if (!w.ForeignLink.isEmpty())
        return sys::ForeignLinkText(w)
               + QStringLiteral(".\r\nIt is not followed, and nothing was written. Please choose another name.");
    if (!w.Reached() || !w.Exists || S_ISLNK(w.St.st_mode) || w.St.st_uid == ::geteuid())
        return QString();
    struct stat folder {};
    if (::fstat(w.Folder.get(), &folder) == 0 && (folder.st_mode & S_ISVTX))
        return QFile::decodeName(w.Path()) + QStringLiteral(" belongs to another user (") + sys::OwnerName(w.St.st_uid)
               + QStringLiteral(") in a shared folder, where only its owner may replace it.\r\n"
                                "Nothing was written. Please choose another name.");
    return QString();
}

} // namespace

ReplaceFile::Target ReplaceFile::Look(const QString& name)
{
    Target t;
    const sys::NameWalk w = sys::WalkToName(name);
    t.Refusal = refusalOf(w);
    t.Exists = w.Reached() && w.Exists;
    t.LinksFollowed = w.Reached() && w.LinksFollowed;
    t.Path = t.LinksFollowed ? QFile::decodeName(w.Path()) : QFileInfo(name).absoluteFilePath();
    return t;
}

void ReplaceFile::SetNoteFolder(const QString& folder) { noteFolder = QFile::encodeName(folder); }


void ReplaceFile::Note()
{
    if (noteFolder.isEmpty())
        return;
    const sys::FileIdentity id = sys::FileIdentityOf(fd_);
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
    sys::NameWalk w = sys::WalkToName(target);
    const QString refusal = refusalOf(w);
    if (!refusal.isEmpty()) {
        refused_ = true;
        return refusal;
    }
    if (!w.Reached())
        return errnoText(w.Error);
    replacing_ = w.Exists;
    folder_ = std::move(w.Folder);
    name_ = w.Name;
    target_ = w.Path();
    const QByteArray prefix = sys::ReplaceTempPrefix(QFile::decodeName(target_));
    const qsizetype slash = prefix.lastIndexOf('/');
    tmpName_ = prefix.mid(slash + 1) + "XXXXXX";
    fd_ = sys::UniqueFileCreateIn(folder_.get(), tmpName_);
    if (fd_ < 0)
        return errnoText(errno);
    tmp_ = prefix.left(slash + 1) + tmpName_;
    created_ = true;
    made_ = sys::FileIdentityOf(fd_);
    // Before a byte goes in.
    Note();

    // The permissions of the file replaced, as the walk saw it, else of a newly
    // created file; never set-id or sticky bits. Best effort: some file systems keep
    // no modes or owners.
    int rc = 0;
    if (w.Exists && S_ISREG(w.St.st_mode)) {
        if (w.St.st_uid != ::geteuid() || w.St.st_gid != ::getegid())
            rc = ::fchown(fd_, w.St.st_uid, w.St.st_gid);
        rc = ::fchmod(fd_, w.St.st_mode & 0777);
    } else {
        rc = ::fchmod(fd_, 0666 & ~mode_t(sys::CurrentUmask()));
    }
    static_cast<void>(rc);
    return QString();
}

int64_t ReplaceFile::Size() const
{
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? int64_t(st.st_size) : -1;
}

bool ReplaceFile::StillMade() const
{
    struct stat st {};
    return created_ && ::fstatat(folder_.get(), tmpName_.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
           && sys::FileIdentityOfStat(st).SameFile(made_);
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
    if (fd_ < 0)
        return errnoText(EBADF);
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
    struct stat st {};
    replaced_ = replacing_ && ::fstatat(folder_.get(), name_.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
                    ? sys::FileIdentityOfStat(st)
                    : sys::FileIdentity();
    // Whoever may write the folder may have put something else at the new file's name.
    if (!StillMade()) {
        Discard();
        return ENOENT;
    }
    // A name that was free is taken only while it still is: a link planted there
    // meanwhile is neither followed nor replaced. A file system that knows no flags
    // is given a plain rename.
    const int d = folder_.get();
    int rc = ::renameat2(d, tmpName_.constData(), d, name_.constData(), replacing_ ? 0u : unsigned(RENAME_NOREPLACE));
    if (rc != 0 && errno == EINVAL && !replacing_)
        rc = ::renameat(d, tmpName_.constData(), d, name_.constData());
    if (rc != 0) {
        const int err = errno;
        Discard();
        return err;
    }
    created_ = false;
    stepTaken(Step::Renamed);
    NoteRemove();
    const Fd sync(::openat(d, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (sync.get() >= 0) {
        const int synced = ::fsync(sync.get());
        static_cast<void>(synced);
    }
    return 0;
}

void ReplaceFile::Discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Only the file made here: what someone else put at its name stays.
    if (StillMade())
        ::unlinkat(folder_.get(), tmpName_.constData(), 0);
    created_ = false;
    NoteRemove();
}
