/*
 * Asks the user for the path of an outside MP3 or WMA encoder and keeps the answer in that
 * encoder's setting. Install() puts a chooser in the shared services; the encoder lookup calls it
 * when it has no usable path, and the chooser runs a fresh modal dialog. No result is returned: OK
 * stores a path that exists, Cancel leaves the setting alone, and the caller learns the outcome by
 * reading the setting again. WhichEncoder picks the texts, the expected file name and the setting
 * written, so it must be set before the form is filled or shown.
 */
#include "formats/EncChoseAppFrm.h"

#include "formats/FormatsServices.h"
#include "platform/PlainLabel.h"

#include "platform/Dialogs.h"
#include "platform/WindowSizes.h"
#include "storage/STD1.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A new dialog for each question, dropped after it.
class NewDialogChooser : public EncoderAppChooser {
public:
    void ChooseEncoderApp(int32_t whichEncoder) override
    {
        // On the stack: the dialog and whatever was typed in it are gone on return, and only the
        // stored setting carries over to the next question.
        EncChoseAppFrm form(QApplication::activeWindow());
        form.ChooseEncoderApp(whichEncoder);
    }
};

QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Qt makes an auto-default button the default while it has focus. With that off, Enter is left
    // to OK, the one button set as default below.
    b->setAutoDefault(false);
    return b;
}

QString Lines(const QStringList& lines) { return lines.join(QLatin1Char('\n')); }

} // namespace

EncChoseAppFrm::EncChoseAppFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("EncChoseAppFrm"));

    // A sample text, replaced as soon as InitilizeForm() runs for a known encoder.
    fileNameTxt_ = new QLineEdit(QStringLiteral("i.e.: /...path.../filename"), this);
    fileNameTxt_->setObjectName(QStringLiteral("FileNameTxt"));
    fileNameTxt_->setMinimumWidth(380);
    auto* browse = Button(this, "BrowseBtn", QStringLiteral("Browse"));
    connect(browse, &QPushButton::clicked, this, &EncChoseAppFrm::BrowseBtnClick);

    // Empty here because the wording depends on the encoder; InitilizeForm() sets it.
    remLbl_ = WrappedLabel(this, QStringLiteral("RemLbl"), QString());
    packageLbl_ = WrappedLabel(
        this, QStringLiteral("Label1"),
        QStringLiteral("The encoders come in Debian packages: lame for MP3, ffmpeg for WMA (the wmaenc program that "
                       "comes with this editor runs ffmpeg)."));
    auto* rem2 = WrappedLabel(
        this, QStringLiteral("Rem2Lbl"),
        QStringLiteral("If you have not installed the package, you can use the below link to read how."));
    webSiteLbl_ = WrappedLabel(this, QStringLiteral("WebSiteLbl(0)"),
                               QStringLiteral("Click here to read about the encoder programs .."));
    QFont linkFont = webSiteLbl_->font();
    linkFont.setUnderline(true);
    webSiteLbl_->setFont(linkFont);
    QPalette linkPalette = webSiteLbl_->palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    webSiteLbl_->setPalette(linkPalette);
    webSiteLbl_->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so its mouse events are sent through eventFilter() to make
    // it act as a link.
    webSiteLbl_->installEventFilter(this);

    auto* help = Button(this, "HelpBtn", QStringLiteral("Help"));
    connect(help, &QPushButton::clicked, this, &EncChoseAppFrm::HelpBtnClick);
    auto* ok = Button(this, "OkBtn", QStringLiteral("OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &EncChoseAppFrm::OkBtnClick);
    auto* cancel = Button(this, "CancelBtn", QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &EncChoseAppFrm::CancelBtnClick);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(fileNameTxt_, 1);
    pathRow->addWidget(browse);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    // The dialog keeps to the size its layout asks for, so it adapts when InitilizeForm() changes
    // the texts, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(pathRow);
    layout->addWidget(remLbl_);
    layout->addWidget(packageLbl_);
    layout->addWidget(rem2);
    layout->addWidget(webSiteLbl_);
    layout->addLayout(buttons);
    // With the size taken from the contents, a long text could make the dialog very wide; the cap
    // limits these three labels to 460 pixels.
    for (QLabel* l : {remLbl_, packageLbl_, rem2})
        l->setMaximumWidth(460);
}

void EncChoseAppFrm::InitilizeForm()
{
    QString caption;
    QString remark;
    QString package;
    if (WhichEncoder == EncoderMp3) {
        caption = QStringLiteral(" Need a command line Mp3 encoder");
        remark = QStringLiteral(
            "Enter (or browse) the location of the \"mp3 command line encoder\". Please see the help if needed.");
        package = QStringLiteral("The MP3 encoder is the program lame: install the Debian package lame "
                                 "(sudo apt-get install lame), which puts it at /usr/bin/lame.");
    } else if (WhichEncoder == EncoderWma) {
        caption = QStringLiteral(" Need a command line Wma encoder");
        remark = QStringLiteral("Enter (or browse) the location of the \"WMA encoding program (wmaenc)\". "
                                "Please see the help if needed.");
        package = QStringLiteral("The program wmaenc comes with this editor and runs ffmpeg: install the Debian "
                                 "package ffmpeg (sudo apt-get install ffmpeg).");
    } else {
        // Leaves before the first widget is touched, so the title, texts and path stay as they
        // were.
        return;
    }
    setWindowTitle(caption);
    remLbl_->setText(remark);
    packageLbl_->setText(package);
    // A setting of blanks counts as none, and the usual place is offered instead, for example
    // /usr/bin/lame for MP3. That suggestion is only shown: it reaches the setting when the user
    // presses OK.
    const QString stored = EncoderExeSettingRead(WhichEncoder).trimmed();
    fileNameTxt_->setText(stored.isEmpty() ? EncoderSuggestedPath(WhichEncoder) : stored);
}

void EncChoseAppFrm::ChooseEncoderApp(int32_t whichEncoder)
{
    // InitilizeForm() reads this member, so it is set first.
    WhichEncoder = whichEncoder;
    InitilizeForm();
    // Qt stacks override cursors. The arrow covers a busy pointer the caller may have set, and the
    // restore after exec() brings that one back; the two calls must stay paired.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    exec();
    QApplication::restoreOverrideCursor();
}

void EncChoseAppFrm::Install()
{
    // Static because the services keep a bare pointer to it, which has to stay valid after this
    // returns. Calling Install() again stores the same address.
    static NewDialogChooser chooser;
    formats::Services().encoderApp = &chooser;
}

bool EncChoseAppFrm::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested before the cast, which is valid only for a mouse event. A left release on
    // the link is consumed here; everything else goes on to QDialog.
    if (watched == webSiteLbl_ && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        HelpBtnClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void EncChoseAppFrm::BrowseBtnClick()
{
    const QString expected = EncoderExpectedFileName(WhichEncoder);
    // The package and the program can differ in name: for WMA the expected file is wmaenc while
    // the package is ffmpeg, so a chosen ffmpeg_*.deb is recognised too.
    const QString package = EncoderPackageName(WhichEncoder);

    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("CommonDialog1"));
    dialog.setWindowTitle(QStringLiteral("Select a command line encoder program (") + expected
                          + QStringLiteral(") file to use"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Programs here have no extension to filter by.
    dialog.setNameFilters({QStringLiteral("All files (*)")});
    SizeForNameSizeAndDate(dialog);
    // Cancelling keeps the path already in the field.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    // Entered before the name is checked, since the messages below only warn. The user may keep a
    // program with another name, and OkBtnClick() tests only that it exists.
    fileNameTxt_->setText(path);

    const QString name = QFileInfo(path).fileName();
    // Only the last part of the path is compared, ignoring case: /opt/x/LAME passes as lame
    // without a message.
    if (name.compare(expected, Qt::CaseInsensitive) == 0)
        return;
    const QString first = QStringLiteral("Expected file is ") + expected + QStringLiteral(" (with folder name)");
    // The downloaded package archive, e.g. lame_3.100-6_amd64.deb.
    if (name.startsWith(package + QLatin1Char('_'), Qt::CaseInsensitive)
        && name.endsWith(QStringLiteral(".deb"), Qt::CaseInsensitive)) {
        // The last line depends on the encoder: installing lame provides the expected program
        // itself, while ffmpeg is what wmaenc runs.
        MsgBox(Lines({first, QStringLiteral("The file you choose is ") + name,
                      QStringLiteral("that is the downloaded package file"),
                      QStringLiteral("Please install the package ") + package + QStringLiteral(", to setup"),
                      WhichEncoder == EncoderWma ? QStringLiteral("then ") + expected + QStringLiteral(" can run ffmpeg")
                                                 : QStringLiteral("then you can find ") + expected}));
        return;
    }
    MsgBox(Lines({first, QStringLiteral("The file you choose looks like different"), QStringLiteral("Please check again")}));
}

void EncChoseAppFrm::OkBtnClick()
{
    const QString text = fileNameTxt_->text();
    // Tested as it will be stored, so the caller's own test of the setting passes.
    if (text.trimmed().isEmpty() || !FileExists(text)) {
        // The dialog stays open with the text as typed, so the user can correct it.
        MsgBox(QStringLiteral("File Not found") + QLatin1Char('\n') + text);
        return;
    }
    // Stored before accept(), because the caller reads the setting once exec() has returned.
    EncoderExeSettingWrite(WhichEncoder, text);
    accept();
}

void EncChoseAppFrm::CancelBtnClick() { reject(); }

void EncChoseAppFrm::HelpBtnClick()
{
    // The button and the link both end here. The signal goes out first, then the service callback,
    // which is looked up at each click and so may be set after the dialog was built. An empty one
    // is skipped.
    emit HelpRequested();
    if (const auto& help = formats::Services().encoderHelp)
        help();
}
