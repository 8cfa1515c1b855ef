#pragma once
// What a document window calls that the program above provides. Start-up fills
// it once; a test swaps it through ServicesOverride.

#include "editor_window/EditorWindowHost.h"

#include <cstdint>
#include <functional>

struct EditorWindowServices {
    // None: EditorHost() answers with a do-nothing host.
    EditorWindowHost* host = nullptr;
    // Stands in for the bookmark arcs' colour dialog (tests): gets the bookmark's
    // colour (0x00BBGGRR), true with the chosen one in it, false when cancelled.
    std::function<bool(int32_t& color)> chooseArcColor;
};

namespace editor_window {
EditorWindowServices& Services();
}
