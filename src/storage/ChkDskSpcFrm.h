#pragma once
// The dialog shown when the temporary folder's drive is short of room: it shows what
// is needed, keeps measuring the free space, lets the user clear undo data and asks
// whether to go on.

#include "storage/DiskSpace.h"

#include <QDialog>

#include <cstdint>

class QLabel;
class QPushButton;
class QTimer;

class ChkDskSpcFrm : public QDialog, public DiskSpaceDialog {
    Q_OBJECT
public:
    explicit ChkDskSpcFrm(QWidget* parent = nullptr);

    int32_t ButtonClicked = 0;      // 1 when the user chose to continue
    int64_t DiskSpaceNeeded0 = 0;   // total bytes needed
    int64_t DiskSpaceNeeded1 = 0;   // bytes to move blocks to temporary files
    int64_t DiskSpaceNeeded2 = 0;   // bytes the operation writes
    int64_t DiskSpaceAvailable = 0; // free bytes, refreshed by the timer

    // Shows the figures and runs the dialog modally, with the normal arrow pointer.
    // True when the user chose to continue.
    bool AskToContinue(int64_t toMove, int64_t operation, int64_t total, int64_t available) override;

    // Megabytes with two decimals and " mb", never by the locale.
    static QString FigureText(int64_t bytes);

    // Makes the engine ask through a fresh dialog on the active window for each check.
    static void Install();

public slots:
    // The timer's work: measures the free space and shows what it allows.
    void ChkTimer1Timer();

private:
    void ClearUndoDataBtnClick();
    void TryAgainBtnClick();
    void CancelBtnClick();
    void ShowState(const QString& caption, bool enabled, const QString& message, const QColor& color);

    QLabel* msg1Lbl_ = nullptr;
    QLabel* needLbl1_ = nullptr;
    QLabel* needLbl2_ = nullptr;
    QLabel* needLbl0_ = nullptr;
    QLabel* avalLbl_ = nullptr;
    QPushButton* clearUndoDataBtn_ = nullptr;
    QPushButton* tryAgainBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
    QTimer* chkTimer1_ = nullptr;
};
