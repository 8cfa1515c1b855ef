/*
 * Moves clip descriptors between memory and disk as little-endian 32-bit words. ClipFile checks
 * the opened file, takes the word count from word 0 and then serves sequential reads from a
 * window, refilled by positioned reads at next_. ClipFileAside writes the whole descriptor to a
 * temporary sibling, and Commit renames it over the final name, so a reader finds either the
 * previous file or the complete new one. Faults while opening or writing are thrown, while Read
 * returns false with a text.
 */
#include "editing/ClipFiles.h"

#include "platform/ExclusiveFile.h"
#include "platform/Fd.h"
#include "platform/HeldFolder.h"
#include "platform/PrivateFolders.h"
#include "platform/SafeOpen.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const QString& text) { throw ClipFileError(text.toStdString()); }

QString SystemText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Reads exactly n bytes from offset; false with errno set (0 at the end of the file).
bool ReadAt(int fd, char* out, int64_t n, int64_t offset)
{
    int64_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, out + done, size_t(n - done), off_t(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            // pread leaves errno untouched at the end of the file, so it is zeroed to let the
            // caller tell a short file from a system error.
            if (r == 0)
                errno = 0;
            return false;
        }
        done += r;
    }
    return true;
}

// A single write may accept only part of the data, so the loop goes on from the bytes already
// taken and repeats an interrupted call.
bool WriteAll(int fd, const char* data, int64_t n)
{
    int64_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, data + done, size_t(n - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += w;
    }
    return true;
}

} // namespace

void ClipFolderCheck(const QString& folder)
{
    const QString fault = sys::OwnFolderFault(folder, S_IWGRP | S_IWOTH);
    if (!fault.isEmpty())
        Fail(QStringLiteral("The clip folder %1 %2").arg(folder, fault));
}

ClipFile::ClipFile(const QString& path) : path_(path)
{
    QString why;
    int64_t size = 0;
    Fd fd(sys::OpenOrdinaryFileForReading(path, O_NOFOLLOW, ClipFileMaxBytes, &why, &size));
    if (fd.get() < 0)
        Fail(QStringLiteral("The clip file %1 can not be read: %2").arg(path, why));
    // The owner is asked of the open descriptor, not of the path, so the answer belongs to the
    // very file that will be read.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        Fail(QStringLiteral("The clip file %1 can not be read: %2").arg(path, SystemText(errno)));
    if (st.st_uid != ::geteuid())
        Fail(QStringLiteral("The clip file %1 belongs to another user").arg(path));
    char word[4];
    if (size < 4 || !ReadAt(fd.get(), word, 4, 0))
        Fail(QStringLiteral("The clip file %1 is too short").arg(path));
    const int64_t last = qFromLittleEndian<int32_t>(word);
    if (last < 0)
        Fail(QStringLiteral("The clip file %1 announces a negative number of words").arg(path));
    // The sum is done in 64 bits, so the largest word 0 can not overflow it. In a file of 40 bytes
    // a word 0 of 9 needs (9 + 1) * 4 = 40 and passes; 10 needs 44 and is refused.
    if ((last + 1) * 4 > size)
        Fail(QStringLiteral("The clip file %1 holds %2 bytes, too few for the %3 words it announces")
                 .arg(path)
                 .arg(size)
                 .arg(last + 1));
    words_ = last + 1;
    // Ownership moves only after the last check: a throwing constructor runs no destructor, so
    // until here the local Fd has to close the file.
    fd_ = fd.release();
}

ClipFile::~ClipFile() { ::close(fd_); }

bool ClipFile::Read(int32_t* out, int64_t n, QString& why)
{
    // Words read at a time: a genuine descriptor is read through this window, however long.
    constexpr int64_t WindowWords = 16384;
    // Tested before anything is copied, so a request that is too long leaves the position where it
    // was.
    if (n > words_ - next_) {
        why = QStringLiteral("the descriptor ends early");
        return false;
    }
    while (n > 0) {
        // Words still unread in the window: one that starts at 16384 and holds 16384 words leaves
        // 12768 when next_ is 20000. After Rewind next_ can lie before the window, which also
        // forces a refill.
        const int64_t have = windowFrom_ + int64_t(window_.size()) - next_;
        if (next_ < windowFrom_ || have <= 0) {
            window_.resize(size_t(std::min(WindowWords, words_ - next_)));
            if (!ReadAt(fd_, reinterpret_cast<char*>(window_.data()), int64_t(window_.size()) * 4, next_ * 4)) {
                why = QStringLiteral("%1 can not be read: %2")
                          .arg(path_, errno ? SystemText(errno) : QStringLiteral("it ended early"));
                // An empty window makes the next call read again instead of taking the failed fill
                // for data.
                window_.clear();
                return false;
            }
            for (int32_t& w : window_)
                w = qFromLittleEndian(w);
            windowFrom_ = next_;
            continue;
        }
        const int64_t take = std::min(n, have);
        std::copy_n(window_.data() + (next_ - windowFrom_), take, out);
        out += take;
        next_ += take;
        n -= take;
    }
    return true;
}

ClipFileAside::ClipFileAside(const QString& folder, const QString& name, const std::vector<int32_t>& words)
    : final_(folder + QLatin1Char('/') + name)
{
    int fd = -1;
    // The temporary name lies in the same folder as the final one, so the rename in Commit stays
    // within one file system.
    tmp_ = ExclusiveFileCreate([&](int64_t i) { return final_ + QStringLiteral(".%1.new").arg(i); }, &fd, 1000);
    if (tmp_.isEmpty())
        Fail(QStringLiteral("The clip file %1 can not be written: %2").arg(final_, SystemText(errno)));
    Fd out(fd);
    std::vector<char> raw(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        qToLittleEndian<int32_t>(words[i], raw.data() + 4 * i);
    // The data is flushed before any rename can publish it, and close is checked because it can
    // still report a write error. release() keeps Fd from closing the descriptor a second time.
    if (!WriteAll(out.get(), raw.data(), int64_t(raw.size())) || ::fsync(out.get()) != 0
        || ::close(out.release()) != 0) {
        // Saved first, because the unlink may change errno.
        const int err = errno;
        sys::UnlinkAt(tmp_);
        Fail(QStringLiteral("The clip file %1 can not be written: %2").arg(tmp_, SystemText(err)));
    }
}

ClipFileAside::~ClipFileAside()
{
    if (!tmp_.isEmpty())
        sys::UnlinkAt(tmp_);
}

void ClipFileAside::Commit()
{
    if (sys::RenameAt(QFile::encodeName(tmp_), QFile::encodeName(final_)) != 0)
        Fail(QStringLiteral("The clip file %1 can not be written: %2").arg(final_, SystemText(errno)));
    // Cleared only after a successful rename; after a failed one the destructor still deletes the
    // temporary file.
    tmp_.clear();
}
