#include "platform/ReplaceFile.h"

#include "platform/HeldFolder.h"
#include "platform/PlatformServices.h"
#include "platform/PrivateFolders.h"
#include "platform/ReplaceNotes.h"
#include "platform/System.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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

} // namespace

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
    // Its note would go into a folder someone else may read or replace.
    if (!noteFolder.isEmpty()) {
        const QString fault = sys::WorkFolderFault(QFile::decodeName(noteFolder));
        if (!fault.isEmpty())
            return fault;
    }
    const QFileInfo info(target);
    const QString canonical = sys::CanonicalPath(target);
    const QFileInfo real(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
    target_ = QFile::encodeName(real.absoluteFilePath());
    tmp_ = sys::ReplaceTempPrefix(real.absoluteFilePath()) + "XXXXXX";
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

QString ReplaceFile::PathForOthers()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return QFile::decodeName(tmp_);
}

void ReplaceFile::OthersDone()
{
    if (created_)
        Note();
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
    if (sys::RenameAt(tmp_, target_) != 0) {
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
