#pragma once
// Whether a folder or file the editor keeps its own things in (the settings, the
// default folder for audio files) can have been made what it is by no one but this
// user or root: it must be theirs, and closed to other writers. Group write counts
// as other writers only when the group has a member besides the owner, so a user's
// private group (umask 002) is no refusal. Plain POSIX and QtCore.

#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/types.h>

namespace sys {

struct Distrust {
    // "" when trusted, else why not, for a box: "it belongs to another user (nobody)",
    // "other users may write it (every user)", "other users may write it (group
    // staff: alice, bob)".
    QString why;
    // The command that closes it to other writers ("chmod go-w '<path>'"), "" when no
    // command of this user's can: another user's.
    QString fix;
    bool Trusted() const { return why.isEmpty(); }
    // The line a box adds for fix: "" when there is none, else a line break and
    // "Running <fix> closes it to them."
    QString FixLine() const;
};

// What stands at path, as stat (not following a link) saw it.
Distrust DistrustOf(const struct stat& st, const QString& path);

// The users other than owner in group gid: those it lists, and those whose primary
// group it is, by name (a user id where there is no name); empty for a private
// group of the owner's. Looked up once per group and owner for the run.
QStringList GroupMembersBesides(gid_t gid, uid_t owner);

// path quoted for a POSIX shell, as a command a box shows: in single quotes when it
// holds anything but letters, digits and "/._-+,:@%".
QString ShellQuoted(const QString& path);

} // namespace sys
