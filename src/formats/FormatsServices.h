#pragma once
// What the file readers and writers call that the dialogs above them provide.
// Start-up fills it once; a test swaps it through ServicesOverride.

#include "formats/OpenSaveClass.h"

#include <functional>

struct FormatsServices {
    // None: a raw file is not opened, and an encoder's parameters count as cancelled.
    RawFormatAsker* rawFormat = nullptr;
    EncoderAppChooser* encoderApp = nullptr;
    Mp3ParamsAsker* mp3Params = nullptr;
    WmaParamsAsker* wmaParams = nullptr;
    ClipboardTextTarget* clipboardText = nullptr;
    // The encoder-program dialog's Help button; empty does nothing.
    std::function<void()> encoderHelp;
};

namespace formats {
FormatsServices& Services();
}
