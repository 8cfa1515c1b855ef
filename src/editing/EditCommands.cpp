/*
 * Carries out the copy, cut, delete, trim and undo menu commands. The sample commands share one
 * path: a CommandScope is opened, the command ends if there is no document, and inside Run
 * RangeForCommand settles the range and channels before any sample is touched; the lambda's result
 * says whether the work was done. Copy and cut both go through CopyRange, and cut deletes only
 * after that succeeded. InstallEditingCommands connects the menu entries and stores the main
 * window that UndoOperation reaches through Main.
 */
#include "editing/EditCommands.h"

#include "document/Monks.h"
#include "editing/CopiedNote.h"
#include "editing/PasteCommands.h"
#include "editing/PrivateClipboard.h"
#include "editing/SelectionStep.h"
#include "editor_window/CommandScope.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "platform/WaitCursor.h"
#include "shell/GuideMessages.h"
#include "shell/MotherFrm.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QAction>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// The QPointer becomes null when the main window is destroyed, so its users test it first.
QPointer<MotherFrm>& Main()
{
    static QPointer<MotherFrm> main;
    return main;
}

const char* const CopyTip = "If you want to copy part of the file to a new file use \"Save Selected\" command (under "
                            "File menu / Tool button)";

// The selection step for a range, with the range brought inside the document (a
// selection keeps its numbers when an edit shortens the document). False: nothing
// to do.
bool RangeForCommand(const ActiveDoc& doc, int32_t& from, int32_t& to, int32_t& workChn, const char* name)
{
    if (!SelectionForOperation(from, to, workChn, 2, QLatin1String(name)))
        return false;
    // In a document of 1000 samples a selection 900..1200 shrinks to 900..1000. One of 1100..1200
    // becomes 1100..1000 and is refused by the test below.
    to = std::min(to, doc.memo->WavWaveINos);
    return from >= 1 && from <= to;
}

// Collects from..to and puts it on the private clipboard; false after the
// clipboard's own message.
bool CopyRange(FileMemoClass& memo, int32_t from, int32_t to, int32_t workChn)
{
    // Ownership of the collected blocks stays here; the clipboard gets plain pointers, and the
    // blocks are freed when this function returns.
    std::unique_ptr<BlockCarrBuffClass> left, right;
    memo.WaveCollectData(from, to, workChn, left, right);
    return ClipboardCopyWave(workChn, memo.WavFmtBits, memo.WavFmtFreq, left.get(), right.get());
}

} // namespace

CopiedNoteText CopyNoteText(int32_t from, int32_t to, int32_t rate)
{
    // Both ends are included: 22051..44100 is 22050 samples, which at a rate of 22050 lasts one
    // second.
    const int32_t length = to - from + 1;
    const auto time = [rate](int32_t samples) { return SecondsToTimeText(float(double(samples) / rate)); };
    return {QStringLiteral("Samples: %1 (From %2 to %3)").arg(length).arg(from).arg(to),
            QStringLiteral("Duration: %1 (From %2 to %3)").arg(time(length), time(from), time(to))};
}

CopiedNoteText CutNoteText(int32_t from, int32_t to, int32_t rate)
{
    const int32_t length = to - from + 1;
    // Rounded half to even before it is formatted, so the printed digits follow that rule: 1000
    // samples at 22050 give 0.04535, shown as 0.045.
    const double seconds = RoundDecimalsHalfEven(double(length) / rate, 3);
    return {QStringLiteral("Samples: %1 (%2 to %3)").arg(length).arg(from).arg(to),
            QStringLiteral("Duration: %1 Seconds").arg(QString::number(seconds, 'f', 3))};
}

void Edit_Copy_Mnu_Click()
{
    CommandScope cmd(QStringLiteral("Copy Error"));
    if (!cmd.HasDocument())
        return;
    const ActiveDoc doc = cmd.Doc();
    cmd.Run([&] {
        int32_t from = 0, to = 0, workChn = 0;
        if (!RangeForCommand(doc, from, to, workChn, "Copy"))
            return false;
        // Held in an optional so that the wait cursor can end before a modal note or message
        // opens; if the copy throws, leaving the scope still ends it.
        std::optional<WaitCursor> wait(std::in_place);
        const bool copied = CopyRange(*doc.memo, from, to, workChn);
        wait.reset();
        if (copied) {
            const CopiedNoteText note = CopyNoteText(from, to, doc.memo->WavFmtFreq);
            ShowCopiedNote(note.samples, note.duration);
        } else {
            MsgBox(QStringLiteral("Copying failed"));
        }
        // About one copy in five also shows the tip, whether or not the copy succeeded.
        if (QRandomGenerator::global()->generateDouble() < 0.2)
            UserGuideShow(QLatin1String(CopyTip));
        return copied;
    });
}

void Edit_Cut_Mnu_Click()
{
    CommandScope cmd(QStringLiteral("Cut Error"), CommandScope::EditsSamples);
    if (!cmd.HasDocument())
        return;
    const ActiveDoc doc = cmd.Doc();
    cmd.Run([&] {
        int32_t from = 0, to = 0, workChn = 0;
        if (!RangeForCommand(doc, from, to, workChn, "Cut"))
            return false;
        std::optional<WaitCursor> wait(std::in_place);
        // Leaving here keeps the samples in the document, since nothing has been deleted yet.
        if (!CopyRange(*doc.memo, from, to, workChn)) {
            wait.reset();
            MsgBox(QStringLiteral("Copying failed,\r\nDeleting not done."));
            return false;
        }
        // The deletion takes a start and a count, so 11..20 passes 20 - 11 + 1 = 10.
        doc.memo->WaveDataDelete(from, workChn, to - from + 1, QStringLiteral("Cut"), true);
        wait.reset();
        // Redrawn before the note, which blocks until it is closed; otherwise the window behind it
        // would still show the samples just cut.
        cmd.Redraw();
        // The note gives the positions as they were before the deletion.
        const CopiedNoteText note = CutNoteText(from, to, doc.memo->WavFmtFreq);
        ShowCopiedNote(note.samples, note.duration);
        return true;
    });
}

void Edit_Delete_Mnu_Click()
{
    CommandScope cmd(QStringLiteral("Delete Error"), CommandScope::EditsSamples);
    if (!cmd.HasDocument())
        return;
    const ActiveDoc doc = cmd.Doc();
    cmd.Run([&] {
        int32_t from = 0, to = 0, workChn = 0;
        if (!RangeForCommand(doc, from, to, workChn, "Delete"))
            return false;
        doc.memo->WaveDataDelete(from, workChn, to - from + 1, QStringLiteral("Delete"), true);
        cmd.Redraw();
        return true;
    });
}

void Edit_Trim_Mnu_Click()
{
    CommandScope cmd(QStringLiteral("Trim Error"), CommandScope::EditsSamples);
    if (!cmd.HasDocument())
        return;
    const ActiveDoc doc = cmd.Doc();
    cmd.Run([&] {
        int32_t from = 0, to = 0, workChn = 0;
        if (!RangeForCommand(doc, from, to, workChn, "Trim"))
            return false;
        const int32_t n = doc.memo->WavWaveINos;
        // Tells the tail's deletion whether another one follows: its last argument is !head, so
        // just the final deletion passes true. With 1000 samples and a selection 201..800, the
        // tail removes 200 from 801 and the head 200 from 1, leaving 600.
        const bool head = from > 1;
        // The tail first, so the head's positions still hold; both cuts are one step.
        if (to < n)
            doc.memo->WaveDataDelete(to + 1, workChn, n - to, QStringLiteral("Trim"), !head);
        if (head)
            doc.memo->WaveDataDelete(1, workChn, from - 1, QStringLiteral("Trim"), true);
        // Also reached when the selection covers the whole document and neither deletion ran; the
        // command still counts as done.
        cmd.Redraw();
        return true;
    });
}

// Index is the number of the Undo_Mnu entry: 1 undoes, 2 clears the undo files, 3 switches undo on
// or off, and other values do nothing. Only 1 runs inside a CommandScope and needs an active
// document.
void UndoOperation(int16_t Index)
{
    MotherFrm* main = Main();
    switch (Index) {
    case 1: {
        CommandScope cmd(QStringLiteral("Undo Error"));
        if (!cmd.HasDocument())
            return;
        const ActiveDoc doc = cmd.Doc();
        cmd.Run([&] {
            doc.rec->ViewWholeFile = false;
            doc.memo->Undo();
            if (doc.window)
                doc.window->MainMenuSetAllForThisWindow();
            cmd.Redraw();
            return true;
        });
        break;
    }
    case 2: {
        // The menu entry's enabled state stands for "there is something to clear", so it must be
        // kept up to date; without a main window the answer is no.
        QAction* undo = main ? main->MenuAction(QStringLiteral("Undo_Mnu(1)")) : nullptr;
        if (!undo || !undo->isEnabled()) {
            MsgBox(QStringLiteral("Nothing to clear"));
            return;
        }
        // Clearing goes through the documents of all numbers in use, not just the active one;
        // numbers without a document are skipped.
        for (int32_t n : MonksInUse())
            if (const ActiveDoc doc = DocumentIn(n); doc.slot)
                doc.memo->UndoClearFiles_UserAssisted();
        break;
    }
    case 3:
        // The flag changes first and the check mark is then set from it, so the two agree.
        UndoOptionON = !UndoOptionON;
        if (main)
            main->MenuAction(QStringLiteral("Undo_Mnu(3)"))->setChecked(UndoOptionON);
        if (UndoOptionON) {
            if (const ActiveDoc doc = ActiveDocument(); doc.slot)
                doc.memo->UndoInfoUpdateMenu();
        } else {
            // Switching off resets the undo information of each open document, whereas switching
            // on only refreshes the menu for the active one.
            for (int32_t n : MonksInUse())
                if (const ActiveDoc doc = DocumentIn(n); doc.slot)
                    doc.memo->UndoInfoReset();
        }
        break;
    default: break;
    }
}

void InstallEditingCommands(MotherFrm& main)
{
    // Stored before the commands are wired, so a handler finds the main window from its first
    // call.
    Main() = &main;
    WireCommand(main, QStringLiteral("Edit_Copy_Mnu"), [] { Edit_Copy_Mnu_Click(); });
    WireCommand(main, QStringLiteral("Edit_Cut_Mnu"), [] { Edit_Cut_Mnu_Click(); });
    WireCommand(main, QStringLiteral("Edit_Delete_Mnu"), [] { Edit_Delete_Mnu_Click(); });
    WireCommand(main, QStringLiteral("Edit_Trim_Mnu"), [] { Edit_Trim_Mnu_Click(); });
    WireCommand(main, QStringLiteral("Edit_CopyFile_Mnu"), [] { Edit_CopyFile_Mnu_Click(); });
    WireCommand(main, QStringLiteral("Edit_PasteNew_Mnu"), [] { Edit_PasteNew_Mnu_Click(); });
    // The index is captured by value because the handler runs long after the loop has ended.
    for (int16_t i = 1; i <= 6; ++i)
        WireCommand(main, ControlName("Edit_Paste_Mnu", i), [i] { Edit_Paste_Mnu_Click(i); });
    WireCommand(main, ControlName("Undo_Mnu", 3), [] { UndoOperation(3); });
    // Undo and Clear follow the active document's undo stack (SetUndoMenu).
    for (int16_t i = 1; i <= 2; ++i)
        WireCommand(main, ControlName("Undo_Mnu", i), [i] { UndoOperation(i); }, CommandEnabling::Leave);
    // Sets the first state of the undo entry: an open document supplies its own, otherwise the
    // entry is disabled and its text tells an empty undo list from undo switched off.
    if (const ActiveDoc doc = ActiveDocument(); doc.slot)
        doc.memo->UndoInfoUpdateMenu();
    else
        main.SetUndoMenu(UndoOptionON ? QStringLiteral("Undo [Nothing]") : QStringLiteral("Undo [Off]"), false);
}
