// Closing a document window, files dropped on it, and the mouse events of its
// channel pictures and status panel handed to their handlers.

#include "editor_window/WaveEditor_Frm.h"

#include "document/BookmarkSideFile.h"
#include "document/Monks.h"
#include "editor_window/EditorWindowHost.h"
#include "editor_window/MouseModes.h"
#include "editor_window/PicturePane.h"
#include "editor_window/TimeRuler.h"
#include "platform/Dialogs.h"
#include "storage/FileMemoClass.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QFrame>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

// The slot is released before the host hears of the close, so Closed already finds it free. A
// refused close changes neither the slot nor the window.
void WaveEditor_Frm::closeEvent(QCloseEvent* e)
{
    if (!QueryClose()) {
        e->ignore();
        return;
    }
    ReleaseSlot();
    e->accept();
    EditorHost().Closed(ThisMonkNo);
}

// Returns false when the window must stay open: on Cancel, or when a save the user asked for did
// not happen. Playback is stopped before the questions and stays stopped even if the user cancels.
bool WaveEditor_Frm::QueryClose()
{
    EditorHost().StopPlaybackOf(ThisMonkNo);
    MonkRecord& rec = Rec();
    const QString crlf = QStringLiteral("\r\n");
    if (rec.FileMemo && rec.FileMemo->DataChanged) {
        const int answer = MsgBox(QStringLiteral("The file ") + rec.FileName + QStringLiteral(" is changed.") + crlf
                                      + QStringLiteral("Do you want to save it?"),
                                  vbYesNoCancel);
        if (answer == vbCancel)
            return false;
        if (answer == vbYes) {
            // The document being closed need not be the active one, so it is made active before
            // the save.
            ActiveMonkNo = ThisMonkNo;
            // A save that did not happen keeps the document and its changes.
            if (!EditorHost().SaveOnClose(ThisMonkNo))
                return false;
        }
        // Reached on No and after a successful save. The bookmark question below is therefore
        // asked only when the sound data is unchanged.
        return true;
    }
    if (rec.Bookmarks.Changed) {
        const int answer = MsgBox(QStringLiteral("Bookmarks of the current file is changed.") + crlf
                                      + QStringLiteral("Do you want to save it?"),
                                  vbYesNoCancel);
        if (answer == vbCancel)
            return false;
        if (answer == vbYes) {
            const QString sideFile = BookmarkSideFileName(rec.FilePath);
            if (!EditorHost().SaveBookmarksOnClose(sideFile, ThisMonkNo))
                return false;
        }
    }
    return true;
}

// Gives the document slot back. The timers stop first, so that no further tick works on a record
// without its store.
void WaveEditor_Frm::ReleaseSlot()
{
    for (QTimer* t : {ui_.drawBtnEnblTimer, ui_.freqDispTimer, ui_.dispDynEqGrpWaitTimer, ui_.mouseMoveWaitTimer})
        t->stop();
    MonkRecord& rec = Rec();
    // The store is reset while the record still holds it; after the next step the record can't
    // reach it any more.
    if (rec.FileMemo)
        rec.FileMemo->StorageReset();
    rec.FileMemo.reset();
    rec.EditorFrm = nullptr;
    rec.SlotFree = true;

    // Brought into range before it is used as a slot number. If another open document is active it
    // stays so; otherwise the nearest slot in use takes over.
    if (ActiveMonkNo > MonkCount)
        ActiveMonkNo = MonkCount;
    if (!MonkInUse(ActiveMonkNo))
        ActiveMonkNo = MonkNearestInUse(ActiveMonkNo);
}

void WaveEditor_Frm::dragEnterEvent(QDragEnterEvent* e)
{
    // Unless the enter event is accepted, Qt sends no move or drop events for the drag. Whether
    // the URL is a local file is checked only at the drop.
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void WaveEditor_Frm::dragMoveEvent(QDragMoveEvent* e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void WaveEditor_Frm::dropEvent(QDropEvent* e) { FilesDropped(e); }

void WaveEditor_Frm::FilesDropped(QDropEvent* e)
{
    const QList<QUrl> urls = e->mimeData()->urls();
    // Only the first of several dropped files is opened, and a first URL that is not a local file
    // ends the drop with nothing opened.
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    // The host reports through effect whether it took the file: 1 answers the drag source with a
    // copy, anything else, including an untouched 0, with no action.
    int32_t effect = 0;
    EditorHost().OpenDroppedFile(urls.first().toLocalFile(), effect);
    e->setDropAction(effect == 1 ? Qt::CopyAction : Qt::IgnoreAction);
    e->accept();
}

// Returning true keeps the event from the watched control. For mouse events on a channel picture,
// the handler's own result decides this.
bool WaveEditor_Frm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == ui_.wavePic[1] || watched == ui_.wavePic[2]) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            return mouseModes_->PictureMouseEvent(watched == ui_.wavePic[1] ? 1 : 2, static_cast<QMouseEvent*>(e));
        // The pictures accept drops themselves, so a drag over them never reaches the window's own
        // handlers unless it is passed on here.
        case QEvent::DragEnter:
            dragEnterEvent(static_cast<QDragEnterEvent*>(e));
            return true;
        case QEvent::DragMove:
            dragMoveEvent(static_cast<QDragMoveEvent*>(e));
            return true;
        case QEvent::Drop:
            FilesDropped(static_cast<QDropEvent*>(e));
            return true;
        default:
            break;
        }
    }
    // A mouse event the ruler does not take goes on to the default handling below.
    if (watched == ui_.scalePic && dynamic_cast<QMouseEvent*>(e) && timeRuler_->MouseEvent(static_cast<QMouseEvent*>(e)))
        return true;
    // Only over the panel itself: its labels keep their own hints.
    if (watched == ui_.bottomFrame && e->type() == QEvent::MouseMove
        && !ui_.bottomFrame->childAt(static_cast<QMouseEvent*>(e)->position().toPoint()))
        mouseModes_->Bottom_Frame_MouseMove();
    return QWidget::eventFilter(watched, e);
}

void WaveEditor_Frm::mouseMoveEvent(QMouseEvent* e)
{
    // Moves a control passes on arrive here too; only those over the background count.
    if (!childAt(e->position().toPoint()))
        mouseModes_->Form_MouseMove();
    QWidget::mouseMoveEvent(e);
}
