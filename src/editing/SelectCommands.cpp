/*
 * Carries out the commands of the Select menu on the active document, which each command looks up
 * afresh when it runs. The commands either hand the work to the document's window or write the
 * selection, channel or mouse mode into its record, and those that change what is shown then have
 * the window redraw. SelectRange is the shared route for the view and the play range;
 * BookmarkSelect writes its range itself, because it must leave the mouse modes alone.
 * InstallSelectCommands ties the functions to the menu actions.
 */
#include "editing/SelectCommands.h"

#include "document/MonkRecord.h"
#include "editing/EditingServices.h"
#include "editor_window/CommandScope.h"
#include "editor_window/MouseModes.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "shell/GuideMessages.h"
#include "shell/MotherFrm.h"

#include <QAction>
#include <QRandomGenerator>

namespace {

// generateDouble lies in 0 up to but not including 1, so a chance of 0 never shows the tip, 1
// always does, and 0.05 does about once in twenty calls.
void OfferTip(double chance, const char* tip)
{
    if (QRandomGenerator::global()->generateDouble() < chance)
        UserGuideShow(QString::fromUtf8(tip));
}

void SetMouseMode(int32_t mode)
{
    // Only the record changes and nothing is redrawn, so a document slot is enough here; the
    // window is not needed.
    const ActiveDoc doc = ActiveDocument();
    if (!doc.slot)
        return;
    doc.rec->MouseModeTemp = 0;
    doc.rec->MouseMode = mode;
}

// Makes from..to the selection, as the mouse would in select mode.
void SelectRange(const ActiveDoc& doc, int32_t from, int32_t to)
{
    // The record is filled in before the window calls, so that they work from the new range.
    // Callers must have checked doc.window, which is used here without a test.
    MonkRecord& rec = *doc.rec;
    rec.SelFrom = from;
    rec.SelTo = to;
    rec.MouseMode = MouseSelect;
    rec.MouseModeTemp = 0;
    doc.window->ResetMousePtrIcon();
    doc.window->SelectPrevNoteValues();
    doc.window->Refresh_Wave_View();
}

void SelectReset()
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.window)
        return;
    doc.window->ClearSelection();
    OfferTip(0.05, "Instead of this menu, you can also use \"Esc\" key to clear any previous selection.");
}

void SelectPrevious()
{
    if (WaveEditor_Frm* frm = ActiveDocument().window)
        frm->SelectPrevious();
}

void SelectAll()
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.window)
        return;
    doc.window->SelectAllSub();
    OfferTip(0.1, "You can also double click on the waveform screen to select all");
}

// With ViewFrom 1001 and ViewLen 500 the selection becomes 1001..1500. The sum is taken in 64 bits
// because ViewFrom + ViewLen can pass the 32-bit limit before the 1 comes off.
void SelectView()
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.window)
        return;
    // Both ends are included, so the last sample shown is ViewFrom + ViewLen - 1.
    SelectRange(doc, doc.rec->ViewFrom, int32_t(int64_t(doc.rec->ViewFrom) + doc.rec->ViewLen - 1));
}

void SelectPlay()
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.window)
        return;
    // Positions count from 1, so 0 is free to mean that there is no play range.
    if (doc.rec->PlayFrom == 0) {
        MsgBox(QStringLiteral("No play selection exists\r\nMake a selection on the scale to play,\r\nthat can be "
                              "transfered to waveform selection with this command"));
        return;
    }
    SelectRange(doc, doc.rec->PlayFrom, doc.rec->PlayTo);
}

// item has already toggled its check mark: checked now means it was not before.
void SelectBoth(QAction* item)
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.window) {
        // With no document to apply it to, the toggle is taken back and the check mark stands as
        // before the click.
        item->setChecked(!item->isChecked());
        return;
    }
    // On a stereo document this flag makes SelectionForOperation return channel 0 (both); when it
    // is off, SelChan decides.
    doc.rec->SelBothChan = item->isChecked();
    doc.window->MainMenuSetForSelSingleOrBothChan();
    doc.window->Refresh_Wave_View();
}

void SelectOther()
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.window)
        return;
    // Swaps 1 and 2; a value other than 1 goes to 1.
    doc.rec->SelChan = doc.rec->SelChan == 1 ? 2 : 1;
    doc.window->MainMenuSetForSelSingleOrBothChan();
    doc.window->Refresh_Wave_View();
}

} // namespace

void BookmarkSelect()
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.window)
        return;
    // A reference and not a copy, so the check after the chooser sees the count as it is by then.
    const BookmarkSet& marks = doc.rec->Bookmarks;
    BookmarkChooser* chooser = editing::Services().bookmarkChooser;
    if (marks.Count == 0 || !chooser) {
        MsgBox(QStringLiteral("No bookmark exists"), vbOKOnly, QStringLiteral("Select bookmark failed"));
        return;
    }
    // The chooser counts from 0 and the bookmarks from 1. Its -1 for no choice becomes 0 and fails
    // the range check below.
    const int32_t n = chooser->ChooseBookmark(doc.slot) + 1;
    // The chooser is modal: the document may have lost bookmarks meanwhile.
    if (n < 1 || n > marks.Count)
        return;
    const BookmarkRec& mark = marks.Item(n);
    MonkRecord& rec = *doc.rec;
    rec.SelFrom = mark.MarkFrom;
    // Type 1 is a point bookmark: both ends get MarkFrom and MarkTo is not looked at.
    rec.SelTo = mark.MarkType == 1 ? mark.MarkFrom : mark.MarkTo;
    doc.window->SelectPrevNoteValues();
    doc.window->Refresh_Wave_View();
}

void InstallSelectCommands(MotherFrm& main)
{
    WireCommand(main, QStringLiteral("SelectReset_Mnu"), [] { SelectReset(); });
    // Being static, the array can be used in the lambda without a capture; only the index is
    // copied into each handler.
    static constexpr int32_t modes[] = {MouseSelect, MouseSelectStart, MouseSelectEnd};
    for (int i = 0; i <= 2; ++i)
        WireCommand(main, ControlName("SelectMouse_Mnu", i), [i] { SetMouseMode(modes[i]); });
    WireCommand(main, QStringLiteral("SelectPrev_Mnu"), [] { SelectPrevious(); });
    WireCommand(main, QStringLiteral("SelectAll_Mnu"), [] { SelectAll(); });
    WireCommand(main, QStringLiteral("SelectView_Mnu"), [] { SelectView(); });
    WireCommand(main, QStringLiteral("SelectPlay_Mnu"), [] { SelectPlay(); });
    WireCommand(main, QStringLiteral("SelectBookmark_Mnu"), [] { BookmarkSelect(); });
    // The handler needs the action itself, since SelectBoth reads the new state from its check
    // mark.
    QAction* both = main.MenuAction(QStringLiteral("SelectBoth_Mnu"));
    WireCommand(main, QStringLiteral("SelectBoth_Mnu"), [both] { SelectBoth(both); });
    WireCommand(main, QStringLiteral("SelectOther_Mnu"), [] { SelectOther(); });
    main.MenuAction(QStringLiteral("QTBoxMnu"))->setEnabled(false);
}
