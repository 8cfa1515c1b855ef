/*
 * Wraps INI access, file tests and temporary-file creation in small free functions that share four
 * global folder paths. Settings calls turn a section and file name into a full path and hand over
 * to the Ini functions, so no setting is cached here. Temporary names come from one process-wide
 * counter and are claimed by creating the file. TempPathInit fills only AppPathDir and SysTempDir;
 * while AppTmpDir is still empty, TempFileNameNew returns an empty name.
 */
#include "storage/STD1.h"

#include "platform/ExclusiveFile.h"
#include "platform/HeldFolder.h"
#include "platform/PrivateFolders.h"
#include "platform/System.h"
#include "storage/IniFile.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString AppPathDir;
QString SysTempDir;
QString TempRootDir;
QString AppTmpDir;

namespace {
// Atomic, so threads creating files at the same time draw different numbers; the first name uses
// 1.
std::atomic<uint32_t> TmpFileCounter{0};

QString sectionOrGeneral(const QString& section)
{
    return section.isEmpty() ? QStringLiteral("General") : section;
}
} // namespace

QString ProgramIniPath() { return sys::SettingsDir() + QStringLiteral("/SonveraWaveEditor.ini"); }

QString SettingRead(const QString& section, const QString& key, const QString& defaultValue)
{
    return IniGet(ProgramIniPath(), sectionOrGeneral(section), key.isEmpty() ? QStringLiteral("END") : key,
                  defaultValue);
}

QString SettingReadLongText(const QString& section, const QString& key, const QString& defaultValue)
{
    return SettingRead(section, key, defaultValue);
}

bool SettingWrite(const QString& section, const QString& key, const QString& value)
{
    return IniSet(ProgramIniPath(), sectionOrGeneral(section), key, value);
}

bool SettingWriteMany(const QString& section, const QList<std::pair<QString, QString>>& pairs)
{
    return IniSetMany(ProgramIniPath(), sectionOrGeneral(section), pairs);
}

// "UserGuide.ini" becomes SettingsDir()/UserGuide.ini, while an absolute path passes through
// unchanged.
static QString iniPathOf(const QString& fileName)
{
    return QDir::isAbsolutePath(fileName) ? fileName : sys::SettingsDir() + QLatin1Char('/') + fileName;
}

QString IniFileRead(const QString& section, const QString& key, const QString& defaultValue, const QString& fileName)
{
    return IniGet(iniPathOf(fileName), section, key, defaultValue);
}

bool IniFileWrite(const QString& section, const QString& key, const QString& value, const QString& fileName)
{
    return IniSet(iniPathOf(fileName), sectionOrGeneral(section), key, value);
}

bool IniFileDelete(const QString& fileName) { return IniRemove(iniPathOf(fileName)); }

void SettingsFilesCheck()
{
    // A refused folder is named once, for both.
    IniCheck(ProgramIniPath());
    IniCheck(iniPathOf(QStringLiteral("UserGuide.ini")));
}

bool FileExists(const QString& path)
{
    if (path.trimmed().isEmpty())
        return false;
    struct stat st {};
    return sys::StatAt(path, &st, true) == 0 && S_ISREG(st.st_mode);
}

// Unlike FileExists this does not test the file type. An empty file gives 0, which keeps it
// distinct from the -1 of a failed lookup.
int64_t FileSizeOf(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && sys::StatAt(path, &st, true) == 0 ? int64_t(st.st_size) : -1;
}

bool FileDeleteIfExists(const QString& path)
{
    if (path.isEmpty())
        return true;
    // A folder of that name also ends here with true and is left in place, since FileExists
    // accepts regular files only.
    if (!FileExists(path))
        return true;
    const bool removed = sys::UnlinkAt(path) == 0;
    return removed && !FileExists(path);
}

QString TempFileCreateIn(const QString& dir, const QString& extension, int* fd)
{
    *fd = -1;
    if (dir.isEmpty())
        return QString();
    if (!sys::WorkFolderFault(dir).isEmpty()) {
        // Set after the check, so the caller finds this reason in errno; an empty dir returns
        // without touching errno.
        errno = EPERM;
        return QString();
    }
    // The number is drawn inside the lambda, so each call proposes a new name, such as tm7.tmp and
    // then tm8.tmp.
    return ExclusiveFileCreate(
        [&](int64_t) { return dir + QStringLiteral("/tm") + QString::number(++TmpFileCounter) + extension; }, fd);
}

QString TempFileNameNewIn(const QString& dir, const QString& extension)
{
    int fd = -1;
    const QString name = TempFileCreateIn(dir, extension, &fd);
    // Only the descriptor goes; the empty file stays on disk and keeps the name reserved.
    if (fd >= 0)
        ::close(fd);
    return name;
}

QString TempFileNameNew() { return TempFileNameNewIn(AppTmpDir, QStringLiteral(".tmp")); }

// A length beyond the current end extends the file with zero bytes.
void FileTruncate(const QString& path, int64_t length)
{
    if (!FileExists(path) || length < 0)
        return;
    const int fd = sys::OpenAt(path, O_WRONLY);
    if (fd < 0)
        return;
    (void)::ftruncate(fd, off_t(length));
    ::close(fd);
}

void TempPathInit()
{
    // Must come first, because AppPathDir is the fallback below.
    AppPathDir = sys::ProgramDir();
    QString t = sys::SystemTempDir();
    const QFileInfo info(t);
    if (t.trimmed().isEmpty() || !info.isDir())
        t = AppPathDir;
    SysTempDir = t;
}

int64_t TempDiskFreeSpace()
{
    const int64_t n = sys::FreeDiskBytes(TempRootDir);
    // An unknown amount reads as a full disk.
    return n < 0 ? 0 : n;
}
