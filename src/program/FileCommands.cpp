/*
 * Connects the File menu, file drops and the closing of the main window to the document slots.
 * Open and the recent files share OpenPath, which rejects unsupported types and files already open
 * before it chooses a slot. Drops have their own route, which refuses a file without a message and
 * reports back through Effect. Commands that load files run inside a CommandScope. The constructor
 * also registers the main window and the editor host in shared service records, and the destructor
 * withdraws them.
 */
#include "program/FileCommands.h"

#include "audio_io/DsPlayClass.h"
#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editor_window/CommandScope.h"
#include "editor_window/EditorWindowServices.h"
#include "formats/OpenSaveClass.h"
#include "platform/Dialogs.h"
#include "program/CommonDialog.h"
#include "program/DocumentSlots.h"
#include "program/ProgramEditorHost.h"
#include "program/ProgramServices.h"
#include "program/RecentFiles.h"
#include "program/ShutDown.h"
#include "shell/MotherFrm.h"
#include "storage/STD1.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <exception>

namespace {

const char* const OpenFilter = "Audio files (Wav, Mp3, Au, Raw, Snd)|*.wav;*.Mp3;*.au;*.raw;*.snd|Wave files (Wav)|*.Wav|"
                               "Mp3 files (Mp3)|*.Mp3|(Sun/Next) Sound Clip (Au)|*.au|Raw Sound file (Raw, Snd)|*.raw;"
                               "*.snd|All files (*.*)|*.*";
const char* const OpenErrorTitle = "Open Wave Error";
const char* const CRLF = "\r\n";

void SplitPath(const QString& full, QString& folder, QString& name)
{
    // "/a/b.wav" gives "/a" and "b.wav". Without a slash the index is -1, so the whole text
    // becomes the name. "/b.wav" gives an empty folder, from which WindowOpenFile rebuilds the
    // same path.
    const qsizetype slash = full.lastIndexOf(QLatin1Char('/'));
    name = full.mid(slash + 1);
    folder = slash >= 0 ? full.left(slash) : QString();
}

} // namespace

QString FileCommands::CannotOpenText()
{
    return QStringLiteral("Can not open this file type") + QLatin1String(CRLF) + QLatin1String(CRLF)
        + QStringLiteral("If you know that audio data exists in this file,") + QLatin1String(CRLF)
        + QStringLiteral("you can rename it to .raw type and try opening it.");
}

QString FileCommands::AlreadyOpenText(const QString& name)
{
    return QStringLiteral("The file \"") + name + QStringLiteral("\" is already open") + QLatin1String(CRLF)
        + QStringLiteral("Close the previous one or Save that with a different name") + QLatin1String(CRLF)
        + QStringLiteral("and try again");
}

FileCommands::FileCommands(MotherFrm& window)
    : QObject(&window)
    , window_(window)
{
    setObjectName(QStringLiteral("FileCommands"));
    program::Services().mainWindow = &window;

    const struct {
        const char* name;
        void (FileCommands::*run)();
    } commands[] = {
        {"New_Mnu", &FileCommands::New_Mnu_Click},
        {"Open_Mnu", &FileCommands::Open_Mnu_Click},
        {"Close_Mnu", &FileCommands::Close_Mnu_Click},
    };
    // The member pointer is copied into the lambda because the table is a local that is gone once
    // the constructor returns.
    for (const auto& c : commands)
        WireCommand(window, QLatin1String(c.name), [this, run = c.run] { (this->*run)(); });
    // Exit is wired by the window itself: it closes the window, which runs shut-down.
    window.MenuAction(QStringLiteral("Exit_Mnu"))->setEnabled(true);

    // One connection on the menu serves all recent files. Each such item carries its number in a
    // property, and items without it, such as Open, are ignored here. The list can change without
    // new connections.
    connect(window.SubMenu(QStringLiteral("File_Mnu")), &QMenu::triggered, this, [this](QAction* a) {
        const QVariant index = a->property("LastFileIndex");
        if (index.isValid())
            FileLastFilesMnu_Click(int16_t(index.toInt()));
    });

    window.setAcceptDrops(true);
    window.installEventFilter(this);

    editor_window::Services().host = &ProgramEditorHost::Instance();

    LastFilesUpdate(QString());
}

FileCommands::~FileCommands()
{
    editor_window::Services().host = nullptr;
    // Cleared only while it still names this window, so the registration of another main window is
    // left alone.
    if (MainWindow() == &window_)
        program::Services().mainWindow = nullptr;
}

FileCommands* FileCommands::Of(const MotherFrm& window)
{
    return window.findChild<FileCommands*>(QStringLiteral("FileCommands"), Qt::FindDirectChildrenOnly);
}

void FileCommands::New_Mnu_Click()
{
    const int32_t slot = WindowNewFile(0);
    MonkRecord& r = Monks[size_t(slot)];
    // WindowNewFile only returns the slot, so the caller makes it the active one.
    ActiveMonkNo = slot;
    r.MouseMode = 0;
    r.MouseModeTemp = 0;
    DocumentCaptionSet(slot);
}

void FileCommands::Open_Mnu_Click()
{
    CommandScope cmd{QLatin1String(OpenErrorTitle)};
    cmd.Run([&] {
        CommonDialog& d = CommonDialog1();
        d.InitDir = LastWaveDir;
        d.Flags = CommonDialog::FileMustExist | CommonDialog::HideReadOnly;
        d.Filter = QLatin1String(OpenFilter);
        d.DefaultExt = QStringLiteral("wav");
        // Clears any name left by an earlier use of the dialog, so it opens with no file filled
        // in.
        d.FileName.clear();
        d.DialogTitle = QStringLiteral("Select a Wave file to Open");
        if (!d.ShowOpen(&window_))
            return false;
        QString folder, name;
        SplitPath(d.FileName, folder, name);
        OpenPath(d.FileName, folder, name);
        return true;
    });
}

void FileCommands::OpenPath(const QString& full, const QString& folder, const QString& name)
{
    if (!IsAudioFileExt(full)) {
        MsgBox(CannotOpenText(), vbOKOnly);
        return;
    }
    // A result of 0 means no document has this file. Otherwise the window holding it is brought
    // forward, so one file is not edited in two documents.
    if (const int32_t holder = SlotHolding(full)) {
        MsgBox(AlreadyOpenText(name), vbOKOnly);
        DocumentWindowActivate(holder);
        return;
    }
    // An untouched untitled document is reused only if it is the sole slot, so opening a first
    // file leaves no empty window behind. The cheap tests come first and spare the sample scan in
    // IsUntouchedNewWindow when several slots exist.
    const int32_t target = MonkCount == 1 && MonkInUse(1) && IsUntouchedNewWindow(1) ? 1 : WindowNewFile(0);
    ActiveMonkNo = target;
    MonkRecord& r = Monks[size_t(target)];
    r.MouseMode = 0;
    r.MouseModeTemp = 0;
    r.PlayFrom = 0;
    r.PlayTo = 0;
    WindowOpenFile(folder, name, target);
    LastFilesUpdate(full);
}

void FileCommands::FileLastFilesMnu_Click(int16_t Index)
{
    CommandScope cmd{QLatin1String(OpenErrorTitle)};
    cmd.Run([&] {
        const QString path = SettingRead(QStringLiteral("LastFiles"), QString::number(Index), QString());
        // The path comes from saved settings and may be outdated, so a blank entry and a file that
        // has since gone are treated alike.
        if (path.trimmed().isEmpty() || !FileExists(path)) {
            MsgBox(QStringLiteral("File not found"), vbOKOnly);
            return false;
        }
        QString folder, name;
        SplitPath(path, folder, name);
        OpenPath(path, folder, name);
        return true;
    });
}

void FileCommands::OpenDroppedFile(const QString& FileNameFull, int32_t& Effect)
{
    // Set first, so each early return below reports a refused drop.
    Effect = 0;
    CommandScope cmd{QLatin1String(OpenErrorTitle)};
    cmd.Run([&] {
        QString folder, name;
        SplitPath(FileNameFull, folder, name);
        if (name.isEmpty() || !FileExists(FileNameFull) || !IsAudioFileExt(name))
            return false;
        // A drop takes a fresh slot even when an untouched untitled document is open, unlike
        // OpenPath.
        const int32_t slot = WindowNewFile(0);
        Monks[size_t(slot)].MouseMode = 0;
        Monks[size_t(slot)].MouseModeTemp = 0;
        // Files held for playing are released before the load. Both the player and its Dll may be
        // absent.
        if (DsPlay && DsPlay->Dll)
            DsPlay->ReleasePlayingFiles(false);
        Monks[size_t(slot)].PlayFrom = 0;
        Monks[size_t(slot)].PlayTo = 0;
        WindowOpenFile(folder, name, slot);
        LastFilesUpdate(FileNameFull);
        Effect = 1;
        return true;
    });
}

void FileCommands::Close_Mnu_Click()
{
    if (ActiveMonkNo != 0)
        DocumentWindowClose(ActiveMonkNo);
}

// Closing the window sends the Close event handled below, so Exit asks the same questions as the
// window's own close button.
void FileCommands::Exit_Mnu_Click() { window_.close(); }

bool FileCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &window_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Close: {
        if (MotherFrmQueryUnload(window_))
            event->accept();
        else
            event->ignore();
        // The event ends here, so the window's own close handler does not run. Accepting or
        // ignoring it has already decided whether the window closes.
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so this one cast fits both cases.
        auto* e = static_cast<QDragMoveEvent*>(event);
        // Only the presence of URLs is tested while dragging. Whether the file is local, exists
        // and has an audio type is decided at the drop.
        if (e->mimeData()->hasUrls())
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = e->mimeData()->urls();
        int32_t effect = 0;
        // Only the first of several dropped files is opened.
        if (!urls.isEmpty() && urls.constFirst().isLocalFile())
            OpenDroppedFile(urls.constFirst().toLocalFile(), effect);
        if (effect == 1) {
            // Reports a copy even if a move was proposed, so the program the file came from has no
            // reason to remove its original.
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
