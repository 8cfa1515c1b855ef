/*
 * Fills numbered document slots and keeps each slot's record, sample store and window in step.
 * WindowNewFile creates the store and window when no slot is given, then fills the slot with
 * silence. WindowOpenFile needs a slot that already has a store, and turns it into an untitled
 * document if loading fails. Both reset the record with RecordReset and finish with
 * WindowShowDocument, which comes last because it shows the names and lengths set before it. Slot
 * 0 stands for no slot.
 */
#include "program/DocumentSlots.h"

#include "bookmarks/OpenSaveBookClass.h"
#include "document/BookmarkSideFile.h"
#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editor_window/WaveEditor_Frm.h"
#include "formats/OpenSaveClass.h"
#include "platform/Dialogs.h"
#include "platform/WaitCursor.h"
#include "program/ProgramServices.h"
#include "shell/MotherFrm.h"
#include "storage/BlockCarrBuffClass.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <algorithm>

namespace {

const char* const NewFileName = "New.wav";

// Ten seconds of samples with a floor: 44100 gives 441000, while 800 gives 8000 and is raised to
// 10000. Multiplying by a double keeps a high rate from overflowing the integer product.
// IsUntouchedNewWindow compares against the same result.
int32_t NewDocumentLength(int32_t rate) { return std::max(10000, RoundToInt32(rate * 10.0)); }

// The fields an untitled document and a loaded file both start from.
void RecordReset(MonkRecord& r, int32_t viewFrom, int32_t viewLen)
{
    r.ViewLen = viewLen;
    r.ViewFrom = viewFrom;
    r.ViewHistIndex = 0;
    // A reused slot must not step back to another document's selections and views.
    r.ViewLenHist.fill(0);
    r.ViewFromHist.fill(0);
    r.SelFromHist.fill(0);
    r.SelToHist.fill(0);
    r.WavePicWidth = 0;
    r.ViewWholeFile = true;
    r.SelFrom = 0;
    r.SelTo = 0;
    r.SelHistIndex = 0;
    r.ZoomFrom = 0;
    r.ZoomTo = 0;
    r.PlayFrom = 0;
    r.PlayTo = 0;
    r.SelBothChan = true;
    r.XScale = 0;
    r.YScale = 0;
    r.CenterY = 0;
    r.WaveHeight = 0;
    r.BmBaseY = 0;
    r.BmHeight = 0;
    r.SelChan = 0;
    r.MouseMode = 0;
    r.MouseModeTemp = 0;
    r.CursorLineVisible = true;
    r.Mp3ParamsChosen = false;
}

// The window's caption, then its menus, status panel, drawing and view history.
void WindowShowDocument(int32_t slot)
{
    MonkRecord& r = Monks[size_t(slot)];
    WaveEditor_Frm* frm = r.EditorFrm;
    if (!frm)
        return;
    DocumentCaptionSet(slot);
    frm->MainMenuSetAllForThisWindow();
    frm->ShowFormatOnStatusBar();
    frm->Refresh_Wave_View();
    frm->ViewPrevNoteValues();
}

// The frame takes the window's own size plus its title bar and borders, but no more
// than the area shows: below its bottom edge the status panel would be out of sight.
void FitIntoArea(QMdiSubWindow* sub, QSize want)
{
    const QWidget* area = sub->mdiArea() ? sub->mdiArea()->viewport() : nullptr;
    // An area without a size gives nothing to fit into, so the wanted size is used unchanged.
    if (!area || area->width() < 1 || area->height() < 1) {
        sub->resize(want);
        return;
    }
    const QSize room = area->size();
    // The minimum size is applied last and wins over the room. Wanting 900 x 600 in an area of 800
    // x 500 gives 800 x 500, unless the minimum is larger.
    sub->resize(want.boundedTo(room).expandedTo(sub->minimumSize()));
    // Uses the width after the resize. The inner max keeps the upper limit at 0 or more, as
    // std::clamp requires, and a window wider than the area ends up at its left edge.
    const int x = std::clamp(sub->x(), 0, std::max(0, room.width() - sub->width()));
    const int y = std::clamp(sub->y(), 0, std::max(0, room.height() - sub->height()));
    sub->move(x, y);
}

QMdiSubWindow* SubWindowOf(const WaveEditor_Frm* frm)
{
    // A frame shown on its own, outside the document area, has no such parent and gives nullptr.
    return frm ? qobject_cast<QMdiSubWindow*>(frm->parentWidget()) : nullptr;
}

} // namespace

MotherFrm* MainWindow() { return qobject_cast<MotherFrm*>(program::Services().mainWindow.data()); }

void DocumentCaptionSet(int32_t slot)
{
    MonkRecord& r = Monks[size_t(slot)];
    if (!r.EditorFrm)
        return;
    // A "[*]" in a file name is shown as it is, not taken as the changed-mark placeholder.
    QString caption = r.FileName;
    caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    r.EditorFrm->setWindowTitle(caption);
}

bool SameFilePath(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    // A file that does not exist has an empty canonical path. Without the empty test, two
    // different missing files would count as the same one.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

int32_t SlotHolding(const QString& path, int32_t except)
{
    for (int32_t n : MonksInUse()) {
        if (n != except && SameFilePath(Monks[size_t(n)].FilePath, path))
            return n;
    }
    return 0;
}

int32_t WindowNewFile(int32_t MnkNo, int32_t Rate, int32_t Bits, int32_t Channels, int32_t Samples)
{
    int32_t slot = MnkNo;
    // A given slot keeps its window and its FileMemo object, and only the contents below are
    // replaced. Such a slot must therefore have a FileMemo already.
    if (slot == 0) {
        slot = MonkFirstFree();
        if (slot == 0)
            slot = MonkAppend();
        MonkRecord& r = Monks[size_t(slot)];
        r.FileMemo = std::make_shared<FileMemoClass>();
        r.FileMemo->AttachSlot(&r);
        auto* frm = new WaveEditor_Frm;
        r.EditorFrm = frm;
        frm->SetObjectColors();
        frm->ThisMonkNo = slot;
        r.FileMemo->ThisMonkNo = slot;
        // Marked as taken only once the store and window are attached and both know the slot
        // number.
        r.SlotFree = false;
        QMdiSubWindow* sub = nullptr;
        if (MotherFrm* main = MainWindow())
            sub = main->MdiArea()->addSubWindow(frm);
        if (sub) {
            // Read before show, because showing the subwindow may lay the frame out at another
            // size.
            const QSize design = frm->size();
            sub->show();
            // Beside a maximised document the area shows a new one maximised before it
            // has a size of its own, and Restore would give that back: it takes its
            // normal size first.
            const bool maximised = sub->isMaximized();
            if (maximised)
                sub->showNormal();
            // The difference between the two sizes is the title bar and borders. A subwindow of
            // 410 x 330 around a frame of 400 x 300 adds 10 x 30 to the design size.
            FitIntoArea(sub, design + (sub->size() - frm->size()));
            if (maximised)
                sub->showMaximized();
        } else {
            frm->show();
        }
    }

    MonkRecord& r = Monks[size_t(slot)];
    FileMemoClass& memo = *r.FileMemo;
    memo.StorageReset();
    memo.WavFmtFreq = Rate != 0 ? Rate : DefaultSampleRate;
    memo.WavFmtBits = Bits != 0 ? Bits : DefaultBits;
    memo.WavFmtChannel = Channels != 0 ? Channels : DefaultChannels;
    // Uses the rate just stored, so a rate of 0 has already become the default. A negative sample
    // count is treated like 0.
    const int32_t length = Samples > 0 ? Samples : NewDocumentLength(memo.WavFmtFreq);

    RecordReset(r, 1, 0);
    const bool stereo = memo.WavFmtChannel == 2;
    BlockCarrBuffClass left(memo.Store());
    BlockCarrBuffClass right(memo.Store());
    left.ReDimSize(length);
    if (stereo)
        right.ReDimSize(length);
    // Undo is off for this insert alone, so the initial silence does not become a step the user
    // can take back.
    memo.SwitchUndoOff = true;
    memo.WaveDataInsert(1, stereo ? 0 : 1, &left, &right, QString(), false);
    memo.SwitchUndoOff = false;

    r.Bookmarks.Items.clear();
    r.Bookmarks.Count = 0;
    // The length is known only after the insert, which is why RecordReset was given 0. Samples
    // count from 1, and so does the view.
    r.ViewLen = memo.WavWaveINos;
    r.ViewFrom = 1;
    if (r.EditorFrm)
        r.EditorFrm->MouseLinesHide();
    r.FileName = QLatin1String(NewFileName);
    // This is only a proposed place in the last used folder. NeverWritten records that the
    // document has not been saved there.
    r.FilePath = LastWaveDir + QLatin1Char('/') + r.FileName;
    r.NeverWritten = true;
    r.SourceDecoded = false;
    // Cleared after the insert, so that filling the document does not count as an edit.
    // IsUntouchedNewWindow depends on this.
    memo.DataChanged = false;
    r.Bookmarks.Changed = false;
    WindowShowDocument(slot);
    return slot;
}

void BookmarkSideFileLoad(const QString& audioPath, int32_t MnkNo)
{
    QString side = BookmarkSideFileName(audioPath);
    if (!QFileInfo::exists(side))
        side = side.left(side.size() - 5) + QLatin1String("bok");
    if (QFileInfo::exists(side))
        OpenSaveBookClass::LoadTimeLine(side, MnkNo);
}

bool WindowOpenFile(const QString& folder, const QString& fileName, int32_t MnkNo)
{
    // Set before loading, so the untitled document made after a failure also gets its path in this
    // folder.
    LastWaveDir = folder;
    const QString full = folder + QLatin1Char('/') + fileName;
    MonkRecord& r = Monks[size_t(MnkNo)];
    bool loaded = false;
    bool decoded = false;
    {
        WaitCursor wait;
        FileMemoClass& memo = *r.FileMemo;
        OpenSaveClass reader(memo.Store());
        // Three characters are compared in lower case. A two-letter extension therefore brings its
        // dot along: "Song.AU" gives ".au".
        const QString last3 = full.right(3).toLower();
        if (last3 == QLatin1String("wav")) {
            loaded = reader.FileLoadWave(memo, full);
            // The store reads a decoded file from the one the program wrote for it.
            decoded = loaded && memo.OrgRoFileInUse > 0 && memo.Store().OrgFile(memo.OrgRoFileInUse).Owned;
        } else if (last3 == QLatin1String("mp3")) {
            loaded = reader.FileLoadMp3(memo, full);
        } else if (last3 == QLatin1String(".au")) {
            loaded = reader.FileLoadAuSnd(memo, full);
        } else if (last3 == QLatin1String("raw") || last3 == QLatin1String("snd")) {
            loaded = reader.FileLoadRaw(memo, full);
        }
    }

    // An ending that matches none of the branches also arrives here, without any reader having
    // run.
    if (!loaded) {
        WindowNewFile(MnkNo);
        return false;
    }
    r.FileName = fileName;
    r.FilePath = full;
    r.NeverWritten = false;
    r.SourceDecoded = decoded;
    RecordReset(r, 0, 0);
    // Emptied before the side file is read, so bookmarks of the slot's previous document cannot
    // mix with the new ones.
    r.Bookmarks.Clear();
    r.FileMemo->DataChanged = false;
    r.Bookmarks.Changed = false;
    BookmarkSideFileLoad(full, MnkNo);
    WindowShowDocument(MnkNo);
    return true;
}

bool IsUntouchedNewWindow(int32_t MnkNo)
{
    if (!MonkInUse(MnkNo))
        return false;
    const MonkRecord& r = Monks[size_t(MnkNo)];
    FileMemoClass& memo = *r.FileMemo;
    if (memo.WavFmtBits != DefaultBits || memo.WavFmtChannel != DefaultChannels || memo.WavFmtFreq != DefaultSampleRate)
        return false;
    if (r.FileName != QLatin1String(NewFileName))
        return false;
    if (memo.DataChanged || r.Bookmarks.Changed)
        return false;
    const int32_t length = memo.WavWaveINos;
    if (length != NewDocumentLength(DefaultSampleRate))
        return false;
    if (r.SelTo != 0 || r.SelFrom != 0 || r.Bookmarks.Count >= 1)
        return false;
    const bool stereo = memo.WavFmtChannel == 2;
    // The sample scan comes last because it walks the whole document, while the cheaper tests
    // above rule out most candidates. The right channel is read only in stereo.
    for (int32_t i = 1; i <= length; ++i) {
        if (memo.WaveL(i) != 0 || (stereo && memo.WaveR(i) != 0))
            return false;
    }
    return true;
}

bool DocumentWindowClose(int32_t slot)
{
    if (!MonkInUse(slot))
        return true;
    WaveEditor_Frm* frm = Monks[size_t(slot)].EditorFrm;
    if (QMdiSubWindow* sub = SubWindowOf(frm))
        sub->close();
    else if (frm)
        frm->close();
    // The slot, not the result of close(), tells the outcome: a refused close leaves it in use.
    return !MonkInUse(slot);
}

void DocumentWindowActivate(int32_t slot)
{
    if (!MonkInUse(slot))
        return;
    WaveEditor_Frm* frm = Monks[size_t(slot)].EditorFrm;
    if (!frm)
        return;
    if (QMdiSubWindow* sub = SubWindowOf(frm); sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    frm->setFocus();
    frm->MainMenuSetAllForThisWindow();
}
