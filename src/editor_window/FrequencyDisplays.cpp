#include "editor_window/FrequencyDisplays.h"

#include "document/SettingsGlobals.h"
#include "editor_window/PicturePane.h"
#include "editor_window/WaveEditorControls.h"
#include "editor_window/WaveViewPainter.h"

#include <QTimer>

namespace {

constexpr int32_t FreqStripOffsets = 101;

} // namespace

FrequencyDisplays::FrequencyDisplays(WaveEditor_Frm& frm, WaveEditorControls& ui)
    : frm_(frm), ui_(ui)
{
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
    FreqStripCols = 0;
    ui_.freqDispTimer->start();
}

void FrequencyDisplays::ShowFreqVolAtPos(int32_t, int16_t) {}
