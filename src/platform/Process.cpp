#include "platform/Process.h"

#include "platform/Fd.h"
#include "platform/HeldFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace sys {

namespace {

// A new, empty log file in dir, open for appending; -1 after setting error.
int logFileNew(const QString& dir, QString& path, QString& error)
{
    if (dir.isEmpty()) {
        error = QStringLiteral("No folder for the program's log");
        return -1;
    }
    QByteArray tmpl = QFile::encodeName(QDir(dir).absolutePath() + QStringLiteral("/run-XXXXXX.log"));
    const int fd = UniqueFileCreate(tmpl, 4, O_APPEND);
    if (fd < 0) {
        error = QStringLiteral("Could not make a log file in ") + dir + QStringLiteral(": ")
            + QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    path = QFile::decodeName(tmpl);
    return fd;
}

} // namespace

void ChildSetupOn(QProcess& p, const ChildSetup& setup)
{
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec, after QProcess set up its channels:
    // system calls only.
    p.setChildProcessModifier([parent, setup] {
        if (setup.endsWithThisProcess) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Ended before the request took effect: no signal would come.
            if (::getppid() != parent)
                ::raise(SIGKILL);
        }
        // The kept file's number is the one it has here, which nothing else in this
        // copy of the table holds, so the flag alone is cleared.
        if ((setup.output >= 0 && ::dup2(setup.output, STDOUT_FILENO) < 0)
            || (setup.errors >= 0 && ::dup2(setup.errors, STDERR_FILENO) < 0)
            || (setup.folder >= 0 && ::fchdir(setup.folder) != 0)
            || (setup.kept >= 0 && ::fcntl(setup.kept, F_SETFD, 0) != 0))
            ::_exit(127);
    });
}

ProcessOutcome ProcessRun(const QString& program, const QStringList& args, const QString& logDir, int kept,
                          const ProcessWait& wait)
{
    ProcessOutcome out;
    // A relative name would be looked up in PATH or the current folder.
    if (!QFileInfo(program).isAbsolute()) {
        out.error = QStringLiteral("Not an absolute program path: ") + program;
        return out;
    }
    if (kept >= 0 && kept <= STDERR_FILENO) {
        out.error = QStringLiteral("The file to hand over is open as a standard stream");
        return out;
    }
    const Fd log(logFileNew(logDir, out.logPath, out.error));
    if (log.get() < 0)
        return out;
    const HeldFolder* held = HeldFolderAt(logDir);

    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    // Both go to the one log, opened for appending, so the two streams interleave
    // without overwriting.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    // This thread waits below until the program has ended, so it outlives it.
    ChildSetupOn(p, {true, log.get(), log.get(), held ? held->Fd() : -1, kept});
    p.start();
    if (!p.waitForStarted(-1)) {
        out.error = p.errorString();
        return out;
    }
    out.started = true;

    const bool pumpEvents = QCoreApplication::instance() != nullptr;
    while (p.state() != QProcess::NotRunning) {
        if (p.waitForFinished(pumpEvents || wait ? 100 : -1))
            break;
        if (wait) {
            if (wait()) {
                // Reaped before the caller removes what it wrote.
                p.kill();
                p.waitForFinished(-1);
                out.stopped = true;
                out.error = QStringLiteral("The program was stopped");
                return out;
            }
        } else if (pumpEvents) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }

    if (p.exitStatus() == QProcess::CrashExit) {
        out.crashed = true;
        out.error = QStringLiteral("The program ended abnormally");
        return out;
    }
    out.exitCode = p.exitCode();
    return out;
}

QString ProcessFileArgument(const QString& path, const QString& logDir)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (HeldFolderAt(logDir) && InHeldFolder(path) && path.left(slash) == logDir)
        return QStringLiteral("./") + path.mid(slash + 1);
    return path;
}

QString ProcessFdArgument(int fd) { return QStringLiteral("/dev/fd/") + QString::number(fd); }

QStringList ProcessLogLines(const QString& log)
{
    // One per line of the log: what it shows as a message ("" for none), and whether
    // it began with a carriage return, as a progress display's first row does.
    struct Row {
        QString text;
        bool openedByReturn = false;
    };
    QList<Row> rows(1);
    QString piece;
    bool written = false;  // a character came on this line
    bool returned = false; // a carriage return, backspace, sideways move or erase came on it
    bool moved = false;    // a move to another row came on it
    qsizetype above = 0;   // rows above this line the cursor has moved up to
    const auto hasWord = [](const QString& line) {
        for (qsizetype i = 1; i < line.size(); ++i)
            if (line[i - 1].isLetter() && line[i].isLetter())
                return true;
        return false;
    };
    // What a line shows last is its text after the last rewrite: the rest of a longer
    // earlier text a terminal would still show is the progress display's, not the
    // message's. A line the log ends in may still be rewritten.
    const auto lineEnd = [&](bool ended) {
        const QString line = piece.trimmed();
        if (!moved && (ended || !returned) && hasWord(line))
            rows.back().text = line;
        piece.clear();
        written = returned = moved = false;
        above = 0;
    };
    const auto rewrite = [&](bool carriageReturn) {
        if (carriageReturn && !written)
            rows.back().openedByReturn = true;
        piece.clear();
        returned = true;
    };
    // Rows a display returns to are its own, and so is the heading above them that
    // it opened with a carriage return.
    const auto up = [&](qsizetype n) {
        const qsizetype current = rows.size() - 1;
        above = std::min(current, above + n);
        const qsizetype top = current - above;
        for (qsizetype r = top; r < current; ++r)
            rows[r].text.clear();
        if (top > 0 && top < current && rows[top - 1].openedByReturn)
            rows[top - 1].text.clear();
    };
    for (qsizetype i = 0; i < log.size(); ++i) {
        const QChar c = log[i];
        if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && i + 1 < log.size() && log[i + 1] == QLatin1Char('\n'))) {
            if (c == QLatin1Char('\r'))
                ++i;
            lineEnd(true);
            rows.emplace_back();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\b')) {
            rewrite(c == QLatin1Char('\r'));
        } else if (c == QChar(0x1B) && i + 1 < log.size() && log[i + 1] == QLatin1Char('[')) {
            // CSI: parameters and intermediates, then one final byte.
            qsizetype j = i + 2;
            while (j < log.size() && log[j].unicode() >= 0x20 && log[j].unicode() <= 0x3F)
                ++j;
            const char16_t final = j < log.size() ? log[j].unicode() : u'm';
            const QString params = log.mid(i + 2, j - i - 2);
            i = j;
            if (final == u'm' || final == u'h' || final == u'l')
                continue; // colours and modes (a hidden cursor) only
            if (final == u'K' || final == u'J' || final == u'C' || final == u'D' || final == u'G') {
                rewrite(false);
                continue;
            }
            piece.clear();
            moved = true;
            bool number = false;
            const int n = params.toInt(&number);
            const qsizetype count = number && n > 0 ? n : 1;
            if (final == u'A' || final == u'F')
                up(count);
            else if (final == u'B' || final == u'E')
                above = std::max<qsizetype>(0, above - count);
        } else if (c == QChar(0x1B) && i + 1 < log.size() && log[i + 1] == QLatin1Char(']')) {
            // OSC, up to BEL or ESC backslash.
            qsizetype j = i + 2;
            while (j < log.size() && log[j] != QChar(0x07) && log[j] != QChar(0x1B))
                ++j;
            i = j < log.size() && log[j] == QChar(0x1B) ? j + 1 : j;
        } else if (c == QChar(0x1B)) {
            ++i;
        } else if (c == QLatin1Char('\t')) {
            piece += QLatin1Char(' ');
            written = true;
        } else if (c.unicode() >= 0x20 && c.unicode() != 0x7F && c.category() != QChar::Other_Control) {
            piece += c;
            written = true;
        }
    }
    lineEnd(false);
    QStringList lines;
    for (const Row& r : rows)
        if (!r.text.isEmpty())
            lines << r.text;
    return lines;
}

QString ProcessLogTail(const QString& logPath, int maxLines)
{
    QFile f;
    const int fd = maxLines > 0 ? OpenAt(logPath, O_RDONLY) : -1;
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return QString();
    }
    constexpr qint64 window = 16384;
    if (f.size() > window)
        f.seek(f.size() - window);
    const QStringList all = ProcessLogLines(QString::fromLocal8Bit(f.readAll()));
    QStringList lines;
    for (qsizetype i = std::max<qsizetype>(0, all.size() - maxLines); i < all.size(); ++i) {
        QString line = all[i];
        if (line.size() > 200)
            line = line.left(200) + QStringLiteral("...");
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace sys
