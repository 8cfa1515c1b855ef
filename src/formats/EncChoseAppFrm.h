#pragma once

#include <functional>
// The dialog that asks where an outside encoder program is (the MP3 encoder or the
// WMA encoder) when its setting names no existing file. OK stores the path in the
// encoder's setting; the caller reads the setting again afterwards.

#include "formats/OpenSaveClass.h"

#include <QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;

class EncChoseAppFrm : public QDialog, public EncoderAppChooser {
    Q_OBJECT
public:
    explicit EncChoseAppFrm(QWidget* parent = nullptr);

    int32_t WhichEncoder = 0; // EncoderMp3 or EncoderWma; set before InitilizeForm

    // Fills caption, instruction and path for WhichEncoder; any other value changes nothing.
    void InitilizeForm();
    // Shows the dialog modally for whichEncoder with the normal arrow pointer.
    void ChooseEncoderApp(int32_t whichEncoder) override;

    // Makes the encoders ask through a new dialog each time.
    // The Help button opens FormatsServices::encoderHelp: the help window lives above formats.
    static void Install();

signals:
    // The Help button or the link was clicked: the dialog's help topic.
    void HelpRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BrowseBtnClick();
    void OkBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();

    QLineEdit* fileNameTxt_ = nullptr;
    QLabel* remLbl_ = nullptr;
    QLabel* packageLbl_ = nullptr;
    QLabel* webSiteLbl_ = nullptr;
};
