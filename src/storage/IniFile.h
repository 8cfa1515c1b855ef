#pragma once
// Plain INI files with the private-profile rules: section and key names match
// without regard to letter case, the first matching section and key win, a missing
// file, section or key reads as the default, and a write keeps every other line.
// Nothing is cached, so two program instances share one file; a write replaces the
// file atomically (temporary file, flush, rename) under an advisory lock.
//
// Only an ordinary file of at most 4 MiB is read (a link of this user's or root's to
// one is followed). Anything else there (a FIFO, a device, a folder, a larger or
// unreadable file) reads as empty, is never written over, and is named to the user
// in one message box, once per file and run.
//
// Settings are trusted only when no one but this user or root can have made them
// what they are: the folder and the file must be theirs and closed to other
// writers (platform/FolderTrust), and no link of another user's is followed on the
// way. A folder or file that fails is named in one box, with the command that puts
// it right where there is one, and is neither read nor written for the rest of the
// run; another user's link on the way to the folder refuses the folder, once for
// both settings files. Writers wait on a lock file of this user's in the folder (".lock", mode
// 0600), which no one else can open.

#include <QList>
#include <QString>

#include <utility>

// The value of key in section, trimmed, one pair of enclosing quotes removed.
QString IniGet(const QString& file, const QString& section, const QString& key, const QString& defaultValue);

// Sets key in section, adding the section or key when missing. Refuses (returns
// false, file untouched) a section, key or value containing CR, LF or NUL, and
// returns false when the file cannot be read or written. Where the name is a link
// of this user's to an ordinary file, that file is replaced in its own folder and
// the link stays.
bool IniSet(const QString& file, const QString& section, const QString& key, const QString& value);
// Several keys of one section (key, value) in one read and one rewrite, each set as
// IniSet would in turn; nothing is written when any text is refused. A file that
// already reads exactly so is left alone (not flushed again).
bool IniSetMany(const QString& file, const QString& section, const QList<std::pair<QString, QString>>& pairs);

// Looks at file as a read would, telling what is refused; false when it is.
bool IniCheck(const QString& file);
// The folder file lies in, opened (O_PATH) and held by the caller, when settings may
// be kept there: it is there, and neither it nor the way to it is refused (a refusal
// is told as a read tells it); -1 otherwise.
int IniFolderOpen(const QString& file);
// Removes file when it is this user's own (a link of theirs: the link); false when
// something is left there or it may not be touched.
bool IniRemove(const QString& file);

// True when text holds a character that cannot be stored in an INI line.
bool IniTextUnsafe(const QString& text);
