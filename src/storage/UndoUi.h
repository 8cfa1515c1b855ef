#pragma once
// What the undo stack needs of the windows: the Undo menu item and button of the
// main window, and the dialog in which the user picks undo data to release. The
// windows implement these and sit in StorageServices; the engine never includes a
// widget.

#include <QList>
#include <QString>
#include <cstdint>

class UndoMenuTarget {
public:
    virtual ~UndoMenuTarget() = default;
    // Slot number of the active document (0 when none).
    virtual int32_t ActiveDocument() const = 0;
    // caption for the "Undo" item; enabled for the item, the clearing item and the button.
    virtual void SetUndoMenu(const QString& caption, bool enabled) = 0;
    // An undo put an old format back on document monkNo: refit menus and status panel.
    virtual void FormatRestored(int32_t monkNo) { (void)monkNo; }
};

struct UndoClearItem {
    QString name;   // the group's name
    int32_t record; // index of its last record
};

class UndoClearDialog {
public:
    virtual ~UndoClearDialog() = default;
    // Shows the items, oldest first. Returns 0 close, 1 clear the first, 2 clear up to
    // the selected item (its index in items goes to *selected), 3 clear all.
    virtual int32_t Ask(const QList<UndoClearItem>& items, int32_t* selected) = 0;
};
