/*
 * Carries requests from document windows to the program's commands for dropped files, saving on
 * close, bookmarks, playback and band levels. Closing saves meet in SaveLocal, which
 * SaveBookmarksOnClose also uses when the document has no file of its own yet.
 * InstallBookmarkSideFiles sets the callback through which SaveLocal later writes side files, so
 * it has to run before saves that should include them.
 */
#include "program/ProgramEditorHost.h"

#include "bookmarks/BokMrkChosFrm.h"
#include "bookmarks/BookmarkEditDialog.h"
#include "bookmarks/BookmarkCommands.h"
#include "bookmarks/BookmarksServices.h"
#include "bookmarks/OpenSaveBookClass.h"
#include "document/Monks.h"
#include "play_control/PlayControl.h"
#include "audio_io/PlayControlState.h"
#include "program/ProgramServices.h"

#include "effects/BandEngine.h"
#include "program/DocumentSlots.h"
#include "program/FileCommands.h"
#include "program/RecentFiles.h"
#include "program/SaveCommands.h"
#include "program/ProgramMainHost.h"
#include "shell/MotherFrm.h"

#include <QPointer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

ProgramEditorHost& ProgramEditorHost::Instance()
{
    static ProgramEditorHost host;
    return host;
}

void ProgramEditorHost::OpenDroppedFile(const QString& path, int32_t& effect)
{
    // Cleared first, so a drop that finds no main window or no file commands reports 0.
    effect = 0;
    if (MotherFrm* main = MainWindow(); main && FileCommands::Of(*main))
        FileCommands::Of(*main)->OpenDroppedFile(path, effect);
}

bool ProgramEditorHost::SaveOnClose(int32_t slot)
{
    // A local is needed because SaveLocal takes it by reference and sets it to -1 on failure.
    int32_t savInd = 1; // the save dialog always shows
    return SaveLocal(savInd, slot);
}

bool ProgramEditorHost::SaveBookmarksOnClose(const QString& sideFile, int32_t slot)
{
    if (!MonkInUse(slot))
        return false;
    MonkRecord& rec = Monks[size_t(slot)];
    // A document never written has no audio file of its own yet: its side file would
    // land beside (or over) another file's, so the audio is saved with it.
    if (rec.NeverWritten) {
        int32_t savInd = 1;
        return SaveLocal(savInd, slot);
    }
    if (!OpenSaveBookClass::SaveTimeLine(sideFile, slot))
        return false;
    // Reached only once the side file is written; after a failure the bookmarks stay marked as
    // changed.
    rec.Bookmarks.Changed = false;
    return true;
}

void ProgramEditorHost::RecentFilesMenuRebuild() { LastFilesUpdate(QString()); }

bool ProgramEditorHost::EditBookmark(int32_t slot, BookmarkRec& rec)
{
    (void)slot;
    return BookmarkEditDialog(0, rec, MainWindow());
}

int32_t ProgramEditorHost::PlayMonkNo() { return ::PlayMonkNo; }
int32_t ProgramEditorHost::PlayStartPos() { return ::PlayStartPos; }

void ProgramEditorHost::PlayTimeBookmarkKey(int32_t slot, int32_t character, int64_t pos)
{
    BookmarkPlayTimeKey(slot, character, pos, MainWindow());
}

void InstallBookmarkSideFiles(QWidget* window)
{
    program::Services().saveTimeLine = &OpenSaveBookClass::SaveTimeLine;
    // The QPointer turns null when the window is destroyed, so a later call passes no parent
    // instead of a dangling one.
    bookmarks::Services().chooseMerge = [parent = QPointer<QWidget>(window)](const QString& message) {
        return BokMrkChosFrm::Choose(message, parent.data());
    };
}

void ProgramEditorHost::StopPlaybackOf(int32_t slot)
{
    // With the driver off nothing plays, and a stop would only raise its box.
    if (slot == 0 || slot != ::PlayMonkNo || SoundDriverState == 0)
        return;
    // Going through ProgramMainHost turns a std::exception from the stop into a message box, so it
    // doesn't escape into the caller.
    ProgramMainHost::Instance().PlayControl(PlayCmdStop, 0);
    if (MotherFrm* main = MainWindow())
        if (auto* timer = main->findChild<QTimer*>(QStringLiteral("PlayPosTimer")))
            timer->stop();
    // Events keep flowing while the server lets go; no user input meanwhile.
    QElapsedTimer waited;
    waited.start();
    // Runs for the full 400 ms, with no early exit. A pass handles events for up to 20 ms and then
    // sleeps 10 ms, so the wait can end slightly late.
    while (waited.elapsed() < 400) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(10);
    }
}

bool ProgramEditorHost::BandLevels(const std::vector<int16_t>& samples, int32_t bandCount, int32_t rate, int32_t bits,
                                   std::vector<int32_t>& levels)
{
    BandLevelsAnalyse(samples, bandCount, rate, bits, levels);
    return true;
}
