#pragma once
// What the edit and select commands call that the layers above provide. Start-up
// fills it once; a test swaps it through ServicesOverride.

#include "editing/EditingHost.h"
#include "editing/SelectCommands.h"

struct EditingServices {
    // None: EditHost() answers with a do-nothing host.
    EditingHost* host = nullptr;
    // None: Select Bookmark finds no bookmark.
    BookmarkChooser* bookmarkChooser = nullptr;
    // Range commands run their channels' engines at once, each on a thread of its
    // own; false runs them one after the other on the calling thread (tests hold the
    // two runs' results side by side).
    bool channelsAtOnce = true;
};

namespace editing {
EditingServices& Services();
}
