#pragma once
// The dialog in which the user picks the oldest undo data to release.

#include "storage/UndoUi.h"

#include <QDialog>

#include <cstdint>

class QListWidget;

class UndoClearFrm : public QDialog, public UndoClearDialog {
    Q_OBJECT
public:
    explicit UndoClearFrm(QWidget* parent = nullptr);

    // 0 Close, 1 clear the first, 2 clear up to the selected item, 3 clear all.
    int32_t ButtonClicked = 0;

    // Lists the items (text = name, item data = record) and runs the dialog modally.
    // *selected receives the selected row, -1 when none.
    int32_t Ask(const QList<UndoClearItem>& items, int32_t* selected) override;

    // Makes the engine ask through a fresh dialog on the active window each time.
    static void Install();

private:
    void ClearBtnClick(int32_t index);
    void CloseBtnClick();
    int32_t SelectedRow() const;

    QListWidget* availList_ = nullptr;
};
