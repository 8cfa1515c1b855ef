// wmaenc: takes the WMA encoding utility's command line
//   wmaenc -input IN -output OUT -a_setting B_K_C
// (B bit rate in kbit/s, K sampling rate in kHz, C channels) and has ffmpeg encode IN
// to WMA version 2 in OUT. ffmpeg gets an argument list with "file:" paths, so no
// name is taken as an option, a protocol or a command. The encoding goes to a new
// file beside OUT that replaces it only when ffmpeg succeeded, so a failure leaves
// no partial output. An OUT that is an empty plain file has nothing to lose and is
// written where it is: it stays the file whoever made it knows (the editor makes one
// in its private work folder and reads it from there); a failure empties it again.
// ffmpeg ends with wmaenc, however wmaenc ends. The exit
// status is ffmpeg's (2 for a bad command line, 127 when ffmpeg cannot be run).

#include "platform/Process.h"
#include "platform/ReplaceNotes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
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

mode_t CurrentUmask()
{
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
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

    const QFileInfo target(QFileInfo(output).absoluteFilePath());
    const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
    struct stat st {};
    const QByteArray given = QFile::encodeName(output);
    const bool inPlace = ::lstat(given.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
    QByteArray tmp = given;
    if (!inPlace) {
        tmp = sys::ReplaceTempPrefix(target.absoluteFilePath()) + "XXXXXX";
        const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "wmaenc: cannot write beside %s: %s\n", QFile::encodeName(output).constData(),
                         std::strerror(errno));
            return 1;
        }
        const mode_t mode = ::stat(targetName.constData(), &st) == 0 && S_ISREG(st.st_mode)
            ? st.st_mode & 07777
            : 0666 & ~CurrentUmask();
        const int rc = ::fchmod(fd, mode);
        static_cast<void>(rc);
        ::close(fd);
    }

    // A relative input, and an output written in place, stay relative: the editor
    // starts this program in its work folder and names the files in it, and the
    // folder's path may lead elsewhere now.
    QStringList ff{QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-hide_banner"),
                   QStringLiteral("-nostats"), QStringLiteral("-i"), QStringLiteral("file:") + input, QStringLiteral("-vn"),
                   QStringLiteral("-c:a"), QStringLiteral("wmav2"), QStringLiteral("-b:a"), QString::number(bitRate),
                   QStringLiteral("-ac"), QString::number(channels)};
    if (const long rate = RateOfKhz(khz))
        ff << QStringLiteral("-ar") << QString::number(rate);
    ff << QStringLiteral("-f") << QStringLiteral("asf") << QStringLiteral("file:") + QFile::decodeName(tmp);

    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    // The main thread waits for ffmpeg below.
    sys::EndsWithThisProcess(p);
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

    if (inPlace) {
        if (status != 0 && ::truncate(given.constData(), 0) != 0)
            std::fprintf(stderr, "wmaenc: cannot empty %s: %s\n", given.constData(), std::strerror(errno));
        return status;
    }
    if (status == 0 && ::rename(tmp.constData(), targetName.constData()) != 0) {
        std::fprintf(stderr, "wmaenc: cannot replace %s: %s\n", targetName.constData(), std::strerror(errno));
        status = 1;
    }
    if (status != 0)
        ::unlink(tmp.constData());
    return status;
}
