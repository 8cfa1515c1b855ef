// The selection step and its confirmation dialog, on documents with windows; the
// dialog is answered as a user would, by its option buttons and OK or Cancel.

#include "editing/SelConfFrm.h"
#include "editing/SelectionStep.h"
#include "platform/ControlName.h"
#include "platform/ServicesOverride.h"
#include "shell/GuideMessages.h"
#include "shell/HelpFrm.h"
#include "shell/ShellServices.h"
#include "storage/STD1.h"

#include "../editor_window/EditorFixture.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>

namespace {

// Calls SelectionForOperation on documents with windows and compares its result, its
// out-parameters, the record's selection and the Debug settings with expected values. The dialog
// is modal and blocks the call, so Answering queues the user's answer first and lets the dialog's
// own event loop run it. What the dialog showed comes back in a Seen. Within a test the dialog
// object lives on between calls and keeps its options; TearDown deletes it, so no choice passes
// from one test to the next.
QString q(const char* s) { return QString::fromUtf8(s); }

// Runs parallel to OptionNames: the frame at index f holds the option buttons named at index f,
// and Answering relies on that pairing, so both lists must keep the same order.
const char* const FrameNames[] = {"OneZeroFrame", "OneTwoFrame", "TwoZeroFrame", "TwoOneFrame", "ThreeZeroFrame"};
const char* const OptionNames[] = {"OneZeroOpn", "OneTwoOpn", "TwoZeroOpn", "TwoOneOpn", "ThreeZeroOpn"};

// What the dialog showed while it was up.
struct Seen {
    // Stays false when no dialog was up as the answer ran; the other fields then keep their
    // defaults and must not be compared.
    bool shown = false;
    QString caption, need, avail;
    QStringList frames; // the frames visible
    int checked = -1;   // the option on when it opened, in the frame shown
};

struct StatusLine : StatusLineView {
    // A start value that no hint uses, so an empty text can only come from a call that cleared the
    // line.
    QString text = q("untouched");
    void SetStatusGuideText(const QString& t) override { text = t; }
};

class SelectionStepTest : public EditorTest {
protected:
    // Puts a marker into the three trace keys after the base set-up. A call that returns before
    // writing its trace leaves "none" behind, which is how the refusal test tells it from a
    // cancelled call.
    void SetUp() override
    {
        EditorTest::SetUp();
        SettingWrite(q("Debug"), q("SelStart"), q("none"));
        SettingWrite(q("Debug"), q("SelEnd"), q("none"));
        SettingWrite(q("Debug"), q("Operation"), q("none"));
    }
    // Removes the dialog while the base fixture is still set up.
    void TearDown() override
    {
        // Each test starts with the options as the dialog is first made.
        delete SelConfFrm::Existing();
        EditorTest::TearDown();
    }

    // A document of n samples with its window, active.
    int32_t Doc1(int32_t channels, int32_t n = 1000)
    {
        // Makes the document active because SelectionForOperation takes no slot: it works on
        // whatever ActiveMonkNo names. The slot is returned so that a test can reach the record
        // through Rec.
        const int32_t slot = NewDoc(channels);
        LoadSilence(Doc(slot), n);
        OpenWindow(slot);
        ActiveMonkNo = slot;
        return slot;
    }

    // Runs call; if the dialog shows, notes what it shows, switches option on (-1:
    // none) and presses OK or Cancel.
    Seen Answering(const std::function<void()>& call, int option, bool ok,
                   const std::function<void(SelConfFrm*)>& more = {})
    {
        Seen seen;
        // Must be queued before call(), which does not return while the dialog is up. The lambda
        // holds references to locals of this function, so it has to run before the return; the
        // processEvents at the end sees to that when no dialog ran an event loop.
        QTimer::singleShot(0, &host_, [&] {
            // The cast gives null both with no modal widget and with one of another class; either
            // way seen.shown stays false and nothing is pressed.
            auto* d = qobject_cast<SelConfFrm*>(QApplication::activeModalWidget());
            if (!d)
                return;
            seen.shown = true;
            seen.caption = d->windowTitle();
            seen.need = d->findChild<QLabel*>(q("NeedLbl"))->text();
            seen.avail = d->findChild<QLabel*>(q("AvailLbl"))->text();
            for (int f = 0; f < 5; ++f) {
                // Asks only about hiding between the frame and the dialog, so the answer does not
                // depend on the state of the dialog's own window.
                if (!d->findChild<QWidget*>(q(FrameNames[f]))->isVisibleTo(d))
                    continue;
                seen.frames << q(FrameNames[f]);
                // Tries four buttons per frame and skips those that do not exist, so frames with
                // fewer options need no count of their own.
                for (int i = 0; i < 4; ++i)
                    if (auto* r = d->findChild<QRadioButton*>(ControlName(OptionNames[f], i)); r && r->isChecked())
                        seen.checked = i;
                // Comes after the loop that fills seen.checked, so the note holds the option the
                // dialog opened with and not the one chosen here. The option must exist in the
                // visible frame, since the button is used unchecked.
                if (option >= 0)
                    d->findChild<QRadioButton*>(ControlName(OptionNames[f], option))->setChecked(true);
            }
            // Runs with the option already switched on and the dialog still up, the last chance to
            // act on its controls.
            if (more)
                more(d);
            // Ends the modal loop, which lets the blocked call() return.
            d->findChild<QPushButton*>(ok ? q("OkBtn") : q("CancelBtn"))->click();
        });
        call();
        QCoreApplication::processEvents(); // the answer, had no dialog shown
        return seen;
    }

    // The default "missing" differs from the "none" written in SetUp, so a failure shows whether
    // the key was lost or merely never written.
    static QString Trace(const char* key) { return SettingRead(q("Debug"), q(key), q("missing")); }
};

// Each row gives a need and a selection: 0..0 is none, equal ends are one point, different ends a
// range. With need 2 and the point 30..30, option 1 of TwoOneFrame gives 1..30. The rows share one
// document and one dialog, so a row names its option rather than trusting the one left on by the
// row before.
TEST_F(SelectionStepTest, NeedKindAndOptionGiveTheRangeTheTableNames)
{
    constexpr int32_t N = 1000;
    const struct {
        int32_t need;
        int32_t selFrom, selTo;
        int option; // -1: the dialog must not show
        bool ok;
        bool result;
        int32_t from, to; // out-parameters (the caller put 5 and 9 in); also the new selection on OK
        const char* frame;
        const char* needText;
        const char* availText;
    } cases[] = {
        // No dialog: the kind fits the need.
        {0, 0, 0, -1, true, false, 5, 9, "", "", ""},
        {0, 10, 20, -1, true, true, 10, 20, "", "", ""},
        {0, 30, 30, -1, true, true, 30, 30, "", "", ""},
        {1, 30, 30, -1, true, true, 30, 30, "", "", ""},
        {2, 10, 20, -1, true, true, 10, 20, "", "", ""},
        {3, 30, 30, -1, true, true, 30, 30, "", "", ""},
        {3, 10, 20, -1, true, true, 10, 20, "", "", ""},
        // Need 1.
        {1, 0, 0, 0, true, true, 1, 1, "OneZeroFrame", "This needs One Point",
         "Currently you have not selected any Point/Range"},
        {1, 0, 0, 1, true, true, N, N, "OneZeroFrame", "This needs One Point",
         "Currently you have not selected any Point/Range"},
        {1, 10, 20, 0, true, true, 10, 10, "OneTwoFrame", "This needs One Point",
         "Currently you selected Two Points/Range"},
        {1, 10, 20, 1, true, true, 20, 20, "OneTwoFrame", "This needs One Point",
         "Currently you selected Two Points/Range"},
        // Need 2.
        {2, 0, 0, 0, true, true, 1, N, "TwoZeroFrame", "This needs Two Points/Range Selection",
         "Currently you have not selected any Point/Range"},
        {2, 30, 30, 0, true, true, 30, N, "TwoOneFrame", "This needs Two Points/Range Selection",
         "Currently you selected One Point"},
        {2, 30, 30, 1, true, true, 1, 30, "TwoOneFrame", "This needs Two Points/Range Selection",
         "Currently you selected One Point"},
        {2, 30, 30, 2, true, true, 1, N, "TwoOneFrame", "This needs Two Points/Range Selection",
         "Currently you selected One Point"},
        {2, 30, 30, 3, true, true, 30, 30, "TwoOneFrame", "This needs Two Points/Range Selection",
         "Currently you selected One Point"},
        // Need 3.
        {3, 0, 0, 0, true, true, 1, 1, "ThreeZeroFrame", "This needs One or Two Points Selection",
         "Currently you have not selected any Point/Range"},
        {3, 0, 0, 1, true, true, N, N, "ThreeZeroFrame", "This needs One or Two Points Selection",
         "Currently you have not selected any Point/Range"},
        {3, 0, 0, 2, true, true, 1, N, "ThreeZeroFrame", "This needs One or Two Points Selection",
         "Currently you have not selected any Point/Range"},
        // Cancel: nothing changes, the caller's values stay.
        {2, 30, 30, 0, false, false, 5, 9, "TwoOneFrame", "This needs Two Points/Range Selection",
         "Currently you selected One Point"},
        {1, 0, 0, 1, false, false, 5, 9, "OneZeroFrame", "This needs One Point",
         "Currently you have not selected any Point/Range"},
    };
    const int32_t slot = Doc1(1, N);
    MonkRecord& rec = Rec(slot);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "need " << c.need << " sel " << c.selFrom << ".." << c.selTo << " option "
                                        << c.option << (c.ok ? " OK" : " Cancel"));
        // Set anew for each row, because an accepted dialog writes its range into the record and
        // would change the kind of selection the next row starts from.
        rec.SelFrom = c.selFrom;
        rec.SelTo = c.selTo;
        // A non-zero marker: an accepted dialog sets the mode to 0, and a 3 afterwards proves the
        // record was left alone.
        rec.MouseMode = 3;
        int32_t from = 5, to = 9, workChn = -1;
        // Starts as the opposite of the expected result, so the row fails if the call never
        // assigns it.
        bool result = !c.result;
        const Seen seen = Answering(
            [&] { result = SelectionForOperation(from, to, workChn, c.need, q("Copy")); }, c.option, c.ok);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(from, c.from);
        EXPECT_EQ(to, c.to);
        // The channel is filled in even when the call returns false; only the range keeps the
        // caller's values then.
        EXPECT_EQ(workChn, 1);
        EXPECT_EQ(seen.shown, c.option >= 0);
        if (seen.shown) {
            EXPECT_EQ(seen.caption, q(" Confirm Selection [Copy]"));
            EXPECT_EQ(seen.frames, QStringList{q(c.frame)});
            EXPECT_EQ(seen.need, q(c.needText));
            EXPECT_EQ(seen.avail, q(c.availText));
        }
        // Only an accepted dialog rewrites the selection. A row such as need 0 with 10..20
        // succeeds without one, and its record, mouse mode included, stays as it was.
        const bool substituted = seen.shown && c.ok;
        EXPECT_EQ(rec.SelFrom, substituted ? c.from : c.selFrom);
        EXPECT_EQ(rec.SelTo, substituted ? c.to : c.selTo);
        EXPECT_EQ(rec.MouseMode, substituted ? 0 : 3);
        // The trace holds the out-parameters as they stand at the end, whatever the result: a
        // cancelled row writes the caller's own 5 and 9.
        EXPECT_EQ(Trace("SelStart"), QString::number(c.from));
        EXPECT_EQ(Trace("SelEnd"), QString::number(c.to));
        EXPECT_EQ(Trace("Operation"), q("Copy"));
    }
}

// A mono document gives channel 1 whatever the record says, even with SelChan 2. In stereo, both
// channels give 0, otherwise SelChan counts, and a SelChan of 0 comes out as 1.
TEST_F(SelectionStepTest, ChannelChoiceFollowsTheRecordForStereoOnly)
{
    const struct {
        int32_t channels;
        bool both;
        int16_t chan;
        int32_t workChn;
    } cases[] = {
        {1, true, 2, 1}, {1, false, 2, 1}, {2, true, 2, 0},
        {2, false, 1, 1}, {2, false, 2, 2}, {2, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, both " << c.both << ", SelChan " << c.chan);
        const int32_t slot = Doc1(c.channels, 100);
        Rec(slot).SelFrom = 3;
        Rec(slot).SelTo = 40;
        Rec(slot).SelBothChan = c.both;
        Rec(slot).SelChan = c.chan;
        int32_t from = 0, to = 0, workChn = -1;
        // The range 3..40 already fits need 2, so no dialog opens. It is called without Answering,
        // and a dialog here would wait for an answer that never comes.
        EXPECT_TRUE(SelectionForOperation(from, to, workChn, 2, q("Delete")));
        EXPECT_EQ(workChn, c.workChn);
        EXPECT_EQ(from, 3);
        EXPECT_EQ(to, 40);
    }
}

// A refusal sets the out-parameters to 0, unlike Cancel, which leaves the caller's values in
// place.
TEST_F(SelectionStepTest, NoDocumentOrAnEmptyOneIsRefusedWithoutTrace)
{
    int32_t from = 5, to = 9, workChn = 2;
    ActiveMonkNo = 0;
    EXPECT_FALSE(SelectionForOperation(from, to, workChn, 2, q("Cut")));
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 0);
    EXPECT_EQ(workChn, 0);

    // The document has a window but no samples, as LoadSilence is not called; being active is not
    // enough.
    const int32_t slot = NewDoc(2);
    OpenWindow(slot);
    ActiveMonkNo = slot;
    from = 5, to = 9, workChn = 2;
    // Answering is used only as a guard: should a dialog open, it is cancelled and the shown check
    // fails instead of the test hanging.
    const Seen seen = Answering([&] { EXPECT_FALSE(SelectionForOperation(from, to, workChn, 2, q("Cut"))); }, -1, false);
    EXPECT_FALSE(seen.shown);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 0);
    EXPECT_EQ(workChn, 0);
    EXPECT_EQ(Trace("SelStart"), q("none"));
    EXPECT_EQ(Trace("Operation"), q("none"));
}

// The calls build on each other: each checks the option that the call before left on in the same
// dialog object, so their order matters.
TEST_F(SelectionStepTest, EachFrameOpensWithTheOptionLastChosenInIt)
{
    const int32_t slot = Doc1(1);
    MonkRecord& rec = Rec(slot);
    int32_t from = 0, to = 0, workChn = 0;
    // Needed before each call on this frame. The accepted option 1 turns the point into 1..30,
    // which fits need 2, and the next call would then open no dialog.
    const auto point = [&] { rec.SelFrom = rec.SelTo = 30; };

    point();
    Seen seen = Answering([&] { SelectionForOperation(from, to, workChn, 2, q("Trim")); }, 1, true);
    EXPECT_EQ(seen.checked, 0); // the first option is on when the dialog is made

    // Cancel keeps what was switched on in the dialog.
    point();
    seen = Answering([&] { SelectionForOperation(from, to, workChn, 2, q("Trim")); }, 3, false);
    EXPECT_EQ(seen.checked, 1);
    point();
    // Chooses nothing itself, so the result 30..30 shows that option 3, switched on before the
    // Cancel, is really the one applied. The empty operation name also drops the bracketed part of
    // the caption.
    seen = Answering([&] { SelectionForOperation(from, to, workChn, 2, QString()); }, -1, true);
    EXPECT_EQ(seen.checked, 3);
    EXPECT_EQ(seen.caption, q(" Confirm Selection"));
    EXPECT_EQ(from, 30);
    EXPECT_EQ(to, 30);

    // Another frame keeps its own choice.
    rec.SelFrom = rec.SelTo = 0;
    seen = Answering([&] { SelectionForOperation(from, to, workChn, 3, q("Insert Silence")); }, -1, true);
    EXPECT_EQ(seen.frames, QStringList{q("ThreeZeroFrame")});
    EXPECT_EQ(seen.checked, 0);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 1);
}

TEST_F(SelectionStepTest, DialogHintsAndHowToSelectHelp)
{
    const int32_t slot = Doc1(1);
    Rec(slot).SelFrom = 0;
    // Declared before the override that points to it, so it is destroyed after it.
    StatusLine status;
    ServicesOverride services(shell::Services());
    services->statusLine = &status;
    QStringList hints;
    int32_t from = 0, to = 0, workChn = 0;
    Answering([&] { SelectionForOperation(from, to, workChn, 2, q("Copy")); }, -1, false, [&](SelConfFrm* d) {
        for (const char* name : {"TwoZeroOpn(0)", "HowToSelLbl", "Label1"}) {
            auto* w = d->findChild<QWidget*>(q(name));
            const QPoint at = w->rect().center();
            QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            // sendEvent delivers at once, so the text read on the next line is this widget's hint.
            // No real pointer is moved.
            QApplication::sendEvent(w, &move);
            hints << status.text;
        }
        auto* link = d->findChild<QWidget*>(q("HowToSelLbl"));
        QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
    });
    // The last widget has no hint and must clear the line; otherwise the help hint of the label
    // before it would still be there.
    EXPECT_EQ(hints, (QStringList{q("Choose select option"), q("Click for help about selecting methods."), QString()}));
    ASSERT_NE(HelpFrm::Loaded(), nullptr);
    EXPECT_TRUE(HelpFrm::Loaded()->isVisible());
    EXPECT_TRUE(HelpFrm::Loaded()->Browser()->source().toString().contains(HelpFrm::TopicPage(HelpTopicHowToSelect)));
    // The help window stays up after the dialog closes, so it is hidden here before other tests
    // run.
    HelpFrm::Loaded()->hide();
}

} // namespace
