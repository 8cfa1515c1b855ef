#pragma once
// What tells one file from another, and one version of a file from the next: the
// device and inode it lies on, its size in bytes and its last modification and
// change times. A file's owner may set the modification time back; the change
// time no one can. Plain POSIX and QtCore, so the playback server uses it too.

#include <QString>

#include <cstdint>

struct stat;

namespace sys {

struct FileIdentity {
    uint64_t Dev = 0;
    uint64_t Ino = 0;
    int64_t Size = -1;   // bytes; -1 when the file could not be looked at
    int64_t MtimeNs = 0; // last modification, nanoseconds since the epoch
    int64_t CtimeNs = 0; // last change of data or inode (st_ctime), nanoseconds since the epoch
    bool Valid() const { return Size >= 0; }
    bool SameFile(const FileIdentity& o) const { return Valid() && o.Valid() && Dev == o.Dev && Ino == o.Ino; }
    // The same file, with the size and modification time it had: as far as its owner
    // can make it look.
    bool SameContent(const FileIdentity& o) const { return SameFile(o) && Size == o.Size && MtimeNs == o.MtimeNs; }
    // The same file, neither written nor cut since, nor its times set.
    bool Unchanged(const FileIdentity& o) const { return SameContent(o) && CtimeNs == o.CtimeNs; }
};

// Of an open file; invalid when fstat fails.
FileIdentity FileIdentityOf(int fd);
// Of what stat(2) or lstat(2) told.
FileIdentity FileIdentityOfStat(const struct stat& st);
// Of the file path names now, following links; invalid when there is none.
FileIdentity FileIdentityAt(const QString& path);

} // namespace sys
