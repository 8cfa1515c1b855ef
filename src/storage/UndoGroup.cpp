/*
 * Ties a run of edits to the height of the undo stack at its start. RollBack undoes what lies
 * above that mark; Commit keeps it, or drops the records if undo is switched off. Ending an ended
 * group does nothing.
 */
#include "storage/UndoGroup.h"

#include "platform/Dialogs.h"
#include "storage/FileMemoClass.h"

#include <exception>

UndoGroup::UndoGroup(FileMemoClass& memo)
    : memo_(&memo)
    , mark_(memo.undo_.size())
    , wasChanged_(memo.DataChanged)
{
    ++memo_->groupsForcing_;
}

UndoGroup::~UndoGroup()
{
    if (!open_)
        return;
    try {
        RollBack();
    } catch (const std::exception& e) {
        // The edits that could not be taken back stay; undo data no longer matches them.
        MsgBox(QString::fromUtf8(e.what()), vbOKOnly, QStringLiteral("Undo Error"));
        memo_->UndoInfoReset();
    }
}

void UndoGroup::end()
{
    open_ = false;
    --memo_->groupsForcing_;
}

void UndoGroup::Commit()
{
    if (!open_)
        return;
    end();
    if (!UndoOptionON)
        memo_->forgetFrom(mark_);
    memo_->UndoInfoUpdateMenu();
}

void UndoGroup::RollBack()
{
    if (!open_)
        return;
    // Ended before the undo runs, so if that throws, the destructor does not try again.
    end();
    memo_->undoBackTo(mark_);
    memo_->DataChanged = wasChanged_;
    memo_->UndoInfoUpdateMenu();
}
