#include "storage/IniFile.h"

#include "platform/Dialogs.h"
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

// Tells the user once per file and run: every key is read from the file again,
// so the same refusal comes back many times.
void reportIgnored(const QString& file, const QString& why)
{
    static std::mutex lock;
    static std::set<QString> reported;
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (!reported.insert(file).second)
            return;
    }
    MsgBox(QStringLiteral("The settings file \"%1\" was ignored: %2.\r\n"
                          "Default values are used in its place, and the file is not changed.")
               .arg(file, why),
           vbOKOnly | vbExclamation);
}

enum class Source {
    Missing, // reads as empty; a write creates it
    Read,
    Refused, // reads as empty and is never written over
};

// The file's bytes; why a refused file was refused.
Source readWhole(const QString& file, QByteArray* data, QString* why)
{
    data->clear();
    int64_t size = 0;
    const int fd = sys::OpenOrdinaryFileForReading(file, 0, IniSizeLimit, why, &size);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Source::Missing : Source::Refused;
    // The size is only a hint: the file may grow while it is read.
    data->reserve(qsizetype(size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        if (n == 0)
            break;
        if (data->size() + n > IniSizeLimit) {
            *why = QStringLiteral("larger than 4 MiB");
            break;
        }
        data->append(buf, n);
    }
    ::close(fd);
    if (!why->isEmpty()) {
        data->clear();
        return Source::Refused;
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

// Holds an exclusive lock on the file's folder, so two writers never interleave
// their read-modify-write cycles.
class FolderLock {
public:
    explicit FolderLock(const QString& dir)
    {
        fd_ = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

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

// The file at the end of file's links: a rewrite replaces it, in its own folder,
// and leaves the links as they are.
QString linkEnd(const QString& file)
{
    QString path = QFileInfo(file).absoluteFilePath();
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            break;
        path = info.symLinkTarget();
    }
    return path;
}

bool replaceFile(const QString& file, const QByteArray& data)
{
    const QFileInfo info(file);
    QByteArray tmpl = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    struct stat st {};
    const mode_t mode = ::stat(QFile::encodeName(file).constData(), &st) == 0 ? (st.st_mode & 07777) : 0600;
    ::fchmod(fd, mode);
    const bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || ::rename(tmpl.constData(), QFile::encodeName(file).constData()) != 0) {
        ::unlink(tmpl.constData());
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
    QString why;
    const Source got = readWhole(file, &data, &why);
    if (got == Source::Refused)
        reportIgnored(file, why);
    if (got != Source::Read)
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
    const QFileInfo info(file);
    if (!sys::MakeDirs(info.absolutePath()))
        return false;
    auto lock = std::make_unique<FolderLock>(info.absolutePath());

    QByteArray data;
    QString why;
    if (readWhole(file, &data, &why) == Source::Refused) {
        lock.reset(); // no other writer waits while the box is up
        reportIgnored(file, why);
        return false;
    }
    const bool crlf = data.contains("\r\n");
    QStringList lines = splitLines(data);
    for (const auto& [key, value] : pairs)
        setLine(lines, section, key, value);

    const QString eol = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const QByteArray out = (lines.join(eol) + eol).toUtf8();
    // Nothing new: no rewrite and no flush to disk.
    if (out == data)
        return true;
    return replaceFile(linkEnd(file), out);
}

