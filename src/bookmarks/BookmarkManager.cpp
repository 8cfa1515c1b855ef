/*
 * Runs the bookmark window over a document's list, either to manage it or to pick one bookmark to
 * view or delete. Picking goes through ChooseFrom, which the Select menu's chooser shares. List
 * rows count from 0 and bookmark numbers from 1, so ChooseOne converts between them and uses 0 for
 * no choice. InstallBookmarkManager stores the main window that owns these dialogs.
 */
#include "bookmarks/BookmarkManager.h"

#include "bookmarks/BokMrkFrm.h"
#include "document/MonkRecord.h"
#include "editing/EditingServices.h"
#include "editing/SelectCommands.h"
#include "editor_window/CommandScope.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "shell/MotherFrm.h"

#include <QAction>
#include <QPointer>

#include <algorithm>
#include <climits>

namespace {

QPointer<MotherFrm>& Owner()
{
    static QPointer<MotherFrm> owner;
    return owner;
}

// The chosen list position after OK (0 is bookmark 1), else -1; the window is gone
// when this returns.
int32_t ChooseFrom(int32_t slot)
{
    BokMrkFrm form(Owner().data(), slot);
    form.DowhatMode = 2;
    form.FillUpForm();
    form.exec();
    return form.OkClicked ? form.SelectedRow() : -1;
}

// Adapts ChooseFrom to the interface the editing services call; it passes on the 0-based row, or
// -1 for no choice.
class WindowChooser final : public BookmarkChooser {
public:
    int32_t ChooseBookmark(int32_t slot) override { return ChooseFrom(slot); }
};

WindowChooser& Chooser()
{
    static WindowChooser chooser;
    return chooser;
}

// The active document's window and bookmark number n chosen from its list; 0 when
// there is none to act on (after the message title when it has no bookmarks).
int32_t ChooseOne(const ActiveDoc& doc, const QString& failTitle)
{
    if (doc.rec->Bookmarks.Count == 0) {
        MsgBox(QStringLiteral("No bookmark exists"), vbOKOnly, failTitle);
        return 0;
    }
    // Adding 1 turns row 0 into bookmark 1 and the -1 of a cancelled window into 0.
    const int32_t n = ChooseFrom(doc.slot) + 1;
    // The window is modal: the set may have changed meanwhile.
    return n >= 1 && n <= doc.rec->Bookmarks.Count ? n : 0;
}

} // namespace

void BookmarkManage()
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.window)
        return;
    {
        BokMrkFrm form(Owner().data(), doc.slot);
        form.DowhatMode = 1;
        form.FillUpForm();
        form.exec();
    }
    // The window is looked up again by slot, because the document may have closed while the form
    // was open.
    if (WaveEditor_Frm* frm = DocumentIn(doc.slot).window)
        frm->Refresh_Wave_View();
}

void Bookmark_Goto_Mnu_Click()
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.window)
        return;
    const int32_t n = ChooseOne(doc, QStringLiteral("Go to bookmark failed"));
    if (n == 0)
        return;
    const BookmarkRec& b = doc.rec->Bookmarks.Item(n);
    MonkRecord& rec = *doc.rec;
    // A flag moves only the view's start and keeps its length. A range also sets the length:
    // 500..799 shows 300 samples. The 64-bit subtraction avoids overflow, and the clamp gives a
    // reversed range a length of 1.
    rec.ViewFrom = b.MarkFrom;
    if (b.MarkType == 2)
        rec.ViewLen = int32_t(std::clamp<int64_t>(int64_t(b.MarkTo) - b.MarkFrom + 1, 1, INT32_MAX));
    rec.ViewWholeFile = false;
    doc.window->ViewPrevNoteValues();
    doc.window->Refresh_Wave_View();
}

void Bookmark_DeleteOne_Click()
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.window)
        return;
    const int32_t n = ChooseOne(doc, QStringLiteral("Delete bookmark failed"));
    if (n == 0)
        return;
    doc.rec->Bookmarks.Remove(n);
    doc.rec->Bookmarks.Changed = true;
    doc.window->Refresh_Wave_View();
}

void InstallBookmarkManager(MotherFrm& main)
{
    Owner() = &main;
    WireCommand(main, QStringLiteral("Bookmark_Manage_Mnu"), [] { BookmarkManage(); });
    WireCommand(main, QStringLiteral("Bookmark_Goto_Mnu"), [] { Bookmark_Goto_Mnu_Click(); });
    WireCommand(main, ControlName("Bookmark_Delete_Mnu", 1), [] { Bookmark_DeleteOne_Click(); });
    // The services keep a plain pointer, which stays valid because the chooser is a static object.
    editing::Services().bookmarkChooser = &Chooser();
}
