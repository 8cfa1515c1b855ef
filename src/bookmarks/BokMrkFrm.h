#pragma once
// The bookmark window: manage (1) a document's bookmarks, or choose (2) one of them.

#include "platform/EntryDialog.h"
#include "storage/BookmarkRec.h"

#include <QString>

#include <cstdint>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QWidget;

class BokMrkFrm : public EntryDialog {
    Q_OBJECT
public:
    // Works on slot's bookmarks (the active document's when 0).
    explicit BokMrkFrm(QWidget* parent = nullptr, int32_t slot = 0);

    // 1 manage, 2 choose; set before FillUpForm.
    int16_t DowhatMode = 0;

    // Lays the window out for DowhatMode, backs the set up and fills the list.
    void FillUpForm();

    // The list's selected row (0 is bookmark 1); -1 for none.
    int32_t SelectedRow() const;

    // Half the height of the colour picture's oval, in twips.
    int32_t ColorShapeHalfTwips() const { return colorHalfTwips_; }

    // The side-file dialogs' filters.
    static const char* const LoadFilter;
    static const char* const SaveFilter;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BookmarkSet* Set() const;
    void BookmarkListFill();
    void fitListToRows();
    void BookmarkPropertiesShow();
    void SideFileDefaultName(QString& name) const;

    void BookMarkLst_Click(int row);
    void NameTxt_Change();
    void RemarkTxt_Change();
    void AddBtn_Click();
    void EditBtn_Click();
    void DeleteBtn_Click();
    void SaveBtn_Click();
    void LoadBtn_Click();
    void EditOkBtn_Click();
    void EditCancelBtn_Click();

    int32_t slot_ = 0;
    BookmarkSet backup_;
    bool fillingName_ = false;
    bool fillingRemark_ = false;
    int32_t colorHalfTwips_ = 0;

    QListWidget* bookMarkLst_ = nullptr;
    QLabel* nameLbl_ = nullptr;
    QLabel* remarkLbl_ = nullptr;
    QLineEdit* nameTxt_ = nullptr;
    QPlainTextEdit* remarkTxt_ = nullptr;
    QLabel* fromToLbl_[3] = {};
    QLabel* posiLbl_[5] = {};
    QWidget* colorShape_ = nullptr;
    QWidget* colorShape2_ = nullptr;
    QWidget* buttonsFrame_[2] = {};
    QLabel* manageRemLbl_[2] = {};
    QLabel* selectRemLbl_[2] = {};
};
