#pragma once
// One command's edits as a whole: either every edit made while the group is open
// stays, or none does. Destroyed without Commit() (an early return, an exception),
// it takes back each edit made since it opened, newest first, with the selection,
// view, bookmarks and changed flag as they were. While open it records edits even
// when undo is switched off for the program; Commit() then drops those records, so
// the user's choice still holds once the command has succeeded.

#include <cstddef>

class FileMemoClass;

class UndoGroup {
public:
    explicit UndoGroup(FileMemoClass& memo);
    ~UndoGroup(); // rolls back unless committed; never throws
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

    void Commit();
    // Takes the edits back now; the group is then ended. Failures throw StorageError.
    void RollBack();

private:
    void end();

    FileMemoClass* memo_;
    size_t mark_;
    bool wasChanged_;
    bool open_ = true;
};
