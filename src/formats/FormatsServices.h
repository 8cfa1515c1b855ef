#pragma once
// What the file readers and writers call that the dialogs above them provide.
// Start-up fills it once; a test swaps it through ServicesOverride.

#include "formats/OpenSaveClass.h"

#include <cstdint>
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
    // Bytes of a WAV file that are read, and that a compressed one is decoded to;
    // 0 is 2047 MB. Tests lower it.
    int64_t waveLengthLimit = 0;
};

namespace formats {
FormatsServices& Services();
}
