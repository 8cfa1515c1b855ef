#pragma once
// Small shared services: the program's settings file, named INI files, file tests,
// temporary names and the program and temporary folders.

#include <QList>
#include <QString>

#include <utility>
#include <cstdint>

// Folders set by TempPathInit and by start-up.
extern QString AppPathDir;  // the program folder
extern QString SysTempDir;  // system temporary folder, no trailing "/"
extern QString TempRootDir; // root of the per-instance work folders
extern QString AppTmpDir;   // this instance's work folder

// $XDG_CONFIG_HOME/SonveraWaveEditor/SonveraWaveEditor.ini
QString ProgramIniPath();

// Program settings. An empty section means "General", an empty key "END"; a missing
// file, section or key gives the default. Values come back whole.
QString SettingRead(const QString& section, const QString& key, const QString& defaultValue);
QString SettingReadLongText(const QString& section, const QString& key, const QString& defaultValue);
// Returns false when the value was refused (CR, LF, NUL) or could not be written,
// and when the settings file is one that is never written over (see IniFile.h).
bool SettingWrite(const QString& section, const QString& key, const QString& value);
// Several keys of one section, (key, value) pairs, in one rewrite of the file.
bool SettingWriteMany(const QString& section, const QList<std::pair<QString, QString>>& pairs);

// A named INI file; a relative name lies in the settings folder.
QString IniFileRead(const QString& section, const QString& key, const QString& defaultValue, const QString& fileName);
bool IniFileWrite(const QString& section, const QString& key, const QString& value, const QString& fileName);
// Removes a named INI file of this user's; false when something is left there.
bool IniFileDelete(const QString& fileName);
// Looks at the settings folder and the two settings files at start-up, so that one
// another user could have changed is named in a box at once and not used.
void SettingsFilesCheck();

// True for an existing ordinary file (not a folder); false for an empty or blank path.
bool FileExists(const QString& path);
// Bytes in the file path names; -1 when there is none.
int64_t FileSizeOf(const QString& path);
// True when no file of that name exists afterwards (at once for an empty path).
bool FileDeleteIfExists(const QString& path);
// Reserves the next free name AppTmpDir/tm<n>.tmp by creating it empty (mode 0600,
// exclusively), so no two callers ever get the same name. "" when the folder is unusable
// or not this user's own (sys::WorkFolderFault; errno EPERM then).
QString TempFileNameNew();
// The same in another folder, with another extension (".tmp", ".wav").
QString TempFileNameNewIn(const QString& dir, const QString& extension);
// The same, with the new file left open read-write in *fd (-1 when none was made),
// so that it is written through the open that made it.
QString TempFileCreateIn(const QString& dir, const QString& extension, int* fd);
// Sets the length of an existing file; nothing happens when it is missing or cannot be opened.
void FileTruncate(const QString& path, int64_t length);
// Sets AppPathDir and SysTempDir (the program folder when the temporary folder is unusable).
void TempPathInit();
// Bytes available to this user on the drive of TempRootDir; 0 when it cannot be told.
int64_t TempDiskFreeSpace();
