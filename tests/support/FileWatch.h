#pragma once
// Counts the opens or the reads of one file or folder (a link is followed) by any
// process, as the kernel reports them: for checking that something was refused
// unopened, or that a gesture read no samples.

#include <QFile>
#include <QString>

#include <cstdint>

#include <sys/inotify.h>
#include <unistd.h>

class FileWatch {
public:
    // mask: IN_OPEN or IN_ACCESS.
    FileWatch(const QString& path, uint32_t mask)
        : mask_(mask)
    {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            watching_ = inotify_add_watch(fd_, QFile::encodeName(path).constData(), mask) >= 0;
    }
    ~FileWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    bool Watching() const { return watching_; }

    // Events reported since the last call (the kernel merges a run of reads into one).
    int Events() const
    {
        alignas(inotify_event) char buf[4096];
        int n = 0;
        for (;;) {
            const ssize_t got = ::read(fd_, buf, sizeof buf);
            if (got <= 0)
                return n;
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                n += (e->mask & mask_) != 0;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
    }

private:
    uint32_t mask_;
    int fd_ = -1;
    bool watching_ = false;
};

// Opens of one file or folder.
struct OpenWatch : FileWatch {
    explicit OpenWatch(const QString& path)
        : FileWatch(path, IN_OPEN)
    {
    }
    int Opens() const { return Events(); }
};

// Reads of one file.
struct AccessWatch : FileWatch {
    explicit AccessWatch(const QString& path)
        : FileWatch(path, IN_ACCESS)
    {
    }
    int Reads() const { return Events(); }
};
