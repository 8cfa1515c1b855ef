#pragma once
// The Bookmark menu's add, delete-selected and display commands, the bookmark height
// pop-up menu and the bookmark keys typed while a document plays.

#include <cstdint>

class MotherFrm;
class QWidget;

// Connects the commands to main's actions and enables them.
void InstallBookmarkCommands(MotherFrm& main);

// Adds a bookmark to the active document through the edit dialog: Index 0 the
// selection, 1 the view, 2 the play range, 3 entered values.
void BookmarkAdd(int16_t Index);
// Index 0: removes the active document's bookmarks that lie inside the selection.
void Bookmark_Delete_Mnu_Click(int16_t Index);
void Bookmark_Show_Mnu_Click();
void Bookmark_ShowRem_Mnu_Click();
// Index 1..10: the current bookmark's height becomes Index x 10 percent.
void BookmrkHeightPopMnu_Click(int16_t Index);

// One of the keys \ _ - * [ ( ] ) = or Backspace (8) typed in slot's window while it
// plays at sample pos: sets, reshapes, renames or removes the last bookmark.
void BookmarkPlayTimeKey(int32_t slot, int32_t character, int64_t pos, QWidget* parent = nullptr);
