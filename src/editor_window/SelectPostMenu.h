#pragma once
// The main window's selection pop-up menu SelectPostMotherMnu, which a document
// window shows over its selection posts. Its items act on the active document:
// Play (the play side's request 1), Enter Duration, Start and End (the window's
// EnterSelectRange 0, 1, 2), Add to Bookmark (B) (the Bookmark menu's
// "Add Selection (B)") and Help - How To Select?. An item whose command is not
// available is disabled.

class MotherFrm;

// Connects and enables the pop-up's items; once per main window.
void InstallSelectPostMenu(MotherFrm& main);
