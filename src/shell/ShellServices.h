#pragma once
// What the main window and its dialogs call that the layers above provide, and
// where the guide messages go. Start-up fills it once; a test swaps it through
// ServicesOverride.

#include "shell/GuideMessages.h"
#include "shell/MainWindowHost.h"

#include <QMdiArea>
#include <QPointer>

struct ShellServices {
    // None: MainHost() answers with a do-nothing host.
    MainWindowHost* mainHost = nullptr;
    // None: status hints are dropped.
    StatusLineView* statusLine = nullptr;
    // The main window's MDI area, inside which the guide window lives.
    QPointer<QMdiArea> guideArea;
};

namespace shell {
ShellServices& Services();
}
