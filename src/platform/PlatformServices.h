#pragma once
// What platform code calls that a higher layer (or a test) provides. Start-up
// fills it once; a test swaps it through ServicesOverride.

#include "platform/ReplaceFile.h"

#include <functional>

class DialogResponder;

struct PlatformServices {
    // Where MsgBox and InputBox go. None: boxes are written to standard error and
    // answered with the default button (InputBox: its default text).
    DialogResponder* dialogs = nullptr;
    // For tests, to end a save at a step: called on the thread taking it.
    std::function<void(ReplaceFile::Step)> replaceFileStep;
};

namespace platform {
PlatformServices& Services();
}
