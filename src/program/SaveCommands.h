#pragma once
// The File menu's commands that write audio out: Save, Save As, Save Selected Part,
// Save Bookmarked Parts and Export to Wma, and SaveLocal, which writes one whole
// document under its name or a new one.

#include <QString>

#include <cstdint>
#include <functional>

class CommonDialog;
class MotherFrm;
class QWidget;

// Writes slot MnkNo whole in the format its path's extension names. SavInd: 0 Save,
// 1 Save As. A document that was never written, whose file is gone, or that was
// decoded on open, is asked a name as Save As is. Writing over a file whose mode
// denies this user writing, or over the file a decoded document came from, is
// asked first. Returns true when the file was written; otherwise SavInd
// becomes -1 (the user cancelled, or the write failed and the user was told) and
// the document keeps its changed mark, name and path.
bool SaveLocal(int32_t& SavInd, int32_t MnkNo);

// Connects and enables the commands' menu items, and makes SaveLocal the document
// windows' save on close and the main window's file dialog the bookmark dialog's.
void InstallSaveCommands(MotherFrm* main);

void Save_Mnu_Click(int16_t Index);
void Save_Selected_Mnu_Click();
void Save_Bookmark_Mnu_Click();
void ExportWma_Mnu_Click();

// Common dialog flags of a save dialog.
inline constexpr int32_t OverwritePromptFlag = 0x2;
inline constexpr int32_t PathMustExistFlag = 0x800;

// Shows the dialog as a save dialog (ProgramServices::answerDialog answers it when
// set). False when the user cancelled.
bool CommonDialogShowSave(CommonDialog& dialog, QWidget* parent);

// A name chosen in Save As with filter entry filterIndex (1-based) of its seven:
// entries 2 to 6 replace an audio extension by theirs, the others add ".wav" to a
// name without one.
QString SaveAsNameByFilter(const QString& name, int32_t filterIndex);

// A bookmark name made one path component: "/", control characters and ".." runs
// become "_".
QString BookmarkNameForPath(const QString& name);

