// The duration entry dialog: its two boxes kept in step at the active document's
// rate, the guard flags, overflows, and its keys.

#include "editor_window/EntDurFrm.h"
#include "platform/ServicesOverride.h"
#include "shell/GuideMessages.h"
#include "shell/ShellServices.h"

#include "../support/ModalDialogs.h"
#include "../support/ScriptedResponder.h"
#include "EditorFixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// Holds one dialog at a time. Dialog() replaces it and makes a new document active, so a reference
// from an earlier call is dead after the next one.
class EntDurFrmTest : public EditorTest {
protected:
    // An active document at rate, and a dialog whose boxes hold "prev" as a caller
    // leaves them after filling them with the guard flags set.
    EntDurFrm& Dialog(int32_t rate)
    {
        const int32_t slot = NewDoc(1, 16, rate);
        ActiveMonkNo = slot;
        dlg = std::make_unique<EntDurFrm>();
        // Without the flags, writing "prev" into one box would rewrite the other, and the starting
        // texts would not hold.
        dlg->WaiteForUpdateDur = true;
        dlg->WaiteForUpdateSamp = true;
        dlg->EnterDurTxt->setText(q("prev"));
        dlg->EnterSmpTxt->setText(q("prev"));
        dlg->WaiteForUpdateDur = false;
        dlg->WaiteForUpdateSamp = false;
        return *dlg;
    }
    std::unique_ptr<EntDurFrm> dlg;
};

TEST_F(EntDurFrmTest, EachBoxRewritesTheOther)
{
    // One edit and its effect. Expected texts are exact, including padding: 22050 samples at 44100
    // Hz are half a second, shown as "00.50", and 1:2:3 is 3723 seconds, so 3723000 samples at
    // 1000 Hz.
    struct Case {
        int32_t rate;
        char box; // 'D' duration typed, 'S' samples typed
        const char* typed;
        const char* other; // the other box afterwards
    };
    const Case cases[] = {
        {44100, 'D', "1:00", "2646000"},
        {44100, 'S', "22050", "00.50"},
        {1000, 'D', "0.0625", "62"}, // 62.5, halves to even
        {1000, 'D', "1:2:3", "3723000"},
        {1000, 'D', "abc", "0"},
        {1000, 'D', "", "0"},
        {1000, 'S', "", "00"},
        {1000, 'S', "abc", "00"},
        {1000, 'S', "12abc", "00.01"},
        {44100, 'S', "-22050", "-00.50"}, // a negative count: "-" and the time text of its size
        {44100, 'S', "-3969000", "-01:30"},
        {44100, 'D', "-01:30", "-3969000"}, // and back
        {8000, 'S', "28800000", "1:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.box << " " << c.typed);
        EntDurFrm& d = Dialog(c.rate);
        QLineEdit* typed = c.box == 'D' ? d.EnterDurTxt : d.EnterSmpTxt;
        QLineEdit* other = c.box == 'D' ? d.EnterSmpTxt : d.EnterDurTxt;
        // setText signals a change only when the text differs. Starting from "prev" makes even the
        // empty string a real edit, and shows that the other box was written.
        typed->setText(q(c.typed));
        EXPECT_EQ(other->text(), q(c.other));
        // A rewrite that came back would lose what was typed: "12abc" gives "00.01", which at 1000
        // Hz would return as 10 samples.
        EXPECT_EQ(typed->text(), q(c.typed)) << "the change does not come back";
        EXPECT_FALSE(d.WaiteForUpdateDur);
        EXPECT_FALSE(d.WaiteForUpdateSamp);
    }
}

TEST_F(EntDurFrmTest, TheRateIsTheActiveDocumentsAtEveryEdit)
{
    EntDurFrm& d = Dialog(1000);
    d.EnterDurTxt->setText(q("2"));
    EXPECT_EQ(d.EnterSmpTxt->text(), q("2000"));
    // The rate changes while the dialog is open, so a rate kept from construction would give 3000
    // for the next edit instead of 24000.
    Monks[size_t(ActiveMonkNo)].FileMemo->WavFmtFreq = 8000;
    d.EnterDurTxt->setText(q("3"));
    EXPECT_EQ(d.EnterSmpTxt->text(), q("24000"));
}

TEST_F(EntDurFrmTest, GuardFlagsStopTheRewrite)
{
    EntDurFrm& d = Dialog(1000);
    // Each flag blocks edits made in its own box: this one keeps a typed duration from reaching
    // the samples box, and WaiteForUpdateSamp does the same the other way.
    d.WaiteForUpdateDur = true;
    d.EnterDurTxt->setText(q("5"));
    EXPECT_EQ(d.EnterSmpTxt->text(), q("prev"));
    d.WaiteForUpdateDur = false;
    d.WaiteForUpdateSamp = true;
    d.EnterSmpTxt->setText(q("7000"));
    EXPECT_EQ(d.EnterDurTxt->text(), q("5"));
    d.WaiteForUpdateSamp = false;
    // With both flags down again the link works at once: 6 seconds at 1000 Hz are 6000 samples.
    d.EnterDurTxt->setText(q("6"));
    EXPECT_EQ(d.EnterSmpTxt->text(), q("6000"));
}

TEST_F(EntDurFrmTest, OverflowIsToldAndTheOtherBoxKeepsItsText)
{
    struct Case {
        char box;
        const char* typed;
    };
    // At 44100 Hz a signed 32-bit count ends a little past 13:31:35, so 14 hours is too long in
    // either direction. 1e39 is already beyond a 32-bit float, whose largest value is about
    // 3.4e38.
    const Case cases[] = {
        {'D', "14:00:00"}, // 2,222,640,000 samples at 44100 Hz: past 32 bits
        {'D', "-14:00:00"},
        {'D', "1e39"},
        {'S', "1e300"}, // seconds past a 32-bit float
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EntDurFrm& d = Dialog(44100);
        QLineEdit* typed = c.box == 'D' ? d.EnterDurTxt : d.EnterSmpTxt;
        QLineEdit* other = c.box == 'D' ? d.EnterSmpTxt : d.EnterDurTxt;
        {
            ScriptedResponder boxes;
            boxes.answer(vbOK);
            typed->setText(q(c.typed));
            // Exactly one box: the failed edit must not set off a second conversion. The assertion
            // also guards the indexing below.
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text, q("Overflow"));
            EXPECT_EQ(boxes.shown()[0].title, q(ProgramTitle));
        }
        EXPECT_EQ(other->text(), q("prev"));
        EXPECT_FALSE(d.WaiteForUpdateDur);
        EXPECT_FALSE(d.WaiteForUpdateSamp);
        // Both boxes still follow each other.
        other->setText(c.box == 'D' ? q("44100") : q("2"));
        // Shows that the error path left no guard flag set, by editing first the untouched box and
        // then the one that overflowed.
        EXPECT_EQ(typed->text(), c.box == 'D' ? q("01") : q("88200"));
        typed->setText(c.box == 'D' ? q("3") : q("22050"));
        EXPECT_EQ(other->text(), c.box == 'D' ? q("132300") : q("00.50"));
    }
}

TEST_F(EntDurFrmTest, OpensOnTheDurationAndTakesTabEnterAndEsc)
{
    struct Case {
        int key;
        bool ok;
    };
    for (const Case& c : {Case{Qt::Key_Return, true}, Case{Qt::Key_Escape, false}}) {
        SCOPED_TRACE(c.key);
        EntDurFrm& d = Dialog(1000);
        d.EnterDurTxt->setText(q("01:30"));
        // Preset to the opposite of the expected result, so the dialog itself has to write it for
        // both keys.
        d.OkClicked = !c.ok;
        bool checked = false;
        // Registered before exec(), which blocks until the dialog closes; the checks and key
        // presses run while it is open.
        OnModal<EntDurFrm>(&d, [&](EntDurFrm* shown) {
            checked = true;
            EXPECT_EQ(shown->focusWidget(), shown->EnterDurTxt);
            // setText leaves nothing selected, so the selection must come from opening the dialog.
            // Typing then replaces the old duration.
            EXPECT_EQ(shown->EnterDurTxt->selectedText(), q("01:30"));
            QTest::keyClick(shown->EnterDurTxt, Qt::Key_Tab);
            EXPECT_EQ(shown->focusWidget(), shown->EnterSmpTxt);
            QTest::keyClick(shown->EnterSmpTxt, Qt::Key(c.key));
        });
        d.exec();
        // Without this, a callback that never ran would let its checks pass unnoticed.
        EXPECT_TRUE(checked);
        EXPECT_EQ(d.OkClicked, c.ok);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.EnterSmpTxt->text(), q("90000"));
    }
}

TEST_F(EntDurFrmTest, PointerClearsTheHintButOverTheReferenceHeading)
{
    // Records each text it is given, so a call with an empty text can be told from no call at all.
    struct Line : StatusLineView {
        QStringList texts;
        void SetStatusGuideText(const QString& text) override { texts << text; }
    } line;
    // Declared after line, so it is destroyed first and the override never outlives the view it
    // points to.
    ServicesOverride services(shell::Services());
    services->statusLine = &line;
    EntDurFrm& d = Dialog(1000);
    for (const char* name : {"EnterDurTxt", "PromptLbl", "Label1(3)", "OkBtn", "RefSizeLbl"}) {
        SCOPED_TRACE(name);
        line.texts.clear();
        QWidget* w = d.findChild<QWidget*>(q(name));
        ASSERT_NE(w, nullptr);
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // Delivered straight to the widget and handled before the call returns, so neither the
        // real pointer nor mouse tracking matters.
        QApplication::sendEvent(w, &move);
        // Cleared, never set; over RefSizeLbl left as it is.
        const bool keeps = q(name) == q("RefSizeLbl");
        // A clearing call leaves one empty string in the list, so the list is not empty although
        // its joined text is. Over RefSizeLbl the list itself stays empty.
        EXPECT_EQ(line.texts.isEmpty(), keeps);
        EXPECT_TRUE(line.texts.join(QString()).isEmpty());
    }
}

TEST_F(EntDurFrmTest, ControlsCarryTheirNames)
{
    EntDurFrm& d = Dialog(1000);
    EXPECT_EQ(d.windowTitle(), q(" Change Size"));
    // The names are looked up as Qt object names, with the index in brackets as part of the
    // string, so renaming a control breaks lookups such as the one in the pointer test.
    for (const char* name : {"EnterDurTxt", "EnterSmpTxt", "CurSizeDurLbl", "CurSizeSmpLbl", "PromptLbl", "RefSizeLbl",
                             "Label1(0)", "Label1(2)", "Label1(3)", "Label1(4)", "OkBtn", "CancelBtn"})
        EXPECT_NE(d.findChild<QWidget*>(q(name)), nullptr) << name;
    EXPECT_EQ(d.findChild<QLabel*>(q("Label1(2)"))->text(), q("(hh:mm:ss or seconds)"));
    // The title bar offers no close button, which leaves the buttons and keys as the ways out.
    EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

} // namespace
