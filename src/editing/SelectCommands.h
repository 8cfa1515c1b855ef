#pragma once
// The Select menu's commands and the Select toolbar buttons that follow them.

#include <cstdint>

class MotherFrm;

// Connects the commands to main's actions and enables them (Quick Transcript stays
// disabled: it does nothing).
void InstallSelectCommands(MotherFrm& main);

// Lets the user pick one of a document's bookmarks. The bookmark window implements
// it; Select Bookmark asks it only for a document with bookmarks.
class BookmarkChooser {
public:
    virtual ~BookmarkChooser() = default;
    // Shows the choice over slot's bookmarks, the current one preselected, modally,
    // and closes it again. The chosen list position (0 is bookmark 1) after OK; -1
    // after Cancel or an OK with nothing chosen.
    virtual int32_t ChooseBookmark(int32_t slot) = 0;
};

// Selects a bookmark's range (a point bookmark: its point) on the active document,
// chosen by the user; "No bookmark exists" when it has none or EditingServices
// holds no chooser. Leaves the mouse modes.
void BookmarkSelect();
