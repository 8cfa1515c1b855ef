#pragma once
// Counts the opens of one file or folder (a link is followed) by any process, as
// the kernel reports them: for checking that something was refused unopened.

#include <QFile>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

class OpenWatch {
public:
    explicit OpenWatch(const QString& path)
    {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            watching_ = inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN) >= 0;
    }
    ~OpenWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool Watching() const { return watching_; }

    // Opens reported since the last call.
    int Opens() const
    {
        alignas(inotify_event) char buf[4096];
        int n = 0;
        for (;;) {
            const ssize_t got = ::read(fd_, buf, sizeof buf);
            if (got <= 0)
                return n;
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                n += (e->mask & IN_OPEN) != 0;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
    }

private:
    int fd_ = -1;
    bool watching_ = false;
};
