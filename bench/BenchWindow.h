// The document window the widget benchmarks draw in (offscreen platform).

#pragma once

#include "document/Monks.h"
#include "editor_window/PicturePane.h"
#include "editor_window/WaveEditor_Frm.h"

#include <QCoreApplication>

#include <memory>
#include <stdexcept>
#include <string>

namespace bench {

// A window on the slot showing its whole document at width x height; throws when
// the channel picture does not come out width pixels wide.
inline std::unique_ptr<WaveEditor_Frm> showWholeDocument(int32_t slot, int width, int height)
{
    MonkRecord& rec = Monks[size_t(slot)];
    auto frm = std::make_unique<WaveEditor_Frm>();
    frm->SetObjectColors();
    frm->ThisMonkNo = slot;
    rec.EditorFrm = frm.get();
    rec.ViewFrom = 1;
    rec.ViewLen = rec.FileMemo->WavWaveINos;
    rec.ViewWholeFile = true;
    frm->resize(width, height);
    frm->show();
    QCoreApplication::processEvents();
    if (frm->Wave_Pic(1)->width() != width)
        throw std::runtime_error("the channel picture is not " + std::to_string(width) + " pixels wide");
    return frm;
}

} // namespace bench
