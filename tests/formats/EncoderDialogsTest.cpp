// The encoder dialogs as widgets: the program chooser, the MP3 and WMA parameter
// dialogs, and the installed askers driving the real encoders.

#include "formats/EncChoseAppFrm.h"
#include "formats/FormatsServices.h"
#include "formats/Mp3ParamFrm.h"
#include "formats/WmaParamFrm.h"
#include "platform/ServicesOverride.h"
#include "storage/StorageServices.h"

#include "formats/OpenSaveClass.h"
#include "platform/System.h"
#include "storage/DiskSpace.h"
#include "storage/FileMemoClass.h"
#include "storage/STD1.h"

#include "../support/PlatformWording.h"
#include "../support/RawFiles.h"
#include "../support/ScopedEnv.h"
#include "../support/ScriptedResponder.h"
#include "../support/TempStore.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Drives the real encoder dialogs the way a user would and checks what they show, hand back and
// store. A modal call blocks its caller, so a test first queues its steps with OnModal and then
// makes the call; the steps run inside the dialog's own event loop and must close it. Some tests
// skip the modal call, set a dialog's public fields and call InitilizeForm directly. The tests
// share the settings file, emptied before they start, and the last group installs the dialogs as
// the engine's askers and encodes with the real programs.
QString q(const char* s) { return QString::fromUtf8(s); }

// Finds a child by its object name and by type T. EXPECT_NE records a failure without leaving the
// function, so the missing name is reported before a caller uses the null pointer.
template <class T>
T* Child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << "no control " << name;
    return c;
}

// Sends a press and release to the middle of the control through Qt's event handling. It looks the
// control up as a plain QWidget, so it serves the clickable label WebSiteLbl(0) as well as the
// push buttons.
void Click(QWidget* w, const char* name)
{
    auto* b = Child<QWidget>(w, name);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
}

// Runs steps on the modal dialog of type T as soon as it shows; the steps close it.
// Another dialog still closing when the timer fires lets it try again.
template <class T>
void OnModal(std::function<void(T*)> steps, int tries = 100)
{
    // The zero timer fires once an event loop runs, which is the loop of the dialog opened
    // afterwards; OnModal therefore has to come before the blocking call. The steps and the count
    // are captured by value because OnModal has returned by then.
    QTimer::singleShot(0, qApp, [steps, tries] {
        auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
        // A retry queues a new timer and returns, which lets the event loop finish closing the
        // previous dialog. With the default of 100 tries the check runs at most 101 times, the
        // last one with tries at 0.
        if (!d && tries > 0) {
            OnModal<T>(steps, tries - 1);
            return;
        }
        if (!d) {
            ADD_FAILURE() << "the dialog did not show";
            // Whatever other window is modal gets closed, so that the call blocked on it can
            // return and the test ends with a failure instead of hanging.
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        steps(d);
        // Steps that forget to close the dialog would leave the caller blocked. Hiding a modal
        // dialog ends its event loop, so the run goes on with the failure recorded.
        if (d->isVisible()) {
            ADD_FAILURE() << "the steps left the dialog open";
            d->hide();
        }
    });
}

const QString Lame = q("/usr/bin/lame");
QString Wrapper() { return sys::ProgramDir() + q("/wmaenc"); }

const QString Mp3Remark =
    q("Enter (or browse) the location of the \"mp3 command line encoder\". Please see the help if needed.");
const QString WmaRemark = q("Enter (or browse) the location of the \"WMA encoding program (wmaenc)\". "
                            "Please see the help if needed.");
const QString Mp3Package = q("The MP3 encoder is the program lame: install the Debian package lame "
                             "(sudo apt-get install lame), which puts it at /usr/bin/lame.");
const QString WmaPackage = q("The program wmaenc comes with this editor and runs ffmpeg: install the Debian package "
                             "ffmpeg (sudo apt-get install ffmpeg).");

// Settings start empty for every test.
class Dialogs : public ::testing::Test {
protected:
    // A path or bit rate stored by an earlier test would otherwise change the defaults the next
    // one expects.
    void SetUp() override { QFile::remove(ProgramIniPath()); }
    QTemporaryDir dir;
};

// ---------------------------------------------------------------- EncChoseAppFrm

TEST_F(Dialogs, ChooserControlsCarryTheirNamesAndTexts)
{
    EncChoseAppFrm d;
    // The flags are tested one by one: the chooser offers neither a minimize nor a maximize
    // button.
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(Child<QLineEdit>(&d, "FileNameTxt")->text(), q("i.e.: /...path.../filename"));
    const std::pair<const char*, const char*> buttons[] = {
        {"BrowseBtn", "Browse"}, {"HelpBtn", "Help"}, {"OkBtn", "OK"}, {"CancelBtn", "Cancel"}};
    for (const auto& [name, text] : buttons)
        EXPECT_EQ(Child<QPushButton>(&d, name)->text(), q(text));
    const std::pair<const char*, const char*> labels[] = {
        {"Label1", "The encoders come in Debian packages: lame for MP3, ffmpeg for WMA (the wmaenc program that comes "
                   "with this editor runs ffmpeg)."},
        {"Rem2Lbl", "If you have not installed the package, you can use the below link to read how."},
        {"WebSiteLbl(0)", "Click here to read about the encoder programs .."},
    };
    for (const auto& [name, text] : labels) {
        EXPECT_EQ(Child<QLabel>(&d, name)->text(), q(text));
        EXPECT_EQ(Child<QLabel>(&d, name)->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(TextsNamingWindowsParts(&d), QStringList());
    auto* link = Child<QLabel>(&d, "WebSiteLbl(0)");
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
}

// A stored path is shown trimmed, so "  /opt/enc/lame " appears as "/opt/enc/lame". An absent key
// or one of blanks gives the encoder's default path. The number 3 belongs to neither encoder, and
// the dialog then keeps the texts it was built with, even with a path stored.
TEST_F(Dialogs, ChooserIsFilledForItsEncoder)
{
    struct Case {
        int32_t which;
        std::optional<QString> stored;
        QString caption, remark, path, package;
    };
    const QString initial = q("i.e.: /...path.../filename");
    // The temporary dialog lives until the end of this statement; text() returns a QString by
    // value, so the wording outlasts it.
    const QString bothPackages = Child<QLabel>(std::make_unique<EncChoseAppFrm>().get(), "Label1")->text();
    const Case cases[] = {
        {EncoderMp3, {}, q(" Need a command line Mp3 encoder"), Mp3Remark, Lame, Mp3Package},
        {EncoderMp3, q("  /opt/enc/lame "), q(" Need a command line Mp3 encoder"), Mp3Remark, q("/opt/enc/lame"),
         Mp3Package},
        {EncoderWma, {}, q(" Need a command line Wma encoder"), WmaRemark, Wrapper(), WmaPackage},
        {EncoderWma, q("   "), q(" Need a command line Wma encoder"), WmaRemark, Wrapper(), WmaPackage},
        {EncoderWma, q("/opt/enc/wmaenc"), q(" Need a command line Wma encoder"), WmaRemark, q("/opt/enc/wmaenc"),
         WmaPackage},
        {3, q("/opt/enc/lame"), QString(), QString(), initial, bothPackages},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.which << " " << c.stored.value_or(q("(absent)")).toStdString());
        // Rows without a stored value need the key to be absent, and the row before may have
        // written it.
        QFile::remove(ProgramIniPath());
        if (c.stored) {
            // Both keys get the same value, so the row for number 3 shows that a stored path is
            // not picked up for an unknown encoder.
            EncoderExeSettingWrite(EncoderMp3, *c.stored);
            EncoderExeSettingWrite(EncoderWma, *c.stored);
        }
        EncChoseAppFrm d;
        // InitilizeForm chooses caption, remark, path and package text by WhichEncoder, so the
        // field has to be set first.
        d.WhichEncoder = c.which;
        d.InitilizeForm();
        EXPECT_EQ(d.windowTitle(), c.caption);
        EXPECT_EQ(Child<QLabel>(&d, "RemLbl")->text(), c.remark);
        EXPECT_EQ(Child<QLineEdit>(&d, "FileNameTxt")->text(), c.path);
        EXPECT_EQ(Child<QLabel>(&d, "Label1")->text(), c.package);
        EXPECT_EQ(TextsNamingWindowsParts(&d), QStringList());
    }
}

TEST_F(Dialogs, ChooserOkStoresAnExistingPathAndRefusesOthers)
{
    const QString program = dir.filePath(q("my lame"));
    // The file holds a single character and the test gives it no execute permission: the OK button
    // accepts it for being an existing file. The blank in its name has to survive storing and
    // reading back.
    ASSERT_TRUE(WriteAllBytes(program, "#"));
    EncoderExeSettingWrite(EncoderMp3, q("old value"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A shape that neither the test nor the dialog sets, so the later comparison with the arrow
    // fails if the steps never ran.
    Qt::CursorShape during = Qt::BlankCursor;
    OnModal<EncChoseAppFrm>([&](EncChoseAppFrm* d) {
        during = QApplication::overrideCursor()->shape();
        auto* text = Child<QLineEdit>(d, "FileNameTxt");
        // A missing file, a text of blanks and a folder are refused alike. The message repeats the
        // field's text untrimmed, so the blanks appear after the line break as typed.
        for (const QString& refused : {dir.filePath(q("missing")), q("   "), dir.path()}) {
            // A new responder for each refusal keeps texts() down to the one box that this click
            // raised.
            ScriptedResponder boxes;
            boxes.answer(vbOK);
            text->setText(refused);
            Click(d, "OkBtn");
            EXPECT_EQ(boxes.texts(), q("File Not found\n") + refused);
            EXPECT_TRUE(d->isVisible()) << "the dialog stays open";
        }
        text->setText(program);
        Click(d, "OkBtn");
    });
    EncChoseAppFrm form;
    form.ChooseEncoderApp(EncoderMp3);
    EXPECT_EQ(EncoderExeSettingRead(EncoderMp3), program);
    // Nothing was stored for WMA. Reading its absent key gives the wrapper's path, whereas the MP3
    // key reads as empty when absent.
    EXPECT_EQ(EncoderExeSettingRead(EncoderWma), Wrapper()) << "only the asked encoder's key is written";
    EXPECT_EQ(during, Qt::ArrowCursor);
    // Override cursors form a stack: the dialog puts its arrow on top of the wait cursor and has
    // to take off exactly that one.
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor) << "the pointer is put back";
    // Takes off the wait cursor this test set, which would otherwise stay for the tests that
    // follow.
    QApplication::restoreOverrideCursor();
}

TEST_F(Dialogs, ChooserCancelLeavesTheSetting)
{
    EncoderExeSettingWrite(EncoderWma, q("/old/wmaenc"));
    OnModal<EncChoseAppFrm>([&](EncChoseAppFrm* d) {
        EXPECT_EQ(Child<QLineEdit>(d, "FileNameTxt")->text(), q("/old/wmaenc"));
        // The field is changed before Cancel, so a dialog that stored its text anyway would be
        // caught by the last check.
        Child<QLineEdit>(d, "FileNameTxt")->setText(Lame);
        Click(d, "CancelBtn");
    });
    EncChoseAppFrm form;
    form.ChooseEncoderApp(EncoderWma);
    EXPECT_EQ(EncoderExeSettingRead(EncoderWma), q("/old/wmaenc"));
}

// The whole file name is compared without regard to case: "LAME" passes and "flame" does not. The
// full package file name, also in capitals, gets the advice to install it, while "lame.deb" counts
// as merely different.
TEST_F(Dialogs, BrowsingWarnsAboutFilesThatAreNotTheProgram)
{
    struct Case {
        int32_t which;
        const char* file;
        QString message; // empty: none
    };
    const QString setupLame = q("Expected file is lame (with folder name)\nThe file you choose is Lame_3.100-6_amd64.DEB\n"
                                "that is the downloaded package file\nPlease install the package lame, to setup\n"
                                "then you can find lame");
    const QString setupWma = q("Expected file is wmaenc (with folder name)\nThe file you choose is "
                               "ffmpeg_5.1.6-0+deb12u1_amd64.deb\nthat is the downloaded package file\n"
                               "Please install the package ffmpeg, to setup\nthen wmaenc can run ffmpeg");
    const Case cases[] = {
        {EncoderMp3, "lame", {}},
        {EncoderMp3, "LAME", {}},
        {EncoderMp3, "Lame_3.100-6_amd64.DEB", setupLame},
        {EncoderMp3, "lame.deb", q("Expected file is lame (with folder name)\nThe file you choose looks like different\n"
                                   "Please check again")},
        {EncoderMp3, "flame", q("Expected file is lame (with folder name)\nThe file you choose looks like different\n"
                                "Please check again")},
        {EncoderWma, "wmaenc", {}},
        {EncoderWma, "ffmpeg_5.1.6-0+deb12u1_amd64.deb", setupWma},
        {EncoderWma, "lame", q("Expected file is wmaenc (with folder name)\nThe file you choose looks like different\n"
                               "Please check again")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QTemporaryDir folder;
        const QString chosen = folder.filePath(q(c.file));
        ASSERT_TRUE(WriteAllBytes(chosen, "#"));
        EncChoseAppFrm d;
        d.WhichEncoder = c.which;
        d.InitilizeForm();
        d.show();
        QString title;
        // Queued before the click, because the click on BrowseBtn does not return until the file
        // dialog closes. The ASSERT inside leaves the lambda alone, not the test.
        QTimer::singleShot(0, qApp, [&] {
            auto* f = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(f, nullptr);
            title = f->windowTitle();
            f->selectFile(chosen);
            // QFileDialog declares accept() protected while QDialog has it public. The cast gets
            // past the access check, and the virtual call still runs the file dialog's own
            // version.
            static_cast<QDialog*>(f)->accept();
        });
        ScriptedResponder boxes;
        // An answer is queued just for the rows that expect a box. For the others the empty
        // message is compared with texts(), which shows that no box came up.
        if (!c.message.isEmpty())
            boxes.answer(vbOK);
        Click(&d, "BrowseBtn");
        EXPECT_EQ(title, q("Select a command line encoder program (") + EncoderExpectedFileName(c.which) + q(") file to use"));
        EXPECT_EQ(boxes.texts(), c.message);
        EXPECT_EQ(Child<QLineEdit>(&d, "FileNameTxt")->text(), chosen) << "the path stays, warning or not";
    }
}

TEST_F(Dialogs, BrowseCancelChangesNothing)
{
    EncChoseAppFrm d;
    d.WhichEncoder = EncoderMp3;
    d.InitilizeForm();
    d.show();
    QTimer::singleShot(0, qApp, [] {
        if (QWidget* f = QApplication::activeModalWidget())
            qobject_cast<QDialog*>(f)->reject();
    });
    Click(&d, "BrowseBtn");
    // With no settings stored the field began with the default lame path, and a rejected file
    // dialog leaves it there.
    EXPECT_EQ(Child<QLineEdit>(&d, "FileNameTxt")->text(), Lame);
}

TEST_F(Dialogs, HelpButtonAndDownloadLinkAskForHelp)
{
    EncChoseAppFrm d;
    d.show();
    // The spy counts from its creation, so it has to exist before the clicks. The button and the
    // link raise the same signal, which makes two.
    QSignalSpy help(&d, &EncChoseAppFrm::HelpRequested);
    Click(&d, "HelpBtn");
    Click(&d, "WebSiteLbl(0)");
    EXPECT_EQ(help.count(), 2);
}

// ---------------------------------------------------------------- Mp3ParamFrm

TEST_F(Dialogs, Mp3DialogControlsCarryTheirNamesAndTexts)
{
    Mp3ParamFrm d;
    EXPECT_EQ(d.windowTitle(), q(" Select Mp3 Compressing Parameters"));
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
    // findChildren gives siblings in the order they were added to their parent, so the titles are
    // compared in order and frames[0] is the bit rate group that holds the slider.
    const auto frames = d.findChildren<QGroupBox*>();
    QStringList titles;
    for (auto* f : frames)
        titles << f->title();
    EXPECT_EQ(titles, (QStringList{q("Bit Rate"), q("Stereo Mode:")}));
    EXPECT_EQ(Child<QSlider>(&d, "BitRateSlider")->toolTip(), q("Encoding Bitrate"));
    EXPECT_EQ(Child<QSlider>(&d, "BitRateSlider")->parentWidget()->objectName(), frames[0]->objectName());
    EXPECT_EQ(Child<QLabel>(&d, "BitRateLbl")->text(), q("128kbps"));
    EXPECT_TRUE(Child<QLabel>(&d, "BitRateLbl")->font().bold());
    EXPECT_EQ(Child<QLabel>(&d, "Label1(0)")->text(), q("Poor Quality Smaller Size   "));
    EXPECT_EQ(Child<QLabel>(&d, "Label1(1)")->text(), q("Best Quality Larger Size   "));
    auto* modes = Child<QComboBox>(&d, "StereoModeCmb");
    EXPECT_EQ(modes->toolTip(), q("Encoding Stereo Mode"));
    QStringList items;
    for (int i = 0; i < modes->count(); ++i)
        items << modes->itemText(i);
    EXPECT_EQ(items, (QStringList{q("Default"), q("Stereo"), q("Joint Stereo"), q("Forced Joint Stereo"), q("Mono")}));
    EXPECT_EQ(Child<QPushButton>(&d, "OkBtn")->text(), q("Ok"));
    EXPECT_EQ(Child<QPushButton>(&d, "CancelBtn")->text(), q("Cancel"));
}

// The slider position is an index into a list of 14 rates, and the list depends on the sampling
// rate. At 22050 Hz a rate of 128 is position 11; 320 is not in that list, so 64 at position 7 is
// proposed. At 44100 Hz the unlisted 144 becomes 128 at position 8. At 25001 Hz, 40 is position 1,
// as in the list for 44100 Hz. Modes outside the combo box, 7 and -1, show as Default.
TEST_F(Dialogs, Mp3DialogProposesARateOfTheListForTheSamplingRate)
{
    struct Case {
        int32_t freq, bitRate, mode;
        const char* label;
        int position;
        const char* modeShown;
    };
    const Case cases[] = {
        {22050, 128, 0, "128kbps", 11, "Default"}, {22050, 320, 1, "64kbps", 7, "Stereo"},
        {44100, 144, 7, "128kbps", 8, "Default"},  {44100, 320, 4, "320kbps", 13, "Mono"},
        {8000, 8, -1, "8kbps", 0, "Default"},      {25001, 40, 3, "40kbps", 1, "Forced Joint Stereo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.freq << " Hz, " << c.bitRate << " kbit/s, mode " << c.mode);
        Mp3ParamFrm d;
        OnModal<Mp3ParamFrm>([&](Mp3ParamFrm* f) {
            auto* slider = Child<QSlider>(f, "BitRateSlider");
            EXPECT_EQ(slider->minimum(), 0);
            EXPECT_EQ(slider->maximum(), 13);
            EXPECT_EQ(slider->value(), c.position);
            EXPECT_EQ(Child<QLabel>(f, "BitRateLbl")->text(), q(c.label));
            EXPECT_EQ(Child<QComboBox>(f, "StereoModeCmb")->currentText(), q(c.modeShown));
            // Dropping the four characters of "kbps" leaves the number: "320kbps" gives 320, which
            // the field must match.
            EXPECT_EQ(f->CurrentBitRate, QString::fromLatin1(c.label).chopped(4).toInt());
            Click(f, "CancelBtn");
        });
        // AskMp3Params takes rate and mode by reference, so copies go in and are compared with the
        // row's values after the cancel.
        int32_t bitRate = c.bitRate;
        int32_t mode = c.mode;
        EXPECT_FALSE(d.AskMp3Params(c.freq, bitRate, mode));
        EXPECT_EQ(bitRate, c.bitRate) << "a cancel gives nothing back";
        EXPECT_EQ(mode, c.mode);
    }
}

TEST_F(Dialogs, Mp3DialogGivesTheSliderAndModeChosen)
{
    Mp3ParamFrm d;
    OnModal<Mp3ParamFrm>([](Mp3ParamFrm* f) {
        auto* slider = Child<QSlider>(f, "BitRateSlider");
        // Home moves to position 0, which is 32 in the list for 44100 Hz, and one step right gives
        // 40. Real key events are used so that the label has to follow the slider.
        QTest::keyClick(slider, Qt::Key_Home);
        EXPECT_EQ(Child<QLabel>(f, "BitRateLbl")->text(), q("32kbps"));
        QTest::keyClick(slider, Qt::Key_Right);
        EXPECT_EQ(Child<QLabel>(f, "BitRateLbl")->text(), q("40kbps"));
        // The mode handed back is the index in the combo box; 2 is Joint Stereo.
        Child<QComboBox>(f, "StereoModeCmb")->setCurrentIndex(2);
        Click(f, "OkBtn");
    });
    int32_t bitRate = 128;
    int32_t mode = 0;
    ASSERT_TRUE(d.AskMp3Params(44100, bitRate, mode));
    EXPECT_EQ(bitRate, 40);
    EXPECT_EQ(mode, 2);
}

// One dialog object is asked twice. The first round moves to the highest rate and to Mono and is
// cancelled; the second must show 128 and index 1 again, taken from the arguments and not from the
// controls as they were left.
TEST_F(Dialogs, Mp3DialogShownAgainStartsFromItsInputs)
{
    Mp3ParamFrm d;
    OnModal<Mp3ParamFrm>([](Mp3ParamFrm* f) {
        QTest::keyClick(Child<QSlider>(f, "BitRateSlider"), Qt::Key_End);
        Child<QComboBox>(f, "StereoModeCmb")->setCurrentIndex(4);
        Click(f, "CancelBtn");
    });
    int32_t bitRate = 128;
    int32_t mode = 1;
    EXPECT_FALSE(d.AskMp3Params(44100, bitRate, mode));
    OnModal<Mp3ParamFrm>([](Mp3ParamFrm* f) {
        EXPECT_EQ(Child<QLabel>(f, "BitRateLbl")->text(), q("128kbps"));
        EXPECT_EQ(Child<QComboBox>(f, "StereoModeCmb")->currentIndex(), 1);
        Click(f, "OkBtn");
    });
    ASSERT_TRUE(d.AskMp3Params(44100, bitRate, mode));
    EXPECT_EQ(bitRate, 128);
    EXPECT_EQ(mode, 1);
}

// ---------------------------------------------------------------- WmaParamFrm

TEST_F(Dialogs, WmaDialogControlsCarryTheirNamesAndTexts)
{
    WmaParamFrm d;
    EXPECT_EQ(d.windowTitle(), q(" Select Wma Compressing Parameters"));
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMaximizeButtonHint);
    const std::pair<const char*, const char*> labels[] = {
        {"Label1", "Supported Bit Rates"},
        {"Label2", "Supported bit rate (for the current sampling rate and channel) are shown here. Please select one."},
        {"CurFreqLbl", "Current Sampling rate:"},
        {"CurChnLbl", "Current Channel:"},
    };
    for (const auto& [name, text] : labels)
        EXPECT_EQ(Child<QLabel>(&d, name)->text(), q(text));
    // The list is filled by InitilizeForm, so a dialog just built has no rates in it.
    EXPECT_EQ(Child<QListWidget>(&d, "BitRateList")->count(), 0);
    EXPECT_EQ(Child<QPushButton>(&d, "OkBtn")->text(), q("Ok"));
    EXPECT_EQ(Child<QPushButton>(&d, "CancelBtn")->text(), q("Cancel"));
}

// Rates are listed from high to low. A current rate found in the list is selected: 128000 in
// stereo at 44100 Hz is row 2. One that is not listed gives way to the first row, so 128000 in
// mono at 44100 Hz becomes 48000. Where the format has no rates, as with 37800 Hz, no row is
// selected and CurrentBitRate keeps its value.
TEST_F(Dialogs, WmaDialogListsTheSupportedRatesAndPreselects)
{
    struct Case {
        int32_t freq, channels, bitRate;
        std::vector<int> kbits;
        int selected; // row, -1 none
        int32_t bitRateAfter;
        const char* channelText;
    };
    const Case cases[] = {
        {44100, 2, 128000, {192, 160, 128, 96, 80, 64, 48, 32}, 2, 128000, "Stereo"},
        {44100, 1, 128000, {48, 32}, 0, 48000, "Mono"},
        {11025, 1, 8000, {10, 8}, 1, 8000, "Mono"},
        {8000, 2, 5000, {12}, 0, 12000, "Stereo"},
        {11025, 2, 96000, {}, -1, 96000, "Stereo"},
        {48000, 1, 96000, {}, -1, 96000, "Mono"},
        {37800, 2, 96000, {}, -1, 96000, "Stereo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.freq << " Hz, " << c.channels << " ch, " << c.bitRate);
        WmaParamFrm d;
        // The three fields are the inputs of InitilizeForm, which may also replace CurrentBitRate
        // with the rate it selects.
        d.CurrentBitRate = c.bitRate;
        d.CurrentFreq = c.freq;
        d.CurrentChannel = c.channels;
        d.InitilizeForm();
        EXPECT_EQ(Child<QLabel>(&d, "CurFreqLbl")->text(), q("Current Sampling rate: ") + QString::number(c.freq));
        EXPECT_EQ(Child<QLabel>(&d, "CurChnLbl")->text(), q("Current Channel: ") + q(c.channelText));
        auto* list = Child<QListWidget>(&d, "BitRateList");
        // A fatal check, because the loop below runs over the list's rows and indexes kbits with
        // them.
        ASSERT_EQ(list->count(), int(c.kbits.size()));
        for (int i = 0; i < list->count(); ++i) {
            const int k = c.kbits[size_t(i)];
            EXPECT_EQ(list->item(i)->text(), QString::number(k * 1000) + q("bps (") + QString::number(k) + q("kbps)"));
            // The item carries its rate in bits per second beside the text, so 48 is stored as
            // 48000.
            EXPECT_EQ(list->item(i)->data(Qt::UserRole).toInt(), k * 1000);
        }
        EXPECT_EQ(list->currentRow(), c.selected);
        EXPECT_EQ(d.CurrentBitRate, c.bitRateAfter);
    }
}

TEST_F(Dialogs, WmaDialogGivesTheChosenEntryOrNothingOnCancel)
{
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        WmaParamFrm d;
        OnModal<WmaParamFrm>([ok](WmaParamFrm* f) {
            // Row 5 of the stereo list for 44100 Hz (192, 160, 128, 96, 80, 64 ...) is 64 kbit/s.
            // OK therefore gives 64000, and Cancel leaves the 160000 passed in.
            Child<QListWidget>(f, "BitRateList")->setCurrentRow(5);
            Click(f, ok ? "OkBtn" : "CancelBtn");
        });
        int32_t bitRate = 160000;
        EXPECT_EQ(d.AskWmaParams(44100, 2, bitRate), ok);
        EXPECT_EQ(bitRate, ok ? 64000 : 160000);
    }
}

// ---------------------------------------------------------------- installed dialogs

class InstalledDialogs : public Dialogs {
protected:
    ServicesOverride<StorageServices> storageServices{storage::Services()};
    ServicesOverride<FormatsServices> formatsServices{formats::Services()};
    void SetUp() override
    {
        // The override hides the base version, so it is called by name; without it the settings of
        // an earlier test would stay.
        Dialogs::SetUp();
        // Reports 2^50 bytes free, so the outcome does not hang on the room left on the test
        // machine's drive.
        storageServices->diskFreeSpace = [] { return int64_t(1) << 50; };
        // Registers the real dialogs as the engine's askers. A save made through OpenSaveClass
        // then opens them by itself.
        EncChoseAppFrm::Install();
        Mp3ParamFrm::Install();
        WmaParamFrm::Install();
        const QString wav = dir.filePath(q("sine.wav"));
        // Half a second of a 440 Hz sine in 16-bit stereo at 44100 Hz. The options -D and -R
        // switch off dither and keep sox's output repeatable. A failed ASSERT in SetUp keeps the
        // test body from running.
        ASSERT_TRUE(RunTool(q("sox"), {q("-D"), q("-R"), q("-r"), q("44100"), q("-c"), q("2"), q("-n"), q("-b"),
                                       q("16"), wav, q("synth"), q("0.5"), q("sine"), q("440")}));
        ASSERT_TRUE(OpenSaveClass(ts.store).FileLoadWave(doc, wav));
    }
    QString Probed(const QString& path, const char* what)
    {
        QByteArray out;
        // The output format leaves out section wrappers and keys, so ffprobe prints the bare value
        // and trimming the line end is enough.
        EXPECT_TRUE(RunTool(q("ffprobe"), {q("-v"), q("error"), q("-show_entries"), q("stream=") + q(what), q("-of"),
                                           q("default=nw=1:nk=1"), path},
                            &out));
        return QString::fromUtf8(out).trimmed();
    }

    // Declared before doc, which is built on its store; members are destroyed in reverse order, so
    // the store outlives the document.
    TempStore ts;
    FileMemoClass doc{ts.store};
};

TEST_F(InstalledDialogs, FirstMp3SaveAsksForTheProgramOnlyWhenLameIsNotInstalled)
{
    // Looked up while PATH is still the usual one; the second round hides lame from the search but
    // needs its real location as the user's answer.
    const QString installed = QStandardPaths::findExecutable(q("lame"));
    ASSERT_FALSE(installed.isEmpty()) << "the tests need lame";
    QTemporaryDir noPrograms;
    for (const bool onPath : {true, false}) {
        SCOPED_TRACE(onPath ? "lame on the search path" : "lame not found");
        QFile::remove(ProgramIniPath());
        const QString mp3 = dir.filePath(onPath ? q("found.mp3") : q("asked.mp3"));
        bool asked = false;
        // Queues the steps for the parameter dialog when called. With lame found, that dialog
        // comes first and they are queued at once. Otherwise they are queued from inside the
        // chooser's steps, after its OK, and OnModal's retries bridge the time until the chooser
        // has gone.
        const auto parameters = [] {
            OnModal<Mp3ParamFrm>([](Mp3ParamFrm* f) {
                QTest::keyClick(Child<QSlider>(f, "BitRateSlider"), Qt::Key_Home);
                Click(f, "OkBtn");
            });
        };
        if (onPath) {
            parameters();
        } else {
            OnModal<EncChoseAppFrm>([&](EncChoseAppFrm* d) {
                asked = true;
                EXPECT_EQ(d->windowTitle(), q(" Need a command line Mp3 encoder"));
                EXPECT_EQ(Child<QLabel>(d, "Label1")->text(), Mp3Package);
                Child<QLineEdit>(d, "FileNameTxt")->setText(installed);
                Click(d, "OkBtn");
                parameters();
            });
        }
        {
            // The inner block limits the changed PATH to the save. Probed runs ffprobe by its name
            // afterwards and needs the usual search path back.
            const ScopedEnv path("PATH", QFile::encodeName(onPath ? QFileInfo(installed).path() : noPrograms.path()));
            ASSERT_TRUE(OpenSaveClass(ts.store).FileWriteMp3(doc, mp3, false));
        }
        EXPECT_EQ(asked, !onPath);
        // A lame found on the search path is used without being written to the settings, so the
        // key still reads as empty.
        EXPECT_EQ(EncoderExeSettingRead(EncoderMp3), onPath ? QString() : installed) << "only a choice is stored";
        // Home on the slider at 44100 Hz picks 32. The setting holds kbit/s, while ffprobe reports
        // the same rate as 32000 bit/s.
        EXPECT_EQ(SettingRead(q("Mp3"), q("BitRate"), QString()), q("32"));
        EXPECT_EQ(Probed(mp3, "bit_rate"), q("32000"));
    }
}

TEST_F(InstalledDialogs, WmaExportPutsItsCommandLineOnTheSystemClipboard)
{
    // Known earlier text, so that something already on the clipboard cannot pass for the export's
    // command line.
    QGuiApplication::clipboard()->setText(q("an earlier clip"));
    const QString wma = dir.filePath(q("out.wma"));
    OnModal<WmaParamFrm>([](WmaParamFrm* f) {
        auto* list = Child<QListWidget>(f, "BitRateList");
        // No WMA rate is stored, and the dialog opens with 128000 selected. Row 5 then switches to
        // 64 kbit/s, so the results below show the choice and not the default.
        EXPECT_EQ(list->currentItem()->text(), q("128000bps (128kbps)"));
        list->setCurrentRow(5);
        Click(f, "OkBtn");
    });
    ASSERT_TRUE(OpenSaveClass(ts.store).FileWriteWma(doc, wma, false));
    EXPECT_EQ(Probed(wma, "codec_name"), q("wmav2"));
    EXPECT_EQ(Probed(wma, "bit_rate"), q("64000"));
    EXPECT_EQ(SettingRead(q("Wma"), q("BitRate"), QString()), q("64000"));
    const QString clip = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(clip.startsWith(q("\"") + Wrapper() + q("\" -input \""))) << clip.toStdString();
    // The setting joins kbit/s, whole kHz and channels: 64000 bit/s at 44100 Hz in stereo gives
    // 64_44_2. The input path in between is a temporary WAV, so the text is checked at its start
    // and end.
    EXPECT_TRUE(clip.endsWith(q("\" -output \"") + wma + q("\" -a_setting 64_44_2"))) << clip.toStdString();
}

} // namespace
