/*
 * Loops over pread and pwrite until the whole count is moved, because one call may transfer less,
 * and turns failures into StorageError. The offset is passed in each call, so the descriptor's own
 * file position is neither used nor moved.
 */
#include "storage/BlockFileIo.h"

#include "platform/FileSizeSignal.h"
#include "storage/WaveBlockMod.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// Reads errno for the message, so it must be called before anything else can change it.
[[noreturn]] void fail(const QString& what, const QString& name)
{
    throw StorageError(
        (what + QStringLiteral(" ") + name + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)))
            .toStdString());
}

} // namespace

int64_t PreadUpTo(int fd, void* buf, int64_t count, int64_t offset, const QString& name)
{
    auto* p = static_cast<char*>(buf);
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, p + done, size_t(count - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Could not read"), name);
        }
        // Zero bytes means the end of the file, which is a short count here and an error in
        // PreadAll.
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

void PreadAll(int fd, void* buf, int64_t count, int64_t offset, const QString& name)
{
    if (PreadUpTo(fd, buf, count, offset, name) < count) {
        errno = EIO;
        throw StorageError(
            QStringLiteral("Could not read %1: the file ends before the audio it should hold").arg(name).toStdString());
    }
}

void PwriteAll(int fd, const void* buf, int64_t count, int64_t offset, const QString& name)
{
    // Writing past the process's file size limit raises a signal that ends the program by default.
    // With it ignored, pwrite fails instead and the error is thrown below.
    FileSizeSignalIgnored signalIgnored;
    const auto* p = static_cast<const char*>(buf);
    while (count > 0) {
        const ssize_t n = ::pwrite(fd, p, size_t(count), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Could not write block file"), name);
        }
        p += n;
        count -= n;
        offset += n;
    }
}
