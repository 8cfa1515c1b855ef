/*
 * Changes the active document's view by one zoom step. View_Zoom works on the record's ViewFrom
 * and ViewLen, counted in samples from 1, and gets the new pair for steps 1 and 2 from
 * ZoomAboutCentre, which is pure arithmetic. A step that is carried out writes the record first
 * and then has the window note and redraw it.
 */
#include "editor_window/ViewZoom.h"

#include "document/MonkRecord.h"
#include "editor_window/CommandScope.h"
#include "editor_window/PicturePane.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/Dialogs.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

ZoomedView ZoomAboutCentre(int16_t Index, int32_t from, int32_t len, int32_t n)
{
    double f = from, l = len;
    // Cutting a fifth off either side keeps the centre: 1 and 1000 become 201 and 600. Zooming out
    // adds a third of 600, the same 200, on either side and returns to 1 and 1000.
    if (Index == 1 && len > 20) {
        f = RoundHalfEven(f + 0.2 * l);
        l = RoundHalfEven(0.6 * l);
    } else if (Index == 2 && len < n) {
        f = RoundHalfEven(f - l / 3);
        l = RoundHalfEven(l / 0.6);
    } else {
        return {from, len};
    }
    // Whole numbers well inside 2^53, so the double arithmetic is exact from here.
    int64_t viewFrom = int64_t(f), viewLen = int64_t(l);
    if (viewFrom < 1)
        viewFrom = 1;
    if (viewFrom + viewLen > n) {
        if (viewFrom == 1) {
            viewLen = n;
        } else {
            viewFrom = int64_t(n) - viewLen;
            // The view is longer than the document: with n 1000, 300 and 700 zoom out to 67 and
            // 1167, slide to -167 and end as 1 and 1000.
            if (viewFrom < 1) {
                viewFrom = 1;
                viewLen = n;
            }
        }
    }
    return {int32_t(viewFrom), int32_t(viewLen)};
}

void View_Zoom(int16_t Index)
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.slot || !doc.window)
        return;
    MonkRecord& rec = *doc.rec;
    WaveEditor_Frm& frm = *doc.window;
    const int32_t n = doc.memo->WavWaveINos;
    // Cleared before the checks below, so a step that is turned down still leaves the flag off.
    rec.ViewWholeFile = false;
    switch (Index) {
    case 1:
    case 2: {
        if ((Index == 1 && rec.ViewLen <= 20) || (Index == 2 && rec.ViewLen >= n))
            return;
        const ZoomedView v = ZoomAboutCentre(Index, rec.ViewFrom, rec.ViewLen, n);
        rec.ViewFrom = v.ViewFrom;
        rec.ViewLen = v.ViewLen;
        frm.ViewPrevNoteValues();
        frm.Refresh_Wave_View();
        break;
    }
    case 3: {
        const int64_t len = frm.Wave_Pic(1)->width();
        int64_t from = rec.ViewFrom;
        // Moved left only as far as needed; a document shorter than the picture starts at 1.
        if (from > n - len)
            from = n - len;
        if (from < 1)
            from = 1;
        rec.ViewFrom = int32_t(from);
        rec.ViewLen = int32_t(len);
        frm.ViewPrevNoteValues();
        frm.Refresh_Wave_View();
        break;
    }
    case 4:
        if (rec.ViewLen >= n)
            return;
        rec.ViewWholeFile = true;
        // The redraw sets the view to the document, so the note comes after it.
        frm.Refresh_Wave_View();
        frm.ViewPrevNoteValues();
        break;
    case 5:
        if (rec.SelFrom == 0) {
            MsgBox(QStringLiteral("No selection found"));
            return;
        }
        rec.ViewFrom = rec.SelFrom;
        // A range ends on the picture's last column, hence no + 1.
        rec.ViewLen = rec.SelFrom == rec.SelTo ? n - rec.SelFrom : rec.SelTo - rec.SelFrom;
        frm.ViewPrevNoteValues();
        frm.Refresh_Wave_View();
        break;
    default: break;
    }
}
