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
        if ((setup.output >= 0 && ::dup2(setup.output, STDOUT_FILENO) < 0)
            || (setup.errors >= 0 && ::dup2(setup.errors, STDERR_FILENO) < 0)
            || (setup.folder >= 0 && ::fchdir(setup.folder) != 0))
            ::_exit(127);
    });
}

ProcessOutcome ProcessRun(const QString& program, const QStringList& args, const QString& logDir)
{
    ProcessOutcome out;
    // A relative name would be looked up in PATH or the current folder.
    if (!QFileInfo(program).isAbsolute()) {
        out.error = QStringLiteral("Not an absolute program path: ") + program;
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
    ChildSetupOn(p, {true, log.get(), log.get(), held ? held->Fd() : -1});
    p.start();
    if (!p.waitForStarted(-1)) {
        out.error = p.errorString();
        return out;
    }
    out.started = true;

    const bool pumpEvents = QCoreApplication::instance() != nullptr;
    while (p.state() != QProcess::NotRunning) {
        if (p.waitForFinished(pumpEvents ? 100 : -1))
            break;
        if (pumpEvents)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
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

QStringList ProcessLogLines(const QString& log)
{
    QStringList lines;
    QString piece;
    bool moved = false; // a carriage return or cursor move came before piece on its line
    // A piece a progress display rewrites (one it ended by a carriage return, a cursor
    // move or an erase, or one written after a move) is not a message.
    const auto end = [&](bool rewritten) {
        const QString line = piece.trimmed();
        piece.clear();
        bool word = false;
        for (qsizetype i = 1; i < line.size() && !word; ++i)
            word = line[i - 1].isLetter() && line[i].isLetter();
        if (!rewritten && !moved && word)
            lines << line;
    };
    for (qsizetype i = 0; i < log.size(); ++i) {
        const QChar c = log[i];
        if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && i + 1 < log.size() && log[i + 1] == QLatin1Char('\n'))) {
            if (c == QLatin1Char('\r'))
                ++i;
            end(false);
            moved = false;
        } else if (c == QLatin1Char('\r')) {
            end(true);
            moved = true;
        } else if (c == QChar(0x1B) && i + 1 < log.size() && log[i + 1] == QLatin1Char('[')) {
            // CSI: parameters and intermediates, then one final byte.
            qsizetype j = i + 2;
            while (j < log.size() && log[j].unicode() >= 0x20 && log[j].unicode() <= 0x3F)
                ++j;
            const char16_t final = j < log.size() ? log[j].unicode() : u'm';
            i = j;
            if (final == u'm')
                continue; // colours only
            end(true);
            if (final != u'K' && final != u'J')
                moved = true;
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
        } else if (c.unicode() >= 0x20 && c.unicode() != 0x7F && c.category() != QChar::Other_Control) {
            piece += c;
        }
    }
    end(false);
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
