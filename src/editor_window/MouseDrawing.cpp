/*
 * Turns pointer positions into a freehand redraw of one channel. A press starts a stroke, moves
 * join the last point to the new one with a point for each sample between, and the release writes
 * the covered span to the document. Until then only the displayed picture changes. The start of
 * the next segment is kept in the view's Press state, shared with the mouse handling, so a press
 * has to come before the moves and the release.
 */
#include "editor_window/MouseDrawing.h"

#include "document/Monks.h"
#include "editor_window/CommandScope.h"
#include "editor_window/DocumentView.h"
#include "editor_window/PicturePane.h"
#include "editor_window/WaveEditorControls.h"
#include "shell/ObjColors.h"
#include "storage/BlockListWriter.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"
#include "storage/SampleLimits.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

// The samples the view shows: ViewFrom to ViewFrom + ViewLen, within the document.
struct ViewSpan {
    int64_t lo, hi;
};

ViewSpan ViewSpanOf(const MonkRecord& rec, int32_t len)
{
    // Samples count from 1 and both ends are included. The sum is made in 64 bits so it can't
    // overflow: ViewFrom 900 with ViewLen 200 in a document of 1000 gives 900 to 1000.
    return {std::max<int64_t>(rec.ViewFrom, 1), std::min<int64_t>(int64_t(rec.ViewFrom) + rec.ViewLen, len)};
}

} // namespace

MouseDrawing::MouseDrawing(DocumentView& view, WaveEditorControls& ui)
    : view_(view), ui_(ui)
{
}

void MouseDrawing::Record(int32_t s, int32_t v)
{
    // Counted before the view test, because DrawMove limits the stroke by this count and not by
    // the number of stored points.
    ++DrawPointCount;
    const MonkRecord& rec = view_.Rec();
    const ViewSpan view = ViewSpanOf(rec, rec.FileMemo->WavWaveINos);
    if (s >= view.lo && s <= view.hi) {
        DrawPointPos.push_back(s);
        DrawPointVal.push_back(v);
    }
}

// MouseDownPos isn't set here: the caller must already have put c there, as the first move draws
// its line from it.
void MouseDrawing::DrawPress(int16_t Index, int32_t c, double PointerValue)
{
    DocumentView::PressState& press = view_.Press;
    press.MouseDownVal = RoundToInt32(PointerValue);
    DrawPointCount = 0;
    DrawPointPos.clear();
    DrawPointVal.clear();
    Record(c, press.MouseDownVal);
    strokeOpen_ = true;
    // A copy, since DrawPixelWithMouse limits its argument in place; the recorded value stays
    // unlimited until the release.
    double y = PointerValue;
    DrawPixelWithMouse(Index, c, y);
}

void MouseDrawing::DrawMove(int16_t Index, int32_t c, int32_t v)
{
    DocumentView::PressState& press = view_.Press;
    const MonkRecord& rec = view_.Rec();
    const FileMemoClass& doc = *rec.FileMemo;
    const int64_t dx = int64_t(c) - press.MouseDownPos;
    const int64_t dy = int64_t(v) - press.MouseDownVal;
    // Tested once per move, so a single long segment may go past the limit. At 44100 Hz a count of
    // 44100 still accepts a move and 44101 doesn't; later moves then just shift the last point.
    if (DrawPointCount <= doc.WavFmtFreq) {
        if (dx == 0) {
            Record(c, v);
            double y = v;
            DrawPixelWithMouse(Index, c, y);
            // The limited value becomes the start of the next segment.
            v = RoundToInt32(y);
        } else {
            // Each sample of the segment, both ends included, in stroke order. Points
            // outside the view are counted but would be dropped at release, so only
            // the view's are made.
            const int64_t first = press.MouseDownPos;
            const int64_t step = dx > 0 ? 1 : -1;
            const ViewSpan view = ViewSpanOf(rec, doc.WavWaveINos);
            const int64_t lo = std::max(std::min<int64_t>(first, c), view.lo);
            const int64_t hi = std::min(std::max<int64_t>(first, c), view.hi);
            // False when the whole segment lies outside the view; its points are still counted
            // below.
            if (lo <= hi) {
                const int64_t last = step > 0 ? hi : lo;
                for (int64_t xi = step > 0 ? lo : hi;; xi += step) {
                    // Measured from the true start of the segment, not from the clipped one, so
                    // clipping doesn't change the slope. From sample 100, value 0, to sample 104,
                    // value 20, sample 101 gets 5 and 102 gets 10.
                    const int32_t yi = RoundToInt32(double(xi - first) / double(dx) * double(dy) + press.MouseDownVal);
                    DrawPointPos.push_back(int32_t(xi));
                    DrawPointVal.push_back(yi);
                    double y = yi;
                    DrawPixelWithMouse(Index, int32_t(xi), y);
                    if (xi == last)
                        break;
                }
            }
            // Counts the unclipped length with both ends, 5 for samples 100 to 104, and stops at
            // INT32_MAX instead of overflowing.
            DrawPointCount = int32_t(std::min<int64_t>(int64_t(DrawPointCount) + std::llabs(dx) + 1, INT32_MAX));
        }
    }
    press.MouseDownPos = c;
    press.MouseDownVal = v;
}

void MouseDrawing::DrawPixelWithMouse(int16_t Index, int32_t s, double& y)
{
    const MonkRecord& rec = view_.Rec();
    const FileMemoClass& doc = *rec.FileMemo;
    if (s < 1 || s > doc.WavWaveINos)
        return;
    const double F = SampleHighest(doc.WavFmtBits);
    // Comes before the column test, so the caller gets the limited value even when the point falls
    // beside the picture.
    y = std::clamp(y, -F, F);
    const float px = float((double(s) - rec.ViewFrom) * rec.XScale);
    const float py = float(rec.CenterY - y * rec.YScale);
    PicturePane* pic = ui_.wavePic[size_t(Index)];
    QImage& img = pic->Image();
    const QImage& bak = ui_.waveBakPic[size_t(Index)]->Image();
    const int32_t col = RoundToInt32(px);
    if (col < 0 || col >= img.width())
        return;
    // The column comes back from the backup, wiping a point drawn there before.
    const int rows = std::min(img.height(), bak.height());
    // Whole pixels are copied as QRgb, so both images must share one format and the column must
    // exist in the backup.
    if (col < bak.width() && bak.format() == img.format())
        for (int r = 0; r < rows; ++r)
            reinterpret_cast<QRgb*>(img.scanLine(r))[col] = reinterpret_cast<const QRgb*>(bak.constScanLine(r))[col];
    const int32_t row = RoundToInt32(py);
    if (row >= 0 && row < img.height())
        reinterpret_cast<QRgb*>(img.scanLine(row))[col] = ObjColorQt(3).rgb();
    pic->update(col, 0, 1, img.height());
}

void MouseDrawing::DrawRelease(int16_t Index)
{
    if (!strokeOpen_)
        return;
    // Cleared first, so another release without a new press commits nothing.
    strokeOpen_ = false;
    MonkRecord& rec = view_.Rec();
    FileMemoClass& doc = *rec.FileMemo;
    const ViewSpan view = ViewSpanOf(rec, doc.WavWaveINos);
    // Starts as an empty span, from above to, which stays so if no point lies in the view and
    // skips the edit.
    int64_t from = INT64_MAX, to = INT64_MIN;
    for (int32_t s : DrawPointPos) {
        if (s < view.lo || s > view.hi)
            continue;
        from = std::min<int64_t>(from, s);
        to = std::max<int64_t>(to, s);
    }
    if (from <= to) {
        const int32_t low = doc.WavFmtBits == 8 ? -128 : -32767;
        const int32_t high = doc.WavFmtBits == 8 ? 127 : 32767;
        std::vector<int16_t> samples(size_t(to - from + 1), 0);
        // Goes in recording order, so where the stroke crosses a sample twice the later value
        // wins, as on the picture. The values are limited to the bit depth here.
        for (size_t k = 0; k < DrawPointPos.size(); ++k) {
            const int32_t s = DrawPointPos[k];
            if (s >= view.lo && s <= view.hi)
                samples[size_t(s - from)] = int16_t(std::clamp(DrawPointVal[k], low, high));
        }
        CommandScope cmd(QString(), CommandScope::EditsSamples, view_.MonkNo());
        if (cmd.HasDocument()) {
            cmd.Busy();
            cmd.Run([&] {
                BlockListWriter writer(doc.Store());
                writer.Append(samples.data(), int32_t(samples.size()));
                const std::unique_ptr<BlockCarrBuffClass> list = writer.Finish();
                // The list stays owned here during the call; the channel that wasn't drawn on gets
                // null.
                doc.WaveDataReplace(int32_t(from), Index, Index == 1 ? list.get() : nullptr,
                                    Index == 2 ? list.get() : nullptr, QStringLiteral("Draw - with mouse"), true);
                return true;
            });
        }
    }
    // Runs without an edit too, as the drawn points exist only in the picture and must give way to
    // the document's samples.
    view_.Refresh_Wave_View();
}
