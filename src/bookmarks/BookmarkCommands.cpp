/*
 * Applies bookmark menu commands and play-time keys to a document's bookmark set, sets its Changed
 * flag and repaints the window. Menu handlers act on the active document, while the key handler
 * acts on the slot it is given. The two display commands instead flip the shared flags BmVisible
 * and BmRemarkVis and repaint all open documents. InstallBookmarkCommands stores the main window
 * and wires the actions; the display handlers reach their menu items through that stored pointer.
 * Because the edit dialog runs an event loop, code that opens it checks the slot again afterwards.
 */
#include "bookmarks/BookmarkCommands.h"

#include "bookmarks/BookmarkEditDialog.h"
#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editing/SelectionStep.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "shell/MotherFrm.h"
#include "storage/FileMemoClass.h"

#include <QAction>
#include <QPointer>

#include <utility>

namespace {

// The QPointer turns null when the main window is destroyed, so the display handlers test it
// before they touch a menu item.
QPointer<MotherFrm>& Main()
{
    static QPointer<MotherFrm> main;
    return main;
}

MonkRecord* ActiveRecord() { return MonkInUse(ActiveMonkNo) ? &Monks[size_t(ActiveMonkNo)] : nullptr; }

void Redraw(MonkRecord& rec)
{
    if (rec.EditorFrm)
        rec.EditorFrm->Refresh_Wave_View();
}

// The display flags are shared by all documents, so a repaint of the active window alone would
// leave the others out of date.
void RedrawAll()
{
    for (int32_t slot : MonksInUse())
        Redraw(Monks[size_t(slot)]);
}

// The window's pictures of that name, both channels; absent ones are skipped.
void HidePictures(MonkRecord& rec, const char* name)
{
    if (!rec.EditorFrm)
        return;
    for (int i = 0; i <= 2; ++i)
        if (auto* w = rec.EditorFrm->findChild<QWidget*>(ControlName(name, i)))
            w->hide();
}

} // namespace

void BookmarkAdd(int16_t Index)
{
    MonkRecord* rec = ActiveRecord();
    if (!rec)
        return;
    int32_t mode = 0;
    switch (Index) {
    case 0:
        // Sample positions count from 1, which leaves 0 free to mean that nothing is selected;
        // PlayFrom is read the same way below.
        if (rec->SelFrom == 0) {
            MsgBox(QStringLiteral("No selection found"), vbOKOnly, QStringLiteral("Add BookMark Failed"));
            return;
        }
        // Menu indexes and dialog modes are numbered differently: 0, 1, 2 and 3 become modes 1, 2,
        // 4 and 3.
        mode = 1;
        break;
    case 1:
        mode = 2;
        break;
    case 2:
        if (rec->PlayFrom == 0) {
            MsgBox(QStringLiteral("No play selection exists"), vbOKOnly, QStringLiteral("Add BookMark Failed"));
            return;
        }
        mode = 4;
        break;
    case 3:
        mode = 3;
        break;
    default:
        return;
    }
    BookmarkRec mark;
    mark.Name = NewBookmarkName(rec->Bookmarks);
    mark.Height = 0;
    // The slot number is noted before the dialog opens, since ActiveMonkNo may name another
    // document when it closes. The record is then looked up afresh from this number instead of
    // through rec.
    const int32_t slot = ActiveMonkNo;
    if (!BookmarkEditDialog(mode, mark, Main().data()))
        return;
    // The dialog is modal, but the document may have gone meanwhile.
    if (!MonkInUse(slot))
        return;
    MonkRecord& doc = Monks[size_t(slot)];
    doc.Bookmarks.Append(mark);
    doc.Bookmarks.Changed = true;
    Redraw(doc);
}

void Bookmark_Delete_Mnu_Click(int16_t Index)
{
    MonkRecord* rec = ActiveRecord();
    if (!rec || Index != 0)
        return;
    if (rec->Bookmarks.Count == 0) {
        MsgBox(QStringLiteral("No bookmark exists"), vbOKOnly, QStringLiteral("Delete bookmark failed"));
        return;
    }
    int32_t from = 0, to = 0, workChn = 0;
    if (!SelectionForOperation(from, to, workChn, 2, QStringLiteral("Copy")))
        return;
    const auto inside = [from, to](int32_t p) { return p >= from && p <= to; };
    BookmarkSet kept;
    for (const BookmarkRec& b : rec->Bookmarks.Items) {
        // A flag (type 1) is judged by MarkFrom alone, but a range (type 2) must have both ends
        // inside. With 100..200 selected, the range 120..180 goes and 150..250 stays. A bookmark
        // of another type is kept.
        const bool goes = (b.MarkType == 1 && inside(b.MarkFrom))
                          || (b.MarkType == 2 && inside(b.MarkFrom) && inside(b.MarkTo));
        if (!goes)
            kept.Append(b);
    }
    // Equal counts mean nothing matched; returning here leaves the old set with its Current and
    // Changed values.
    if (kept.Count == rec->Bookmarks.Count) {
        MsgBox(QStringLiteral("No bookmark found with in the selection"), vbOKOnly,
               QStringLiteral("Delete bookmark failed"));
        return;
    }
    // Removal renumbers the bookmarks that follow, so the old current number could point at a
    // different one.
    kept.Current = 0;
    kept.Changed = true;
    rec->Bookmarks = std::move(kept);
    Redraw(*rec);
}

void Bookmark_Show_Mnu_Click()
{
    BmVisible = !BmVisible;
    if (MotherFrm* main = Main()) {
        // The tick follows the flag, and the remark item can be used only while bookmarks are
        // shown.
        main->MenuAction(QStringLiteral("Bookmark_Show_Mnu"))->setChecked(BmVisible);
        main->MenuAction(QStringLiteral("Bookmark_ShowRem_Mnu"))->setEnabled(BmVisible);
    }
    RedrawAll();
}

void Bookmark_ShowRem_Mnu_Click()
{
    BmRemarkVis = !BmRemarkVis;
    if (MotherFrm* main = Main())
        main->MenuAction(QStringLiteral("Bookmark_ShowRem_Mnu"))->setChecked(BmRemarkVis);
    RedrawAll();
}

void BookmrkHeightPopMnu_Click(int16_t Index)
{
    MonkRecord* rec = ActiveRecord();
    if (!rec)
        return;
    // A height can be set only when the document has samples and a bookmark is current. Index 7
    // stores height 70.
    if (rec->FileMemo && rec->FileMemo->WavWaveINos != 0 && rec->Bookmarks.CurrentValid()) {
        rec->Bookmarks.Item(rec->Bookmarks.Current).Height = Index * 10;
        rec->Bookmarks.Changed = true;
        HidePictures(*rec, "BmToolBarPic");
        Redraw(*rec);
    } else {
        HidePictures(*rec, "BookMrkSqrPic");
    }
}

void BookmarkPlayTimeKey(int32_t slot, int32_t character, int64_t pos, QWidget* parent)
{
    if (!MonkInUse(slot))
        return;
    MonkRecord& rec = Monks[size_t(slot)];
    BookmarkSet& set = rec.Bookmarks;
    const int32_t p = BookmarkEndWithin(pos, rec.FileMemo ? rec.FileMemo->WavWaveINos : 0);
    const QString crlf = QStringLiteral("\r\n");
    const auto appendFlag = [&set, p](const QString& remark) {
        BookmarkRec mark;
        mark.Name = NewBookmarkName(set);
        mark.Remark = remark;
        mark.MarkType = 1;
        mark.MarkFrom = p;
        mark.MarkTo = 0;
        mark.MarkFloating = 0;
        mark.Height = 0;
        mark.Color = 0;
        set.Append(mark);
    };
    // Keeps MarkFrom at or below MarkTo. If [ is pressed at 9000 for the range 5000..8000, the
    // start passes the end and the swap gives 8000..9000.
    const auto swapIfReversed = [](BookmarkRec& b) {
        if (b.MarkTo < b.MarkFrom)
            std::swap(b.MarkFrom, b.MarkTo);
    };

    switch (character) {
    case '\\':
    case '_':
        if (set.Count > 0 && set.Item(set.Count).MarkType == 1) {
            BookmarkRec& last = set.Item(set.Count);
            last.Remark = QStringLiteral("Hot keys \\\\");
            last.MarkTo = p;
            last.MarkType = 2;
            swapIfReversed(last);
        } else {
            appendFlag(QStringLiteral("Hot key \\"));
        }
        break;
    case '*':
    case '-':
        appendFlag(QStringLiteral("Hot key <"));
        break;
    case '[':
    case '(': {
        if (set.Count == 0) {
            MsgBox(QStringLiteral("First add a bookmark with \\ _ - or *") + crlf
                   + QStringLiteral("after that you can adjust its start - with [ or ("));
            return;
        }
        BookmarkRec& last = set.Item(set.Count);
        last.Remark = QStringLiteral("Hot keys [\\]");
        last.MarkFrom = p;
        // A flag has no length, so both ends move together; a range moves its start and may need
        // the swap.
        if (last.MarkType == 1)
            last.MarkTo = last.MarkFrom;
        else if (last.MarkType == 2)
            swapIfReversed(last);
        break;
    }
    case ']':
    case ')': {
        if (set.Count == 0) {
            MsgBox(QStringLiteral("First add a bookmark with \\ _ - or *") + crlf
                   + QStringLiteral("after that you can adjust its end - with ] or )"));
            return;
        }
        BookmarkRec& last = set.Item(set.Count);
        last.Remark = QStringLiteral("Hot keys [\\]");
        last.MarkTo = p;
        // An end key turns a flag into a range, since it now has an end of its own.
        last.MarkType = 2;
        swapIfReversed(last);
        break;
    }
    case '=': {
        if (set.Count == 0) {
            MsgBox(QStringLiteral("No bookmark to rename") + crlf
                   + QStringLiteral("If you add bookmark with keys \\ _ - * [  ] (  ) while playing,") + crlf
                   + QStringLiteral("that you can rename with = key while playing"));
            return;
        }
        // The dialog edits a copy, which is written back only if the slot is still in use and the
        // count is unchanged; otherwise number count might be another bookmark.
        BookmarkRec copy = set.Item(set.Count);
        const int32_t count = set.Count;
        if (BookmarkEditDialog(0, copy, parent) && MonkInUse(slot) && rec.Bookmarks.Count == count) {
            rec.Bookmarks.Item(count) = copy;
            rec.Bookmarks.Changed = true;
        }
        // A document closed during the dialog must not be repainted, so this test comes before
        // Redraw, whether or not the edit was accepted.
        if (!MonkInUse(slot))
            return;
        Redraw(rec);
        return;
    }
    case 8:
        if (set.Count == 0) {
            MsgBox(QStringLiteral("No bookmark to delete") + crlf
                   + QStringLiteral("If you add bookmark with keys \\ _ - * [  ] while playing,") + crlf
                   + QStringLiteral("that you can delete with backspace while playing"));
            return;
        }
        // Backspace goes back one step at a time: a range first shrinks to a flag at its start,
        // and the next Backspace removes that flag.
        if (BookmarkRec& last = set.Item(set.Count); last.MarkType == 2) {
            last.Remark = QStringLiteral("Hot keys \\\\");
            last.MarkType = 1;
            last.MarkTo = last.MarkFrom;
        } else {
            set.Remove(set.Count);
        }
        break;
    default:
        return;
    }
    // Unlike the original keys these mark the list changed, so closing asks about it.
    set.Changed = true;
    Redraw(rec);
}

void InstallBookmarkCommands(MotherFrm& main)
{
    Main() = &main;
    // The lambda captures i by value, so each action keeps its own index after the loop ends.
    for (int16_t i = 0; i <= 3; ++i)
        WireCommand(main, ControlName("Bookmark_Add_Mnu", i), [i] { BookmarkAdd(i); });
    WireCommand(main, ControlName("Bookmark_Delete_Mnu", 0), [] { Bookmark_Delete_Mnu_Click(0); });
    WireCommand(main, QStringLiteral("Bookmark_Show_Mnu"), [] { Bookmark_Show_Mnu_Click(); });
    WireCommand(main, QStringLiteral("Bookmark_ShowRem_Mnu"), [] { Bookmark_ShowRem_Mnu_Click(); });
    // The menu items start from the flags' present values, so ticks and display agree before the
    // first click.
    main.MenuAction(QStringLiteral("Bookmark_Show_Mnu"))->setChecked(BmVisible);
    main.MenuAction(QStringLiteral("Bookmark_ShowRem_Mnu"))->setEnabled(BmVisible);
    main.MenuAction(QStringLiteral("Bookmark_ShowRem_Mnu"))->setChecked(BmRemarkVis);
    for (int16_t i = 1; i <= 10; ++i)
        WireCommand(main, ControlName("BookmrkHeightPopMnu", i), [i] { BookmrkHeightPopMnu_Click(i); });
}
