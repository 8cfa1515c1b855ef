/*
 * Opens documents and pages through the desktop and keeps one process-wide help flag; an existing
 * file, made absolute, takes precedence over reading the same text as a web address.
 */
#include "platform/Shell.h"

#include "platform/Dialogs.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {
bool g_helpSet = false;
}

void ShellOpen(const QString& target)
{
    const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath())
                                               : QUrl::fromUserInput(target);
    if (!url.isValid() || !QDesktopServices::openUrl(url))
        MsgBox(QStringLiteral("Could not open ") + target);
}

void HelpFileSet() { g_helpSet = true; }
void HelpFileClear() { g_helpSet = false; }
bool HelpFileIsSet() { return g_helpSet; }
