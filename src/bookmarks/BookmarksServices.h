#pragma once
// What the bookmark side files and windows call that the program above provides.
// Start-up fills it once; a test swaps it through ServicesOverride.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

struct BookmarksServices {
    // The choice between adding loaded bookmarks and replacing the list, with the
    // choice window's message: 0 cancel, 1 add, 2 replace. Empty: they are added.
    std::function<int(const QString& message)> chooseMerge;
    // The main window's file dialog, shown as a save dialog with these settings.
    // fileName is the proposed name and, after true, the chosen full path;
    // filterIndex the entry left chosen. False when the user cancelled; empty: no
    // dialog, so never chosen.
    std::function<bool(QWidget* parent, int32_t flags, const QString& initDir, const QString& filter,
                       const QString& defaultExt, const QString& title, QString& fileName, int32_t& filterIndex)>
        showSaveDialog;
    // Stands in for the program-wide generator behind old ".bok" colours (tests).
    std::function<double()> random;
    // Stands in for the bookmark edit dialog's colour chooser (tests): the title, the
    // initial colour; the chosen colour, or no value for Cancel. Empty: a QColorDialog.
    std::function<std::optional<int32_t>(QWidget* parent, const QString& title, int32_t initial)> chooseColor;
};

namespace bookmarks {
BookmarksServices& Services();
}
