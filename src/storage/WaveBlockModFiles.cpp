// The block store's files: the work folder, the temporary-file and source-file
// tables with their reference counts, the cached descriptors and the writes of
// block files.

#include "storage/WaveBlockMod.h"

#include "storage/BlockFileIo.h"

#include "platform/Dialogs.h"
#include "platform/HeldFolder.h"
#include "platform/PrivateFolders.h"
#include "platform/SafeOpen.h"
#include "storage/STD1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Keeps the tables that tie blocks to files on disk. A block refers to a file by entry number and
// the entry counts its blocks; a count of 0 makes the entry free for reuse and its file open to
// deletion. Descriptors are opened on demand and cached, for temporary files in a short list and
// for source files in the record itself. Slow work such as opening, writing and deleting is mostly
// done without mu_: the state is copied or marked under the lock, the lock is dropped, and the
// tables are looked up afresh afterwards. Names to delete are gathered in a list under the lock
// and handled once it is released.
constexpr size_t MaxCachedTmpFds = 8;

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Reads errno while building the message, so it has to be called straight after the system call
// that failed.
[[noreturn]] void fail(const QString& what, const QString& name)
{
    throw StorageError((what + QStringLiteral(" ") + name + QStringLiteral(": ") + errnoText()).toStdString());
}

// Nothing at the name any more: a source removed, or a folder on its path renamed.
bool IsGone(int err) { return err == ENOENT || err == ENOTDIR; }

} // namespace

// Derives from StorageError, so a handler for that type catches it too; one that must tell a
// changed source apart has to come first.
SourceChangedError::SourceChangedError(const QString& path)
    : StorageError((path + QStringLiteral(" has changed on disk.")).toStdString())
{
}

// An empty dir leaves no work folder: IsInWorkDir then answers false, and new block files go to
// AppTmpDir.
void WaveBlockMod::SetWorkDir(const QString& dir)
{
    workDir_ = dir;
    workDirCanonical_.clear();
    if (!dir.isEmpty()) {
        workDirCanonical_ = canonical(dir);
        // The closing slash makes the prefix test stop at a folder name: with "/work/a/", the path
        // "/work/ab/x" does not match.
        if (!workDirCanonical_.endsWith(QLatin1Char('/')))
            workDirCanonical_ += QLatin1Char('/');
    }
}

// Where CanonicalPath gives nothing, the path is made absolute and tidied as text, without
// following links.
QString WaveBlockMod::canonical(const QString& path) const
{
    const QString c = sys::CanonicalPath(path);
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : c;
}

// Both sides are canonical, so a link or ".." does not hide where a path leads. The folder itself
// does not count as inside, since its path lacks the closing slash.
bool WaveBlockMod::IsInWorkDir(const QString& path) const
{
    if (workDirCanonical_.isEmpty() || path.isEmpty())
        return false;
    return canonical(path).startsWith(workDirCanonical_);
}

// 16-bit stereo gives 2 * 2 = 4 and 8-bit mono gives 1. An entry outside the table throws from
// at().
int32_t WaveBlockMod::OrgBytesPerFrame(int32_t entry) const
{
    const OrgFileRecord& o = orgFiles_.at(size_t(entry));
    return (o.Bits == 8 ? 1 : 2) * (o.Channels == 2 ? 2 : 1);
}

// Entry 0 and entries past the table are ignored, so the FileNo of a block in no file can be
// passed. Reaching 0 deletes nothing here; the file goes when the entry is reused or cleaned up.
void WaveBlockMod::tmpRef(int32_t entry, int delta)
{
    if (entry > 0 && size_t(entry) < tmpFiles_.size())
        tmpFiles_[size_t(entry)].RefCount += delta;
}

void WaveBlockMod::orgUnref(int32_t entry)
{
    if (entry > 0 && size_t(entry) < orgFiles_.size())
        orgFiles_[size_t(entry)].RefCount -= 1;
}

// Takes over fd and closes it on success and on failure alike, so the caller must not use it
// afterwards. The file holds little-endian samples from byte 0.
void WaveBlockMod::writeTmpFile(int fd, const QString& name, const int16_t* samples, int64_t count)
{
    try {
        // Here memory already has the file's byte order and needs no conversion.
        if constexpr (std::endian::native == std::endian::little) {
            PwriteAll(fd, samples, 2 * count, 0, name);
        } else {
            // Converted a piece at a time: a copy of the whole block would lie beside
            // the budget while the budget moves the block out.
            constexpr int64_t Piece = int64_t(1) << 16;
            std::vector<int16_t> le(size_t(std::min(count, Piece)));
            for (int64_t done = 0; done < count;) {
                const int64_t n = std::min(Piece, count - done);
                for (int64_t k = 0; k < n; ++k)
                    le[size_t(k)] = qToLittleEndian(samples[done + k]);
                // For 100000 samples the first piece is 65536 at byte 0 and the second 34464 at
                // byte 131072.
                PwriteAll(fd, le.data(), 2 * n, 2 * done, name);
                done += n;
            }
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    // A delayed write error may show up at close, so a failure here counts as a failed write. It
    // lies outside the try, so fd is not closed twice.
    if (::close(fd) != 0)
        fail(QStringLiteral("Could not write block file"), name);
}

// Writes a resident block to a new file and turns it into BlkMemFile. Called with the lock held,
// it drops it for the file work and holds it again on return, also when it throws. The block's
// record changes after the whole write has succeeded, so no reader is sent to a half-written file.
void WaveBlockMod::writeOutLocked(int32_t block, Lock& lk)
{
    StoreLockCheck(lk, mu_);
    std::vector<std::pair<QString, bool>> doomed;
    const int32_t entry = tmpEntryTakeLocked(lk, doomed);
    // The entry's RefCount is still 0 while the lock is dropped; without this mark another thread
    // could take the same entry or clean it up.
    tmpTaking_.insert(entry);
    ++pins_[size_t(block)];
    // Just the sample pointer and length are carried across the unlock, with the block pinned
    // meanwhile. References to records are fetched again after relocking, because the tables may
    // have grown.
    const int16_t* samples = blocks_[size_t(block)].Samples.data();
    const int32_t len = blocks_[size_t(block)].Len;
    const bool editor = mode_ == StoreMode::Editor;
    lk.unlock();
    QString name;
    try {
        deleteFiles(doomed);
        if (!editor)
            throw StorageError("no block file can be made here");
        const QString dir = workDir_.isEmpty() ? AppTmpDir : workDir_;
        if (const QString fault = sys::WorkFolderFault(dir); !fault.isEmpty())
            throw StorageError(fault.toStdString());
        // Written through the open that made it: the name is never looked up again.
        int fd = -1;
        name = TempFileCreateIn(dir, QStringLiteral(".tmp"), &fd);
        if (name.isEmpty())
            throw StorageError(
                (QStringLiteral("Could not make a block file in ") + dir + QStringLiteral(": ") + errnoText())
                    .toStdString());
        writeTmpFile(fd, name, samples, len);
    } catch (...) {
        // The entry keeps the file made, unreferenced, for the next clean-up.
        lk.lock();
        // Name is empty if the failure came before a file was made. The block keeps its kind and
        // its samples.
        TmpFileRecord& t = tmpFiles_[size_t(entry)];
        t.Name = name;
        t.Owned = editor;
        tmpTaking_.erase(entry);
        unpinLocked(lk, block);
        throw;
    }
    lk.lock();
    TmpFileRecord& t = tmpFiles_[size_t(entry)];
    t.Name = name;
    t.Owned = editor;
    t.RefCount = 1;
    tmpTaking_.erase(entry);
    BlockRecord& r = blocks_[size_t(block)];
    // Position 1 is the file's first byte, and the RefCount of 1 set above stands for this block.
    r.FileNo = entry;
    r.FilePos = 1;
    r.Type = BlkMemFile;
    unpinLocked(lk, block);
}

// Deletions of block and source files pass through here. A server store deletes nothing, and a
// file the store does not own goes just when it lies in the work folder.
void WaveBlockMod::deleteFileIfOwned(const QString& name, bool owned)
{
    if (mode_ == StoreMode::Server || name.isEmpty())
        return;
    if (!owned && !IsInWorkDir(name))
        return;
    if (backgroundDeletes_)
        unlinker_.Enqueue(name);
    else
        FileDeleteIfExists(name);
}

// To be called without mu_, after the entries have been emptied or marked as taken.
void WaveBlockMod::deleteFiles(const std::vector<std::pair<QString, bool>>& doomed)
{
    for (const auto& [name, owned] : doomed)
        deleteFileIfOwned(name, owned);
}

// Gives the first idle entry, or appends one: with counts 2, 0, 0 in entries 1 to 3 it returns 2.
// The old file's name goes to doomed for the caller to delete after unlocking. RefCount is 0 on
// return, so a caller that drops the lock while filling the entry in marks it in tmpTaking_.
int32_t WaveBlockMod::tmpEntryTakeLocked(const Lock& lk, std::vector<std::pair<QString, bool>>& doomed)
{
    StoreLockCheck(lk, mu_);
    for (size_t i = 1; i < tmpFiles_.size(); ++i) {
        TmpFileRecord& t = tmpFiles_[i];
        if (t.RefCount == 0 && !tmpTaking_.count(int32_t(i))) {
            // The descriptor cache is keyed by entry number; a slot left behind would serve the
            // old file's samples for the new one.
            closeTmpFdLocked(lk, int32_t(i));
            doomed.push_back({t.Name, t.Owned});
            t = TmpFileRecord();
            return int32_t(i);
        }
    }
    tmpFiles_.emplace_back();
    return int32_t(tmpFiles_.size()) - 1;
}

// The inner scope ends the lock before the deletions run.
int32_t WaveBlockMod::tmpEntryTake()
{
    std::vector<std::pair<QString, bool>> doomed;
    int32_t entry = 0;
    {
        Lock lk(mu_);
        entry = tmpEntryTakeLocked(lk, doomed);
    }
    deleteFiles(doomed);
    return entry;
}

// Makes an empty block file and returns its entry with RefCount still 0. Until a block is counted
// on it, FilesCleanUnused may delete the file.
int32_t WaveBlockMod::TmpFileNew()
{
    std::vector<std::pair<QString, bool>> doomed;
    Lock lk(mu_);
    const int32_t entry = tmpEntryTakeLocked(lk, doomed);
    // A server store makes no file and returns the entry without a name.
    if (mode_ == StoreMode::Server) {
        lk.unlock();
        deleteFiles(doomed);
        return entry;
    }
    // The entry stays taken while its file is made without the lock.
    tmpTaking_.insert(entry);
    lk.unlock();
    QString name;
    try {
        deleteFiles(doomed);
        if (const QString fault = sys::WorkFolderFault(workDir_.isEmpty() ? AppTmpDir : workDir_); !fault.isEmpty())
            throw StorageError(fault.toStdString());
    } catch (...) {
        lk.lock();
        tmpTaking_.erase(entry);
        throw;
    }
    const QString dir = workDir_.isEmpty() ? AppTmpDir : workDir_;
    name = TempFileNameNewIn(dir, QStringLiteral(".tmp"));
    // Saved at once, since later calls may overwrite errno before the message is built.
    const QString why = errnoText();
    lk.lock();
    tmpTaking_.erase(entry);
    TmpFileRecord& t = tmpFiles_[size_t(entry)];
    // Stored even when empty: a failed attempt leaves a nameless idle entry that can be taken
    // again.
    t.Name = name;
    t.Owned = true;
    if (t.Name.isEmpty())
        throw StorageError((QStringLiteral("Could not make a block file in ") + dir + QStringLiteral(": ") + why)
                               .toStdString());
    return entry;
}

// Names an existing file without claiming it: Owned stays as in a fresh record, whereas
// TmpFileAdopt sets it for an editor store.
int32_t WaveBlockMod::TmpFileRefer(const QString& path)
{
    const int32_t entry = tmpEntryTake();
    tmpFiles_[size_t(entry)].Name = canonical(path);
    return entry;
}

// Sweeps the whole table instead of stopping at the first idle entry: descriptors are closed,
// files deleted where permitted, and the last idle entry is used. With 2 and 5 idle both are
// emptied and 5 is returned.
int32_t WaveBlockMod::TmpFileAdopt(const QString& path)
{
    int32_t entry = 0;
    for (size_t i = 1; i < tmpFiles_.size(); ++i) {
        TmpFileRecord& t = tmpFiles_[i];
        if (t.RefCount != 0 || tmpTaking_.count(int32_t(i)))
            continue;
        TmpFileReadClose(int32_t(i));
        deleteFileIfOwned(t.Name, t.Owned);
        t.Name.clear();
        entry = int32_t(i);
    }
    if (!entry) {
        tmpFiles_.emplace_back();
        entry = int32_t(tmpFiles_.size()) - 1;
    }
    TmpFileRecord& t = tmpFiles_[size_t(entry)];
    t.Name = canonical(path);
    t.RefCount = 0;
    t.Owned = mode_ == StoreMode::Editor;
    return entry;
}

// Opens a source file for reading in place and returns its entry. A refusal returns 0, and a file
// that no longer matches its expected identity throws SourceChangedError. The tables are touched
// after these tests, so a failed call leaves them as they were.
int32_t WaveBlockMod::OrgFileRegister(const QString& path, int32_t channels, int32_t bits, bool programMade,
                                      QString* why)
{
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) {
        if (why)
            *why = QStringLiteral("%1 channels of %2 bits cannot be read in place").arg(channels).arg(bits);
        return 0;
    }
    const sys::FileIdentity* expected = nullptr;
    if (expecting_) {
        // Looked up by the path as given, not by its canonical form, so the keys passed to
        // OrgFilesExpect must be spelled the same way.
        const auto it = expected_.constFind(path);
        if (it == expected_.constEnd()) {
            if (why)
                *why = QStringLiteral("no identity was given for it");
            return 0;
        }
        expected = &*it;
    }
    const QString name = canonical(path);
    const int fd = sys::OpenOrdinaryFileForReading(name, 0, sys::NoSizeLimit, why);
    if (fd < 0) {
        if (expected && IsGone(errno))
            throw SourceChangedError(path);
        return 0;
    }
    // Taken from the descriptor, so it describes the very file that will be read even if the name
    // is moved meanwhile.
    const sys::FileIdentity opened = sys::FileIdentityOf(fd);
    if (expected && !opened.Unchanged(*expected)) {
        ::close(fd);
        throw SourceChangedError(path);
    }
    int32_t entry = 0;
    for (size_t i = 1; i < orgFiles_.size(); ++i) {
        OrgFileRecord& o = orgFiles_[i];
        if (o.RefCount != 0)
            continue;
        entry = int32_t(i);
        OrgFileReadClose(entry);
        // Stricter than for temporary files: lying in the work folder is not enough here, the
        // entry must be marked as owned.
        if (!o.Name.isEmpty() && o.Owned)
            deleteFileIfOwned(o.Name, true);
        o.Name.clear();
    }
    if (!entry) {
        orgFiles_.emplace_back();
        entry = int32_t(orgFiles_.size()) - 1;
    }
    OrgFileRecord& o = orgFiles_[size_t(entry)];
    o.Name = name;
    o.Channels = channels;
    o.Bits = bits;
    o.RefCount = 0;
    // A user's own file outside the work folder stays unowned, which keeps the release and
    // clean-up paths from deleting it.
    o.Owned = mode_ == StoreMode::Editor && (programMade || IsInWorkDir(name));
    // The descriptor now belongs to the record and is closed through closeOrgFdLocked.
    o.Fd = fd;
    o.Identity = expected ? *expected : opened;
    o.Short = false;
    return entry;
}

// From here on a registration needs an identity for its path; an empty table therefore refuses
// every file, which is why expecting_ is kept apart from the table.
void WaveBlockMod::OrgFilesExpect(QHash<QString, sys::FileIdentity> identities)
{
    expecting_ = true;
    expected_ = std::move(identities);
}

// Compares the identity recorded at registration and does not look at the disk.
bool WaveBlockMod::OrgFileMatchesExpected(int32_t entry, const QString& path) const
{
    if (!expecting_)
        return true;
    const auto it = expected_.constFind(path);
    return it != expected_.constEnd() && orgFiles_.at(size_t(entry)).Identity.Unchanged(*it);
}

// Nothing is tested here; CheckConsistency later requires both blocks to be channels of the same
// frames in one stereo file.
void WaveBlockMod::OrgFilePairAdd(int32_t left, int32_t right) { pairs_.push_back({left, right}); }

// Goes through the whole table, because registering a path twice makes two entries with the same
// name.
void WaveBlockMod::OrgFileReleaseByName(const QString& path)
{
    const QString name = canonical(path);
    for (size_t i = 1; i < orgFiles_.size(); ++i)
        if (!orgFiles_[i].Name.isEmpty() && orgFiles_[i].Name == name)
            OrgFileRelease(int32_t(i));
}

// Takes the identity a file had before another was renamed over one of its names. Losing a link
// moves the file's change time, which OrgFileChange would otherwise report as Modified.
void WaveBlockMod::OrgFilesRenamedOver(const sys::FileIdentity& was)
{
    if (!was.Valid())
        return;
    Lock lk(mu_);
    for (size_t i = 1; i < orgFiles_.size(); ++i) {
        OrgFileRecord& o = orgFiles_[i];
        if (o.Name.isEmpty() || !o.Identity.Unchanged(was))
            continue;
        // Other names still lead to it: the rename took one of its links.
        const sys::FileIdentity now = o.Fd >= 0 ? sys::FileIdentityOf(o.Fd) : sys::FileIdentityAt(o.Name);
        // If the recorded change time was 100 and is now 250 with the same content, 250 is stored.
        // Different content leaves the record alone, so the change is still noticed.
        if (now.SameContent(was))
            o.Identity.CtimeNs = now.CtimeNs;
    }
}

// Stops reading a file in place. Deletion depends on the count having fallen to 0; otherwise the
// name stays so the file can be opened again.
void WaveBlockMod::OrgFileRelease(int32_t entry)
{
    if (entry <= 0 || size_t(entry) >= orgFiles_.size())
        return;
    // The blocks are moved first, while their samples can still be read from the file.
    for (size_t b = 1; b < blocks_.size(); ++b)
        if (blocks_[b].Type == BlkOrg && blocks_[b].FileNo == entry)
            BlockMoveToBuff(int32_t(b));
    OrgFileReadClose(entry);
    OrgFileRecord& o = orgFiles_[size_t(entry)];
    if (o.RefCount == 0 && !o.Name.isEmpty()) {
        deleteFileIfOwned(o.Name, o.Owned);
        o.Name.clear();
        o.Owned = false;
    }
}

// For callers already holding the lock; they pass doomed to deleteFiles after unlocking. The
// descriptor is closed even if blocks still refer to the entry.
void WaveBlockMod::orgEntryFreeLocked(const Lock& lk, int32_t entry, std::vector<std::pair<QString, bool>>& doomed)
{
    StoreLockCheck(lk, mu_);
    closeOrgFdLocked(lk, entry);
    OrgFileRecord& o = orgFiles_[size_t(entry)];
    if (o.RefCount == 0 && !o.Name.isEmpty()) {
        doomed.push_back({o.Name, o.Owned});
        o.Name.clear();
        o.Owned = false;
    }
}

// Empties idle entries but leaves them in place, since blocks refer to files by index and removing
// one would shift the rest.
void WaveBlockMod::FilesCleanUnused()
{
    std::vector<std::pair<QString, bool>> doomed;
    {
        Lock lk(mu_);
        for (size_t i = 1; i < tmpFiles_.size(); ++i) {
            TmpFileRecord& t = tmpFiles_[i];
            // An entry in tmpTaking_ also has count 0, but its file is just being made.
            if (t.RefCount == 0 && !t.Name.isEmpty() && !tmpTaking_.count(int32_t(i))) {
                closeTmpFdLocked(lk, int32_t(i));
                doomed.push_back({t.Name, t.Owned});
                t.Name.clear();
                t.Owned = false;
            }
        }
        for (size_t i = 1; i < orgFiles_.size(); ++i) {
            OrgFileRecord& o = orgFiles_[i];
            if (o.RefCount == 0 && !o.Name.isEmpty()) {
                closeOrgFdLocked(lk, int32_t(i));
                doomed.push_back({o.Name, o.Owned});
                o.Name.clear();
                o.Owned = false;
            }
        }
    }
    deleteFiles(doomed);
}

// Drops the temporary files whatever their counts, so blocks that live there cannot be read
// afterwards. Source files are closed but keep their names and are not deleted.
void WaveBlockMod::TmpFilesDeleteAll()
{
    std::vector<std::pair<QString, bool>> doomed;
    {
        Lock lk(mu_);
        for (size_t i = 1; i < tmpFiles_.size(); ++i) {
            TmpFileRecord& t = tmpFiles_[i];
            closeTmpFdLocked(lk, int32_t(i));
            doomed.push_back({t.Name, t.Owned});
            t.Name.clear();
            t.Owned = false;
        }
        for (size_t i = 1; i < orgFiles_.size(); ++i)
            closeOrgFdLocked(lk, int32_t(i));
    }
    deleteFiles(doomed);
    // The work folder is removed next: nothing may still be on its way out.
    unlinker_.Drain();
}

// Name and Identity stay in the record, so orgFd can open the file again on the next read.
void WaveBlockMod::closeOrgFdLocked(const Lock& lk, int32_t entry)
{
    StoreLockCheck(lk, mu_);
    if (entry <= 0 || size_t(entry) >= orgFiles_.size())
        return;
    OrgFileRecord& o = orgFiles_[size_t(entry)];
    if (o.Fd >= 0) {
        ::close(o.Fd);
        o.Fd = -1;
    }
}

void WaveBlockMod::OrgFileReadClose(int32_t entry)
{
    Lock lk(mu_);
    closeOrgFdLocked(lk, entry);
}

// Stopping at the first match is enough: tmpFdAcquire looks again before adding, so an entry has
// one slot at most.
void WaveBlockMod::closeTmpFdLocked(const Lock& lk, int32_t entry)
{
    StoreLockCheck(lk, mu_);
    for (auto it = tmpFds_.begin(); it != tmpFds_.end(); ++it) {
        if (it->entry == entry) {
            ::close(it->fd);
            tmpFds_.erase(it);
            return;
        }
    }
}

void WaveBlockMod::TmpFileReadClose(int32_t entry)
{
    Lock lk(mu_);
    closeTmpFdLocked(lk, entry);
}

// The descriptor comes back without being marked busy, so a later open may close it to make room.
// Reads that can overlap with others need tmpFdAcquire and tmpFdRelease.
int WaveBlockMod::tmpFd(int32_t entry)
{
    const int fd = tmpFdAcquire(entry, nullptr);
    tmpFdRelease(fd);
    return fd;
}

// Returns a descriptor marked busy, to be matched by one tmpFdRelease. A miss opens the file
// without the lock, then looks in the cache again before adding its own.
int WaveBlockMod::tmpFdAcquire(int32_t entry, QString* name)
{
    Lock lk(mu_);
    auto cached = [&]() -> int {
        for (auto it = tmpFds_.begin(); it != tmpFds_.end(); ++it) {
            if (it->entry == entry) {
                // Copied before the erase, then put at the back, so the front of the list is the
                // slot unused for longest.
                TmpFdSlot slot = *it;
                ++slot.busy;
                tmpFds_.erase(it);
                tmpFds_.push_back(slot);
                if (name)
                    *name = tmpFiles_[size_t(entry)].Name;
                return slot.fd;
            }
        }
        return -1;
    };
    if (const int fd = cached(); fd >= 0)
        return fd;
    if (entry <= 0 || size_t(entry) >= tmpFiles_.size())
        throw StorageError("temporary file entry out of range");
    // Copied, because the table may change once the lock is dropped.
    const QString path = tmpFiles_[size_t(entry)].Name;
    lk.unlock();
    QString why;
    // The server reads the editor's block files only through the folder it checked
    // to be the editor's: by a path, another user could have put anything there.
    if (mode_ == StoreMode::Server && !sys::InHeldFolder(path))
        throw StorageError(
            QStringLiteral("Could not open block file %1: it is not in the editor's work folder").arg(path).toStdString());
    // Block files are ours and never links; the server only reads names it was handed.
    const int fd = sys::OpenOrdinaryFileForReading(path, O_NOFOLLOW, sys::NoSizeLimit, &why);
    if (fd < 0)
        throw StorageError(QStringLiteral("Could not open block file %1: %2").arg(path, why).toStdString());
    lk.lock();
    // Another thread may have opened it meanwhile.
    if (const int other = cached(); other >= 0) {
        ::close(fd);
        return other;
    }
    // Closes the longest-unused idle slot. If all are busy the list grows past the limit, since
    // closing one would break a read under way.
    if (tmpFds_.size() >= MaxCachedTmpFds) {
        const auto idle = std::find_if(tmpFds_.begin(), tmpFds_.end(), [](const TmpFdSlot& s) { return s.busy == 0; });
        if (idle != tmpFds_.end()) {
            ::close(idle->fd);
            tmpFds_.erase(idle);
        }
    }
    // Busy starts at 1 for this caller.
    tmpFds_.push_back({entry, fd, 1});
    if (name)
        *name = path;
    return fd;
}

// The file stays open for the next read. A descriptor no longer in the list is ignored.
void WaveBlockMod::tmpFdRelease(int fd)
{
    Lock lk(mu_);
    for (TmpFdSlot& s : tmpFds_) {
        if (s.fd == fd) {
            --s.busy;
            return;
        }
    }
}

// Returns the record's descriptor, reopening the file by name if it was closed. An entry outside
// the table throws from at().
int WaveBlockMod::orgFd(int32_t entry, QString* name, int32_t* bits)
{
    Lock lk(mu_);
    const OrgFileRecord& o = orgFiles_.at(size_t(entry));
    if (name)
        *name = o.Name;
    if (bits)
        *bits = o.Bits;
    if (o.Fd >= 0)
        return o.Fd;
    const QString path = o.Name;
    const sys::FileIdentity identity = o.Identity;
    lk.unlock();
    // Closed by a read-cache close (the server lets go of files between plays).
    QString why;
    const int fd = sys::OpenOrdinaryFileForReading(path, 0, sys::NoSizeLimit, &why);
    // The server reopens by name: whatever lies there now must be what the editor reads.
    if (mode_ == StoreMode::Server) {
        // A vanished file is told as a changed source; other failures to open fall through to the
        // plain StorageError below.
        if (fd < 0 && IsGone(errno))
            throw SourceChangedError(path);
        if (fd >= 0 && !sys::FileIdentityOf(fd).Unchanged(identity)) {
            ::close(fd);
            throw SourceChangedError(path);
        }
    }
    if (fd < 0)
        throw StorageError(QStringLiteral("Could not open %1: %2").arg(path, why).toStdString());
    lk.lock();
    // Looked up again, as the earlier reference may be stale if the table grew while unlocked.
    OrgFileRecord& now = orgFiles_.at(size_t(entry));
    if (now.Fd >= 0) {
        ::close(fd); // another thread opened it meanwhile
        return now.Fd;
    }
    now.Fd = fd;
    return fd;
}

// Tells how a source in use differs from its recorded identity. The order decides the answer: the
// open descriptor first, which still reaches the original file after a rename or unlink, then the
// name, and the change time last. Entries not in use report None.
SourceChange WaveBlockMod::OrgFileChange(int32_t entry)
{
    if (entry <= 0 || size_t(entry) >= orgFiles_.size())
        return SourceChange::None;
    OrgFileRecord o;
    {
        // The record's fields only: the checks below touch files.
        Lock lk(mu_);
        const OrgFileRecord& r = orgFiles_[size_t(entry)];
        o.RefCount = r.RefCount;
        o.Name = r.Name;
        o.Identity = r.Identity;
        o.Short = r.Short;
        o.Fd = r.Fd;
    }
    if (o.RefCount == 0 || o.Name.isEmpty() || !o.Identity.Valid())
        return SourceChange::None;
    // Once set, this is reported without looking at the disk.
    if (o.Short)
        return SourceChange::Shortened;
    sys::FileIdentity held;
    if (o.Fd >= 0) {
        held = sys::FileIdentityOf(o.Fd);
        // Size goes before content, so a file cut from 1000 to 600 bytes is told as Shortened and
        // not as Modified.
        if (held.Valid() && held.Size < o.Identity.Size)
            return SourceChange::Shortened;
        if (held.Valid() && !held.SameContent(o.Identity))
            return SourceChange::Modified;
    }
    const sys::FileIdentity named = sys::FileIdentityAt(o.Name);
    if (!named.Valid())
        return SourceChange::Removed;
    if (!named.SameFile(o.Identity))
        return SourceChange::Replaced;
    // Only now the change time alone: losing a name (a rename over it, an unlink)
    // moves it too, and those are told above as what they are.
    if (held.Valid() && !held.Unchanged(o.Identity))
        return SourceChange::Modified;
    // With no descriptor the name is the sole witness: a smaller size means Shortened, any other
    // difference Modified.
    if (o.Fd < 0 && !named.Unchanged(o.Identity))
        return named.Size < o.Identity.Size ? SourceChange::Shortened : SourceChange::Modified;
    return SourceChange::None;
}
