#pragma once
// The choice between adding loaded bookmarks to a document's list and replacing
// the list with them.

#include <QDialog>
#include <QString>

#include <cstdint>

class QLabel;
class QRadioButton;

class BokMrkChosFrm : public QDialog {
    Q_OBJECT
public:
    explicit BokMrkChosFrm(QWidget* parent = nullptr);

    // 0 cancel, 1 add the loaded bookmarks to the list, 2 replace the list.
    int16_t OptionChoosen = 0;

    QLabel* MsgLbl = nullptr;

    // Shows a fresh window with message modally and returns its OptionChoosen.
    static int Choose(const QString& message, QWidget* parent = nullptr);

private:
    void OKBtn_Click();
    void CancelBtn_Click();

    QRadioButton* addOpn1_ = nullptr;
    QRadioButton* addOpn2_ = nullptr;
};
