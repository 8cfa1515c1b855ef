// Finding the outside encoder programs, naming the WAV files handed to them, and
// running them. A program gets an argument list with absolute paths: a file name can
// never become an option or a command. It writes into the work folder, never into a
// folder another user may write; when it succeeded, its output is copied into a new
// file beside the target, made before it started, which then replaces the target.

#include "formats/FormatsServices.h"
#include "formats/OpenSaveClass.h"

#include "platform/Dialogs.h"
#include "platform/ExclusiveFile.h"
#include "platform/Fd.h"
#include "platform/HeldFolder.h"
#include "platform/PrivateFolders.h"
#include "platform/Process.h"
#include "platform/ReplaceFile.h"
#include "platform/SafeOpen.h"
#include "platform/System.h"
#include "storage/Numbers.h"
#include "storage/Progress.h"
#include "storage/STD1.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

struct EncoderKey {
    const char* section;
    const char* key;
};

EncoderKey KeyOf(int32_t whichEncoder)
{
    return whichEncoder == EncoderWma ? EncoderKey{"Wma", "WM8EUTILExe"} : EncoderKey{"Mp3", "ExeName"};
}

bool Usable(const QString& path) { return !path.trimmed().isEmpty() && FileExists(path); }

// Appends bytes bytes of the open file fd, from its start, to out: inside the kernel
// where it can, else from the first byte not copied through a buffer. 0, or errno.
int CopyInto(ReplaceFile& out, int fd, int64_t bytes)
{
    int64_t copied = 0;
    const int err = out.CopyFrom(fd, 0, bytes, &copied);
    // Another file system, or a kernel or file system without the call.
    if (err != EXDEV && err != ENOSYS && err != EINVAL && err != EOPNOTSUPP)
        return err;
    std::vector<char> buffer(size_t(1) << 20);
    for (int64_t at = copied; at < bytes;) {
        const int64_t n = std::min<int64_t>(bytes - at, int64_t(buffer.size()));
        const ssize_t got = ::pread(fd, buffer.data(), size_t(n), off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : ENODATA;
        if (const int we = out.Write(buffer.data(), got))
            return we;
        at += got;
    }
    return 0;
}

} // namespace

QString EncoderExeSettingRead(int32_t whichEncoder)
{
    const EncoderKey k = KeyOf(whichEncoder);
    const QString fallback = whichEncoder == EncoderWma ? EncoderSuggestedPath(EncoderWma) : QString();
    return SettingRead(QLatin1String(k.section), QLatin1String(k.key), fallback);
}

bool EncoderExeSettingWrite(int32_t whichEncoder, const QString& path)
{
    const EncoderKey k = KeyOf(whichEncoder);
    return SettingWrite(QLatin1String(k.section), QLatin1String(k.key), path);
}

QString EncoderSuggestedPath(int32_t whichEncoder)
{
    return whichEncoder == EncoderWma ? sys::ProgramDir() + QStringLiteral("/wmaenc") : QStringLiteral("/usr/bin/lame");
}

QString EncoderExpectedFileName(int32_t whichEncoder)
{
    return whichEncoder == EncoderWma ? QStringLiteral("wmaenc") : QStringLiteral("lame");
}

QString EncoderInstalledPath(int32_t whichEncoder)
{
    if (whichEncoder == EncoderWma) {
        const QString wrapper = EncoderSuggestedPath(EncoderWma);
        return Usable(wrapper) ? wrapper : QString();
    }
    return QStandardPaths::findExecutable(QStringLiteral("lame"));
}

QString EncoderPackageName(int32_t whichEncoder)
{
    return whichEncoder == EncoderWma ? QStringLiteral("ffmpeg") : QStringLiteral("lame");
}

QString OpenSaveClass::WorkFolder() const { return Store().WorkDir().isEmpty() ? AppTmpDir : Store().WorkDir(); }

QString OpenSaveClass::EncoderExeNameGet(int32_t whichEncoder)
{
    QString path = EncoderExeSettingRead(whichEncoder);
    if (Usable(path))
        return path;
    // Nothing chosen yet: an installed program needs no question.
    if (path.trimmed().isEmpty()) {
        const QString installed = EncoderInstalledPath(whichEncoder);
        if (!installed.isEmpty())
            return installed;
    }
    if (EncoderAppChooser* chooser = formats::Services().encoderApp)
        chooser->ChooseEncoderApp(whichEncoder);
    path = EncoderExeSettingRead(whichEncoder);
    if (Usable(path))
        return path;
    // Nothing ever stored and the user cancelled: nothing to report.
    if (path.trimmed().isEmpty())
        return QString();
    MsgBox(QStringLiteral("File not found") + QLatin1Char('\n') + path);
    return QString();
}

QString OpenSaveClass::TempWorkFileNew(const QString& extension)
{
    if (WorkFolder().isEmpty() || !sys::WorkFolderFault(WorkFolder()).isEmpty())
        return QString();
    // Absolute: the programs take a relative name beginning with "-" as an option.
    const QString dir = QFileInfo(WorkFolder()).absoluteFilePath();
    const auto start = int64_t(RoundHalfEven(QTime::currentTime().msecsSinceStartOfDay() / 1000.0));
    return ExclusiveFileNew(
        [&](int64_t i) { return dir + QStringLiteral("/tm") + QString::number(start + 1 + i) + extension; });
}

QString OpenSaveClass::TempWavNameNew() { return TempWorkFileNew(QStringLiteral(".wav")); }

QString OpenSaveClass::EncoderProcessRun(const QString& program, const QStringList& args, uint32_t barColor, int kept,
                                         bool offerCancel)
{
    progress::Scope shown(barColor);
    std::optional<progress::CancelOffer> offer;
    sys::ProcessWait wait;
    if (offerCancel) {
        offer.emplace();
        // The events pending, a click on Cancel among them, every 100 ms.
        wait = [] {
            progress::Wait(0);
            return progress::CancelAsked();
        };
    }
    const sys::ProcessOutcome run =
        sys::ProcessRun(QFileInfo(program).absoluteFilePath(), args, WorkFolder(), kept, wait);
    QString reason;
    if (run.stopped) {
        Cancelled = true;
        reason = QStringLiteral("The program ") + program + QStringLiteral(" was stopped");
    } else if (!run.started)
        reason = QStringLiteral("The program ") + program + QStringLiteral(" could not be started: ") + run.error;
    else if (run.crashed)
        reason = QStringLiteral("The program ") + program + QStringLiteral(" ended abnormally");
    else if (run.exitCode != 0)
        reason = QStringLiteral("The program ") + program + QStringLiteral(" ended with exit status ")
            + QString::number(run.exitCode);
    if (!reason.isEmpty() && !run.stopped) {
        const QString tail = sys::ProcessLogTail(run.logPath);
        if (!tail.isEmpty())
            reason += QLatin1Char('\n') + tail;
    }
    if (!run.logPath.isEmpty())
        sys::UnlinkAt(run.logPath);
    return reason;
}

bool OpenSaveClass::TempWavWrite(const std::function<bool(const QString& tmpWav)>& write, QString& tmpWav)
{
    tmpWav = TempWavNameNew();
    // The name is reserved by an empty file: a header and samples show it was written.
    if (!tmpWav.isEmpty() && write(tmpWav) && FileSizeOf(tmpWav) > 44)
        return true;
    FileDeleteIfExists(tmpWav);
    tmpWav.clear();
    MsgBox(QStringLiteral("Error writing intermediate wave file"));
    return false;
}

bool OpenSaveClass::EncodeToTarget(const QString& program,
                                   const std::function<QStringList(const QString& output)>& argsFor,
                                   const QString& fileName1, const QString& extension)
{
    if (fileName1.trimmed().isEmpty()) {
        MsgBox(QStringLiteral("No file name given to write"));
        return false;
    }
    // Before the encoder: a target that cannot be written is told at once, not after
    // an hour's encode. The new file stays empty until the encoder is done.
    ReplaceFile out;
    const QString createError = out.Create(fileName1);
    if (!createError.isEmpty()) {
        MsgBox(QStringLiteral("Could not write ") + fileName1 + QLatin1Char('\n') + createError);
        return false;
    }
    // The program's output, an empty file it writes where it is (wmaenc keeps one so).
    struct Output {
        QString path;
        ~Output() { FileDeleteIfExists(path); }
    } output{TempWorkFileNew(extension)};
    if (output.path.isEmpty()) {
        out.Discard();
        const QString fault = WorkFolder().isEmpty() ? QString() : sys::WorkFolderFault(WorkFolder());
        MsgBox(QStringLiteral("Could not write ") + fileName1 + QLatin1Char('\n')
               + (fault.isEmpty() ? QString::fromLocal8Bit(std::strerror(errno)) : fault));
        return false;
    }
    QString reason =
        EncoderProcessRun(program, argsFor(sys::ProcessFileArgument(output.path, WorkFolder())), ProgressColorWrite);
    int64_t size = 0;
    const Fd encoded(
        reason.isEmpty() ? sys::OpenOrdinaryFileForReading(output.path, 0, sys::NoSizeLimit, nullptr, &size) : -1);
    if (reason.isEmpty() && (encoded.get() < 0 || size <= 0))
        reason = QStringLiteral("The program ") + program + QStringLiteral(" wrote nothing");
    if (!reason.isEmpty()) {
        out.Discard();
        MsgBox(QStringLiteral("Failed in encoding to ") + fileName1 + QLatin1Char('\n') + reason);
        return false;
    }
    const int copyError = CopyInto(out, encoded.get(), size);
    // Blocks read in place from the target load before it is replaced.
    if (copyError == 0)
        Store().OrgFileReleaseByName(fileName1);
    // Flushed before the rename, so a crash cannot leave an empty target.
    const bool written = copyError == 0 && out.Finish().isEmpty();
    const int renameError = written ? out.Replace() : 0;
    // Someone who may write the folder took the new file's name: the target is as it was.
    if (written && renameError == ENOENT) {
        MsgBox(QStringLiteral("Could not write ") + fileName1 + QLatin1Char('\n')
               + QStringLiteral("The new file made beside it was moved or replaced by someone else while it was "
                                "written. Nothing was saved."));
        return false;
    }
    if (!written || renameError != 0) {
        MsgBox(QStringLiteral("There is a problem in deleting the existing file") + QLatin1Char('\n') + fileName1
               + QLatin1Char('\n') + QStringLiteral("Please delete this file manually and try again"));
        return false;
    }
    // The target may have been another name of a source still read in place.
    Store().OrgFilesRenamedOver(out.Replaced());
    return true;
}
