#pragma once
// Opening documents and pages with the desktop's default program, and the help topic.

#include <QString>

// Asks the desktop to open target (a file path or a web address) with its default
// action. Shows a message box when the request cannot be made.
void ShellOpen(const QString& target);

// The help window is not built yet: these record what would be shown.
void HelpFileSet();
void HelpFileClear();
bool HelpFileIsSet();
