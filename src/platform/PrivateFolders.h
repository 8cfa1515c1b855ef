#pragma once
// Private folders of this user: the editor's per-instance work folders "sv" and
// six random characters under the temporary root, each marked as taken by a lock
// file its instance holds while it runs, and the short folder the playback
// server's socket is made in. Nothing here follows a link or descends into a
// sub-folder.

#include "platform/HeldFolder.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace sys {

// The lock file inside a work folder.
inline constexpr char WorkFolderLockName[] = ".lock";

// A unix socket path holds at most 107 bytes, and libdbus adds "/dbus-" and ten
// characters to the folder it listens in.
inline constexpr int MaxSocketFolderBytes = 107 - 16;

// A work folder without a lock file is one an instance was killed in before it
// made its lock, or one of an older build that may still be running; only an
// empty one this old (by its modification time) is taken as abandoned.
inline constexpr int LocklessFolderMinAgeSeconds = 600;

// Why root may not hold work folders; "" when it may. It must be an absolute path
// naming a folder (a link to one counts) of this user or root, and when users other
// than its owner may write there, its sticky bit must keep them from renaming what
// others made.
QString TempRootFault(const QString& root);

// Makes a new work folder under root, "sv" and six random characters (mode 0700),
// made and opened relative to the root's descriptor, and holds it: a name no one can
// take before it, however many they make, and a folder no one can swap afterwards.
// Its path spells the root with links resolved. nullptr with errno set when none
// can be made.
std::unique_ptr<HeldFolder> WorkFolderMake(const QString& root);

// Why folder is not this user's own; "" when it is a real folder (not a link) of
// this user whose mode has none of the bits in denied. The text follows the
// folder's name: "belongs to another user".
QString OwnFolderFault(const QString& folder, unsigned denied);

// The work folder as each use after start-up needs it: this user's own, not a
// link, closed to everyone else. "" when so, else a sentence that names it. A held
// folder is looked at through its descriptor.
QString WorkFolderFault(const QString& dir);

// Creates the lock file in the work folder dir, just made, and takes its lock.
// Returns the descriptor to keep open while the instance runs (close-on-exec, so
// child programs do not hold it), or -1 with errno set. EWOULDBLOCK means another
// instance's clean-up took the new folder for abandoned and removes it, ENOENT that
// it has removed it already. On a file
// system without flock the file is kept unlocked: no clean-up takes the folder then.
int WorkFolderLock(const QString& dir);

// Deletes every entry of dir that is not a folder, the lock file last, then dir
// itself. True when dir is gone afterwards. A sub-folder is left, and dir with it.
bool PrivateFolderRemove(const QString& dir);

// Removes the work folders of instances that no longer run from root: a folder
// "sv" and six letters or digits (older builds: digits) of this user, mode 0700, whose lock is free, holding only plain
// files of this user; a folder without a lock file only when it is empty and
// older than LocklessFolderMinAgeSeconds. Any other folder is left entirely alone.
// Before a folder goes, the new files its instance's saves left beside their
// targets are deleted by the notes it holds (ReplaceLeftoversRemove).
// Returns the paths removed.
QStringList StaleWorkFoldersRemove(const QString& root);

// $XDG_RUNTIME_DIR, without trailing slashes, when it is an absolute, real folder
// of this user that no one else may enter; else "".
QString PrivateRuntimeFolder();

// Where a socket folder may go, in order: PrivateRuntimeFolder when there is one;
// then /tmp.
QStringList SocketFolderRoots();
// Makes a new folder "svl-XXXXXX" (mode 0700) under the first root that takes
// one with a path short enough for a socket inside. Returns "" with *why set
// when none does.
QString SocketFolderCreate(const QStringList& roots, QString* why);

} // namespace sys
