#pragma once
// The dialog of "Save Bookmarked Parts": which bookmarks of the active document to
// save, each to a file of its own, and the file name prefix (folder included) the
// bookmark names are added to.

#include "platform/EntryDialog.h"
#include <QString>

#include <cstdint>
#include <functional>

class QLineEdit;
class QListWidget;

class BokMrkSavFrm : public EntryDialog {
    Q_OBJECT
public:
    explicit BokMrkSavFrm(QWidget* parent = nullptr);

    // Fills the list and the prefix from the active document.
    void UpdateForm();

    // Row i - 1 is bookmark i.
    bool RowChecked(int32_t row) const;
    QString PrefixText() const;

    // name completed by the extension of filter entry filterIndex (1-based) of
    // the six-entry audio filter; an extension of another kind stays in front.
    static QString NameForFilter(const QString& name, int32_t filterIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BrowseBtn_Click();
    void SelectBtn_Click(int index);

    QLineEdit* prefixTxt_ = nullptr;
    QListWidget* bokMrkLst_ = nullptr;
};
