#pragma once
// The entries Modulate, Stretch / Shrink and Change Speed remember for the program
// run (never in the INI file).

#include <QString>

struct TimeCommandsMemory {
    QString modulateStart = QStringLiteral("200");
    QString modulateEnd = QStringLiteral("1000");
    bool modulateUseTwo = true;
    double StretchLastPct[2][2] = {{0, 0}, {0, 0}}; // row 0 stretch, 1 speed; 0 = not yet set
    bool StretchUseTwo = false;
    bool StretchMoveAudio = false;
};
TimeCommandsMemory& TimeCommandsRemembered();
