#pragma once
// The Edit and Undo menus' commands and the Edit toolbar buttons that follow them.

#include <QString>

#include <cstdint>

class MotherFrm;

// Connects the commands to main's actions and enables them.
void InstallEditingCommands(MotherFrm& main);

// The commands on the selection of the active document (need: a range). Copy puts
// it on the private clipboard; Cut does the same and then deletes it, nothing when
// the copy failed; Delete removes it; Trim keeps only it. Each edit is one undo step.
void Edit_Copy_Mnu_Click();
void Edit_Cut_Mnu_Click();
void Edit_Delete_Mnu_Click();
void Edit_Trim_Mnu_Click();

// Index 1 undoes the active document's last step, 2 lets the user release undo data
// of every document, 3 switches undo recording on or off for the program; other
// values do nothing.
void UndoOperation(int16_t Index);

// The two lines of the note after a copy (first the samples, then the duration),
// for the range from..to at rate Hz.
struct CopiedNoteText {
    QString samples;
    QString duration;
};
CopiedNoteText CopyNoteText(int32_t from, int32_t to, int32_t rate);
CopiedNoteText CutNoteText(int32_t from, int32_t to, int32_t rate);
