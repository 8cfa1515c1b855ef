/*
 * Finds documents by slot and carries a command's undo group, wait pointer and progress window
 * through to its end. The group commits only when finish gets true; otherwise its release takes
 * the edits back. Windows are looked up by slot again at each use, because a dialog may have
 * closed them.
 */
#include "editor_window/CommandScope.h"

#include "editor_window/WaveEditor_Frm.h"

#include "document/Monks.h"
#include "platform/Dialogs.h"
#include "platform/WaitCursor.h"
#include "storage/FileMemoClass.h"
#include "storage/Progress.h"
#include "storage/SourceFileWatch.h"
#include "storage/UndoGroup.h"

#include <QApplication>

ActiveDoc DocumentIn(int32_t slot)
{
    if (!MonkInUse(slot))
        return {};
    MonkRecord& rec = Monks[size_t(slot)];
    if (!rec.FileMemo)
        return {};
    return {slot, &rec, rec.FileMemo.get(), rec.EditorFrm};
}

ActiveDoc ActiveDocument() { return DocumentIn(ActiveMonkNo); }

void RedrawDocument(int32_t slot)
{
    if (WaveEditor_Frm* frm = DocumentIn(slot).window)
        frm->Refresh_Wave_View();
}

QWidget* CommandScope::DialogOwner() const
{
    WaveEditor_Frm* frm = DocumentIn(doc_.slot).window;
    return frm ? frm->window() : QApplication::activeWindow();
}

CommandScope::CommandScope(QString errorTitle, int flags, int32_t slot)
    : title_(std::move(errorTitle))
    , doc_(slot < 0 ? ActiveDocument() : DocumentIn(slot))
{
    // A source changed on disk is told before the command reads from it.
    if (doc_.memo)
        SourceFileWatch::Default().Check();
    // Opened only after the source check, so the group spans just the command's own edits.
    if ((flags & EditsSamples) && doc_.memo)
        group_ = std::make_unique<UndoGroup>(*doc_.memo);
}

void CommandScope::Busy()
{
    // Repeated calls keep the first wait pointer.
    if (!wait_)
        wait_ = std::make_unique<WaitCursor>();
}

CommandScope::~CommandScope()
{
    group_.reset(); // not committed: the edits go back
    progress::Hide();
}

void CommandScope::finish(bool done)
{
    if (group_ && done)
        group_->Commit();
    group_.reset();
}

void CommandScope::fail(const std::exception& e)
{
    // The edits go back before the box opens, so anything redrawn behind it shows the restored
    // document.
    group_.reset();
    wait_.reset(); // the box gets the normal pointer
    progress::Hide();
    MsgBox(QString::fromUtf8(e.what()), vbOKOnly, title_);
}
