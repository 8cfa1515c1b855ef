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
};

namespace editing {
EditingServices& Services();
}
