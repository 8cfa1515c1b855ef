/*
 * Lets the user type one number of the selection or the view and applies it to the record. Both
 * entry methods work out the present value, have AskValue show it in the modal dialog, and check
 * the answer against the document's length as a double before narrowing it. An accepted value is
 * stored, noted in the history and redrawn, in that order; Cancel or a refusal returns before any
 * of this.
 */
#include "editor_window/TypedRanges.h"

#include "document/MonkRecord.h"
#include "editor_window/DocumentView.h"
#include "editor_window/EntDurFrm.h"
#include "platform/Dialogs.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QLabel>
#include <QLineEdit>

#include <utility>

namespace {

int32_t DocLength(const MonkRecord& rec) { return rec.FileMemo ? rec.FileMemo->WavWaveINos : 0; }

void SelectionRefused()
{
    MsgBox(QStringLiteral("Out of limit.\r\nEnter value with in the duration of the file."), vbOKOnly);
}

void ViewRefused() { MsgBox(QStringLiteral("Out of limit"), vbOKOnly); }

} // namespace

TypedRanges::TypedRanges(DocumentView& view)
    : view_(view)
{
}

bool TypedRanges::AskValue(const char* caption, int64_t reference, double& number)
{
    const MonkRecord& rec = view_.Rec();
    const int32_t rate = rec.FileMemo ? rec.FileMemo->WavFmtFreq : 0;
    EntDurFrm dlg(&view_.Widget());
    dlg.setWindowTitle(QString::fromLatin1(caption));
    dlg.PromptLbl->setText(QStringLiteral("Enter new value:"));
    dlg.RefSizeLbl->setText(QStringLiteral("Previous value"));
    dlg.CurSizeDurLbl->setText(SecondsToTimeText(float(double(reference) / rate)));
    dlg.CurSizeSmpLbl->setText(QString::number(reference));
    // Both flags are up only while the two boxes are filled by code, and go down before the dialog
    // runs for the user.
    dlg.WaiteForUpdateDur = true;
    dlg.WaiteForUpdateSamp = true;
    dlg.EnterDurTxt->setText(dlg.CurSizeDurLbl->text());
    dlg.EnterSmpTxt->setText(dlg.CurSizeSmpLbl->text());
    dlg.WaiteForUpdateDur = false;
    dlg.WaiteForUpdateSamp = false;
    dlg.exec();
    // On Cancel number stays untouched, so callers must not use it after false.
    if (!dlg.OkClicked)
        return false;
    number = Val(dlg.EnterSmpTxt->text());
    return true;
}

void TypedRanges::EnterSelectRange(int32_t DoWhat)
{
    static const char* const Captions[3] = {" Change Selection (Total)", " Change Selection (From)",
                                            " Change Selection (To)"};
    // Any other DoWhat skips the dialog and only notes and redraws the present selection.
    if (DoWhat >= 0 && DoWhat <= 2) {
        const MonkRecord& before = view_.Rec();
        const int64_t reference = DoWhat == 0   ? int64_t(before.SelTo) - before.SelFrom + 1
                                  : DoWhat == 1 ? before.SelFrom
                                                : before.SelTo;
        double number = 0;
        if (!AskValue(Captions[DoWhat], reference, number))
            return;
        // Read after the dialog closes, so the checks use the record as it is then.
        MonkRecord& rec = view_.Rec();
        const double length = DocLength(rec);
        const double v = RoundHalfEven(number);
        if (DoWhat == 0) {
            // The start stays and the end moves: From 101 with a Total of 50 gives 101 + 50 - 1 =
            // 150.
            const double last = RoundHalfEven(double(rec.SelFrom) + number - 1);
            // A Total below 1 would leave the end before the start.
            if (v < 1 || last < 1 || last > length) {
                SelectionRefused();
                return;
            }
            rec.SelTo = int32_t(last);
        } else {
            if (v < 1 || v > length) {
                SelectionRefused();
                return;
            }
            (DoWhat == 1 ? rec.SelFrom : rec.SelTo) = int32_t(v);
            // Typing From 300 into 100..200 gives 300..200, which becomes 200..300.
            if (rec.SelFrom > rec.SelTo)
                std::swap(rec.SelFrom, rec.SelTo);
        }
    }
    view_.SelectPrevNoteValues();
    view_.Refresh_Wave_View();
}

void TypedRanges::EnterViewRange(int32_t DoWhat)
{
    static const char* const Captions[3] = {" Change View (Total)", " Change View (From)", " Change View (To)"};
    if (DoWhat >= 0 && DoWhat <= 2) {
        const MonkRecord& before = view_.Rec();
        const int64_t reference = DoWhat == 0   ? before.ViewLen
                                  : DoWhat == 1 ? before.ViewFrom
                                                : int64_t(before.ViewFrom) + before.ViewLen - 1;
        double number = 0;
        if (!AskValue(Captions[DoWhat], reference, number))
            return;
        MonkRecord& rec = view_.Rec();
        const double length = DocLength(rec);
        const double v = RoundHalfEven(number);
        const double from = rec.ViewFrom;
        bool accepted = false;
        // Total must fit from the present start: with From 901 in 1000 samples, 100 is accepted
        // and 101 refused. A From keeps ViewLen, so the view may reach past the end until the
        // redraw. A To before From is refused here, not swapped as in a selection.
        switch (DoWhat) {
        case 0:
            accepted = v >= 1 && from + v - 1 <= length;
            break;
        case 1:
            accepted = v >= 1 && v <= length;
            break;
        default:
            accepted = v >= 1 && v >= from && v <= length;
            break;
        }
        if (!accepted) {
            ViewRefused();
            return;
        }
        // To is stored as a length: From 401 and To 500 give 100.
        if (DoWhat == 0)
            rec.ViewLen = int32_t(v);
        else if (DoWhat == 1)
            rec.ViewFrom = int32_t(v);
        else
            rec.ViewLen = int32_t(v - from + 1);
    }
    MonkRecord& rec = view_.Rec();
    // The view now has typed limits, so it no longer counts as the whole file.
    rec.ViewWholeFile = false;
    view_.ViewPrevNoteValues();
    view_.Refresh_Wave_View();
}
