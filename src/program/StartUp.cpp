#include "program/StartUp.h"

#include "play_control/PlayCursor.h"
#include "program/ProgramEditingHost.h"
#include "program/ProgramMainHost.h"

#include "audio_io/AudioIoServices.h"
#include "audio_io/PlayControlState.h"
#include "audio_io/PlayViews.h"
#include "audio_io/SoundDriverSwitch.h"
#include "bookmarks/BookmarkManager.h"
#include "bookmarks/BookmarkCommands.h"
#include "document/Monks.h"
#include "document/ProgramSettings.h"
#include "document/SettingsGlobals.h"
#include "editing/EditCommands.h"
#include "editing/EditingServices.h"
#include "editing/LapCommand.h"
#include "editing/SelectCommands.h"
#include "editing/ViewCommands.h"
#include "editor_window/SelectPostMenu.h"
#include "editor_window/TimeRuler.h"
#include "effects/EffectCommands.h"
#include "formats/EncChoseAppFrm.h"
#include "formats/FormatsServices.h"
#include "formats/LoadRawFrm.h"
#include "formats/Mp3ParamFrm.h"
#include "formats/OpenSaveClass.h"
#include "formats/WmaParamFrm.h"
#include "platform/Dialogs.h"
#include "platform/DisplayOpenGuard.h"
#include "platform/FolderTrust.h"
#include "platform/PathWalk.h"
#include "platform/PrivateFolders.h"
#include "platform/ReplaceFile.h"
#include "platform/System.h"
#include "platform/TermSignals.h"
#include "platform/WaitCursor.h"
#include "platform/WidgetDialogs.h"
#include "processing/ProcessingCommands.h"
#include "program/CommonDialog.h"
#include "program/DisplayCommands.h"
#include "program/DocumentSlots.h"
#include "program/EditorApplication.h"
#include "program/FileCommands.h"
#include "program/FirstPaintTrace.h"
#include "program/ProgramEditorHost.h"
#include "program/ProgramServices.h"
#include "program/RecentFiles.h"
#include "program/SaveCommands.h"
#include "program/ShutDown.h"
#include "shell/CheckDx7Frm.h"
#include "shell/DirectXCheck.h"
#include "shell/GuideMessages.h"
#include "shell/HelpFrm.h"
#include "shell/MotherFrm.h"
#include "shell/ObjColors.h"
#include "shell/OptionsFrm.h"
#include "shell/ShellServices.h"
#include "shell/ToolsHelpCommands.h"
#include "storage/ChkDskSpcFrm.h"
#include "storage/DiskSpace.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"
#include "storage/ProgressFrm.h"
#include "storage/STD1.h"
#include "storage/StorageServices.h"
#include "storage/UndoClearFrm.h"
#include "storage/WaveBlockMod.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QRandomGenerator>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include <sys/stat.h>

bool ErrTrapOn = false;

namespace {

const char* const FirstGuideTip = "Move the mouse pointer over any button to read a short description in the status "
                                  "bar at the bottom of the main window.";

// A new folder is lost only to a clean-up that takes it in the instant before its lock.
constexpr int WorkFolderAttempts = 100;

// What the play side shows on the main window, and the window it plays for.
class MainWindowPlayViews : public PlayStatusView, public ActiveWindowSource {
public:
    void Attach(MotherFrm* window) { window_ = window; }
    void SetPlayStatus(const QString& text) override
    {
        if (QLabel* l = window_ ? window_->findChild<QLabel*>(QStringLiteral("PlayStatusLbl")) : nullptr)
            l->setText(text);
    }
    // The slot number stands for the window: positive while one is open.
    int32_t ActiveDocumentWindowId() override
    {
        return MonkInUse(ActiveMonkNo) && Monks[size_t(ActiveMonkNo)].EditorFrm ? ActiveMonkNo : 0;
    }

private:
    QPointer<MotherFrm> window_;
};

MainWindowPlayViews& PlayViews()
{
    static MainWindowPlayViews views;
    return views;
}

// Blanks only, as the command line is read.
QString TrimBlanks(const QString& s)
{
    qsizetype a = 0;
    qsizetype b = s.size();
    while (a < b && s[a] == QLatin1Char(' '))
        ++a;
    while (b > a && s[b - 1] == QLatin1Char(' '))
        --b;
    return s.mid(a, b - a);
}

void ShowFailure(const std::exception& e) { MsgBox(QString::fromUtf8(e.what()), vbOKOnly); }

} // namespace

QString CommandLineText(const QStringList& argsAfterProgram) { return argsAfterProgram.join(QLatin1Char(' ')); }

void StartUpSettingsRead()
{
    DefaultChannels = settings::Channel();
    DefaultBits = settings::Bits();
    DefaultSampleRate = settings::SamplingRate();
    LastWaveDir = settings::LastWaveDir();
    // The Work folder refused at start, stored or as the default, gives way to the
    // folder standing in for it.
    if (AppPathDir != sys::WorkDir() && QDir::cleanPath(LastWaveDir) == QDir::cleanPath(sys::WorkDir()))
        LastWaveDir = AppPathDir;
    LoopOn = settings::LoopOn();
    QuickPlay = settings::QuickPlay();
    ShowNewUserGuide = settings::ShowNewUserGuide();
    UndoOptionON = settings::UndoOptionON();
    TempoFor = settings::TempoFor();
    TempoRev = settings::TempoRev();
    ShowHhmmss = settings::ShowHhmmss();
    BmVisible = settings::BmVisible();
    BmRemarkVis = settings::BmRemarkVis();
    FrqScaleVisible = settings::FrqScaleVisible();
    DisplayYHeightOption = settings::DisplayYHeightOption();
    DisplayYHeightDbVal = settings::DisplayYHeightDbVal();
    LastSaveDir = LastWaveDir;
    DbValPerLn10 = DisplayYHeightDbVal / std::log(10.0);
}

QString AudioFolderRefusal(const QString& work, QString* named, QString* fixLine)
{
    *named = work;
    QString why;
    if (!sys::MakeDirs(work, 0700, &why))
        return QStringLiteral("it cannot be made: ") + why;
    const sys::NameWalk w = sys::WalkToName(work);
    if (!w.ForeignLink.isEmpty())
        return sys::ForeignLinkText(w);
    if (!w.Reached())
        return QString::fromLocal8Bit(std::strerror(w.Error));
    if (!w.Exists || !S_ISDIR(w.St.st_mode))
        return QStringLiteral("it is not a folder");
    sys::Distrust d = sys::DistrustOf(w.St, work);
    // The folder above it is the editor's own too, unless it is a link of this
    // user's to a folder of their choice.
    if (d.Trusted()) {
        const QString above = QFileInfo(work).path();
        const sys::NameWalk up = sys::WalkToName(above, sys::LastLink::Stop);
        if (up.Reached() && up.Exists && S_ISDIR(up.St.st_mode)) {
            d = sys::DistrustOf(up.St, above);
            if (!d.Trusted())
                *named = above;
        }
    }
    *fixLine = d.FixLine();
    return d.why;
}

void AudioFolderSetup()
{
    const QString work = sys::WorkDir();
    QString named;
    QString fixLine;
    const QString why = AudioFolderRefusal(work, &named, &fixLine);
    AppPathDir = work;
    if (why.isEmpty())
        return;
    AppPathDir = QDir::homePath();
    MsgBox(QStringLiteral("The default folder for audio files \"%1\" is not used: %2.%3\r\n"
                          "The home folder \"%4\" is the default in its place until the editor is started again.")
               .arg(named, why, fixLine, AppPathDir),
           vbOKOnly | vbExclamation);
}

QString WorkFolderCreate()
{
    const std::string root = TempRootDir.toStdString();
    const QString fault = sys::TempRootFault(TempRootDir);
    if (!fault.isEmpty())
        throw StartUpError("The work folder cannot be created in " + root + ": " + fault.toStdString());
    for (int attempt = 0; attempt < WorkFolderAttempts; ++attempt) {
        std::unique_ptr<sys::HeldFolder> candidate = sys::WorkFolderMake(TempRootDir);
        if (!candidate)
            throw StartUpError("The work folder cannot be created in " + root + ": " + std::strerror(errno));
        // Locked before anything else: until then another instance's clean-up could take it.
        const int lock = sys::WorkFolderLock(candidate->Path());
        if (lock >= 0) {
            const QString path = candidate->Path();
            WorkFolderMadeNote(std::move(candidate), lock);
            return path;
        }
        // Taken already by such a clean-up, which removes it.
        if (errno == EWOULDBLOCK || errno == ENOENT)
            continue;
        const int err = errno;
        candidate->RemoveWithEntries();
        throw StartUpError(("The work folder " + candidate->Path().toStdString() + " cannot be used: ")
                           + std::strerror(err));
    }
    throw StartUpError("No free name for a work folder under " + root);
}

void TempFoldersSetup()
{
    settings::SetInstalledPath(sys::ProgramDir());
    TempRootDir = settings::TmpDir0();
    while (TempRootDir.size() > 1 && TempRootDir.endsWith(QLatin1Char('/')))
        TempRootDir.chop(1);
    // The root set, then the system's: $TMPDIR, and /tmp after it.
    QStringList roots{TempRootDir};
    for (const QString& next : {SysTempDir, QStringLiteral("/tmp")})
        if (!next.isEmpty() && !roots.contains(next))
            roots.append(next);
    QStringList refusals;
    for (const QString& root : roots) {
        TempRootDir = root;
        settings::SetFreeHardDisk(QString::number(TempDiskFreeSpace()));
        try {
            AppTmpDir = WorkFolderCreate();
            break;
        } catch (const StartUpError& e) {
            refusals.append(QString::fromUtf8(e.what()));
        }
    }
    if (refusals.size() == roots.size()) {
        QString text = refusals.join(QStringLiteral("\r\n"));
        if (refusals.size() > 1)
            text = QStringLiteral("No folder can hold the work folder. The folders tried:\r\n") + text;
        throw StartUpError(text.toStdString());
    }
    if (!refusals.isEmpty())
        MsgBox(refusals.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nThe system temporary folder ") + TempRootDir
                   + QStringLiteral(" is used instead."),
               vbOKOnly);
    WaveBlockMod::Default().SetWorkDir(AppTmpDir);
    WaveBlockMod::Default().SetBackgroundDeletes(true);
    ReplaceFile::SetNoteFolder(AppTmpDir);
    // Work folders of runs that were killed would otherwise pile up.
    sys::StaleWorkFoldersRemove(TempRootDir);
}

int32_t MemorySizeFor(int64_t totalBytes)
{
    const double t = double(totalBytes);
    double use;
    if (totalBytes < 33000000)
        use = RoundHalfEven(0.66 * t);
    else if (totalBytes < 66500000)
        use = RoundHalfEven(0.5 * t);
    else if (totalBytes < 157000000)
        use = RoundHalfEven(0.33 * t);
    else
        use = std::min(RoundHalfEven(0.25 * t), 67108864.0);
    return use < 10000000 ? 10000000 : int32_t(use);
}

void MemorySizeSetup()
{
    const int64_t total = sys::PhysicalMemoryBytes();
    settings::SetPhyMemorySz(QString::number(total));
    settings::SetPhyMemoryLoad(QString::number(sys::MemoryLoadPercent()));
    WaveBlockMod::Default().SetMemorySizeToUse(MemorySizeFor(total));
    sys::OneHeapForAllThreads();
    // Blocks map their own samples (SampleBuffer); the commands' other buffers of a
    // block's size go back to the system as they are freed too.
    sys::LargeBuffersMapped(SampleBuffer::MappedFromBytes);
}

void OpenCommandLineFile(const QString& CommandLine)
{
    try {
        QString s = TrimBlanks(CommandLine);
        bool rejected = false;
        if (s.startsWith(QLatin1Char('"'))) {
            s[0] = QLatin1Char(' ');
            if (s.endsWith(QLatin1Char('"'))) {
                s[s.size() - 1] = QLatin1Char(' ');
            } else {
                const qsizetype quote = s.indexOf(QLatin1Char('"'));
                if (quote < 0)
                    rejected = true;
                else
                    s = s.left(quote);
            }
        } else if (!FileExists(s)) {
            const qsizetype blank = s.indexOf(QLatin1Char(' '));
            if (blank < 0)
                rejected = true;
            else
                s = s.left(blank);
        }
        if (!rejected) {
            const QString given = TrimBlanks(s);
            if (FileExists(given)) {
                // A path relative to the working folder is kept as the full path it names.
                const QString path = QDir::cleanPath(QFileInfo(given).absoluteFilePath());
                const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
                const QString name = path.mid(slash + 1);
                const QString folder = path.left(slash);
                if (!name.isEmpty() && IsAudioFileExt(name)) {
                    WindowOpenFile(folder, name, 1);
                    LastFilesUpdate(path);
                    return;
                }
            }
        }
        MsgBox(QStringLiteral("Command line string is not a wave file name to open\r\n") + CommandLine, vbOKOnly);
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
}

MotherFrm* MainSteps(const QString& commandLine, const StartUpOptions& options)
{
    ErrTrapOn = true;
    const QString keptCommandLine = commandLine;
    QPointer<MotherFrm> window;
    try {
        TempPathInit();
        SettingsFilesCheck();
        AudioFolderSetup();
        StartUpSettingsRead();
        TempFoldersSetup();
        DialogStateFolderSetup();
        MemorySizeSetup();
        DirectXVersionRecord();
        ObjColorsLoad();

        // After the colour question, which a first run may ask: no server runs
        // while it is open. The process starts while the window is built.
        auto play = std::make_unique<DsPlayClass>(options.server, DsPlayClass::StartLater{});

        // Before the window loads: its play buttons ask the host whether there is a play side.
        shell::Services().mainHost = &ProgramMainHost::Instance();
        window = new MotherFrm;
        try {
            play->FinishStart();
        } catch (...) {
            // As when the server failed before the window was made: none is left.
            delete window.data();
            throw;
        }
        DsPlay = std::move(play);
        program::Services().mainWindow = window.data();
        window->Load();
        new FileCommands(*window);
        // After the file commands: saving replaces their "not available" close hook.
        InstallSaveCommands(window);
        InstallBookmarkSideFiles(window);
        InstallDisplayCommands(window);
        InstallSelectPostMenu(*window);
        PlayCursorInstall(window);
        editing::Services().host = &ProgramEditingHost::Instance();
        InstallToolsHelpCommands(window);
        InstallEditingCommands(*window);
        InstallSelectCommands(*window);
        InstallViewCommands(*window);
        InstallBookmarkManager(*window);
        InstallLapCommand(*window);
        InstallEffectCommands(*window);
        InstallProcessingCommands(*window);
        InstallTimeCommandsA(*window);
        InstallTimeCommandsB(*window);
        InstallBookmarkCommands(*window);
        PlayViews().Attach(window);
        audio_io::Services().playStatus = &PlayViews();
        audio_io::Services().activeWindow = &PlayViews();
        window->show();
        FileCommands::Of(*window)->New_Mnu_Click();
        StartupDone = true;

        {
            WaitCursor wait;
            SoundDriverSwitch(-1);
            if (QLabel* pos = window->findChild<QLabel*>(QStringLiteral("PlayPosLbl")))
                pos->setText(SoundDriverState > 0 ? QStringLiteral("Ready") : QStringLiteral("Failed"));
        }

        if (SoundDriverState == 2 && QRandomGenerator::global()->generateDouble() < 0.1 && !settings::Dx7Msg()) {
            CheckDx7Frm notice(window);
            notice.exec();
            settings::SetDx7Msg(true);
        }

        if (!TrimBlanks(keptCommandLine).isEmpty()) {
            OpenCommandLineFile(keptCommandLine);
            FirstPaintTraceArm(1);
        }

        UserGuideFrmSetVisible(ShowNewUserGuide);
        UserGuideShow(QLatin1String(FirstGuideTip), QString(), false);
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
    return window;
}

int Main(int argc, char** argv)
{
    // Qt is given the program path only: no word of the command line is ever taken
    // as one of its options.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    // Without a display Qt would abort after a page of plugin messages.
    DisplayOpenGuard displayGuard("sonvera-wave-editor");
    EditorApplication app(qtArgc, qtArgv);
    displayGuard.Done();
    QApplication::setApplicationName(QStringLiteral("SonveraWaveEditor"));
    // From here on a termination signal ends the program with its clean-up.
    TermSignals termSignals;
    QObject::connect(&termSignals, &TermSignals::Arrived, [](int signo) { SignalShutDown(signo); });
    // And so does losing the display, which Qt's X11 connection ends with exit(). The
    // store is made first, so that its destructor runs after this clean-up, not before.
    WaveBlockMod::Default();
    ::on_exit([](int status, void*) { ExitShutDown(status); }, nullptr);

    InstallWidgetDialogs();
    ScaleStepsInit();
    ProgressFrm::Install();
    ChkDskSpcFrm::Install();
    UndoClearFrm::Install();
    LoadRawFrm::Install();
    EncChoseAppFrm::Install();
    formats::Services().encoderHelp = [] { HelpShowTopic(HelpTopicEncoders); };
    Mp3ParamFrm::Install();
    WmaParamFrm::Install();
    storage::Services().clearUndo = [] {
        if (MonkInUse(ActiveMonkNo) && Monks[size_t(ActiveMonkNo)].FileMemo)
            Monks[size_t(ActiveMonkNo)].FileMemo->UndoClearFiles_UserAssisted();
    };

    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QFile::decodeName(argv[i]));

    MotherFrm* window = MainSteps(CommandLineText(args));
    if (!window) {
        // Nothing was shown that needs ending: the work folder, when made, goes.
        DsPlay.reset();
        WorkFolderDelete();
        return StartUpFailedExitCode;
    }
    return app.exec();
}
