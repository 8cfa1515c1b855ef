#pragma once
// Plain INI files with the private-profile rules: section and key names match
// without regard to letter case, the first matching section and key win, a missing
// file, section or key reads as the default, and a write keeps every other line.
// Nothing is cached, so two program instances share one file; a write replaces the
// file atomically (temporary file, flush, rename) under an advisory lock.
//
// Only an ordinary file of at most 4 MiB is read (a link to one is followed).
// Anything else there (a FIFO, a device, a folder, a larger or unreadable file)
// reads as empty, is never written over, and is named to the user in one message
// box, once per file and run.

#include <QList>
#include <QString>

#include <utility>

// The value of key in section, trimmed, one pair of enclosing quotes removed.
QString IniGet(const QString& file, const QString& section, const QString& key, const QString& defaultValue);

// Sets key in section, adding the section or key when missing. Refuses (returns
// false, file untouched) a section, key or value containing CR, LF or NUL, and
// returns false when the file cannot be read or written. Where the name is a link
// to an ordinary file, the new file takes the link's place and the file it pointed
// to is left as it was.
bool IniSet(const QString& file, const QString& section, const QString& key, const QString& value);
// Several keys of one section (key, value) in one read and one rewrite, each set as
// IniSet would in turn; nothing is written when any text is refused. A file that
// already reads exactly so is left alone (not flushed again).
bool IniSetMany(const QString& file, const QString& section, const QList<std::pair<QString, QString>>& pairs);

// True when text holds a character that cannot be stored in an INI line.
bool IniTextUnsafe(const QString& text);
