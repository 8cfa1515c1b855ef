#pragma once
// A new file written beside its target and renamed over it when complete, so the
// old file stays whole until then: checked writes, a flush to the disk, the mode and
// owner of the file replaced, the rename, and a flush of the folder so the rename
// survives a crash. Dropped unfinished, the new file is deleted. A symbolic link of
// this user's or root's as target stays a link: the file it points to is replaced.
// Another user's link is never followed, at the name or at any folder on the way
// (platform/PathWalk), and in a folder with the sticky bit another user's file is
// never replaced. The folder is reached once and held: the new file is made, renamed
// and removed through its descriptor. While the new file exists it is noted in the
// instance's work folder, so a start after a kill deletes it.

#include "platform/Fd.h"
#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class ReplaceFile {
public:
    // The running instance's work folder, where each new file is noted while it is
    // written (see platform/ReplaceNotes). Set once at start-up; "" (the default)
    // notes nothing.
    static void SetNoteFolder(const QString& folder);

    // Where a save may be cut short: before a write or copy, before the flush,
    // before the rename, and after the rename while the note is still there.
    // A test may end a save at one: see PlatformServices::replaceFileStep.
    enum class Step { Write, Flush, Rename, Renamed };

    // What a save under a name would write. Refusal is why nothing may be written
    // there, "" when it may: the name, or a link on the way from it, is a link of
    // another user (neither this user nor root), or the file at its end is another
    // user's in a folder with the sticky bit, where only its owner may replace it.
    struct Target {
        // The name as given (absolute), or where links of this user's or root's on the
        // way lead: the file that would be replaced.
        QString Path;
        bool LinksFollowed = false; // Path is where links led
        bool Exists = false;        // a file is there to be replaced
        QString Refusal;
    };
    static Target Look(const QString& name);

    ReplaceFile() = default;
    ~ReplaceFile() { Discard(); }
    ReplaceFile(const ReplaceFile&) = delete;
    ReplaceFile& operator=(const ReplaceFile&) = delete;

    // Makes the new file; "" on success, else the reason.
    QString Create(const QString& target);
    // The last Create failed for a reason Look gives.
    bool Refused() const { return refused_; }
    // Bytes in the new file; -1 when it cannot be told.
    int64_t Size() const;
    // The new file's descriptor from Create until Finish or Discard, else -1: for
    // handing that very file to another program (as /dev/fd/N, kept across exec),
    // whatever someone who may write its folder does to its name meanwhile. It stays
    // this object's: the caller never closes it, and what the program wrote is
    // complete before Finish, which flushes and closes it.
    int Descriptor() const { return fd_; }

    // 0, or errno of the write that failed. Safe on another thread while nothing else
    // uses this object.
    int Write(const void* data, int64_t n);
    // Appends bytes of another open file, from its 0-based byte from on, copied inside
    // the kernel (copy_file_range). 0, or errno of the call that failed (ENODATA when
    // the file ended first); *copied tells how many bytes went in before it, and the
    // next Write continues after them.
    int CopyFrom(int fd, int64_t from, int64_t bytes, int64_t* copied);
    // Starts the disk writes of bytes already written, so the final flush waits less.
    void StartWriteback(int64_t offset, int64_t n);
    // Flushes to the disk and closes: a full disk or a failing device shows here at
    // last. "" on success, else the reason.
    QString Finish();
    // Renames the new file over the target; 0, or errno of the rename (the new file is
    // then deleted). ENOENT when the new file's name no longer holds the file written,
    // as in a folder someone else may write.
    int Replace();
    // The file the last Replace renamed over, as it was just before; invalid when the
    // name was free.
    const sys::FileIdentity& Replaced() const { return replaced_; }
    void Discard();

private:
    void Note();
    void NoteRemove();
    bool StillMade() const;

    QByteArray target_; // the file replaced, its path with the links on the way resolved
    QByteArray tmp_;
    Fd folder_{-1};     // the folder of both, reached once
    QByteArray name_;   // target_ and tmp_ in it
    QByteArray tmpName_;
    QByteArray note_; // the note's path, "" when none
    sys::FileIdentity made_;
    sys::FileIdentity noted_;
    sys::FileIdentity replaced_;
    int fd_ = -1;
    bool created_ = false;
    bool refused_ = false;
    bool replacing_ = false; // a file was at the target when the new one was made
};
