#include "storage/IniFile.h"

#include "platform/Dialogs.h"
#include "platform/Fd.h"
#include "platform/FileIdentity.h"
#include "platform/FolderTrust.h"
#include "platform/HeldFolder.h"
#include "platform/PathWalk.h"
#include "platform/SafeOpen.h"
#include "platform/System.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far above any real settings file; a larger one is not read at all.
constexpr int64_t IniSizeLimit = int64_t(4) << 20;

struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    QString name;  // section or key name, trimmed
    QString value; // key value, trimmed, quotes removed
};

Line classify(const QString& raw)
{
    Line l;
    const QString t = raw.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
        return l;
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        l.kind = Line::Section;
        l.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
        return l;
    }
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0)
        return l;
    l.kind = Line::Key;
    l.name = t.left(eq).trimmed();
    QString v = t.mid(eq + 1).trimmed();
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    l.value = v;
    return l;
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Settings files and folders refused for the rest of the run: another user could
// change them, so nothing is read from or written to them even once they look
// right again.
struct Refusals {
    std::mutex lock;
    std::set<QString> told;    // named in a box already
    std::set<QString> refused; // never used again in this run
};
Refusals& refusals()
{
    static Refusals* r = new Refusals;
    return *r;
}

bool refusedForRun(const QString& path)
{
    Refusals& r = refusals();
    const std::lock_guard<std::mutex> hold(r.lock);
    return r.refused.count(path) > 0;
}

// Tells the user once per file or folder and run: every key is read from the file
// again, so the same refusal comes back many times. fixLine: the line naming the
// command that puts it right (sys::Distrust::FixLine), "" for none.
void report(const QString& path, bool folder, const QString& why, bool forRun, const QString& fixLine = QString())
{
    Refusals& r = refusals();
    {
        const std::lock_guard<std::mutex> hold(r.lock);
        if (forRun)
            r.refused.insert(path);
        if (!r.told.insert(path).second)
            return;
    }
    MsgBox(folder ? QStringLiteral("The settings folder \"%1\" was ignored: %2.%3\r\n"
                                   "Default values are used in place of the settings kept there, and nothing is "
                                   "read from it or written to it until the editor is started again.")
                        .arg(path, why, fixLine)
                  : QStringLiteral("The settings file \"%1\" was ignored: %2.%3\r\n"
                                   "Default values are used in its place, and the file is not changed.")
                        .arg(path, why, fixLine),
           vbOKOnly | vbExclamation);
}

QString folderOf(const QString& file) { return QFileInfo(file).absolutePath(); }

enum class Source {
    Missing, // reads as empty; a write creates it
    Read,
    Refused, // reads as empty and is never written over
};

// Where a settings file lies, each folder on the way reached without another
// user's links: the folder of its name (where the lock is) and, when the name is a
// link of this user's, the folder of the file it leads to. Every refusal has been
// told by the time this returns.
struct Place {
    Source source = Source::Missing;
    sys::NameWalk name;   // the name's own folder, when reached
    sys::NameWalk linked; // where the name's link of this user's leads, its folder checked too
    // Where the file is, or is to be made.
    const sys::NameWalk& End() const { return linked.Reached() ? linked : name; }
};

// The folder part of look: the walk to file's folder, and whether the folder may
// be used. False (told) when it is refused.
bool lookFolder(const QString& file, Place& p)
{
    const QString folder = folderOf(file);
    const auto refuse = [&](const QString& path, bool isFolder, const QString& why, bool forRun,
                            const QString& fixLine = QString()) {
        report(path, isFolder, why, forRun, fixLine);
        p.source = Source::Refused;
        return false;
    };
    if (refusedForRun(file) || refusedForRun(folder)) {
        p.source = Source::Refused;
        return false;
    }
    p.name = sys::WalkToName(file, sys::LastLink::Stop);
    // The name's own link is not followed here: another user's link met was on the
    // way to the folder, which both settings files share.
    if (!p.name.ForeignLink.isEmpty())
        return refuse(folder, true, sys::ForeignLinkText(p.name), true);
    if (!p.name.Reached()) {
        if (p.name.Error == ENOENT || p.name.Error == ENOTDIR)
            return true;
        return refuse(file, false, QString::fromLocal8Bit(std::strerror(p.name.Error)), false);
    }
    struct stat st {};
    if (::fstat(p.name.Folder.get(), &st) != 0)
        return refuse(folder, true, QString::fromLocal8Bit(std::strerror(errno)), false);
    if (const sys::Distrust d = sys::DistrustOf(st, folder); !d.Trusted())
        return refuse(folder, true, d.why, true, d.FixLine());
    return true;
}

Place look(const QString& file)
{
    Place p;
    if (!lookFolder(file, p) || !p.name.Reached() || !p.name.Exists)
        return p;
    const auto refuse = [&](const QString& path, bool isFolder, const QString& why, bool forRun,
                            const QString& fixLine = QString()) -> Place {
        report(path, isFolder, why, forRun, fixLine);
        p.source = Source::Refused;
        return std::move(p);
    };
    if (S_ISLNK(p.name.St.st_mode)) {
        p.linked = sys::WalkToName(file, sys::LastLink::ToEnd);
        if (!p.linked.ForeignLink.isEmpty())
            return refuse(file, false, sys::ForeignLinkText(p.linked), true);
        if (!p.linked.Reached())
            return refuse(file, false, QString::fromLocal8Bit(std::strerror(p.linked.Error)), false);
        // A link to a name in a folder that is not there: nothing can be written.
        if (p.linked.Exists && S_ISLNK(p.linked.St.st_mode))
            return p;
        struct stat linkedFolder {};
        if (::fstat(p.linked.Folder.get(), &linkedFolder) != 0)
            return refuse(file, false, QString::fromLocal8Bit(std::strerror(errno)), false);
        const QString linkedPath = QFile::decodeName(p.linked.FolderPath);
        if (const sys::Distrust d = sys::DistrustOf(linkedFolder, linkedPath); !d.Trusted())
            return refuse(linkedPath, true, d.why, true, d.FixLine());
    }
    const sys::NameWalk& end = p.End();
    if (!end.Exists)
        return p;
    if (const QString why = sys::OrdinaryFileRefusal(end.St, IniSizeLimit); !why.isEmpty())
        return refuse(file, false, why, false);
    if (const sys::Distrust d = sys::DistrustOf(end.St, QFile::decodeName(end.Path())); !d.Trusted())
        return refuse(file, false, d.why, true, d.FixLine());
    p.source = Source::Read;
    return p;
}

// The bytes of the file look found; Refused (told) when it may not be used.
Source readAt(const QString& file, Place& p, QByteArray* data)
{
    data->clear();
    if (p.source != Source::Read)
        return p.source;
    QString why;
    int64_t size = 0;
    const Fd fd(sys::OpenOrdinaryFileInFolder(p.End().Folder.get(), p.End().Name, IniSizeLimit, &why, &size));
    if (fd.get() < 0) {
        // Gone since it was looked at: another instance's rewrite renamed a new one in.
        if (errno == ENOENT)
            return Source::Missing;
        report(file, false, why, false);
        return p.source = Source::Refused;
    }
    // The size is only a hint: the file may grow while it is read.
    data->reserve(qsizetype(size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        if (n == 0)
            break;
        if (data->size() + n > IniSizeLimit) {
            why = QStringLiteral("larger than 4 MiB");
            break;
        }
        data->append(buf, n);
    }
    if (!why.isEmpty()) {
        data->clear();
        report(file, false, why, false);
        return p.source = Source::Refused;
    }
    return Source::Read;
}

QStringList splitLines(const QByteArray& data)
{
    QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast(); // the final line break
    return lines;
}

// The lock file in a settings folder: two writers never interleave their
// read-modify-write cycles. A file of this user's, mode 0600, in a folder no one
// else may write, so no other user can open it, let alone hold its lock.
constexpr char LockName[] = ".lock";

class SettingsLock {
public:
    explicit SettingsLock(int folderFd)
    {
        fd_ = ::openat(folderFd, LockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~SettingsLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

// Replaces name in the open folder by a new file of data, keeping the old file's mode.
bool replaceIn(int folderFd, const QByteArray& name, const struct stat* old, const QByteArray& data)
{
    QByteArray tmp = '.' + name + ".XXXXXX";
    const int fd = sys::UniqueFileCreateIn(folderFd, tmp);
    if (fd < 0)
        return false;
    const int rc = ::fchmod(fd, old && S_ISREG(old->st_mode) ? (old->st_mode & 0777) : 0600);
    static_cast<void>(rc);
    const bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || ::renameat(folderFd, tmp.constData(), folderFd, name.constData()) != 0) {
        ::unlinkat(folderFd, tmp.constData(), 0);
        return false;
    }
    return true;
}

// Sets key in section of lines, as a write of that one key would.
void setLine(QStringList& lines, const QString& section, const QString& key, const QString& value)
{
    const QString newLine = key + QLatin1Char('=') + value;
    qsizetype sectionAt = -1;
    qsizetype lastContent = -1; // last non-blank line of the section
    qsizetype keyAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line l = classify(lines[i]);
        if (l.kind == Line::Section) {
            if (sectionAt >= 0)
                break;
            if (sameName(l.name, section)) {
                sectionAt = i;
                lastContent = i;
            }
            continue;
        }
        if (sectionAt < 0)
            continue;
        if (!lines[i].trimmed().isEmpty())
            lastContent = i;
        if (l.kind == Line::Key && sameName(l.name, key)) {
            keyAt = i;
            break;
        }
    }

    if (keyAt >= 0) {
        lines[keyAt] = newLine;
    } else if (sectionAt >= 0) {
        lines.insert(lastContent + 1, newLine);
    } else {
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(newLine);
    }
}

} // namespace

bool IniTextUnsafe(const QString& text)
{
    for (QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            return true;
    return false;
}

QString IniGet(const QString& file, const QString& section, const QString& key, const QString& defaultValue)
{
    QByteArray data;
    Place at = look(file);
    if (readAt(file, at, &data) != Source::Read)
        return defaultValue;
    bool inSection = false;
    bool seenSection = false;
    for (const QString& raw : splitLines(data)) {
        const Line l = classify(raw);
        if (l.kind == Line::Section) {
            if (inSection)
                return defaultValue; // only the first section of that name counts
            inSection = !seenSection && sameName(l.name, section);
            seenSection = seenSection || inSection;
        } else if (l.kind == Line::Key && inSection && sameName(l.name, key)) {
            return l.value;
        }
    }
    return defaultValue;
}

bool IniSet(const QString& file, const QString& section, const QString& key, const QString& value)
{
    return IniSetMany(file, section, {{key, value}});
}

bool IniSetMany(const QString& file, const QString& section, const QList<std::pair<QString, QString>>& pairs)
{
    if (IniTextUnsafe(section))
        return false;
    for (const auto& [key, value] : pairs)
        if (IniTextUnsafe(key) || IniTextUnsafe(value))
            return false;
    const QString folder = folderOf(file);
    if (refusedForRun(file) || refusedForRun(folder) || !sys::MakeDirs(folder))
        return false;

    const Place folderAt = look(file);
    if (folderAt.source == Source::Refused || !folderAt.name.Reached())
        return false;
    const SettingsLock lock(folderAt.name.Folder.get());
    if (!lock.Held())
        return false;
    // Looked at and read again under the lock: what is written follows from what
    // another writer left.
    Place at = look(file);
    if (at.source == Source::Refused || !at.name.Reached()
        || !sys::FileIdentityOf(at.name.Folder.get()).SameFile(sys::FileIdentityOf(folderAt.name.Folder.get())))
        return false;
    QByteArray data;
    if (readAt(file, at, &data) == Source::Refused)
        return false;
    const bool crlf = data.contains("\r\n");
    QStringList lines = splitLines(data);
    for (const auto& [key, value] : pairs)
        setLine(lines, section, key, value);

    const QString eol = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const QByteArray out = (lines.join(eol) + eol).toUtf8();
    // Nothing new: no rewrite and no flush to disk.
    if (out == data)
        return true;
    // The file a link of this user's leads to, or would make, is replaced or made in
    // its own folder.
    const sys::NameWalk& where = at.End();
    if (where.Exists && S_ISLNK(where.St.st_mode))
        return false;
    return replaceIn(where.Folder.get(), where.Name, where.Exists ? &where.St : nullptr, out);
}

bool IniCheck(const QString& file)
{
    return look(file).source != Source::Refused;
}

bool IniRemove(const QString& file)
{
    const Place at = look(file);
    if (at.source == Source::Refused)
        return false;
    if (!at.name.Reached() || !at.name.Exists)
        return true;
    // The name itself goes, a link of this user's included; nothing of anyone else's.
    if (at.name.St.st_uid != ::geteuid())
        return false;
    return ::unlinkat(at.name.Folder.get(), at.name.Name.constData(), 0) == 0 || errno == ENOENT;
}

int IniFolderOpen(const QString& file)
{
    Place p;
    if (!lookFolder(file, p) || !p.name.Reached())
        return -1;
    return p.name.Folder.release();
}
