#pragma once
// The About box: the program's title, its version and an authorship notice. It
// names no web or mail address; questions are pointed to the help pages.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class About_Frm : public QDialog {
    Q_OBJECT
public:
    // Show it with exec(); OK hides it and the caller destroys it.
    explicit About_Frm(QWidget* owner = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StatusHintFor(QObject* control);

    QPlainTextEdit* ch_ = nullptr;
    QPlainTextEdit* infoTxt_ = nullptr;
    QWidget* openLbl_ = nullptr;
    QPushButton* ok_ = nullptr;
};
