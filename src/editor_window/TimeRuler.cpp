/*
 * Draws the time ruler over the wave and turns mouse work on it into a play range.
 * RefreshPlayScale paints the range first and the ticks and labels on top, all placed by the
 * record's ViewFrom and XScale; PointerSample goes the other way, from pixel to sample. MouseEvent
 * hands Qt's events to the press, move and release handlers, which share ScaleDragging,
 * ScaleAnchor and ScaleMoved to tell a click from a drag. They store the range in the record, set
 * the global PlayChanMode, redraw, and start playback last when QuickPlay is on.
 */
#include "editor_window/TimeRuler.h"

#include "audio_io/PlayControlState.h"
#include "document/MonkRecord.h"
#include "document/SettingsGlobals.h"
#include "editor_window/DocumentView.h"
#include "editor_window/MouseButtonCode.h"
#include "editor_window/PicturePane.h"
#include "editor_window/WaveEditorControls.h"
#include "platform/Dialogs.h"
#include "shell/GuideMessages.h"
#include "shell/MainWindowHost.h"
#include "shell/MotherFrm.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

// All zero until ScaleStepsInit has run; TickStep takes a zero first entry as the sign to fill it.
std::array<float, ScaleStepsMax + 1> ScaleSteps{};

namespace {

// The table as written; tick times use these, as the float entries of 0.3 or 0.01
// would put ticks of a late view samples away from the times their labels give.
constexpr std::array<double, ScaleStepsMax + 1> Steps = {
    5400, 3600, 2400, 1800, 1200, 900, 600, 480, 300, 180,  120,  90,  60,    40,   30,   20,   15,    10,
    8,    5,    3,    2,    1.5,  1,   0.75, 0.5, 0.3, 0.2, 0.15, 0.1, 0.075, 0.05, 0.03, 0.02, 0.015, 0.01};

} // namespace

void ScaleStepsInit()
{
    for (size_t i = 0; i < Steps.size(); ++i)
        ScaleSteps[i] = float(Steps[i]);
}

std::function<double()> TimeRuler::TipChance = [] { return QRandomGenerator::global()->generateDouble(); };

namespace {

const QColor QuickPlayRed(255, 0, 0);
const QColor QuickPlayGrey(128, 128, 128);

// A pixel column from a double, kept well inside int for any view.
int Column(double x)
{
    // Converting a double beyond the range of int is undefined. At high zoom a far-off sample can
    // lie that far away, so the value is clamped first; the limit still leaves room for adding
    // small offsets.
    return int(RoundHalfEven(std::clamp(x, -100000.0, 100000.0)));
}

// Searches the window's ancestors first, then the top-level windows. The first MotherFrm found
// settles the result, so this gives null when it has no such label, and callers test for that.
QLabel* DisplayPosLbl(const QWidget& window, int i)
{
    const QString name = QStringLiteral("DisplayPosLbl(%1)").arg(i);
    for (QWidget* w = window.parentWidget(); w; w = w->parentWidget())
        if (auto* m = qobject_cast<MotherFrm*>(w))
            return m->findChild<QLabel*>(name);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MotherFrm*>(w))
            return m->findChild<QLabel*>(name);
    return nullptr;
}

} // namespace

TimeRuler::TimeRuler(DocumentView& view, WaveEditorControls& ui)
    : view_(view), ui_(ui)
{
}

// For 441000 samples at 44100 in 650 pixels there is room for 10 labels, so the target is 1
// second. The comparison is strict, so the loop stops at the entry 1 and the one before it, 1.5,
// is returned. A target of 3600 or more gives 5400, and one below the smallest step gives 0.01.
double TimeRuler::TickStep(int32_t viewLen, int32_t rate, int32_t width)
{
    if (ScaleSteps[0] == 0)
        ScaleStepsInit();
    const int32_t labels = std::max(width / 65, 1);
    const double target = (double(viewLen) / std::max(rate, 1)) / labels;
    size_t i = 1;
    while (i < Steps.size() && target < double(ScaleSteps[i]))
        ++i;
    return Steps[i - 1];
}

// Callers take 0, for no document or an empty one, as the sign to stop.
int32_t TimeRuler::DocLength() const
{
    const FileMemoClass* doc = view_.Rec().FileMemo.get();
    return doc ? doc->WavWaveINos : 0;
}

// XScale is pixels per sample: with XScale 0.5 and ViewFrom 1000, pixel 100 is sample 1200. The
// result is held to 1..length, and the limits are applied before the conversion to int. The
// negated test also catches a NaN.
int32_t TimeRuler::PointerSample(float X) const
{
    const MonkRecord& rec = view_.Rec();
    const double n = std::max(DocLength(), 1);
    const double s = rec.XScale > 0 ? double(X) / rec.XScale + rec.ViewFrom : double(rec.ViewFrom);
    if (!(s >= 1))
        return 1;
    return int32_t(std::min(RoundHalfEven(s), n));
}

void TimeRuler::RefreshPlayScale()
{
    PicturePane* pic = ui_.scalePic;
    QImage& img = pic->Image();
    // Clearing comes before the length test so that an empty document leaves a blank ruler. The
    // update only schedules a repaint, so what is drawn below is still included.
    img.fill(pic->BackColor());
    pic->update();
    MonkRecord& rec = view_.Rec();
    const int64_t N = DocLength();
    if (N < 1)
        return;
    const FileMemoClass& doc = *rec.FileMemo;

    // The width is the wave picture's, not the ruler's own, so that ticks line up with the wave.
    const int W = ui_.wavePic[1]->width();
    const int H = pic->height();
    const int64_t viewFrom = rec.ViewFrom;
    const int64_t viewEnd = std::min<int64_t>(viewFrom + rec.ViewLen, N);
    auto xOf = [&](double s) { return (s - double(viewFrom)) * rec.XScale; };

    // A range reaching past the end, as after the document got shorter, is dropped as a whole.
    // PlayFrom 0 means there is none. This redraw therefore changes the record.
    if (rec.PlayFrom > N || rec.PlayTo > N)
        rec.PlayFrom = rec.PlayTo = 0;

    QPainter p(&img);
    const int64_t a = rec.PlayFrom, z = rec.PlayTo;
    if (a != 0 && a == z) {
        if (viewFrom <= a && a <= viewEnd) {
            const int x0 = Column(xOf(double(a)));
            p.setPen(QuickPlayRed);
            // Each line is one pixel shorter at both ends than the one before, which fills a
            // triangle pointing right: with H 20 it runs from full height at x0 to a point at x0 +
            // 10.
            for (int i = 0; i <= H / 2; ++i)
                p.drawLine(x0 + i, i, x0 + i, H - i);
        }
    } else if (a != 0) {
        // The third case is a range that covers the whole view with both ends outside it, such as
        // 500..3000 over a view of 1000..2000.
        const bool seen = (viewFrom <= a && a <= viewEnd) || (viewFrom <= z && z <= viewEnd)
                          || (a <= viewFrom && z >= viewEnd);
        if (seen) {
            const int x1 = Column(xOf(double(std::max(a, viewFrom))));
            int x2 = Column(xOf(double(std::min(z, viewEnd))));
            // Keeps a very short range visible as at least two columns.
            if (x2 - x1 < 2)
                x2 = x1 + 1;
            p.fillRect(QRect(QPoint(x1, 0), QPoint(x2, H)), QuickPlayGrey);
            p.setPen(QuickPlayRed);
            // An outline drawn by drawRect is one pixel wider and higher than its rectangle, so
            // the rectangle is reduced to stay on the filled area.
            p.drawRect(QRect(QPoint(x1, 0), QPoint(x2, H - 1)).adjusted(0, 0, -1, -1));
        }
    }

    const int32_t rate = doc.WavFmtFreq;
    if (rate < 1)
        return;
    // Ticks are counted from the first, not accumulated: a float sum stops growing in
    // long documents, and the count is bounded whatever the step.
    const double step = TickStep(rec.ViewLen, rate, W);
    // The number of the last tick at or before the view's start: a view from 2.5 seconds with step
    // 1 gives 2. That tick may lie left of the picture, and the range test below then skips it.
    const double k0 = std::floor((double(viewFrom) / rate) / step);
    const double end = double(viewFrom + int64_t(rec.ViewLen)) / rate;
    const int maxTicks = std::max(W / 65, 1) + 2;
    const QFontMetrics fm(pic->font());
    p.setFont(pic->font());
    p.setPen(pic->ForeColor);
    int drawn = 0;
    for (int j = 0; j < maxTicks; ++j) {
        const double t = step * (k0 + j);
        if (j > 0 && t > end)
            break;
        const double x = xOf(RoundHalfEven(t * rate));
        // A tick just off the left edge still counts, as its label is mostly visible. Near the
        // right edge there is no room for the label.
        if (x > -5 && x < W - 30) {
            const int xi = Column(x);
            p.drawLine(xi, 0, xi, H);
            p.drawText(xi + 3, fm.ascent(), SecondsToTimeText(float(t)));
            ++drawn;
        }
    }
    // Close zoom can leave no tick in view; the time of the view's start then stands in.
    if (drawn == 0)
        p.drawText(3, fm.ascent(), SecondsToTimeText(float(double(viewFrom) / rate)));
}

// Gives 1 for a document without two channels, 0 for both channels and otherwise the selected
// channel. It must run before Play so that playback starts with the current choice.
void TimeRuler::SetPlayChanMode() const
{
    const MonkRecord& rec = view_.Rec();
    if (rec.FileMemo && rec.FileMemo->WavFmtChannel != 2)
        PlayChanMode = 1;
    else if (rec.SelBothChan)
        PlayChanMode = 0;
    else
        PlayChanMode = rec.SelChan;
}

void TimeRuler::Play(int32_t code, int32_t pos) const
{
    // Keeps an exception from passing through Qt's event handling. The cursor is restored before
    // the box so that a busy cursor left by the failed call does not stay over it.
    try {
        MainHost().PlayControl(code, pos);
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        MsgBox(QString::fromUtf8(e.what()), vbOKOnly | vbCritical);
    }
}

bool TimeRuler::MouseEvent(QMouseEvent* e)
{
    const float X = float(e->position().x());
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press, so it is handled as a press; otherwise
    // a quick second click would be lost.
    case QEvent::MouseButtonDblClick:
        if (const int16_t b = ButtonOf(e->button()))
            ScalePic_MouseDown(b, X);
        return true;
    case QEvent::MouseMove:
        ScalePic_MouseMove(X);
        return true;
    case QEvent::MouseButtonRelease:
        ScalePic_MouseUp(X);
        return true;
    default:
        return false;
    }
}

void TimeRuler::ScalePic_MouseDown(int16_t Button, float X)
{
    const int32_t N = DocLength();
    if (N < 1)
        return;
    MonkRecord& rec = view_.Rec();
    const int32_t b = PointerSample(X);
    if (Button == 1) {
        // A left press only records where it began. Moves are ignored while MouseMoveWait is set,
        // so a slight tremor does not turn a click into a drag.
        ScaleDragging = true;
        ScaleAnchor = b;
        view_.Press.MouseMoveWait = true;
        ui_.mouseMoveWaitTimer->start();
        return;
    }
    if (Button != 2)
        return;
    // A right press moves the nearer end: in 1000..5000 a press at 2000 makes it 2000..5000. A tie
    // moves PlayTo.
    if (rec.PlayFrom != 0) {
        if (std::abs(int64_t(rec.PlayFrom) - b) < std::abs(int64_t(rec.PlayTo) - b))
            rec.PlayFrom = b;
        else
            rec.PlayTo = b;
        // Needed when the range was a single point: 3000..3000 pressed at 1000 gives 3000..1000
        // before the swap.
        if (rec.PlayTo < rec.PlayFrom)
            std::swap(rec.PlayFrom, rec.PlayTo);
    } else {
        rec.PlayFrom = b;
        rec.PlayTo = N;
    }
    SetPlayChanMode();
    view_.RefreshPlayScale();
    view_.RefreshScrollScale();
    if (QuickPlay)
        Play(PlayDirection == -1 ? 12 : 11, 0);
    else if (TipChance() < 0.05)
        UserGuideShow(QStringLiteral("See options for \"Quick play\" when you click or select on this scale."));
}

void TimeRuler::ScalePic_MouseMove(float X)
{
    StatusGuideShow(QStringLiteral("Time scale. Click or select on this scale to play"));
    if (view_.Press.MouseMoveWait)
        return;
    for (int i : {2, 4})
        if (QLabel* l = DisplayPosLbl(view_.Widget(), i))
            l->clear();
    const int32_t N = DocLength();
    if (N < 1) {
        for (int i : {1, 3})
            if (QLabel* l = DisplayPosLbl(view_.Widget(), i))
                l->clear();
        return;
    }
    MonkRecord& rec = view_.Rec();
    const FileMemoClass& doc = *rec.FileMemo;
    const int32_t b = PointerSample(X);
    if (QLabel* l = DisplayPosLbl(view_.Widget(), 1); l && doc.WavFmtFreq > 0)
        l->setText(SecondsToTimeText(float(double(b) / doc.WavFmtFreq)));
    if (QLabel* l = DisplayPosLbl(view_.Widget(), 3))
        l->setText(QString::number(b));

    // Computed back from the sample, so the line stands on the sample and not under the pointer;
    // with XScale 10 it moves in steps of 10 pixels.
    const int px = Column(RoundHalfEven((double(b) - rec.ViewFrom) * rec.XScale));
    for (int i : {1, 2}) {
        QWidget* line = ui_.mouseLine[size_t(i)];
        line->move(px, line->y());
        line->setVisible(rec.SelBothChan || rec.SelChan == i);
    }
    const bool mono = doc.WavFmtChannel != 2;
    view_.ShowFreqVolAtPos(b, int16_t(mono || rec.SelBothChan ? 1 : rec.SelChan));

    if (!ScaleDragging)
        return;
    // From here on the release counts as the end of a drag. Each move rebuilds the range from the
    // unchanged anchor, so the pointer may cross it back and forth.
    ScaleMoved = true;
    rec.PlayFrom = ScaleAnchor;
    rec.PlayTo = b;
    if (rec.PlayTo < rec.PlayFrom)
        std::swap(rec.PlayFrom, rec.PlayTo);
    view_.RefreshPlayScale();
}

void TimeRuler::ScalePic_MouseUp(float X)
{
    // Only a left press sets ScaleDragging, so releasing another button without one ends here.
    if (!ScaleDragging)
        return;
    const int32_t N = DocLength();
    if (N < 1) {
        ScaleMoved = ScaleDragging = false;
        return;
    }
    MonkRecord& rec = view_.Rec();
    const int32_t b = PointerSample(X);
    if (ScaleMoved) {
        rec.PlayFrom = ScaleAnchor;
        rec.PlayTo = b;
        // Taken before the swap, which would lose the direction. A drag to the left passes 12
        // whatever PlayDirection says.
        const bool reversed = b < ScaleAnchor;
        if (reversed)
            std::swap(rec.PlayFrom, rec.PlayTo);
        SetPlayChanMode();
        view_.RefreshPlayScale();
        view_.RefreshScrollScale();
        if (QuickPlay)
            Play(reversed ? 12 : 11, 0);
    } else {
        SetPlayChanMode();
        // A click outside the range, or with none set, makes a single point at the anchor. Inside,
        // the range stays and play gets the offset: 2000 in 1000..5000 passes 1000.
        const bool outside = b < rec.PlayFrom || b > rec.PlayTo || rec.PlayFrom == 0;
        if (outside)
            rec.PlayFrom = rec.PlayTo = ScaleAnchor;
        view_.RefreshPlayScale();
        view_.RefreshScrollScale();
        if (QuickPlay) {
            if (outside)
                Play(PlayDirection == -1 ? 12 : 11, 0);
            else
                Play(PlayDirection == -1 ? 14 : 13, b - rec.PlayFrom);
        }
    }
    if (!QuickPlay && TipChance() < 0.05)
        UserGuideShow(QStringLiteral("For \"Quick play\" by clicking or selecting on this scale, set it \"ON\" in options."));
    ScaleMoved = false;
    ScaleDragging = false;
}
