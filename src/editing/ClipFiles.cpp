#include "editing/ClipFiles.h"

#include "platform/ExclusiveFile.h"
#include "platform/Fd.h"
#include "platform/SafeOpen.h"

#include <QFile>
#include <QtEndian>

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
            if (r == 0)
                errno = 0;
            return false;
        }
        done += r;
    }
    return true;
}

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
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        Fail(QStringLiteral("The clip folder %1 can not be used: %2").arg(folder, SystemText(errno)));
    if (!S_ISDIR(st.st_mode))
        Fail(QStringLiteral("The clip folder %1 is not a folder").arg(folder));
    if (st.st_uid != ::geteuid())
        Fail(QStringLiteral("The clip folder %1 belongs to another user").arg(folder));
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        Fail(QStringLiteral("The clip folder %1 may be written by other users").arg(folder));
}

std::vector<int32_t> ClipFileRead(const QString& path)
{
    QString why;
    int64_t size = 0;
    Fd fd(sys::OpenOrdinaryFileForReading(path, O_NOFOLLOW, ClipFileMaxBytes, &why, &size));
    if (fd.get() < 0)
        Fail(QStringLiteral("The clip file %1 can not be read: %2").arg(path, why));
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
    if ((last + 1) * 4 > size)
        Fail(QStringLiteral("The clip file %1 holds %2 bytes, too few for the %3 words it announces")
                 .arg(path)
                 .arg(size)
                 .arg(last + 1));
    // Read straight into the words: a descriptor may be hundreds of MiB.
    std::vector<int32_t> words(size_t(last + 1));
    if (!ReadAt(fd.get(), reinterpret_cast<char*>(words.data()), int64_t(words.size()) * 4, 0))
        Fail(QStringLiteral("The clip file %1 can not be read: %2")
                 .arg(path, errno ? SystemText(errno) : QStringLiteral("it ended early")));
    for (int32_t& w : words)
        w = qFromLittleEndian(w);
    return words;
}

ClipFileAside::ClipFileAside(const QString& folder, const QString& name, const std::vector<int32_t>& words)
    : final_(folder + QLatin1Char('/') + name)
{
    tmp_ = ExclusiveFileNew([&](int64_t i) { return final_ + QStringLiteral(".%1.new").arg(i); }, 1000);
    if (tmp_.isEmpty())
        Fail(QStringLiteral("The clip file %1 can not be written: %2").arg(final_, SystemText(errno)));
    int fd;
    do
        fd = ::open(QFile::encodeName(tmp_).constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    while (fd < 0 && errno == EINTR);
    Fd out(fd);
    std::vector<char> raw(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        qToLittleEndian<int32_t>(words[i], raw.data() + 4 * i);
    if (out.get() < 0 || !WriteAll(out.get(), raw.data(), int64_t(raw.size())) || ::fsync(out.get()) != 0
        || ::close(out.release()) != 0) {
        const int err = errno;
        ::unlink(QFile::encodeName(tmp_).constData());
        Fail(QStringLiteral("The clip file %1 can not be written: %2").arg(tmp_, SystemText(err)));
    }
}

ClipFileAside::~ClipFileAside()
{
    if (!tmp_.isEmpty())
        ::unlink(QFile::encodeName(tmp_).constData());
}

void ClipFileAside::Commit()
{
    if (::rename(QFile::encodeName(tmp_).constData(), QFile::encodeName(final_).constData()) != 0)
        Fail(QStringLiteral("The clip file %1 can not be written: %2").arg(final_, SystemText(errno)));
    tmp_.clear();
}
