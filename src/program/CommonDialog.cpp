/*
 * Shows an open dialog built from the object's properties and tells Qt where to keep its own
 * dialog settings. ShowOpen converts the filter, runs the dialog and writes the chosen name and
 * filter entry back only when a file was accepted.
 */
#include "program/CommonDialog.h"

#include "platform/Fd.h"
#include "platform/HeldFolder.h"
#include "platform/System.h"
#include "platform/WindowSizes.h"
#include "program/ProgramServices.h"
#include "storage/IniFile.h"
#include "storage/STD1.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

QStringList CommonDialog::QtFilters() const
{
    QStringList out;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    // Parts are taken in pairs: "Sound|*.wav;*.au" becomes "Sound (*.wav *.au)". A last part
    // without a partner is dropped, and an empty Filter gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out.append(parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return out;
}

bool CommonDialog::ShowOpen(QWidget* parent)
{
    // When this function is set, its result is returned and no dialog is created.
    if (const auto& answer = program::Services().answerDialog)
        return answer(*this);

    const QStringList filters = QtFilters();
    QFileDialog dialog(parent, DialogTitle, InitDir);
    // The same dialog on every desktop, with the title and filter exactly as set.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((Flags & FileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    // An index outside the list is passed over, leaving the dialog's own initial choice.
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[FilterIndex - 1]);
    dialog.setDefaultSuffix(DefaultExt);
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    SizeForNameSizeAndDate(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst();
    // If the chosen filter is not found, FilterIndex keeps its value.
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0)
        FilterIndex = int32_t(chosen + 1);
    return true;
}

CommonDialog& CommonDialog1()
{
    static CommonDialog dialog;
    return dialog;
}

void DialogStateFolderSetup()
{
    // Held for the run: its path may lead elsewhere by the time Qt writes.
    static Fd settingsFolder(-1);
    settingsFolder.reset(IniFolderOpen(ProgramIniPath()));
    int folder = settingsFolder.get();
    QString fallback = sys::SettingsDir();
    if (folder < 0) {
        const sys::HeldFolder* work = sys::HeldFolderAt(AppTmpDir);
        folder = work ? work->Fd() : -1;
        fallback = AppTmpDir;
    }
    // The folder itself, whatever its path leads to now; its path where there is no /proc.
    QString path = QStringLiteral("/proc/self/fd/%1").arg(folder);
    if (folder < 0 || !QFileInfo(path).isDir())
        path = fallback;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}
