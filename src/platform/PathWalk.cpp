/*
 * The walk keeps a queue of path parts still to resolve and a stack of open folders from the root
 * to the current one. Each pass takes the front part and opens it relative to the top folder: a
 * folder is pushed, ".." pops, and a link puts its target's parts back at the front. The part that
 * leaves the queue empty decides the result, whose folder descriptor is moved out of the stack.
 * When another user's link stops the walk, its path and owner id are kept for the message text.
 */
#include "platform/PathWalk.h"

#include "platform/HeldFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace sys {

namespace {

// Empty parts are dropped, so "a//b" gives a, b. A leading slash is lost too: the caller must go
// to the root itself.
void appendParts(std::deque<QByteArray>& parts, const QByteArray& path, bool atFront)
{
    std::deque<QByteArray> mine;
    for (const QByteArray& p : path.split('/'))
        if (!p.isEmpty())
            mine.push_back(p);
    parts.insert(atFront ? parts.begin() : parts.end(), mine.begin(), mine.end());
}

// The folders from the root down to where the walk is, each held open.
class FolderStack {
public:
    bool ToRoot()
    {
        levels_.clear();
        levels_.push_back({Fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), QByteArray()});
        return levels_.back().fd.get() >= 0;
    }
    void Enter(Fd fd, const QByteArray& name) { levels_.push_back({std::move(fd), name}); }
    // The root level stays, so "/.." is "/" and Top() has a level to read.
    void Up()
    {
        if (levels_.size() > 1)
            levels_.pop_back();
    }
    int Top() const { return levels_.back().fd.get(); }
    // Ends the use of Top(), but Path() still works afterwards since it reads only the names.
    Fd TakeTop() { return std::move(levels_.back().fd); }
    QByteArray Path() const
    {
        QByteArray p;
        for (size_t i = 1; i < levels_.size(); ++i)
            p += '/' + levels_[i].name;
        return p.isEmpty() ? QByteArray("/") : p;
    }

private:
    struct Level {
        Fd fd;
        QByteArray name;
    };
    std::vector<Level> levels_;
};

QByteArray inFolder(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

} // namespace

NameWalk WalkToName(const QString& path, LastLink lastLink)
{
    NameWalk w;
    QByteArray p = QFile::encodeName(path);
    if (p.isEmpty()) {
        w.Error = ENOENT;
        return w;
    }
    if (!p.startsWith('/'))
        p = inFolder(QFile::encodeName(QDir::currentPath()), p);
    // Tested before cleanPath, which would turn "/a/b/" into "/a/b" and hide that a folder was
    // meant.
    const QByteArray lastPart = p.mid(p.lastIndexOf('/') + 1);
    if (lastPart.isEmpty() || lastPart == "." || lastPart == "..") {
        w.Error = EISDIR;
        return w;
    }

    // Nothing in a held folder is a link, and its path may lead elsewhere by now.
    const QString clean = QDir::cleanPath(QFile::decodeName(p));
    if (InHeldFolder(clean)) {
        const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
        if (const HeldFolder* held = HeldFolderAt(clean.left(slash))) {
            // A duplicate, so the result closes its own descriptor and the held folder keeps its
            // one.
            w.Folder = Fd(::fcntl(held->Fd(), F_DUPFD_CLOEXEC, 0));
            if (!w.Reached()) {
                w.Error = errno;
                return w;
            }
            w.FolderPath = held->PathBytes();
            w.Name = QFile::encodeName(clean.mid(slash + 1));
            w.Exists = ::fstatat(w.Folder.get(), w.Name.constData(), &w.St, AT_SYMLINK_NOFOLLOW) == 0;
            return w;
        }
    }

    FolderStack folders;
    if (!folders.ToRoot()) {
        w.Error = errno;
        return w;
    }
    std::deque<QByteArray> parts;
    appendParts(parts, p, false);
    bool followed = false;
    int hops = 0;
    // The first link met as the last part: when its chain leads nowhere, the link
    // itself is the name.
    struct {
        bool met = false;
        Fd folder{-1};
        QByteArray folderPath, name;
        struct stat st {};
        bool followedBefore = false;
    } first;
    // Gives back the link saved in first as the result. Its folder was duplicated when the link
    // was met, and a failed duplicate shows only here, as EBADF.
    const auto dangling = [&](NameWalk& out) {
        out.Folder = std::move(first.folder);
        out.FolderPath = first.folderPath;
        out.Name = first.name;
        out.Exists = true;
        out.St = first.st;
        out.LinksFollowed = first.followedBefore;
        if (!out.Reached())
            out.Error = EBADF;
    };

    while (!parts.empty()) {
        const QByteArray part = parts.front();
        parts.pop_front();
        if (part == ".")
            continue;
        if (part == "..") {
            folders.Up();
            continue;
        }
        const bool last = parts.empty();
        // With O_PATH and O_NOFOLLOW a link opens as the link itself: what is looked
        // at below is what was opened, whatever is put at the name meanwhile. A folder
        // on the way is opened as one first, which mounts an automounted one.
        Fd entry(last ? -1 : ::openat(folders.Top(), part.constData(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
        // ENOTDIR means something other than a folder is there, perhaps a link, so it is opened
        // again as whatever it is. Other errors stand.
        if (entry.get() < 0 && (last || errno == ENOTDIR))
            entry = Fd(::openat(folders.Top(), part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (entry.get() < 0 || ::fstat(entry.get(), &st) != 0) {
            const int err = errno;
            // With l -> d/new and only "new" missing, Follow returns l itself, while ToEnd goes on
            // to the next test and returns the free name "new" in d. With d missing too, both
            // return l.
            if (first.met && (err == ENOENT || err == ENOTDIR) && !(lastLink == LastLink::ToEnd && err == ENOENT && last)) {
                dangling(w);
                return w;
            }
            if (err == ENOENT && last) {
                w.Folder = folders.TakeTop();
                w.FolderPath = folders.Path();
                w.Name = part;
                w.LinksFollowed = followed;
                return w;
            }
            w.Error = err;
            return w;
        }
        // Stop spares only the last part; links at folders on the way are followed in every mode.
        if (S_ISLNK(st.st_mode) && (lastLink != LastLink::Stop || !last)) {
            if (st.st_uid != ::geteuid() && st.st_uid != 0) {
                w.ForeignLink = inFolder(folders.Path(), part);
                w.ForeignOwner = st.st_uid;
                return w;
            }
            char target[PATH_MAX];
            // The empty name reads the link held in entry, the same one whose owner was just
            // checked. A target that fills the buffer may have been cut, so it counts as too long.
            const ssize_t n = ::readlinkat(entry.get(), "", target, sizeof target);
            if (++hops > 40 || n <= 0 || size_t(n) >= sizeof target) {
                w.Error = hops > 40 ? ELOOP : n < 0 ? errno : ENAMETOOLONG;
                return w;
            }
            if (last && !first.met) {
                first.met = true;
                // Duplicated because the stack moves on along the chain, while this folder may
                // still be needed for the result.
                first.folder = Fd(::fcntl(folders.Top(), F_DUPFD_CLOEXEC, 0));
                first.folderPath = folders.Path();
                first.name = part;
                first.st = st;
                first.followedBefore = followed;
            }
            followed = true;
            const QByteArray to(target, qsizetype(n));
            // A relative target starts from the folder the link lies in, which is already the top;
            // an absolute one starts again from the root.
            if (to.startsWith('/') && !folders.ToRoot()) {
                w.Error = errno;
                return w;
            }
            // In front of what is left: for /a/l/c with l -> x/y, the queue holding c becomes x,
            // y, c.
            appendParts(parts, to, true);
            const QByteArray toLast = to.mid(to.lastIndexOf('/') + 1);
            // A target such as "/", "d/" or ".." names a folder, not a file in one.
            if (last && (parts.empty() || toLast.isEmpty() || toLast == "." || toLast == "..")) {
                w.Error = EISDIR;
                return w;
            }
            continue;
        }
        if (last) {
            w.Folder = folders.TakeTop();
            w.FolderPath = folders.Path();
            w.Name = part;
            w.Exists = true;
            w.St = st;
            w.LinksFollowed = followed;
            return w;
        }
        // Reached when a plain file stands where a folder is needed. Inside a last link's chain
        // that makes the link a dangling one.
        if (!S_ISDIR(st.st_mode)) {
            if (first.met) {
                dangling(w);
                return w;
            }
            w.Error = ENOTDIR;
            return w;
        }
        folders.Enter(std::move(entry), part);
    }
    w.Error = EISDIR;
    return w;
}

QString OwnerName(uid_t uid)
{
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[2048];
    // An unknown uid returns 0 with found left null, so both are tested; an entry too big for buf
    // also ends in the numeric text.
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("user id %1").arg(uid);
}

QString ForeignLinkText(const NameWalk& walk)
{
    return QFile::decodeName(walk.ForeignLink) + QStringLiteral(" is a symbolic link of another user (")
           + OwnerName(walk.ForeignOwner) + QLatin1Char(')');
}

} // namespace sys
