/*
 * Answers requests for a new document or a file name on behalf of the edit commands. Both file
 * choices load the same common dialog with the caller's settings and parent it to the main window;
 * opening then uses ShowOpen and saving CommonDialogShowSave.
 */
#include "program/ProgramEditingHost.h"

#include "program/CommonDialog.h"
#include "program/DocumentSlots.h"
#include "program/SaveCommands.h"
#include "shell/MotherFrm.h"

namespace {

// The program's common dialog set up for the choice.
CommonDialog& DialogFor(const EditingHost::FileChoice& choice)
{
    CommonDialog& d = CommonDialog1();
    d.DialogTitle = choice.title;
    d.Filter = choice.filter;
    d.DefaultExt = choice.defaultExt;
    d.InitDir = choice.initDir;
    d.Flags = choice.flags;
    // A null fileName leaves the dialog's FileName as it stood.
    if (choice.fileName)
        d.FileName = *choice.fileName;
    return d;
}

} // namespace

ProgramEditingHost& ProgramEditingHost::Instance()
{
    static ProgramEditingHost host;
    return host;
}

int32_t ProgramEditingHost::NewDocument(int32_t rate, int32_t bits, int32_t channels, int32_t samples)
{
    return WindowNewFile(0, rate, bits, channels, samples);
}

bool ProgramEditingHost::ChooseFile(const FileChoice& choice, QString& path)
{
    CommonDialog& d = DialogFor(choice);
    if (!d.ShowOpen(MainWindow()))
        return false;
    // Written only after the user accepts, so a cancelled choice leaves the caller's path as it
    // was.
    path = d.FileName;
    return true;
}

bool ProgramEditingHost::ChooseSaveFile(const FileChoice& choice, QString& path)
{
    CommonDialog& d = DialogFor(choice);
    if (!CommonDialogShowSave(d, MainWindow()))
        return false;
    path = d.FileName;
    return true;
}
