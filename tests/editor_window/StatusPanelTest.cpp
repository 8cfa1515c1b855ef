// The status panel of a document window: its texts for samples and time, live
// during a drag, and what its labels do under the pointer, on a fake document view.

#include "document/SettingsGlobals.h"
#include "editor_window/StatusPanel.h"
#include "platform/ServicesOverride.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/GuideMessages.h"
#include "shell/MotherFrm.h"
#include "shell/ShellServices.h"
#include "shell/UserGuideFrm.h"

#include "FakeDocumentView.h"
#include "LoadedMother.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// Finds a label by its Qt object name, which carries the index in parentheses, as in SelectLbl(0).
// A name that matches nothing is reported with the name itself, so a failure points to the label
// and not just to a null pointer.
QLabel* Label(QWidget* frm, const QString& name)
{
    auto* l = frm->findChild<QLabel*>(name);
    EXPECT_NE(l, nullptr) << name.toStdString();
    return l;
}

// The six selection and view values: selection From, To, Total, view From, To, Total.
QStringList Values(QWidget* frm)
{
    QStringList out;
    // Index 0 holds the total in both arrays, so going through 1, 2, 0 gives the order From, To,
    // Total that the expected lists use.
    for (const char* array : {"SelectLbl", "ViewLbl"})
        for (int k : {1, 2, 0})
            out << Label(frm, QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(k))->text();
    return out;
}

class StatusLine : public StatusLineView {
public:
    // The member services is constructed before this body runs, although it is declared last, so
    // the pointer can be set through it here.
    StatusLine() { services->statusLine = this; }
    void SetStatusGuideText(const QString& text) override { texts << text; }
    QStringList texts;

private:
    ServicesOverride<ShellServices> services{shell::Services()};
};

// Sends the event straight to the widget and returns after it has been handled, so a test can
// check the result on its next line. The set of held buttons contains the button on a press and is
// empty on a release, as Qt reports it for real input.
void Press(QWidget* w, Qt::MouseButton button, QEvent::Type type = QEvent::MouseButtonPress)
{
    const QPointF at(3, 3);
    QMouseEvent e(type, at, w->mapToGlobal(at), button, type == QEvent::MouseButtonPress ? button : Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Click(QWidget* w)
{
    Press(w, Qt::LeftButton);
    Press(w, Qt::LeftButton, QEvent::MouseButtonRelease);
}

// A move with no button held. Qt passes such a move on only to a widget with mouse tracking, so
// the hint and tip tests also depend on the labels having it switched on.
void Hover(QWidget* w)
{
    const QPointF at(4, 4);
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class StatusPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedHhmmss_ = ShowHhmmss;
        savedGuide_ = ShowNewUserGuide;
        ShowNewUserGuide = false;
        // A draw of 0.5 is far above the chance of a tip, which the tips test places just below
        // 0.01, so no tip window appears unless a test supplies its own draws.
        StatusPanel::TipRandom = [] { return 0.5; };
    }
    void TearDown() override
    {
        // The tips test leaves behind a function that refers to a queue local to its loop.
        // Clearing it here keeps it from being called once that queue is gone.
        StatusPanel::TipRandom = nullptr;
        UserGuideClose();
        ShowHhmmss = savedHhmmss_;
        ShowNewUserGuide = savedGuide_;
    }

    // A document of n samples in the given format, with its status panel built as
    // the window builds it.
    QWidget* Open(int32_t n, int32_t channels = 1, int32_t bits = 16, int32_t rate = 44100)
    {
        MonkRecord& rec = v.record;
        rec.FileMemo = std::make_shared<FileMemoClass>(v.store.store);
        rec.FileMemo->WavFmtChannel = channels;
        rec.FileMemo->WavFmtBits = bits;
        rec.FileMemo->WavFmtFreq = rate;
        if (n)
            LoadSilence(*rec.FileMemo, n);
        // Samples are counted from 1, so a view from 1 with length n covers the whole document.
        rec.ViewFrom = 1;
        rec.ViewLen = n;
        // Build comes before the refresh that fills the labels. The format labels are not
        // requested here; a test that reads them calls ShowFormatOnStatusBar itself.
        panel.Build(640);
        v.window.show();
        panel.RefreshDisplayStatus(false);
        return &v.window;
    }
    FileMemoClass& Doc() { return *v.record.FileMemo; }
    MonkRecord& Rec() { return v.record; }

    FakeDocumentView v;
    // Declared after v because it is constructed from v and v.ui; being destroyed in reverse
    // order, it also goes before them.
    StatusPanel panel{v, v.ui};

    std::unique_ptr<MotherFrm> MakeMother()
    {
        return LoadedMother(false);
    }

private:
    bool savedHhmmss_ = true;
    bool savedGuide_ = true;
};

// Totals count both ends: the point 700 to 700 is 1 sample, and 22050 to 66149 is 44100 samples,
// or one second, shown as "01" because whole seconds carry no decimals. The view's To is From +
// length - 1, so 101 with length 200 gives 300. From and To both at 0 mean no selection, and its
// total is 0, not 1.
TEST_F(StatusPanelTest, SelectionAndViewAsSamplesOrTime)
{
    struct Case {
        const char* what;
        bool hhmmss;
        int32_t selFrom, selTo, viewFrom, viewLen;
        QStringList values;
    };
    // 66150 samples at 44100 Hz.
    const Case cases[] = {
        {"no selection, samples", false, 0, 0, 1, 66150, {q("0"), q("0"), q("1"), q("1"), q("66150"), q("66150")}},
        {"no selection, time", true, 0, 0, 1, 66150, {q("00"), q("00"), q("00"), q("00"), q("01.50"), q("01.50")}},
        {"one point", false, 700, 700, 101, 200, {q("700"), q("700"), q("1"), q("101"), q("300"), q("200")}},
        {"a range in time", true, 22050, 66149, 44100, 22050,
         {q("00.50"), q("01.50"), q("01"), q("01"), q("01.50"), q("00.50")}},
    };
    QWidget* frm = Open(66150, 1, 16, 44100);
    // One window serves all the cases: the record and the switch change between them, and the
    // refresh has to pick up both without a rebuild.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowHhmmss = c.hhmmss;
        Rec().SelFrom = c.selFrom;
        Rec().SelTo = c.selTo;
        Rec().ViewFrom = c.viewFrom;
        Rec().ViewLen = c.viewLen;
        panel.RefreshDisplayStatus(false);
        EXPECT_EQ(Values(frm), c.values);
        // The length in both forms, whatever the switch says.
        EXPECT_EQ(Label(frm, q("DisplayDurSmpLbl(1)"))->text(), q("66150"));
        EXPECT_EQ(Label(frm, q("DisplayDurTimLbl(1)"))->text(), q("01.50"));
    }
}

// With true, RefreshDisplayStatus takes the selection from the view's pending drag range instead
// of from the record; the view values still come from the record.
TEST_F(StatusPanelTest, DuringADragTheSelectionFollowsThePendingRange)
{
    struct Case {
        bool hhmmss;
        int32_t dragFrom, dragTo;
        QStringList values;
    };
    // At 1000 Hz a sample lasts 1 ms, so 250 to 749 is 500 samples, or "00.50", and its end rounds
    // to "00.75".
    const Case cases[] = {
        {false, 5, 5, {q("5"), q("5"), q("1"), q("1"), q("1000"), q("1000")}},
        {false, 200, 450, {q("200"), q("450"), q("251"), q("1"), q("1000"), q("1000")}},
        {true, 250, 749, {q("00.25"), q("00.75"), q("00.50"), q("00"), q("01"), q("01")}},
    };
    QWidget* frm = Open(1000, 1, 16, 1000);
    // The record's own selection differs from each pending range, so a value read from the wrong
    // place would show up in the comparison.
    Rec().SelFrom = 10;
    Rec().SelTo = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dragTo);
        ShowHhmmss = c.hhmmss;
        // A marker text shows whether a label was written at all. During a drag the document's
        // length cannot change, and both length labels must keep the marker.
        Label(frm, q("DisplayDurSmpLbl(1)"))->setText(q("kept"));
        Label(frm, q("DisplayDurTimLbl(1)"))->setText(q("kept"));
        v.Press.DragSelFrom = c.dragFrom;
        v.Press.DragSelTo = c.dragTo;
        panel.RefreshDisplayStatus(true);
        EXPECT_EQ(Values(frm), c.values);
        EXPECT_EQ(Label(frm, q("DisplayDurSmpLbl(1)"))->text(), q("kept"));
        EXPECT_EQ(Label(frm, q("DisplayDurTimLbl(1)"))->text(), q("kept"));
    }
    // The pending range is still 250 to 749 here, yet a refresh with false goes back to the
    // record: 10 to 20 is 11 samples, or 11 ms, shown as "00.01". It also writes the length labels
    // again, replacing the marker.
    panel.RefreshDisplayStatus(false);
    EXPECT_EQ(Label(frm, q("SelectLbl(0)"))->text(), ShowHhmmss ? q("00.01") : q("11"));
    EXPECT_EQ(Label(frm, q("DisplayDurSmpLbl(1)"))->text(), q("1000"));
}

TEST_F(StatusPanelTest, EmptyDocumentShowsNoValues)
{
    QWidget* frm = Open(0, 2, 8, 22050);
    for (bool hhmmss : {false, true}) {
        ShowHhmmss = hhmmss;
        Label(frm, q("DisplayDurSmpLbl(1)"))->setText(q("kept"));
        // Filled beforehand so that blank values prove the refresh cleared the labels and did not
        // merely leave them untouched.
        for (const char* name : {"SelectLbl(0)", "SelectLbl(1)", "ViewLbl(2)"})
            Label(frm, q(name))->setText(q("kept"));
        panel.ShowFormatOnStatusBar();
        // A selection is set although there are no samples, so the blanks must follow from the
        // document's length and not from an empty selection.
        Rec().SelFrom = 3;
        Rec().SelTo = 4;
        panel.RefreshDisplayStatus(false);
        EXPECT_EQ(Values(frm), QStringList(6, QString()));
        // The length of an empty document is a plain "0" in both forms, without the two digits
        // that a zero time has elsewhere.
        EXPECT_EQ(Label(frm, q("DisplayDurSmpLbl(1)"))->text(), q("0"));
        EXPECT_EQ(Label(frm, q("DisplayDurTimLbl(1)"))->text(), q("0"));
        EXPECT_EQ(Label(frm, q("DisplayFmtSmpLbl(1)"))->text(), q("22050Hz"));
        EXPECT_EQ(Label(frm, q("DisplayFmtBitsLbl(1)"))->text(), q("8bits"));
    }
}

TEST_F(StatusPanelTest, FormatLabelsChangeOnlyWhenAsked)
{
    QWidget* frm = Open(100, 1, 16, 44100);
    panel.ShowFormatOnStatusBar();
    EXPECT_EQ(Label(frm, q("DisplayFmtSmpLbl(1)"))->text(), q("44100Hz"));
    EXPECT_EQ(Label(frm, q("DisplayFmtBitsLbl(1)"))->text(), q("16bits"));
    // The new rate is in the document at once, but the label keeps the old text through an
    // ordinary refresh until the format is asked for.
    Doc().WavFmtFreq = 8000;
    // What a redraw asks of the panel.
    panel.RefreshDisplayStatus(false);
    EXPECT_EQ(Label(frm, q("DisplayFmtSmpLbl(1)"))->text(), q("44100Hz"));
    panel.ShowFormatOnStatusBar();
    EXPECT_EQ(Label(frm, q("DisplayFmtSmpLbl(1)"))->text(), q("8000Hz"));
}

TEST_F(StatusPanelTest, RightPressPopsUpTheLabelsMenu)
{
    auto mother = MakeMother();
    QWidget* frm = Open(100);
    struct Case {
        const char* label;
        const char* menu;  // nullptr: none
        int32_t clicked;   // DisplayLblClicked afterwards
    };
    // The selection labels report their index and the view labels their index plus 3. Labels with
    // index 3, and the length and format labels, leave the number alone, so the 4 set by
    // ViewLbl(1) carries through the remaining cases and their order matters.
    const Case cases[] = {
        {"SelectLbl(0)", "DisplayToggleMotherMnu", 0}, {"SelectLbl(2)", "DisplayToggleMotherMnu", 2},
        {"ViewLbl(0)", "DisplayToggleMotherMnu", 3},   {"ViewLbl(1)", "DisplayToggleMotherMnu", 4},
        {"SelectLbl(3)", nullptr, 4},                  {"ViewLbl(3)", nullptr, 4},
        {"DisplayDurTimLbl(0)", "Pop_ChangeSizeMother_Mnu", 4}, {"DisplayDurSmpLbl(1)", "Pop_ChangeSizeMother_Mnu", 4},
        {"DisplayFmtSmpLbl(1)", "Format_Mnu", 4},      {"DisplayFmtBitsLbl(0)", "Format_Mnu", 4},
    };
    const char* const menus[] = {"DisplayToggleMotherMnu", "Pop_ChangeSizeMother_Mnu", "Format_Mnu"};
    // No label reports -1, so the 0 expected in the first case must have been written by the
    // press.
    DisplayLblClicked = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Press(Label(frm, q(c.label)), Qt::RightButton);
        for (const char* m : menus) {
            QMenu* menu = mother->SubMenu(q(m));
            ASSERT_NE(menu, nullptr);
            // Exactly the named menu may be open, and none when the case names none. The check
            // follows the press directly, so the menu has to pop up without holding up the caller.
            EXPECT_EQ(menu->isVisible(), c.menu && q(c.menu) == q(m)) << m;
            // Closed after each check, so that a menu left open cannot pass for the next label's.
            menu->hide();
        }
        EXPECT_EQ(DisplayLblClicked, c.clicked);
    }
}

TEST_F(StatusPanelTest, ClickOnAValueOpensItsTypedEntry)
{
    QWidget* frm = Open(100);
    for (const char* name : {"SelectLbl(0)", "SelectLbl(1)", "SelectLbl(2)", "SelectLbl(3)", "ViewLbl(0)",
                             "ViewLbl(1)", "ViewLbl(2)", "ViewLbl(3)", "DisplayDurSmpLbl(1)", "DisplayFmtSmpLbl(1)"})
        Click(Label(frm, q(name)));
    // A right press opens no entry.
    Press(Label(frm, q("SelectLbl(1)")), Qt::RightButton);
    // Ten labels are clicked but six calls expected: the two with index 3 and the length and
    // format labels open nothing. The list also fixes the order, and a seventh entry from the
    // right press would break it.
    EXPECT_EQ(v.calls, (std::vector<std::string>{"enter selection 0", "enter selection 1", "enter selection 2",
                                                  "enter view 0", "enter view 1", "enter view 2"}));
}

TEST_F(StatusPanelTest, PointerOverALabelPutsItsHintOnTheStatusLine)
{
    QWidget* frm = Open(100);
    const std::pair<const char*, const char*> cases[] = {
        {"SelectLbl(0)", "Selection Total. Click to edit. Right click for menu."},
        {"SelectLbl(1)", "Selection From. Click to edit. Right click for menu."},
        {"SelectLbl(2)", "Selection To. Click to edit. Right click for menu."},
        {"SelectLbl(3)", ""},
        {"ViewLbl(0)", "View Total. Click to edit. Right click for menu."},
        {"ViewLbl(1)", "View From. Click to edit. Right click for menu."},
        {"ViewLbl(2)", "View To. Click to edit. Right click for menu."},
        {"ViewLbl(3)", ""},
        {"DisplayDurTimLbl(0)", ""},
        {"DisplayDurTimLbl(1)", "Shows the duration of this file (hh:mm:ss). Right click for menu."},
        {"DisplayDurSmpLbl(1)", "Shows the number of samples of this file. Right click for menu."},
        {"DisplayFmtSmpLbl(1)", "Shows the sampling rate of this file. Right click for menu."},
        {"DisplayFmtBitsLbl(0)", ""},
        {"DisplayFmtBitsLbl(1)", "Shows the frmat bits of this file. Right click for menu."},
    };
    for (const auto& [label, hint] : cases) {
        SCOPED_TRACE(label);
        // A new recorder for each label, so the list holds just the texts of this one move.
        StatusLine line;
        Hover(Label(frm, q(label)));
        // A label without a hint still sends one empty text, which replaces the hint of the label
        // the pointer came from.
        EXPECT_EQ(line.texts, QStringList{q(hint)});
    }
}

TEST_F(StatusPanelTest, NewUserTipsNowAndThen)
{
    const QString changeDisplay =
        q("In the lower right corner display box you can right mouse click to change the display option.");
    const QString enterValues = q("In the lower right corner display box you can fine adjust the selection/view by "
                                  "entering values. Just click on it.");
    struct Case {
        const char* label;
        std::vector<double> draws;
        QString tip; // empty: none
    };
    // A tip appears when its draw is below 0.01. The first draw decides changeDisplay, and only if
    // it fails does a second decide enterValues: 0.0 shows the first tip with one draw, while 0.5
    // then 0.0099 shows the second. Two draws of exactly 0.01 show neither.
    const Case cases[] = {
        {"SelectLbl(3)", {0.0}, changeDisplay},
        {"ViewLbl(1)", {0.5, 0.0099}, enterValues},
        {"ViewLbl(0)", {0.01, 0.01}, QString()},
        {"DisplayDurSmpLbl(1)", {0.0, 0.0}, QString()}, // only the selection and view labels offer tips
    };
    QWidget* frm = Open(100);
    ShowNewUserGuide = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UserGuideClose();
        // Closed windows may still wait for deferred deletion; running it now keeps them out of
        // the widget search below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::deque<double> draws(c.draws.begin(), c.draws.end());
        StatusPanel::TipRandom = [&draws] {
            if (draws.empty()) {
                ADD_FAILURE() << "more draws than the tips need";
                return 0.5;
            }
            const double d = draws.front();
            draws.pop_front();
            return d;
        };
        Hover(Label(frm, q(c.label)));
        QString shown;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* g = qobject_cast<UserGuideFrm*>(w); g && !g->Unloaded() && g->isVisible())
                shown = g->ShortText1;
        // The guide window's ShortText1 holds the first 50 characters of the tip, so the expected
        // text is cut to that length. No tip leaves both sides empty.
        EXPECT_EQ(shown, c.tip.left(50));
        if (!c.tip.isEmpty()) {
            EXPECT_TRUE(draws.empty());
        }
    }
}

} // namespace
