// The full redraw of a document window.

#include "editor_window/WaveEditor_Frm.h"

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editor_window/PicturePane.h"
#include "editor_window/WaveViewGeometry.h"
#include "editor_window/WaveViewPainter.h"
#include "editor_window/WaveViewPass.h"
#include "shell/ObjColors.h"
#include "storage/FileMemoClass.h"

#include <QGuiApplication>
#include <QTimer>

#include <algorithm>

namespace {

// Views this long take long enough to read that the pointer shows it.
constexpr int32_t BusyViewLen = 7938001;
constexpr int32_t MouseSelect = 0;
constexpr int32_t MouseDraw = 7;
constexpr int32_t FreqStripOffsets = 101;

class BusyPointer {
public:
    explicit BusyPointer(bool on)
        : on_(on && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    {
        if (on_)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyPointer()
    {
        if (on_)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    bool on_;
};

} // namespace

MonkRecord& WaveEditor_Frm::Rec() const
{
    const bool known = ThisMonkNo >= 0 && size_t(ThisMonkNo) < Monks.size();
    return Monks[known ? size_t(ThisMonkNo) : 0];
}

void WaveEditor_Frm::Refresh_Wave_View()
{
    MonkRecord& rec = Rec();
    FileMemoClass* doc = rec.FileMemo.get();
    const int32_t channels = doc ? doc->WavFmtChannel : 1;
    const bool stereo = channels == 2;

    PlaceChannelPictures(channels);
    rec.Bookmarks.Current = 0;
    DrawBackGroundGradient();
    wavePic_[1]->SetPicture(backGroundProcessPic_->Image());
    if (stereo)
        wavePic_[2]->SetPicture(backGroundProcessPic_->Image());

    if (!doc || doc->WavWaveINos < 1) {
        RefreshDisplayStatus(false);
        return;
    }
    const int32_t docLen = doc->WavWaveINos;
    if (WaveViewClamp(rec.ViewFrom, rec.ViewLen, rec.ViewWholeFile, docLen))
        ViewPrevNoteValues();

    const WaveGeometry g = WaveGeometryFor(wavePic_[1]->width(), wavePic_[1]->height(), rec.ViewLen, doc->WavFmtBits,
                                           BmVisible, FrqScaleVisible);
    rec.WavePicWidth = g.WavePicWidth;
    rec.XScale = g.XScale;
    rec.YScale = g.YScale;
    rec.CenterY = g.CenterY;
    rec.WaveHeight = g.WaveHeight;
    rec.BmBaseY = g.BmBaseY;
    rec.BmHeight = g.BmHeight;

    BusyPointer busy(rec.ViewLen >= BusyViewLen);
    DrawSelectionArea(1);
    PlaceSelectionPosts();

    const WaveViewPass pass = WaveViewPassFor(*doc, rec.ViewFrom, rec.ViewLen, g.XScale);
    const WaveColors colors{ObjColorQt(1).rgb(), ObjColorQt(2).rgb(), ObjColorQt(6).rgb()};
    PaintWaveChannel(wavePic_[1]->Image(), pass.Positions, pass.Left, rec.ViewFrom, g, WaveFormDrawStyle, colors);
    if (stereo)
        PaintWaveChannel(wavePic_[2]->Image(), pass.Positions, pass.Right, rec.ViewFrom, g, WaveFormDrawStyle, colors);

    // The strip is computed on later timer ticks; until then its rows stay black.
    if (FrqScaleVisible) {
        FreqStripDone.assign(FreqStripOffsets, false);
        PaintFreqStripBlank(wavePic_[1]->Image(), g.WavePicWidth);
        if (stereo)
            PaintFreqStripBlank(wavePic_[2]->Image(), g.WavePicWidth);
        FreqStripCols = 0;
        freqDispTimer_->start();
    } else {
        freqDispTimer_->stop();
    }

    if (BmVisible) {
        DrawSelectionArea(2);
        DrawBookmarks();
    }
    RefreshScrollScale();
    RefreshPlayScale();
    RefreshDisplayStatus(false);
    // The pictures were drawn into directly; opaque children are not repainted with their parent.
    for (PicturePane* pane : findChildren<PicturePane*>())
        pane->repaint();
    repaint();

    // Drawing by hand needs single samples to be reachable.
    if (doc->WavFmtFreq > 0 && double(rec.ViewLen) / doc->WavFmtFreq > 1 && rec.MouseMode == MouseDraw)
        rec.MouseMode = MouseSelect;
    BackupWaveView();
}

void WaveEditor_Frm::PlaceChannelPictures(int32_t channels)
{
    const int32_t free = hScrollPic_->y() - scalePic_->height();
    const int32_t w = wavePic_[1]->width();
    if (channels == 1) {
        scalePic_->move(scalePic_->x(), 0);
        wavePic_[1]->setGeometry(0, scalePic_->height(), w, std::max(free, 1));
        waveBakPic_[1]->resize(w, wavePic_[1]->height());
        wavePic_[2]->hide();
        bookMrkSqrPic_[1]->hide();
    } else if (channels == 2) {
        // The right channel takes the odd pixel.
        const int32_t h1 = std::max(free / 2, 1);
        wavePic_[1]->setGeometry(0, 0, w, h1);
        waveBakPic_[1]->resize(w, h1);
        scalePic_->move(scalePic_->x(), h1);
        wavePic_[2]->setGeometry(0, h1 + scalePic_->height(), w, std::max(free - h1, 1));
        waveBakPic_[2]->resize(w, wavePic_[2]->height());
        wavePic_[2]->show();
        bookMrkSqrPic_[1]->hide();
        bookMrkSqrPic_[2]->hide();
    } else {
        return;
    }
    for (int i : {1, 2})
        WavePicResized(i);
}

void WaveEditor_Frm::DrawBackGroundGradient()
{
    const int32_t w = wavePic_[1]->width();
    const int32_t h = wavePic_[1]->height();
    const QColor base = ObjColorQt(4);
    if (backGroundProcessPic_->width() == w && backGroundProcessPic_->height() == h
        && backGroundProcessPic_->BackColor() == base)
        return;
    backGroundProcessPic_->resize(w, h);
    backGroundProcessPic_->SetBackColor(base);
    backGroundProcessPic_->SetPicture(WaveBackgroundGradient(w, h, base.rgb()));
}

void WaveEditor_Frm::BackupWaveView()
{
    waveBakPic_[1]->SetPicture(wavePic_[1]->Image());
    const MonkRecord& rec = Rec();
    if (rec.FileMemo && rec.FileMemo->WavFmtChannel == 2)
        waveBakPic_[2]->SetPicture(wavePic_[2]->Image());
}
