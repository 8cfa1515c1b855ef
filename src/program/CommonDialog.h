#pragma once
// The main window's one file dialog. Every file command sets the properties it
// relies on before showing it; the filter entry chosen last stays chosen for the
// next command, whichever it is.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QWidget;

class CommonDialog {
public:
    // Flags.
    static constexpr int32_t HideReadOnly = 0x4;
    static constexpr int32_t FileMustExist = 0x1000;

    QString DialogTitle;
    // Entries "Description|patterns", joined by "|"; patterns joined by ";".
    QString Filter;
    // 1-based entry of Filter; set by the user's last choice.
    int32_t FilterIndex = 1;
    QString InitDir;
    // Before showing: the proposed name; afterwards: the chosen full path.
    QString FileName;
    // Added to a typed name that has no extension.
    QString DefaultExt;
    int32_t Flags = 0;

    // Shows the open dialog; false when the user cancelled.
    bool ShowOpen(QWidget* parent);

    // The filter in the dialog's own form, one entry per item.
    QStringList QtFilters() const;
};

// The main window's dialog, shared by the file commands.
CommonDialog& CommonDialog1();

// Qt keeps the file dialog's history (and the colour dialog's own colours) in its
// user-scope settings, QtProject.conf beside the editor's settings folder, where
// another user who may write that folder could put a link, a FIFO or a held lock.
// They go into the settings folder the editor checked, held open for the run, or
// into the work folder when that one is refused. Once at start, before any dialog.
void DialogStateFolderSetup();
