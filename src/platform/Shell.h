#pragma once
// Opening documents and pages with the desktop's default program, and the help topic.

#include <QString>

// Asks the desktop to open target (a file path or a web address) with its default
// action. Shows a message box when the request cannot be made.
void ShellOpen(const QString& target);

// The help window (shell/HelpFrm) shows pages compiled into the program and needs
// no help file: these only keep the flag that a document window's start-up sets
// and shut-down clears.
void HelpFileSet();
void HelpFileClear();
bool HelpFileIsSet();
