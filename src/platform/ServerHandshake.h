#pragma once
// The first line the editor writes to the playback server it starts: the value by
// which the server knows its own editor, and the device and inode of the editor's
// work folder, the one folder the server reads block files in. Plain QtCore, for
// both programs.

#include "platform/HeldFolder.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace sys {

struct ServerHandshake {
    int32_t value = 0;
    std::optional<FolderIdentity> workFolder; // none: the server takes no folder
};

// A decimal 32-bit value, signed or unsigned, blanks around it; its bit pattern.
std::optional<int32_t> HandshakeValueParse(const QByteArray& text);
// "VALUE" or "VALUE DEV INO": the value, then the two numbers in decimal, one blank
// between the three.
std::optional<ServerHandshake> ServerHandshakeParse(const QByteArray& line);
QByteArray ServerHandshakeLine(int32_t value, const FolderIdentity& workFolder);

} // namespace sys
