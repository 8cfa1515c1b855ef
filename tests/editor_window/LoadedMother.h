#pragma once
// A main window loaded on a fixed 1280 x 800 screen, so placements and picture
// sizes do not depend on the machine's display; fixedPointer also holds the
// pointer at 200, 200 for the tests whose hints follow it.

#include "shell/ButtonPictureEngine.h"
#include "shell/MotherFrm.h"

#include <QPoint>
#include <QRect>

#include <memory>

inline std::unique_ptr<MotherFrm> LoadedMother(bool fixedPointer = true)
{
    auto m = std::make_unique<MotherFrm>();
    m->PlacementScreen = [] { return QRect(0, 0, 1280, 800); };
    m->Engine()->ScreenRect = [] { return QRect(0, 0, 1280, 800); };
    if (fixedPointer)
        m->Engine()->CursorPos = [] { return QPoint(200, 200); };
    m->Load();
    return m;
}
