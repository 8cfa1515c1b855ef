#include "storage/IniFile.h"

#include "platform/System.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

QByteArray readWhole(const QString& file, bool* exists)
{
    QFile f(file);
    *exists = f.open(QIODevice::ReadOnly);
    return *exists ? f.readAll() : QByteArray();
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
    bool exists = false;
    const QByteArray data = readWhole(file, &exists);
    if (!exists)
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
    if (IniTextUnsafe(section) || IniTextUnsafe(key) || IniTextUnsafe(value))
        return false;
    const QFileInfo info(file);
    if (!sys::MakeDirs(info.absolutePath()))
        return false;
    FolderLock lock(info.absolutePath());

    bool exists = false;
    const QByteArray data = readWhole(file, &exists);
    const bool crlf = data.contains("\r\n");
    QStringList lines = splitLines(data);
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

    const QString eol = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    return replaceFile(file, (lines.join(eol) + eol).toUtf8());
}
