#pragma once
// Reaching a name outside the work folder without trusting another user's links:
// the path is resolved one part at a time, as the kernel resolves it, each folder
// opened relative to the one before and never through a link, and a symbolic link
// is followed only when it is this user's or root's. Another user's link, at the
// name or at any folder on the way, ends the walk there: whoever may write a folder
// on the way could point it anywhere, and no kernel setting guards links outside
// sticky folders. What the walk ends in is the folder itself, held open, so what is
// done there afterwards goes through that descriptor. Plain POSIX and QtCore.

#include "platform/Fd.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

namespace sys {

struct NameWalk {
    // The folder the name lies in, opened with O_PATH; -1 when the walk stopped
    // before it (see Refusal and Error).
    Fd Folder{-1};
    QByteArray FolderPath; // its path, the links on the way resolved
    QByteArray Name;       // the name in it
    bool Exists = false;   // something is at the name
    struct stat St {};     // what is there, not following a link (when Exists)
    // A link of this user's or root's was followed on the way to what is there, so
    // the name as given does not say which file it is.
    bool LinksFollowed = false;
    // Another user's link stopped the walk: its path and its owner.
    QByteArray ForeignLink;
    uid_t ForeignOwner = 0;
    int Error = 0; // errno when the folder could not be reached (ENOENT, EACCES, ELOOP...)

    bool Reached() const { return Folder.get() >= 0; }
    QByteArray Path() const { return FolderPath.endsWith('/') ? FolderPath + Name : FolderPath + '/' + Name; }
};

// What a walk does with a link at the last part.
enum class LastLink {
    Stop,   // the link is the name itself, whoever's it is, as for removing it
    Follow, // a link of this user's or root's is followed to the file it leads to; one
            // that leads nowhere (a dangling link) is the name itself, as a rename would
            // replace it
    ToEnd,  // as Follow, but a dangling link's chain ends at the free name it leads to,
            // as for making the file it names
};

// Walks to path (a relative one from the current folder). A name directly in a held
// folder is taken as it stands, in that folder's descriptor. A path ending in "/",
// "." or ".." names no file: Error EISDIR.
NameWalk WalkToName(const QString& path, LastLink last = LastLink::Follow);

// The user name of uid, else "user id N".
QString OwnerName(uid_t uid);

// The text for a walk stopped by another user's link, for a box: "<link> is a
// symbolic link of another user (<owner>)".
QString ForeignLinkText(const NameWalk& walk);

} // namespace sys
