// The More Options dialog on the offscreen platform: filled from the settings,
// the B/N boxes, the seconds boxes' limits, and what OK, Cancel and the close box
// leave in the settings.

#include "recording/RecdOpnFrm.h"
#include "recording/RecordSettings.h"

#include "../support/ModalDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace {

// Drives the hot-key options dialog as a user would, with clicks, typed text and key presses, then
// checks both the widgets and the settings it was opened on. A test hands Run a settings object
// and a script; the script acts on the open dialog and ends by closing it, and after that the test
// looks at the result and the settings. The settings object is the state both sides share, so a
// script can compare the widgets with it while the dialog is still open.
QString q(const char* s) { return QString::fromUtf8(s); }

// Insert switches 2 and 5 are on and both bookmark keys are set. The seconds include both ends of
// the allowed range, 0.1 and 100, so filling the dialog must not disturb a value that sits on a
// limit.
RecordSettings Filled()
{
    RecordSettings s;
    s.InsSilen = {false, true, false, false, true};
    s.InsSilenVal = {0.1f, 2.5f, 3, 4, 100};
    s.HotBkMrkB = true;
    s.HotBkMrkN = true;
    return s;
}

// Flattens the hot-key settings so that one comparison covers them all. B and N come first, then a
// switch and its seconds for each insert key, so a mismatch at element 5 means the seconds of k =
// 1.
std::vector<double> HotKeys(const RecordSettings& s)
{
    std::vector<double> v{double(s.HotBkMrkB), double(s.HotBkMrkN)};
    for (int k = 0; k < 5; ++k) {
        v.push_back(s.InsSilen[size_t(k)]);
        v.push_back(s.InsSilenVal[size_t(k)]);
    }
    return v;
}

class RecdOpnFrmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent_.setGeometry(200, 150, 700, 500);
        parent_.show();
    }

    // Runs the dialog on s with steps answering it; the result of RecdOpnFrmRun.
    bool Run(RecordSettings& s, std::function<void(RecdOpnFrm*)> steps)
    {
        QObject context;
        // The script has to be registered before the dialog is run, because RecdOpnFrmRun returns
        // only once the dialog has been answered. context is local to Run and so outlives that
        // call.
        OnModal<RecdOpnFrm>(&context, std::move(steps));
        return RecdOpnFrmRun(s, &parent_);
    }

    // name is the button's object name, such as OkBtn, not its caption, and must belong to a
    // button inside the dialog.
    static void Click(RecdOpnFrm* d, const char* name) { d->findChild<QPushButton*>(q(name))->click(); }

    QWidget parent_;
};

TEST_F(RecdOpnFrmTest, LooksAsDesigned)
{
    // Built without any settings, so the boxes show the texts of the design itself.
    RecdOpnFrm d;
    EXPECT_EQ(d.windowTitle(), q(" Advanced Recording Options:"));
    EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    const char* design[5] = {"1.00", "2.00", "3.00", "4.00", "10.00"};
    for (int k = 1; k <= 5; ++k) {
        ASSERT_NE(d.InstSilenChk(k), nullptr);
        EXPECT_EQ(d.InstSilenChk(k)->text(), QStringLiteral("Hotkey \"%1\" to insert").arg(k));
        EXPECT_EQ(d.InstSilenTxt(k)->text(), q(design[k - 1]));
    }
    int seconds = 0;
    for (QLabel* l : d.findChildren<QLabel*>())
        seconds += l->text() == q("Seconds");
    EXPECT_EQ(seconds, 5);
    EXPECT_EQ(d.InstBkMrkChk(1)->text(), q("Hotkey \"B\" to add a new bookmark"));
    EXPECT_EQ(d.InstBkMrkChk(2)->text(), q("Hotkey \"N\" to adjust last bookmark range"));
    EXPECT_EQ(d.findChild<QPushButton*>(q("OkBtn"))->text(), q("OK"));
    EXPECT_EQ(d.findChild<QPushButton*>(q("CancelBtn"))->text(), q("Cancel"));
}

TEST_F(RecdOpnFrmTest, FilledFromTheSettingsAndCentredOnTheRecorder)
{
    RecordSettings s = Filled();
    // The script reads s while the dialog is open, so the comparison after Cancel needs its own
    // copy.
    const RecordSettings before = s;
    EXPECT_FALSE(Run(s, [&](RecdOpnFrm* d) {
        const char* texts[5] = {"0.10", "2.50", "3.00", "4.00", "100.00"};
        for (int k = 1; k <= 5; ++k) {
            EXPECT_EQ(d->InstSilenChk(k)->isChecked(), s.InsSilen[size_t(k - 1)]) << k;
            EXPECT_EQ(d->InstSilenTxt(k)->text(), q(texts[k - 1])) << k;
        }
        EXPECT_TRUE(d->InstBkMrkChk(1)->isChecked());
        EXPECT_TRUE(d->InstBkMrkChk(2)->isEnabled());
        EXPECT_TRUE(d->InstBkMrkChk(2)->isChecked());
        // Centres are whole pixels, so rounding may shift them slightly; two pixels in total are
        // allowed.
        const QPoint off = d->frameGeometry().center() - parent_.frameGeometry().center();
        EXPECT_LE(off.manhattanLength(), 2) << off.x() << "," << off.y();
        EXPECT_EQ(d->minimumSize(), d->maximumSize()) << "a fixed dialog";
        // Change something before Cancel; with untouched boxes the comparison below would pass
        // even if Cancel copied the values back.
        d->InstSilenChk(1)->click();
        d->InstBkMrkChk(1)->click();
        Click(d, "CancelBtn");
    }));
    EXPECT_EQ(HotKeys(s), HotKeys(before));

    // N stored on without B shows unchecked and disabled.
    s.HotBkMrkB = false;
    EXPECT_FALSE(Run(s, [](RecdOpnFrm* d) {
        EXPECT_FALSE(d->InstBkMrkChk(1)->isChecked());
        EXPECT_FALSE(d->InstBkMrkChk(2)->isEnabled());
        EXPECT_FALSE(d->InstBkMrkChk(2)->isChecked());
        d->reject();
    }));
}

TEST_F(RecdOpnFrmTest, BoxBGatesBoxN)
{
    RecordSettings s;
    EXPECT_TRUE(Run(s, [](RecdOpnFrm* d) {
        QCheckBox* b = d->InstBkMrkChk(1);
        QCheckBox* n = d->InstBkMrkChk(2);
        EXPECT_FALSE(n->isEnabled());
        b->click();
        EXPECT_TRUE(n->isEnabled());
        n->click();
        EXPECT_TRUE(n->isChecked());
        b->click(); // off: N is unchecked and disabled
        EXPECT_FALSE(n->isEnabled());
        EXPECT_FALSE(n->isChecked());
        b->click(); // on again: N stays unchecked
        EXPECT_TRUE(n->isEnabled());
        EXPECT_FALSE(n->isChecked());
        Click(d, "OkBtn");
    }));
    EXPECT_TRUE(s.HotBkMrkB);
    EXPECT_FALSE(s.HotBkMrkN);

    // This run starts from what the first one stored, B on and N off, so N is enabled at once and
    // a single click sets it.
    EXPECT_TRUE(Run(s, [](RecdOpnFrm* d) {
        d->InstBkMrkChk(2)->click();
        Click(d, "OkBtn");
    }));
    EXPECT_TRUE(s.HotBkMrkB);
    EXPECT_TRUE(s.HotBkMrkN);
}

TEST_F(RecdOpnFrmTest, LeavingASecondsBoxOutOfRangePutsTheLimitAndKeepsTheFocus)
{
    struct Case {
        const char* typed;
        const char* shown;
        bool focusKept;
    };
    // Text that is no number counts as too low, and 1e999 as too high. A replaced value gets two
    // decimals, while one within 0.1 to 100 stays as typed: 7.5 does not become 7.50.
    const Case cases[] = {
        {"0.01", "0.10", true},
        {"abc", "0.10", true},
        {"-3", "0.10", true},
        {"500", "100.00", true},
        {"1e999", "100.00", true},
        {"0.1", "0.1", false},
        {"100", "100", false},
        {"7.5", "7.5", false},
    };
    RecordSettings s;
    EXPECT_FALSE(Run(s, [&](RecdOpnFrm* d) {
        d->activateWindow();
        // hasFocus is true only inside the active window, so the dialog must be active before the
        // loop.
        QApplication::setActiveWindow(d);
        for (const Case& c : cases) {
            QLineEdit* box = d->InstSilenTxt(3);
            box->setFocus();
            QApplication::processEvents();
            ASSERT_TRUE(box->hasFocus());
            box->setText(q(c.typed));
            // Moving to another box is what triggers the check, so the text has to be set while
            // box 3 holds the focus.
            d->InstSilenTxt(4)->setFocus();
            QApplication::processEvents();
            EXPECT_EQ(box->text(), q(c.shown)) << c.typed;
            EXPECT_EQ(box->hasFocus(), c.focusKept) << c.typed;
        }
        d->close();
    }));
    EXPECT_EQ(HotKeys(s), HotKeys(RecordSettings{})) << "the close box counts as Cancel";
}

TEST_F(RecdOpnFrmTest, OkTakesTheValuesBackLimited)
{
    RecordSettings s = Filled();
    EXPECT_TRUE(Run(s, [](RecdOpnFrm* d) {
        // Clicks toggle: box 1 was off and goes on, box 2 was on and goes off.
        d->InstSilenChk(1)->click();
        d->InstSilenChk(2)->click();
        d->InstSilenTxt(1)->setText(q("12.34"));
        d->InstSilenTxt(2)->setText(q("abc"));
        d->InstSilenTxt(4)->setText(q("250"));
        // Enter in a box presses OK without leaving it: the limits still hold.
        d->InstSilenTxt(5)->setText(q("0.01"));
        QTest::keyClick(d->InstSilenTxt(5), Qt::Key_Return);
    }));
    const std::array<bool, 5> on{true, false, false, false, true};
    EXPECT_EQ(s.InsSilen, on);
    const std::array<float, 5> secs{12.34f, 0.1f, 3, 100, 0.1f};
    EXPECT_EQ(s.InsSilenVal, secs);
    EXPECT_TRUE(s.HotBkMrkB);
    EXPECT_TRUE(s.HotBkMrkN);
    EXPECT_EQ(MoreOptionsCaption(s), q("More Options *"));
}

TEST_F(RecdOpnFrmTest, EscAndTheCloseBoxLeaveTheSettings)
{
    for (bool esc : {true, false}) {
        RecordSettings s = Filled();
        const RecordSettings before = s;
        EXPECT_FALSE(Run(s, [esc](RecdOpnFrm* d) {
            // Taken over, these steps would alter four values, since unchecking B also clears N.
            d->InstSilenChk(3)->click();
            d->InstSilenTxt(3)->setText(q("9"));
            d->InstBkMrkChk(1)->click();
            if (esc)
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->close();
        })) << esc;
        EXPECT_EQ(HotKeys(s), HotKeys(before)) << esc;
    }
}

} // namespace
