#pragma once
// A folder held open by a descriptor: the editor's work folder from the moment it
// is made, and in the playback server the same folder once it is checked to be
// the editor's. While a folder is held, every name directly inside its path is
// created, opened, looked at, renamed and removed relative to the descriptor,
// never following a link, so a rename of the folder or of any folder above it
// changes nothing: the program goes on with its own files. Every other name goes
// by its path as usual. The calls below do the routing; the rest of the program
// keeps spelling its work files as full paths. Plain POSIX and QtCore, so the
// playback server uses it too. Thread-safe.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace sys {

struct FolderIdentity {
    uint64_t Dev = 0;
    uint64_t Ino = 0;
    bool operator==(const FolderIdentity&) const = default;
};

class HeldFolder {
public:
    // Takes fd, a folder opened with O_DIRECTORY, as the folder path names (an
    // absolute path, no trailing "/").
    HeldFolder(const QString& path, int fd);
    // Names in the folder go by their path again; the descriptor is closed.
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    const QString& Path() const { return path_; }
    const QByteArray& PathBytes() const { return pathBytes_; }
    int Fd() const { return fd_; }
    FolderIdentity Identity() const { return id_; }
    // Why the folder is not this user's own and closed to everyone else; "" when it
    // is. Looked up through the descriptor, so it tells about the folder held.
    QString Fault() const;
    // Removes every entry of the folder that is not a folder, `last` after the
    // others, through the descriptor; then the folder itself, only while its path
    // still leads to it, never what someone else put at that path. True when the
    // folder is empty and no longer at its path.
    bool RemoveWithEntries(const char* last = nullptr);

private:
    QString path_;
    QByteArray pathBytes_;
    int fd_;
    FolderIdentity id_;
};

// Opens path and holds it when it is a real folder (not a link) of this user that
// no one else may enter, and, when expected is given, that very folder. nullptr
// with *why saying why not.
std::unique_ptr<HeldFolder> FolderHold(const QString& path, const FolderIdentity* expected, QString* why);

// The held folder path names; nullptr when none. The pointer is valid while the
// folder is held.
const HeldFolder* HeldFolderAt(const QString& path);
// True when path names an entry directly inside a held folder.
bool InHeldFolder(const QString& path);

// open(2), openat(2) on a held folder's descriptor with O_NOFOLLOW. O_CLOEXEC is
// always added. -1 with errno set on failure.
int OpenAt(const QByteArray& path, int flags, mode_t mode = 0600);
int OpenAt(const QString& path, int flags, mode_t mode = 0600);
// unlink(2); 0 or -1 with errno.
int UnlinkAt(const QByteArray& path);
int UnlinkAt(const QString& path);
// stat(2) (followLinks) or lstat(2); in a held folder links are never followed.
int StatAt(const QByteArray& path, struct stat* st, bool followLinks);
int StatAt(const QString& path, struct stat* st, bool followLinks);
// rename(2); both names in one held folder go through its descriptor, one in a held
// folder and one outside through the descriptor and the other's path. flags as
// renameat2(2) takes them (RENAME_NOREPLACE); a file system that knows no flags is
// given a plain rename.
int RenameAt(const QByteArray& from, const QByteArray& to, unsigned flags = 0);
// A descriptor of the folder path names (for fsync); a held one is duplicated.
int FolderOpen(const QByteArray& path);
// mkostemps(3): the six "XXXXXX" before the last suffixBytes of pathTemplate become
// letters and digits of a new file made exclusively (mode 0600), opened O_RDWR
// with extraFlags. Returns the descriptor, -1 with errno.
int UniqueFileCreate(QByteArray& pathTemplate, int suffixBytes, int extraFlags = 0);
// The same for a name ending in "XXXXXX" in the open folder dirFd, never through a
// link at it (O_NOFOLLOW, O_CLOEXEC).
int UniqueFileCreateIn(int dirFd, QByteArray& nameTemplate);

// Names in the open folder dirFd, without "." and ".."; the descriptor stays open.
std::vector<std::string> FolderEntries(int dirFd);
// Removes every entry of the open folder dirFd that is not a folder, last (when
// given) after the others: while it exists the folder reads as taken. True when
// nothing is left.
bool FolderEntriesRemove(int dirFd, const char* last);
// Why a folder with these facts (st null: they could not be had, errno tells why)
// is not this user's own with none of the mode bits in denied; "" when it is. The
// text follows the folder's name: "belongs to another user".
QString FolderFault(const struct stat* st, unsigned denied);

// count letters and digits drawn from the system's random source, for names no one
// can guess.
QByteArray RandomNameLetters(int count);

// The canonical path of a file, as QFileInfo gives it; a name in a held folder is
// returned as it stands, since resolving it through the path could lead elsewhere.
QString CanonicalPath(const QString& path);

} // namespace sys
