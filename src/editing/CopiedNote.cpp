#include "editing/CopiedNote.h"

void ShowCopiedNote(const QString&, const QString&) {}
