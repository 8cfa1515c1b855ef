/*
 * Draws a ten-band meter for one position and a five-band strip across the visible wave. Both read
 * a block of samples centred on a position, have the host turn it into band levels and scale those
 * by full scale. The meter is drawn at once, but at most once per wait interval. RestartStrip
 * blanks the strip and starts a timer; five ticks each fill part of the column cache and the next
 * one paints it. Both displays share the sample and level buffers, so a result must be used before
 * the next analysis.
 */
#include "editor_window/FrequencyDisplays.h"

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editor_window/DocumentView.h"
#include "editor_window/EditorWindowHost.h"
#include "editor_window/PicturePane.h"
#include "editor_window/WaveEditorControls.h"
#include "editor_window/WaveViewGeometry.h"
#include "editor_window/WaveViewPainter.h"
#include "shell/MotherFrm.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"
#include "storage/WaveBlockMod.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <array>

namespace {

// One flag per column offset 0..100, of which the timer looks at 0, 20, 40, 60 and 80.
constexpr int32_t FreqStripOffsets = 101;
constexpr int32_t MeterBands = 10;
constexpr int32_t StripBands = 5;

// Levels are divided by this to give a share of full scale; each depth other than 8 bits counts as
// 16, the width of the sample buffers.
int32_t FullScaleOf(int32_t bits) { return bits == 8 ? 128 : 32768; }

struct BandColor {
    int32_t red, green;
};
// Entry 0 is a filler so that bands index from 1; the colours run from green through yellow to
// red.
constexpr std::array<BandColor, 6> StripColors{{{0, 0}, {100, 255}, {179, 255}, {255, 255}, {255, 179}, {255, 100}}};

// 5, then times 1.4 four times, each held in single precision.
std::array<float, 6> StripWeights()
{
    std::array<float, 6> w{};
    w[1] = 5.0f;
    // Gives 5, 7, 9.8, 13.72 and about 19.21 for bands 1 to 5, so higher bands are brightened
    // more.
    for (size_t b = 2; b <= 5; ++b)
        w[b] = float(double(w[b - 1]) * 1.4);
    return w;
}

} // namespace

FrequencyDisplays::FrequencyDisplays(DocumentView& view, WaveEditorControls& ui)
    : view_(view), ui_(ui)
{
}

void FrequencyDisplays::Build()
{
    QWidget* window = &view_.Widget();
    // The window is the context object, so Qt drops both connections when it is destroyed; this
    // object must stay alive until then.
    QObject::connect(ui_.freqDispTimer, &QTimer::timeout, window, [this] { FreqDispTimer_Timer(); });
    QObject::connect(ui_.dispDynEqGrpWaitTimer, &QTimer::timeout, window, [this] { DispDynEqGrpWaitTimer_Timer(); });
}

int32_t FrequencyDisplays::BlockSize(int32_t rate)
{
    // 48000 Hz gives 1200 samples; 8000 Hz would give 200 and is raised to 512; 192000 Hz would
    // give 4800 and is cut to 4096.
    return std::clamp(RoundToInt32(double(rate) / 40.0), 512, 4096);
}

float FrequencyDisplays::FreqStripLevel(int32_t t, int32_t b, int32_t c) const
{
    if (t < 0 || t > FreqStripCols || FreqStripCols == 0 || b < 0 || b > 5 || c < 0 || c > 2)
        return 0;
    // Each column takes 6 * 3 = 18 values: column 2, band 3, channel 1 is at (2 * 6 + 3) * 3 + 1 =
    // 46.
    return FreqStripLevels[size_t((t * 6 + b) * 3 + c)];
}

void FrequencyDisplays::RestartStrip(int32_t WavePicWidth, bool Stereo)
{
    if (!FrqScaleVisible) {
        ui_.freqDispTimer->stop();
        return;
    }
    FreqStripDone.assign(FreqStripOffsets, false);
    PaintFreqStripBlank(ui_.wavePic[1]->Image(), WavePicWidth);
    if (Stereo)
        PaintFreqStripBlank(ui_.wavePic[2]->Image(), WavePicWidth);
    // Marks the cache as stale: the next CalcFreqBandStrip sizes it for the current picture width
    // and zeroes it, and until then FreqStripLevel answers 0.
    FreqStripCols = 0;
    ui_.freqDispTimer->start();
}

// ---------------------------------------------------------------- meter

QLabel* FrequencyDisplays::Meter()
{
    // The QPointer turns null when the label is destroyed, and the search then runs again.
    if (meter_)
        return meter_;
    MotherFrm* mother = nullptr;
    for (QWidget* w = view_.Widget().parentWidget(); w && !mother; w = w->parentWidget())
        mother = qobject_cast<MotherFrm*>(w);
    // A window without a main window among its parents looks through the top-level windows
    // instead.
    if (!mother)
        for (QWidget* w : QApplication::topLevelWidgets())
            if ((mother = qobject_cast<MotherFrm*>(w)))
                break;
    if (mother)
        meter_ = mother->findChild<QLabel*>(QStringLiteral("DispFrqVolPic"));
    return meter_;
}

void FrequencyDisplays::ShowFreqVolAtPos(int32_t Pos, int16_t Chn)
{
    // Calls during the wait are dropped, not queued; the meter moves on with the first call after
    // the tick.
    if (FreqVolWaiting)
        return;
    FreqVolWaiting = true;
    // Whatever happens below, the wait ends on the timer's tick.
    ui_.dispDynEqGrpWaitTimer->start();

    FileMemoClass* doc = view_.Rec().FileMemo.get();
    QLabel* meter = Meter();
    if (!doc || !meter)
        return;
    const int32_t rate = doc->WavFmtFreq;
    const int32_t bits = doc->WavFmtBits;
    const int32_t B = BlockSize(rate);
    const double F = FullScaleOf(bits);
    // Centres the block on Pos: at 48000 Hz and Pos 10000 it starts at 10000 - 600 = 9400.
    const int32_t start = RoundToInt32(double(Pos) - double(B) / 2.0);
    // A source cut short by another program reads as silence where it ends.
    const CutSourcesReadAsSilence drawing(doc->Store());
    doc->QuickBuffGet(start, B, Chn, bufL_, bufR_);
    levels_.assign(MeterBands, 0);
    if (!EditorHost().BandLevels(Chn == 1 ? bufL_ : bufR_, MeterBands, rate, bits, levels_))
        return;

    const int32_t H = meter->height();
    const int32_t W = meter->width();
    if (H < 1 || W < 1)
        return;
    QPixmap pic(W, H);
    pic.fill(meter->palette().color(meter->backgroundRole()));
    QPainter p(&pic);
    const float bw = float(W) / 10.0f;
    for (int32_t i = 1; i <= MeterBands; ++i) {
        // Green rises to yellow at bands 5 and 6, then turns to red: band 1 is (51, 255, 0) and
        // band 10 is (255, 51, 0).
        const int32_t red = i <= 5 ? RoundToInt32(i / 5.0 * 255) : 255;
        const int32_t green = i <= 5 ? 255 : RoundToInt32((11 - i) / 5.0 * 255);
        // The host may return fewer bands than asked for; the missing ones count as silent. With a
        // height of 100, a level of 4096 out of 32768 gives top = 100 - 100 * 0.125 * 4 = 50, a
        // bar over the lower half.
        const double level = i <= int32_t(levels_.size()) ? levels_[size_t(i - 1)] : 0;
        // A quarter of full scale fills the height; louder is cut at the top.
        const double top = std::max(0.0, double(H) - double(H) * (level / F) * 4);
        const int32_t x0 = RoundToInt32(double(i * bw - bw));
        const int32_t x1 = RoundToInt32(double(i * bw));
        const int32_t y0 = RoundToInt32(top);
        if (y0 >= H || x1 <= x0)
            continue;
        p.fillRect(QRect(x0, y0, x1 - x0, H - y0), QColor(red, green, 0));
    }
    p.end();
    meter->setPixmap(pic);
}

void FrequencyDisplays::DispDynEqGrpWaitTimer_Timer()
{
    // Makes the timer act as a single shot; the next accepted ShowFreqVolAtPos starts it again.
    ui_.dispDynEqGrpWaitTimer->stop();
    FreqVolWaiting = false;
}

// ---------------------------------------------------------------- strip

void FrequencyDisplays::FreqDispTimer_Timer()
{
    // The timer keeps running, so the work resumes on the first tick after the button is released.
    if (view_.Press.WaveMouseDown)
        return;
    // A document emptied since the strip started: the redraw drew no wave to put it on.
    if (const FileMemoClass* doc = view_.Rec().FileMemo.get(); !doc || doc->WavWaveINos < 1) {
        ui_.freqDispTimer->stop();
        return;
    }
    if (FreqStripDone.size() < size_t(FreqStripOffsets)) // no redraw has started a strip
        FreqStripDone.assign(FreqStripOffsets, true);
    // One offset per tick keeps each tick short. Offset 20 with stride 100 computes columns 20,
    // 120, 220 and so on; the five passes together cover every 20th column.
    for (int32_t off = 0; off <= 80; off += 20) {
        if (!FreqStripDone[size_t(off)]) {
            // Set before the work, so a pass that returns early, for example without an analysis
            // engine, is not tried again on each tick.
            FreqStripDone[size_t(off)] = true;
            CalcFreqBandStrip(off, 20, 100);
            return;
        }
    }
    ui_.freqDispTimer->stop();
    PaintFreqBandStrip(0, 20, 20);
    view_.BackupWaveView();
}

void FrequencyDisplays::CalcFreqBandStrip(int32_t Offset, int32_t /*Count*/, int32_t Stride)
{
    const MonkRecord& rec = view_.Rec();
    FileMemoClass* doc = rec.FileMemo.get();
    if (!doc || Stride < 1)
        return;
    const int32_t rate = doc->WavFmtFreq;
    const int32_t bits = doc->WavFmtBits;
    const int32_t B = BlockSize(rate);
    const double F = FullScaleOf(bits);
    const int32_t half = RoundToInt32(double(B) / 2.0);
    // The first pass after a restart makes the cache. It starts at zero, so columns that are not
    // computed are painted black.
    if (FreqStripCols == 0) {
        FreqStripCols = std::max(rec.WavePicWidth, 0) + 100;
        FreqStripLevels.assign(size_t(FreqStripCols + 1) * 6 * 3, 0.0f);
    }
    static const std::array<float, 6> w = StripWeights();
    levels_.assign(StripBands, 0);
    const int32_t channels = std::min(doc->WavFmtChannel, 2);
    const int32_t last = std::min(rec.WavePicWidth, FreqStripCols);
    const CutSourcesReadAsSilence drawing(doc->Store());
    for (int32_t c = 1; c <= channels; ++c) {
        for (int32_t t = Offset; t <= last; t += Stride) {
            // XScale is pixels per sample: with 0.01, ViewFrom 5001 and column 200, the sample is
            // 200 / 0.01 + 5001 = 25001. A scale of 0 would divide by zero, so each column then
            // uses ViewFrom.
            int32_t s = rec.XScale > 0 ? RoundToInt32(double(t) / rec.XScale + double(rec.ViewFrom)) : rec.ViewFrom;
            s = s >= 1 ? std::min(s, doc->WavWaveINos) : 1;
            doc->QuickBuffGet(s - half, B, c, bufL_, bufR_);
            if (!EditorHost().BandLevels(c == 1 ? bufL_ : bufR_, StripBands, rate, bits, levels_))
                return;
            // A level of 1638 out of 32768 in band 2 gives about 0.05 * 7 = 0.35. Values above 1
            // are stored as they are and limited when painted.
            for (int32_t b = 1; b <= StripBands; ++b)
                at(t, b, c) = float(double(levels_[size_t(b - 1)]) / F * double(w[size_t(b)]));
        }
    }
}

void FrequencyDisplays::PaintFreqBandStrip(int32_t Start, int32_t Count, int32_t Stride)
{
    const MonkRecord& rec = view_.Rec();
    FileMemoClass* doc = rec.FileMemo.get();
    if (!doc || FreqStripCols == 0 || Count < 1 || Stride < 1)
        return;
    const int32_t channels = std::min(doc->WavFmtChannel, 2);
    for (int32_t c = 1; c <= channels; ++c) {
        QImage& img = ui_.wavePic[size_t(c)]->Image();
        const int32_t width = img.width();
        const int32_t rows = std::min(img.height(), FreqStripRows);
        for (int32_t b = 1; b <= StripBands; ++b) {
            // Band 1 lies lowest, on rows 16 to 20, and band 5 on rows 0 to 4. Neighbours share a
            // row, which the higher band paints last.
            const int32_t y0 = 20 - 4 * b;
            const int32_t y1 = std::min(24 - 4 * b, rows - 1);
            int32_t o = Start;
            do {
                const float a = FreqStripLevel(o, b, c);
                const float e = FreqStripLevel(o + Count, b, c);
                for (int32_t k = 1; k <= Count; ++k) {
                    // Columns o + 1 to o + Count are filled, so with Stride equal to Count the
                    // next segment begins right after this one.
                    const int32_t x = o + k;
                    if (x >= width)
                        break;
                    // Blends linearly between the two computed columns: from 0.2 to 0.6 over 20
                    // columns, k = 5 gives 0.2 * 0.75 + 0.6 * 0.25 = 0.3.
                    float v = a * float(Count - k) / float(Count) + e * float(k) / float(Count);
                    v = std::clamp(v, 0.0f, 1.0f);
                    const QRgb color = qRgb(RoundToInt32(double(StripColors[size_t(b)].red * v)),
                                            RoundToInt32(double(StripColors[size_t(b)].green * v)), 0);
                    // Writing whole QRgb values relies on the picture having a 32-bit pixel
                    // format.
                    for (int32_t y = y0; y <= y1; ++y)
                        reinterpret_cast<QRgb*>(img.scanLine(y))[x] = color;
                }
                o += Stride;
            } while (o <= rec.WavePicWidth);
        }
        ui_.wavePic[size_t(c)]->update();
    }
}
