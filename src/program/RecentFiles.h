#pragma once
// The five most recent files, kept in [LastFiles] "1" (newest) to "5", and their
// items in the main window's File menu.

#include <QString>
#include <QStringList>

// With a path: moves it (or puts it) at the top of the list and writes the list.
// Then, with or without one, rebuilds the menu items from the settings file.
void LastFilesUpdate(const QString& path);

// The five entries by position, blank where none is stored.
QStringList LastFilesEntries();

// A menu item's caption: the path when shorter than 38 characters, otherwise its
// first 3 characters, " .. " and its last 30.
QString LastFileCaption(const QString& path);
