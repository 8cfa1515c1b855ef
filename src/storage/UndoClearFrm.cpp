/*
 * Builds a fixed-size modal dialog that lists undo items and turns the user's choice into a number
 * from 0 to 3. Install puts a small lasting object into the services; a question put to it builds
 * a new window, fills its list and runs it. The buttons store their number and close the window,
 * after which Ask reads back the number and the selected row. Nothing is released here: acting on
 * the answer is the caller's part.
 */
#include "storage/UndoClearFrm.h"

#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "storage/StorageServices.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Lasts as long as the program, while the widget lives for one question and so gets the window
// active at that moment as its parent.
class PerAskDialog : public UndoClearDialog {
public:
    int32_t Ask(const QList<UndoClearItem>& items, int32_t* selected) override
    {
        UndoClearFrm dialog(QApplication::activeWindow());
        return dialog.Ask(items, selected);
    }
};
} // namespace

UndoClearFrm::UndoClearFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("UndoClearFrm"));
    setWindowTitle(QStringLiteral(" Clear Undo Data"));

    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setTextFormat(Qt::PlainText);
    label->setText(QStringLiteral("Undo backup data items:"));

    availList_ = new QListWidget(this);
    availList_->setObjectName(QStringLiteral("AvailList"));
    availList_->setSelectionMode(QAbstractItemView::SingleSelection);
    availList_->setFixedSize(260, 180);
    label->setBuddy(availList_);

    auto* buttons = new QVBoxLayout;
    const QString captions[] = {QStringLiteral("Clear first one"), QStringLiteral("Clear up to selected item"),
                                QStringLiteral("Clear all")};
    // Counted from 1 so that the button's number is also the answer Ask returns.
    for (int32_t i = 1; i <= 3; ++i) {
        auto* b = new QPushButton(captions[i - 1], this);
        b->setObjectName(ControlName("ClearBtn", i));
        connect(b, &QPushButton::clicked, this, [this, i] { ClearBtnClick(i); });
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));
    // Enter in the list must not release data.
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &UndoClearFrm::CloseBtnClick);
    buttons->addWidget(close);

    auto* layout = new QGridLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(label, 0, 0);
    layout->addWidget(availList_, 1, 0);
    layout->addLayout(buttons, 1, 1);
}

int32_t UndoClearFrm::Ask(const QList<UndoClearItem>& items, int32_t* selected)
{
    availList_->clear();
    for (const UndoClearItem& it : items) {
        auto* row = new QListWidgetItem(it.name, availList_);
        row->setData(Qt::UserRole, it.record);
    }
    // Esc and the title bar's close button run neither handler below, so the answer must already
    // be 0.
    ButtonClicked = 0;
    exec();
    if (selected)
        *selected = SelectedRow();
    return ButtonClicked;
}

void UndoClearFrm::Install()
{
    // Static, because the services keep its address after this returns.
    static PerAskDialog dialog;
    storage::Services().undoClear = &dialog;
}

void UndoClearFrm::ClearBtnClick(int32_t index)
{
    // Without a selection there is no end point, so the dialog stays open for another try.
    if (index == 2 && SelectedRow() < 0) {
        MsgBox(QStringLiteral("Please select an item in the list and") + QLatin1Char('\n')
               + QStringLiteral("click \"Clear up to selected item\""));
        return;
    }
    ButtonClicked = index;
    accept();
}

void UndoClearFrm::CloseBtnClick()
{
    ButtonClicked = 0;
    reject();
}

int32_t UndoClearFrm::SelectedRow() const
{
    // The selection is read, not the current row, since a list can have a current row with nothing
    // selected.
    const QList<QListWidgetItem*> chosen = availList_->selectedItems();
    return chosen.isEmpty() ? -1 : int32_t(availList_->row(chosen.front()));
}
