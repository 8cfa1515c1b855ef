#pragma once
// What the play side calls that the main window provides. Start-up fills it once;
// a test swaps it through ServicesOverride.

#include "audio_io/PlayViews.h"

struct AudioIoServices {
    // None: a status text is dropped, the button call does nothing and no document
    // window exists.
    PlayStatusView* playStatus = nullptr;
    PlayButtonsView* playButtons = nullptr;
    ActiveWindowSource* activeWindow = nullptr;
};

namespace audio_io {
AudioIoServices& Services();
}
