#pragma once
// The Bookmark menu's list commands: Manage, Go to and Delete one from list, and
// the bookmark chooser the Select menu asks.

class MotherFrm;

// Opens the bookmark window in manage mode on the active document, then redraws it.
void BookmarkManage();
// Brings a bookmark chosen from the active document's list into view.
void Bookmark_Goto_Mnu_Click();
// Bookmark_Delete_Mnu(1): deletes one bookmark chosen from the list.
void Bookmark_DeleteOne_Click();

// Connects the commands to main's actions and installs the chooser; main is kept as
// the windows' owner.
void InstallBookmarkManager(MotherFrm& main);
