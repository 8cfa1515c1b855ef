// wmaenc: takes the WMA encoding utility's command line
//   wmaenc -input IN -output OUT -a_setting B_K_C
// (B bit rate in kbit/s, K sampling rate in kHz, C channels) and has ffmpeg encode IN
// to WMA version 2 in OUT. ffmpeg gets an argument list with "file:" paths, so no
// name is taken as an option, a protocol or a command. It writes into a file this
// program opened and hands it as /dev/fd/N (a file, not a pipe, so the ASF muxer can
// go back to finish its header): whoever may write OUT's folder can point neither
// ffmpeg's writes nor the file's mode anywhere else. OUT is written as the editor's
// saves write (platform/ReplaceFile): a new file made beside it in the folder reached
// without following another user's link, taking the mode of the file it replaces less
// set-id and sticky bits, and renamed over OUT through that folder only when ffmpeg
// succeeded, so a failure leaves no partial output; another user's link at OUT or on
// the way to it is refused with nothing written. An OUT that is an empty plain file of
// this user's own has nothing to lose and is written where it is: it stays the file
// whoever made it knows (the editor makes one in its private work folder and reads it
// from there). It is opened without following a link and checked through its
// descriptor; a failure empties it again. ffmpeg ends with wmaenc, however wmaenc
// ends. The exit status is ffmpeg's (2 for a bad command line, 127 when ffmpeg cannot
// be run, 1 when OUT cannot be written).

#include "platform/Fd.h"
#include "platform/PathWalk.h"
#include "platform/Process.h"
#include "platform/ReplaceFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

// ffmpeg's WMA encoder refuses lower bit rates.
constexpr long MinBitRate = 24000;

int Usage(const char* problem)
{
    std::fprintf(stderr, "wmaenc: %s\nusage: wmaenc -input IN -output OUT -a_setting B_K_C\n", problem);
    return 2;
}

// Sampling rates by their whole kHz, as the setting names them.
long RateOfKhz(long khz)
{
    switch (khz) {
    case 8: return 8000;
    case 11: return 11025;
    case 12: return 12000;
    case 16: return 16000;
    case 22: return 22050;
    case 24: return 24000;
    case 32: return 32000;
    case 44: return 44100;
    case 48: return 48000;
    default: return 0;
    }
}

// A whole number of at most six digits, else -1.
long WholeNumber(const QString& text)
{
    if (text.isEmpty() || text.size() > 6)
        return -1;
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > '9')
            return -1;
    return text.toLong();
}

bool EmptyOwnFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_size == 0 && st.st_uid == ::geteuid(); }

// OUT opened for writing where it is, when it is an empty plain file of this user's
// own reached without another user's link; else -1. A name directly in the current
// folder is opened there, not through the folder's path, which may lead elsewhere by
// now (the editor starts this program in its work folder).
int EmptyOwnFileOpen(const QString& output)
{
    QByteArray name = QFile::encodeName(output);
    while (name.startsWith("./"))
        name = name.mid(2);
    Fd walked(-1);
    int folder = AT_FDCWD;
    if (name.contains('/')) {
        sys::NameWalk w = sys::WalkToName(output, sys::LastLink::Stop);
        if (!w.Reached())
            return -1;
        walked = std::move(w.Folder);
        folder = walked.get();
        name = w.Name;
    }
    // Looked at before the open, so no FIFO or device is opened, and through the
    // descriptor after it, so a file swapped in between is not taken either.
    struct stat before {};
    if (::fstatat(folder, name.constData(), &before, AT_SYMLINK_NOFOLLOW) != 0 || !EmptyOwnFile(before))
        return -1;
    Fd fd(::openat(folder, name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !EmptyOwnFile(st) || st.st_dev != before.st_dev
        || st.st_ino != before.st_ino)
        return -1;
    return fd.release();
}

// A refusal or failure before OUT was touched, on one line.
int CannotWrite(const QString& output, QString why)
{
    why.replace(QLatin1String("\r\n"), QLatin1String(" "));
    why.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "wmaenc: cannot write %s: %s\n", QFile::encodeName(output).constData(),
                 why.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString input, output, setting;
    for (qsizetype i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return Usage("an option lacks its value");
        const QString& name = args[i];
        if (name == QLatin1String("-input"))
            input = args[i + 1];
        else if (name == QLatin1String("-output"))
            output = args[i + 1];
        else if (name == QLatin1String("-a_setting"))
            setting = args[i + 1];
        else
            return Usage("unknown option");
    }
    if (input.isEmpty() || output.isEmpty() || setting.isEmpty())
        return Usage("-input, -output and -a_setting are all needed");

    const QStringList parts = setting.split(QLatin1Char('_'));
    if (parts.size() != 3)
        return Usage("the setting is not B_K_C");
    const long kbits = WholeNumber(parts[0]);
    const long khz = WholeNumber(parts[1]);
    const long channels = WholeNumber(parts[2]);
    if (kbits < 0 || khz < 0 || (channels != 1 && channels != 2))
        return Usage("the setting is not B_K_C");
    const long bitRate = std::max(kbits * 1000, MinBitRate);

    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        std::fprintf(stderr, "wmaenc: ffmpeg was not found (install the package ffmpeg)\n");
        return 127;
    }

    Fd inPlace(EmptyOwnFileOpen(output));
    ReplaceFile replacing;
    if (inPlace.get() < 0) {
        const QString why = replacing.Create(output);
        if (!why.isEmpty())
            return CannotWrite(output, why);
    }
    const int written = inPlace.get() >= 0 ? inPlace.get() : replacing.Descriptor();
    // 0 to 2 are ffmpeg's standard streams; this program may have been started
    // without them, and then the file has one of their numbers.
    const Fd copy(written > STDERR_FILENO ? -1 : ::fcntl(written, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    const int kept = written > STDERR_FILENO ? written : copy.get();
    if (kept < 0)
        return CannotWrite(output, QString::fromLocal8Bit(std::strerror(errno)));

    // A relative input stays relative: the editor starts this program in its work
    // folder and names the files in it, and the folder's path may lead elsewhere now.
    QStringList ff{QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-hide_banner"),
                   QStringLiteral("-nostats"), QStringLiteral("-i"), QStringLiteral("file:") + input, QStringLiteral("-vn"),
                   QStringLiteral("-c:a"), QStringLiteral("wmav2"), QStringLiteral("-b:a"), QString::number(bitRate),
                   QStringLiteral("-ac"), QString::number(channels)};
    if (const long rate = RateOfKhz(khz))
        ff << QStringLiteral("-ar") << QString::number(rate);
    ff << QStringLiteral("-f") << QStringLiteral("asf") << QStringLiteral("file:") + sys::ProcessFdArgument(kept);

    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    // The main thread waits for ffmpeg below.
    sys::ChildSetupOn(p, {true, -1, -1, -1, kept});
    p.start(ffmpeg, ff);
    int status = 0;
    if (!p.waitForStarted(-1)) {
        std::fprintf(stderr, "wmaenc: cannot run %s: %s\n", QFile::encodeName(ffmpeg).constData(),
                     p.errorString().toLocal8Bit().constData());
        status = 127;
    } else {
        p.waitForFinished(-1);
        status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 1;
    }

    if (inPlace.get() >= 0) {
        if (status != 0 && ::ftruncate(inPlace.get(), 0) != 0)
            std::fprintf(stderr, "wmaenc: cannot empty %s: %s\n", QFile::encodeName(output).constData(),
                         std::strerror(errno));
        return status;
    }
    // Dropped, the new file is removed.
    if (status != 0)
        return status;
    const QString flushed = replacing.Finish();
    if (!flushed.isEmpty())
        return CannotWrite(output, flushed);
    if (const int rc = replacing.Replace()) {
        std::fprintf(stderr, "wmaenc: cannot replace %s: %s\n", QFile::encodeName(output).constData(),
                     rc == ENOENT ? "its new file is no longer at its name" : std::strerror(rc));
        return 1;
    }
    return 0;
}
