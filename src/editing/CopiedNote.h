#pragma once
// The note window CopiedFrm after a copy to the private clipboard.

#include <QString>

// Shows the note modally with its two lines (what was copied, its duration) and
// unloads it when the user closes it.
void ShowCopiedNote(const QString& samplesLine, const QString& durationLine);
