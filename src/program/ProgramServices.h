#pragma once
// What the program's own commands call that start-up wires in, and how the
// process ends. Start-up fills it once; a test swaps it through ServicesOverride.

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class CommonDialog;

struct ProgramServices {
    // The main window (a MotherFrm) whose document area takes the document windows;
    // read through MainWindow(). Held as a QObject: while the window's children are
    // deleted it is no longer a MotherFrm, and a QPointer<MotherFrm> would cast it
    // regardless.
    QPointer<QObject> mainWindow;
    // How the process ends; empty: at once, with the code. Tests record it instead
    // (shut-down then returns with the program torn down).
    std::function<void(int code)> processEnd;
    // Writes the slot's bookmark side file (or removes an old one when it has no
    // bookmarks); false when that failed and the user has been told. Empty: side
    // files are left out of saving.
    std::function<bool(const QString& sideFile, int32_t slot)> saveTimeLine;
    // Answers the file dialogs instead of showing them (tests): set FileName (and
    // FilterIndex when wanted) and return true, or return false for Cancel.
    std::function<bool(CommonDialog& dialog)> answerDialog;
};

namespace program {
ProgramServices& Services();
}
