// The full redraw of a document window.

#include "editor_window/WaveEditor_Frm.h"

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editor_window/FrequencyDisplays.h"
#include "editor_window/MouseModes.h"
#include "editor_window/PicturePane.h"
#include "editor_window/WaveViewGeometry.h"
#include "editor_window/WaveViewPainter.h"
#include "editor_window/WaveViewPass.h"
#include "shell/ObjColors.h"
#include "storage/FileMemoClass.h"

#include <QGuiApplication>

#include <algorithm>

namespace {

// Views this long take long enough to read that the pointer shows it.
constexpr int32_t BusyViewLen = 7938001;

// Shows the wait pointer for the lifetime of a scope, so every return path restores it.
class BusyPointer {
public:
    // Override cursors need a GUI application object. With none, or only a core application, on_
    // stays false and the destructor does nothing either.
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
    // A copy would restore the cursor a second time and so take away an override set by someone
    // else.
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    bool on_;
};

} // namespace

// An unknown number falls back to the record in slot 0, so Monks must never be empty when this is
// called.
MonkRecord& WaveEditor_Frm::Rec() const
{
    const bool known = ThisMonkNo >= 0 && size_t(ThisMonkNo) < Monks.size();
    return Monks[known ? size_t(ThisMonkNo) : 0];
}

// Works in a fixed order: layout, background, view limits, geometry, samples, overlays, then the
// backup. Each step uses sizes or record fields set by the ones before it.
void WaveEditor_Frm::Refresh_Wave_View()
{
    MonkRecord& rec = Rec();
    FileMemoClass* doc = rec.FileMemo.get();
    const int32_t channels = doc ? doc->WavFmtChannel : 1;
    const bool stereo = channels == 2;

    PlaceChannelPictures(channels);
    rec.Bookmarks.Current = 0;
    DrawBackGroundGradient();
    // Copying the background in wipes the previous waveform, so it has to come before anything is
    // painted.
    ui_.wavePic[1]->SetPicture(ui_.backGroundProcessPic->Image());
    if (stereo)
        ui_.wavePic[2]->SetPicture(ui_.backGroundProcessPic->Image());

    // With nothing to draw, the scales in the record and the backup pictures keep their earlier
    // values.
    if (!doc || doc->WavWaveINos < 1) {
        RefreshDisplayStatus(false);
        return;
    }
    const int32_t docLen = doc->WavWaveINos;
    // The clamp changes the record's view in place, so it must run before the geometry, whose
    // XScale is derived from ViewLen.
    if (WaveViewClamp(rec.ViewFrom, rec.ViewLen, rec.ViewWholeFile, docLen))
        ViewPrevNoteValues();

    const WaveGeometry g = WaveGeometryFor(ui_.wavePic[1]->width(), ui_.wavePic[1]->height(), rec.ViewLen,
                                           doc->WavFmtBits, BmVisible, FrqScaleVisible);
    rec.WavePicWidth = g.WavePicWidth;
    rec.XScale = g.XScale;
    rec.YScale = g.YScale;
    rec.CenterY = g.CenterY;
    rec.WaveHeight = g.WaveHeight;
    rec.BmBaseY = g.BmBaseY;
    rec.BmHeight = g.BmHeight;

    // Lives to the end of the function, so the pointer also covers reading the samples and the
    // repaints.
    BusyPointer busy(rec.ViewLen >= BusyViewLen);
    DrawSelectionArea(1);
    PlaceSelectionPosts();

    const WaveViewPass pass = WaveViewPassFor(*doc, rec.ViewFrom, rec.ViewLen, g.XScale);
    const WaveColors colors{ObjColorQt(1).rgb(), ObjColorQt(2).rgb(), ObjColorQt(6).rgb()};
    PaintWaveChannel(ui_.wavePic[1]->Image(), pass.Positions, pass.Left, rec.ViewFrom, g, WaveFormDrawStyle, colors);
    if (stereo)
        PaintWaveChannel(ui_.wavePic[2]->Image(), pass.Positions, pass.Right, rec.ViewFrom, g, WaveFormDrawStyle,
                         colors);

    frequencyDisplays_->RestartStrip(g.WavePicWidth, stereo);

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
    // Comes last so that the backup holds the finished pictures.
    BackupWaveView();
}

// Shares the height above the scroll bar between ruler and channels. With the bar at 321 and a
// ruler of 20, free is 301: the left channel gets rows 0 to 149, the ruler starts at 150, and the
// right channel takes 151 rows from 170.
void WaveEditor_Frm::PlaceChannelPictures(int32_t channels)
{
    const int32_t free = ui_.hScrollPic->y() - ui_.scalePic->height();
    const int32_t w = ui_.wavePic[1]->width();
    if (channels == 1) {
        ui_.scalePic->move(ui_.scalePic->x(), 0);
        ui_.wavePic[1]->setGeometry(0, ui_.scalePic->height(), w, std::max(free, 1));
        ui_.waveBakPic[1]->resize(w, ui_.wavePic[1]->height());
        ui_.wavePic[2]->hide();
        ui_.bookMrkSqrPic[1]->hide();
    } else if (channels == 2) {
        // The right channel takes the odd pixel.
        const int32_t h1 = std::max(free / 2, 1);
        ui_.wavePic[1]->setGeometry(0, 0, w, h1);
        ui_.waveBakPic[1]->resize(w, h1);
        ui_.scalePic->move(ui_.scalePic->x(), h1);
        ui_.wavePic[2]->setGeometry(0, h1 + ui_.scalePic->height(), w, std::max(free - h1, 1));
        ui_.waveBakPic[2]->resize(w, ui_.wavePic[2]->height());
        ui_.wavePic[2]->show();
        ui_.bookMrkSqrPic[1]->hide();
        ui_.bookMrkSqrPic[2]->hide();
    } else {
        // Other channel counts leave the layout as it is and skip the resize handling.
        return;
    }
    for (int i : {1, 2})
        WavePicResized(i);
}

// Size and base colour act as the cache key, so the gradient is computed again only when one of
// them changes. All three properties must be updated together, or a stale picture would pass the
// test.
void WaveEditor_Frm::DrawBackGroundGradient()
{
    const int32_t w = ui_.wavePic[1]->width();
    const int32_t h = ui_.wavePic[1]->height();
    const QColor base = ObjColorQt(4);
    if (ui_.backGroundProcessPic->width() == w && ui_.backGroundProcessPic->height() == h
        && ui_.backGroundProcessPic->BackColor() == base)
        return;
    ui_.backGroundProcessPic->resize(w, h);
    ui_.backGroundProcessPic->SetBackColor(base);
    ui_.backGroundProcessPic->SetPicture(WaveBackgroundGradient(w, h, base.rgb()));
}

void WaveEditor_Frm::BackupWaveView()
{
    ui_.waveBakPic[1]->SetPicture(ui_.wavePic[1]->Image());
    // The second picture is hidden for one channel, so its backup is refreshed for stereo only.
    const MonkRecord& rec = Rec();
    if (rec.FileMemo && rec.FileMemo->WavFmtChannel == 2)
        ui_.waveBakPic[2]->SetPicture(ui_.wavePic[2]->Image());
}
