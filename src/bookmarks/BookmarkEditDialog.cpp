/*
 * Fills the bookmark window from a record, runs it modally and copies the result back after OK.
 * The mode decides where the positions come from and which source options can be chosen. The
 * record doubles as input and output: the add modes write their proposal into it before the window
 * opens. Positions are fitted to the active document's length both before showing a proposal and
 * when storing.
 */
#include "bookmarks/BookmarkEditDialog.h"

#include "bookmarks/BokMrkEdtFrm.h"
#include "document/Monks.h"
#include "platform/Dialogs.h"
#include "shell/ObjColors.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <algorithm>
#include <tuple>

namespace {

// The tuple holds references, so comparing two of them compares the records field by field. A
// field left out here would not count as a change in edit mode.
auto Fields(const BookmarkRec& r)
{
    return std::tie(r.Name, r.Remark, r.Color, r.Height, r.MarkType, r.MarkFloating, r.MarkFrom, r.MarkTo);
}

} // namespace

bool BookmarkEditDialog(int32_t Mode, BookmarkRec& rec, QWidget* parent)
{
    // An empty record stands in when no document is active, so the reads below need no null test.
    const MonkRecord none;
    const MonkRecord& doc = MonkInUse(ActiveMonkNo) ? Monks[size_t(ActiveMonkNo)] : none;
    const bool hasSelection = doc.SelFrom != 0 && doc.SelTo != 0;
    // A bookmark past the end is one no part can be saved from.
    const int64_t length = doc.FileMemo ? doc.FileMemo->WavWaveINos : 0;

    if (Mode == 1 && !hasSelection) {
        MsgBox(QStringLiteral("No selection found to add Bookmark"));
        return false;
    }

    BokMrkEdtFrm frm(parent);
    frm.SrcOption[1]->setEnabled(true);
    if (Mode == 0) {
        frm.setWindowTitle(QStringLiteral(" Edit Bookmark"));
        frm.SrcOption[3]->setChecked(true);
        frm.SrcOption[1]->setEnabled(hasSelection);
    } else {
        frm.setWindowTitle(QStringLiteral(" Add New Bookmark"));
        if (rec.Name.isEmpty())
            rec.Name = QStringLiteral("New");
        // The add modes overwrite the colour and height the caller passed, such as the 0 height
        // from BookmarkAdd.
        rec.Color = ObjColors[12];
        rec.Height = 50;
    }
    if (Mode >= 1 && Mode <= 4) {
        const int source = Mode == 1 ? 1 : Mode == 2 ? 2 : Mode == 3 ? 3 : 4;
        frm.SrcOption[size_t(source)]->setChecked(true);
        // The caller has already picked the source, so the other options are locked; mode 3 leaves
        // them open.
        if (Mode != 3)
            for (int i = 1; i <= 4; ++i)
                frm.SrcOption[size_t(i)]->setEnabled(i == source);
        switch (Mode) {
        case 1:
            rec.MarkFrom = doc.SelFrom;
            rec.MarkTo = doc.SelTo;
            // A selection of a single sample becomes a flag rather than a range.
            rec.MarkType = rec.MarkFrom == rec.MarkTo ? 1 : 2;
            break;
        case 2:
            rec.MarkFrom = doc.ViewFrom;
            // Both ends are included, hence the minus 1: a view from 101 with length 50 ends at
            // 150. Adding in double keeps the sum from overflowing 32 bits.
            rec.MarkTo = RoundToInt32(double(doc.ViewFrom) + doc.ViewLen - 1);
            rec.MarkType = 2;
            break;
        case 3:
            rec.MarkFrom = doc.ViewFrom;
            rec.MarkTo = RoundToInt32(double(doc.ViewFrom) + doc.ViewLen);
            rec.MarkType = 2;
            break;
        default:
            rec.MarkFrom = doc.PlayFrom;
            rec.MarkTo = doc.PlayTo;
            rec.MarkType = 2;
            break;
        }
        rec.KeepWithin(length);
    }

    frm.NameTxt->setText(rec.Name);
    frm.RemarkTxt->setPlainText(rec.Remark);
    // Qt hands the text back with plain line feeds, so this reading, not rec.Remark, is what the
    // typed text must be compared with.
    const QString remarkShown = frm.RemarkTxt->toPlainText();
    frm.SetButtonColor(rec.Color);
    // Heights map to list entries in steps of ten: 50 selects entry 5 at index 4, and 0 is raised
    // to entry 1. A height of 55 rounds to entry 6, so OK stores 60.
    const double item = std::clamp(RoundHalfEven(double(rec.Height) / 10.0), 1.0, 10.0);
    frm.HeightCmb->setCurrentIndex(int(item) - 1);
    // A stored type other than 1 or 2 leaves the design choice.
    if (rec.MarkType == 1 || rec.MarkType == 2)
        frm.TypOption[size_t(rec.MarkType)]->setChecked(true);
    frm.PosOption[rec.MarkFloating == 1 ? 2 : 1]->setChecked(true);
    frm.PositionFrom = frm.PositionFromBak = rec.MarkFrom;
    frm.PositionTo = frm.PositionToBak = rec.MarkTo;
    frm.UpdateFromTo();

    frm.exec();

    if (!frm.OkClicked)
        return false;
    const BookmarkRec before = rec;
    rec.Name = frm.NameTxt->text();
    // The box shows lines split by line feeds; the record keeps CR LF, and an
    // untouched remark keeps its own line ends.
    if (const QString typed = frm.RemarkTxt->toPlainText(); typed != remarkShown)
        rec.Remark = QString(typed).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    rec.Color = frm.ButtonColor();
    rec.Height = (frm.HeightCmb->currentIndex() + 1) * 10;
    const bool flag = frm.TypOption[1]->isChecked();
    rec.MarkType = flag ? 1 : 2;
    rec.MarkFloating = frm.PosOption[2]->isChecked() ? 1 : 0;
    rec.MarkFrom = BookmarkEndWithin(frm.PositionFrom, length);
    // A flag is stored with equal ends, the form LoadTimeLine recognises as type 1.
    rec.MarkTo = flag ? rec.MarkFrom : BookmarkEndWithin(frm.PositionTo, length);
    return Mode != 0 || Fields(rec) != Fields(before);
}
