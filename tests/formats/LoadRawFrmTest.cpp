/*
 * Drives the dialog that asks for the format of a headerless audio file, by mouse clicks on its
 * real controls, and checks what it shows and what it hands back. Some tests build the dialog
 * directly; those on the InstalledDialog fixture reach it through the installed service, as a raw
 * load does. The dialog is modal, so a handler is set up with OnModal before the call that opens
 * it, and the handler has to end it by OK, Cancel or close. Choices outlive a cancel or an OK
 * because the installed dialog is kept, while a close from the title bar drops it and the next
 * call starts afresh.
 */
#include "formats/FormatsServices.h"
#include "formats/LoadRawFrm.h"
#include "platform/ServicesOverride.h"
#include "storage/StorageServices.h"

#include "formats/OpenSaveClass.h"
#include "storage/DiskSpace.h"
#include "storage/FileMemoClass.h"

#include "../support/RawFiles.h"
#include "../support/ModalDialogs.h"
#include "../support/ScriptedResponder.h"
#include "../support/TempStore.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Finds a control by its object name, at any depth below w. A name that is not found is reported
// as a failure and gives null, but the test runs on, so a test that wants to stop there has to
// assert on the result.
template <class T>
T* Child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << "no control " << name;
    return c;
}

// Clicks near the left edge: an option takes clicks on its mark and text only.
void Click(QWidget* w, const char* name)
{
    auto* b = Child<QAbstractButton>(w, name);
    // Eight pixels from the left, or the middle when the control is narrower than 16 pixels, so
    // the point stays inside it.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(std::min(8, b->width() / 2), b->height() / 2));
}

// The four values of a RawFormat in a form that can be compared as a whole, so one check covers
// them all and a failure prints both sides through PrintTo.
struct Choices {
    int rate, channels, bits, offset;
    bool operator==(const Choices&) const = default;
};
Choices Of(const RawFormat& f) { return {f.rate, f.channels, f.bits, f.offset}; }
void PrintTo(const Choices& c, std::ostream* os)
{
    *os << c.rate << " Hz, " << c.channels << " ch, " << c.bits << " bits, skip " << c.offset;
}

// The asker the program installs, put back as it was after each test.
class InstalledDialog : public ::testing::Test {
protected:
    // The services member is built before SetUp and destroyed after TearDown, so the installation
    // falls wholly within the override. The dialog is deleted after each test, because its kept
    // choices would otherwise become the first states of the next one; deleting null after a title
    // bar close does nothing.
    void SetUp() override { LoadRawFrm::Install(); }
    void TearDown() override { delete LoadRawFrm::Loaded(); }
    bool Ask(RawFormat& f) { return formats::Services().rawFormat->AskRawFormat(f); }
    ServicesOverride<FormatsServices> services{formats::Services()};
    // Stands in as the object given to OnModal, since the installed dialog may not exist yet when
    // the handler is set up.
    QObject context;
};

TEST(LoadRawFrmWindow, ControlsCarryTheirNamesTextsAndFirstStates)
{
    LoadRawFrm d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral(" Choose format for loading a Raw/Snd/Binary file"));
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMaximizeButtonHint);
    struct Option {
        const char* name;
        const char* text;
        bool checked, hidden;
    };
    // One option in each of the three groups starts checked: 44,100 Hz, stereo and 16 bits. The
    // index in a channel option's name is its channel count, and in a bits option's name its bytes
    // per sample.
    const Option options[] = {
        {"FmtFreqOpn(0)", "11,025 Hz", false, false}, {"FmtFreqOpn(1)", "22,050 Hz", false, false},
        {"FmtFreqOpn(2)", "44,100 Hz", true, false},  {"FmtFreqOpn(3)", "Other Hz", false, true},
        {"FmtChnOpn(2)", "Stereo", true, false},      {"FmtChnOpn(1)", "Mono", false, false},
        {"FmtBitsOpn(2)", "16 Bits", true, false},    {"FmtBitsOpn(1)", " 8 Bits", false, false},
    };
    for (const Option& o : options) {
        SCOPED_TRACE(o.name);
        auto* b = Child<QRadioButton>(&d, o.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), QString::fromLatin1(o.text));
        EXPECT_EQ(b->isChecked(), o.checked);
        // The dialog is not shown in this test, so isVisible would be false for every control.
        // isHidden tells whether the option itself was hidden, which holds for the Other rate
        // only.
        EXPECT_EQ(b->isHidden(), o.hidden);
    }
    const std::pair<const char*, const char*> buttons[] = {{"FmtFreqOthBtn", "Other"}, {"OkBtn", "OK"},
                                                           {"CancelBtn", "Cancel"}};
    for (const auto& [name, text] : buttons)
        EXPECT_EQ(Child<QPushButton>(&d, name)->text(), QString::fromLatin1(text));
    const std::pair<const char*, const char*> frames[] = {
        {"Frame3", "Sampling rate:"}, {"Frame1(0)", "Channel:"}, {"Frame2", "Bits per sample:"}};
    for (const auto& [name, text] : frames)
        EXPECT_EQ(Child<QGroupBox>(&d, name)->title(), QString::fromLatin1(text));
    // The count includes the hidden Other option, so all four rates share one group box.
    EXPECT_EQ(Child<QGroupBox>(&d, "Frame3")->findChildren<QRadioButton*>().size(), 4);
    const std::pair<const char*, const char*> labels[] = {
        {"Label1", "Since there is no header in this file, you need to choose the format for this file."},
        {"Label2", "Data read offset:"},
        {"Label3", "Data read offset can be zero in case of normal raw/snd audio file. But if you are trying to load "
                   "other (any binary) file as audio file, you can play with read offset to look for audio data."},
    };
    for (const auto& [name, text] : labels) {
        EXPECT_EQ(Child<QLabel>(&d, name)->text(), QString::fromLatin1(text));
        // Plain text keeps Qt from guessing at rich text, so the captions appear letter by letter
        // as written.
        EXPECT_EQ(Child<QLabel>(&d, name)->textFormat(), Qt::PlainText);
    }
    auto* cmb = Child<QComboBox>(&d, "DataOffsetCmb");
    ASSERT_EQ(cmb->count(), 4);
    const char* items[] = {"No Offset", "Offset 1 byte", "Offset 2 bytes", "Offset 3 bytes"};
    // The items stand in the order of their byte counts, so the index of an item is the offset it
    // stands for; the tests below set the offset by index.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cmb->itemText(i), QString::fromLatin1(items[i]));
    EXPECT_EQ(cmb->currentIndex(), 0);
    EXPECT_FALSE(cmb->isEditable());
}

TEST(LoadRawFrmWindow, OkGivesTheChosenFormatWithTheArrowPointer)
{
    struct Case {
        const char* rate;
        const char* channels;
        const char* bits;
        int offset;
        Choices want;
    };
    const Case cases[] = {
        {"FmtFreqOpn(0)", "FmtChnOpn(1)", "FmtBitsOpn(1)", 1, {11025, 1, 8, 1}},
        {"FmtFreqOpn(1)", "FmtChnOpn(2)", "FmtBitsOpn(2)", 3, {22050, 2, 16, 3}},
        {"FmtFreqOpn(2)", "FmtChnOpn(1)", "FmtBitsOpn(2)", 2, {44100, 1, 16, 2}},
        {"FmtFreqOpn(2)", "FmtChnOpn(2)", "FmtBitsOpn(1)", 0, {44100, 2, 8, 0}},
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        LoadRawFrm d;
        // A shape that neither the dialog nor the test sets, so a handler that did not run fails
        // the check for the arrow.
        Qt::CursorShape during = Qt::BlankCursor;
        // Set up before AskRawFormat, which does not return until the dialog is closed. The
        // clicks, and the look at the pointer, take place inside that call. In the first case they
        // choose 11,025 Hz, mono, 8 bits and index 1, which must come back as {11025, 1, 8, 1}.
        OnModal<LoadRawFrm>(&d, [&](LoadRawFrm* f) {
            during = QApplication::overrideCursor()->shape();
            Click(f, c.rate);
            Click(f, c.channels);
            Click(f, c.bits);
            Child<QComboBox>(f, "DataOffsetCmb")->setCurrentIndex(c.offset);
            Click(f, "OkBtn");
        });
        RawFormat got;
        ASSERT_TRUE(d.AskRawFormat(got));
        EXPECT_TRUE(d.OkClicked);
        EXPECT_EQ(Of(got), c.want);
        EXPECT_EQ(during, Qt::ArrowCursor);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor) << "the pointer is put back";
    }
    // Takes away the wait pointer set at the start, so that it does not stay on the application's
    // stack for later tests.
    QApplication::restoreOverrideCursor();
}

// Three questions in a row through the service. The first is cancelled and must leave the dialog
// loaded with Mono still chosen; the second is closed from the title bar and must unload it; the
// third has to find a new dialog whose untouched choices are 44100 Hz, stereo, 16 bits and no
// offset.
TEST_F(InstalledDialog, CancelKeepsTheDialogAndATitleBarCloseDropsIt)
{
    RawFormat f;
    OnModal<LoadRawFrm>(&context, [](LoadRawFrm* d) {
        Click(d, "FmtChnOpn(1)");
        Click(d, "CancelBtn");
    });
    EXPECT_FALSE(Ask(f));
    LoadRawFrm* kept = LoadRawFrm::Loaded();
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->OkClicked);

    OnModal<LoadRawFrm>(&context, [](LoadRawFrm* d) {
        EXPECT_TRUE(Child<QRadioButton>(d, "FmtChnOpn(1)")->isChecked()) << "a cancel keeps the choices";
        d->close();
    });
    EXPECT_FALSE(Ask(f));
    EXPECT_EQ(LoadRawFrm::Loaded(), nullptr) << "closed from its title bar, the dialog is dropped";

    OnModal<LoadRawFrm>(&context, [](LoadRawFrm* d) {
        EXPECT_TRUE(Child<QRadioButton>(d, "FmtChnOpn(2)")->isChecked()) << "a fresh dialog starts from the first states";
        Click(d, "OkBtn");
    });
    ASSERT_TRUE(Ask(f));
    EXPECT_EQ(Of(f), (Choices{44100, 2, 16, 0}));
}

TEST(LoadRawFrmWindow, OtherRateIsAskedForAndShownAsAFourthOption)
{
    LoadRawFrm d;
    auto* other = Child<QRadioButton>(&d, "FmtFreqOpn(3)");
    // The caption groups its digits by the system's locale, so 48000 is expected as 48,000 Hz or
    // 48.000 Hz depending on where the test runs.
    const QString sep = QLocale::system().groupSeparator();
    struct Step {
        std::optional<QString> typed; // nullopt: the box is cancelled
        QString defaultText;          // what the box offers
        bool invalid;
        const char* checked;          // the rate option selected after
        QString otherText;            // caption of the fourth option after
        bool otherShown;
        int32_t entered;
    };
    const QString was = QStringLiteral("Other Hz");
    // The steps share one dialog and depend on their order: the default offered is the rate in
    // force after the step before. A rate that has its own option selects that option, so 22050
    // checks FmtFreqOpn(1) and leaves the fourth caption at 48000. 999 and 200001 lie just outside
    // the range and change nothing, an empty entry acts like a cancel, and " 1000.5 Hz" is read as
    // 1000.
    const std::vector<Step> steps = {
        {std::nullopt, QStringLiteral("44100"), false, "FmtFreqOpn(2)", was, false, 44100},
        {QStringLiteral("48000"), QStringLiteral("44100"), false, "FmtFreqOpn(3)", QStringLiteral("48") + sep + QStringLiteral("000 Hz"), true, 48000},
        {QStringLiteral("22050"), QStringLiteral("48000"), false, "FmtFreqOpn(1)", QStringLiteral("48") + sep + QStringLiteral("000 Hz"), true, 22050},
        {QStringLiteral("999"), QStringLiteral("22050"), true, "FmtFreqOpn(1)", QStringLiteral("48") + sep + QStringLiteral("000 Hz"), true, 22050},
        {QStringLiteral("200001"), QStringLiteral("22050"), true, "FmtFreqOpn(1)", QStringLiteral("48") + sep + QStringLiteral("000 Hz"), true, 22050},
        {QStringLiteral("fast"), QStringLiteral("22050"), true, "FmtFreqOpn(1)", QStringLiteral("48") + sep + QStringLiteral("000 Hz"), true, 22050},
        {QString(), QStringLiteral("22050"), false, "FmtFreqOpn(1)", QStringLiteral("48") + sep + QStringLiteral("000 Hz"), true, 22050},
        {QStringLiteral(" 1000.5 Hz"), QStringLiteral("22050"), false, "FmtFreqOpn(3)", QStringLiteral("1") + sep + QStringLiteral("000 Hz"), true, 1000},
        {QStringLiteral("200000"), QStringLiteral("1000"), false, "FmtFreqOpn(3)", QStringLiteral("200") + sep + QStringLiteral("000 Hz"), true, 200000},
        {QStringLiteral("11025"), QStringLiteral("200000"), false, "FmtFreqOpn(0)", QStringLiteral("200") + sep + QStringLiteral("000 Hz"), true, 11025},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed.value_or(QStringLiteral("(cancel)")).toStdString());
        ScriptedResponder r;
        if (s.typed)
            r.answerInput(*s.typed);
        else
            r.cancelInput();
        // A refused entry brings up a second box with the range, which needs its own answer.
        if (s.invalid)
            r.answer(vbOK);
        Click(&d, "FmtFreqOthBtn");
        ASSERT_GE(r.shown().size(), 1u);
        EXPECT_EQ(r.shown()[0].style, -1);
        EXPECT_EQ(r.shown()[0].title, QStringLiteral("Sampling rate"));
        EXPECT_EQ(r.shown()[0].text, QStringLiteral("Enter the other frequency (Hz) for sampling rate"));
        EXPECT_EQ(r.shown()[0].defaultText, s.defaultText);
        // An exact count, so a message after a valid, empty or cancelled entry fails too. It is an
        // ASSERT because the second record is read next.
        ASSERT_EQ(r.shown().size(), s.invalid ? 2u : 1u);
        if (s.invalid) {
            EXPECT_EQ(r.shown()[1].title, QString::fromLatin1(ProgramTitle));
            EXPECT_EQ(r.shown()[1].text, QStringLiteral("Invalid entry\nPlease enter in this range: 1000 ~ 200000 Hz"));
        }
        EXPECT_TRUE(Child<QRadioButton>(&d, s.checked)->isChecked());
        EXPECT_EQ(other->text(), s.otherText);
        EXPECT_EQ(other->isHidden(), !s.otherShown);
        EXPECT_EQ(d.OtherFreqEntered, s.entered);
    }
}

TEST_F(InstalledDialog, TheSecondRawLoadOffersTheChoicesOfTheFirst)
{
    QTemporaryDir files;
    TempStore t;
    FileMemoClass doc(t.store);
    ServicesOverride services(storage::Services());
    services->diskFreeSpace = [] { return int64_t(1) << 50; };
    const QString p = files.filePath(QStringLiteral("x.snd"));
    // Thirteen bytes with the values 0 to 12, so that a sample tells which byte of the file it
    // came from.
    ASSERT_TRUE(WriteAllBytes(p, QByteArray::fromHex("000102030405060708090a0b0c")));

    OnModal<LoadRawFrm>(&context, [](LoadRawFrm* d) {
        // The responder lives only inside the handler and answers the input box that the Other
        // button opens there.
        ScriptedResponder r;
        r.answerInput(QStringLiteral("48000"));
        Click(d, "FmtFreqOthBtn");
        Click(d, "FmtChnOpn(1)");
        Click(d, "FmtBitsOpn(1)");
        Child<QComboBox>(d, "DataOffsetCmb")->setCurrentIndex(3);
        Click(d, "OkBtn");
    });
    ASSERT_TRUE(OpenSaveClass(t.store).FileLoadRaw(doc, p));
    EXPECT_EQ(doc.WavFmtFreq, 48000);
    EXPECT_EQ(doc.WavFmtChannel, 1);
    EXPECT_EQ(doc.WavFmtBits, 8);
    // Thirteen bytes less the three skipped leave ten 8-bit mono samples. The first is byte value
    // 3, held as 3 - 128 = -125, and the last is 12 - 128 = -116.
    ASSERT_EQ(doc.LenL(), 10);
    EXPECT_EQ(doc.WaveL(1), 3 - 128) << "three bytes skipped";
    EXPECT_EQ(doc.WaveL(10), 12 - 128);

    // Nothing but OK is pressed this time. The load still has to give 48000 Hz and ten samples,
    // which shows that the kept choices are used and not merely displayed.
    OnModal<LoadRawFrm>(&context, [](LoadRawFrm* d) {
        auto* other = Child<QRadioButton>(d, "FmtFreqOpn(3)");
        EXPECT_TRUE(other->isChecked());
        EXPECT_FALSE(other->isHidden());
        EXPECT_TRUE(Child<QRadioButton>(d, "FmtChnOpn(1)")->isChecked());
        EXPECT_TRUE(Child<QRadioButton>(d, "FmtBitsOpn(1)")->isChecked());
        EXPECT_EQ(Child<QComboBox>(d, "DataOffsetCmb")->currentIndex(), 3);
        Click(d, "OkBtn");
    });
    ASSERT_TRUE(OpenSaveClass(t.store).FileLoadRaw(doc, p));
    EXPECT_EQ(doc.WavFmtFreq, 48000);
    EXPECT_EQ(doc.LenL(), 10);
}

} // namespace
