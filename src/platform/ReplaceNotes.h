#pragma once
// Notes of the new files a ReplaceFile is writing beside their targets, kept in the
// running instance's work folder: one small file each, so that when the instance is
// killed mid-save the next start can delete the new file it left, and nothing else.

#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace sys {

// "/folder/.name." for the absolute path of a target: a new file's name is this and
// six letters or digits. The target's name is cut to its first 100 bytes, between
// letters, so the new name stays well under the 255 bytes a name holds.
QByteArray ReplaceTempPrefix(const QString& absoluteTarget);

// Notes that tmp, whose identity is id, is being written to replace target; a new
// file in folder, flushed to the disk before this returns. Returns the note's path,
// or "" when none could be written (the save goes on without one).
QByteArray ReplaceNoteWrite(const QByteArray& folder, const QByteArray& target, const QByteArray& tmp,
                            const FileIdentity& id);

// Deletes the new files that the notes in the open work folder name, of an instance
// that no longer runs: each only while it is still the file noted (same device and
// inode), a plain file of this user and not a link, with a name ReplaceTempPrefix
// gives beside its target. A note that is malformed, too long or names anything else
// is passed over. The notes themselves stay, for the folder's removal. names: the
// folder's entries; those that are not notes are passed over.
void ReplaceLeftoversRemove(int folderFd, const std::vector<std::string>& names);

} // namespace sys
