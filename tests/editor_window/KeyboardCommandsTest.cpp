// The window's keys, delivered as Qt key events to controls inside a fake document
// view: the key table, the Esc order, the play keys and the bookmark keys' guard.

#include "document/Monks.h"
#include "editor_window/EditorWindowHost.h"
#include "editor_window/KeyboardCommands.h"
#include "editor_window/MouseModes.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/MotherFrm.h"

#include "FakeDocumentView.h"
#include "LoadedMother.h"
#include "../support/ScriptedEditorHost.h"
#include "../support/ScriptedMainHost.h"
#include "../support/ScriptedResponder.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Where a key is typed: a status label, a selection post and a channel picture.
const char* const Targets[] = {"SelectLbl(1)", "DragSelStartPic(1)", "Wave_Pic(1)"};

// A document window as the keys see it: its controls (a status label among them),
// the window's redraw and its keys.
class KeyedView : public WindowLikeView {
public:
    // The label is added after the keys object has been built, because members are initialised
    // before this body runs. The keys must therefore also work for controls made later than
    // themselves.
    KeyedView()
    {
        auto* label = new QLabel(&window);
        label->setObjectName(QStringLiteral("SelectLbl(1)"));
        label->setGeometry(0, 0, 40, 12);
    }
    // Declared in the derived class, so it is built after the base's window and controls and
    // destroyed before them.
    KeyboardCommands keys{*this};
};

class Keys : public ::testing::Test {
protected:
    void SetUp() override
    {
        MonksReset();
        // With these hooks empty no document counts as playing and no bookmark key has a receiver;
        // a test that needs one installs it itself.
        EditorHooks::PlayTimeBookmarkKey = nullptr;
        EditorHooks::PlayMonkNo = nullptr;
        EditorHooks::PlayStartPos = nullptr;
        // Logs each request as a pair of code and position instead of playing anything.
        MainHooks::PlayControl = [this](int32_t code, int32_t pos) { plays.emplace_back(code, pos); };
        frm = Open();
        slot = frm->slot;
    }
    void TearDown() override
    {
        // Tests install lambdas here that refer to the fixture or to their own local variables, so
        // the hooks must be emptied before those are gone.
        EditorHooks::PlayTimeBookmarkKey = nullptr;
        EditorHooks::PlayMonkNo = nullptr;
        EditorHooks::PlayStartPos = nullptr;
        views_.clear();
        MonksReset();
    }

    // A view of 1000 samples of silence in a slot of its own, shown whole.
    KeyedView* Open()
    {
        // The list holds pointers, so opening another view may move the list's entries but not the
        // views; frm and other pointers returned earlier stay valid.
        auto& v = views_.emplace_back(std::make_unique<KeyedView>());
        v->Load(Samples(1000));
        v->slot = MonkAppend();
        // Set before the redraw, which works out the view's range and geometry from the record.
        v->record.ViewWholeFile = true;
        v->window.show();
        v->Refresh_Wave_View();
        return v.get();
    }

    QWidget* Target(const char* name) const
    {
        // Looked up by object name below the view's window. A name that is not found is reported
        // as a failure here, at the place where the wrong name is known.
        auto* w = frm->window.findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Puts the record into a known state between cases: range, selection and both mouse modes, so
    // that nothing is left over from the case before. A selection from 0 to 0 means none. The
    // redraw at the end limits the range to the document and brings the geometry up to date.
    void View(int32_t from, int32_t len, int32_t selFrom = 0, int32_t selTo = 0)
    {
        MonkRecord& r = Rec(slot);
        r.ViewWholeFile = false;
        r.ViewFrom = from;
        r.ViewLen = len;
        r.SelFrom = selFrom;
        r.SelTo = selTo;
        r.MouseMode = MouseSelect;
        r.MouseModeTemp = 0;
        frm->Refresh_Wave_View();
    }

    // The record of the view in slot n.
    MonkRecord& Rec(int32_t n)
    {
        for (const auto& v : views_)
            if (v->slot == n)
                return v->record;
        // The failure is recorded, and the main view's record is returned only because a reference
        // has to refer to something.
        ADD_FAILURE() << "no view in slot " << n;
        return frm->record;
    }

    // A loaded main window; the document window finds it among the top-level widgets.
    std::unique_ptr<MotherFrm> MakeMother()
    {
        return LoadedMother(false);
    }

    ScriptedEditorHost editorHost_;
    ScriptedMainHost mainHost_;
    ScriptedResponder boxes;
    std::vector<std::pair<int32_t, int32_t>> plays;
    int32_t slot = 0;
    KeyedView* frm = nullptr;

private:
    std::vector<std::unique_ptr<KeyedView>> views_;
};

TEST_F(Keys, ViewKeysMoveTheStartRoundingHalvesToEven)
{
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int32_t from, len, selFrom, selTo;
        int32_t expectFrom;
    };
    // An arrow moves by a tenth of the view: 100 - 2.5 = 97.5 becomes 98, and 102.5 becomes 102,
    // both even. The last start that shows 25 of 1000 samples is 1000 - 25 + 1 = 976. Home and End
    // put the selection's edge in the middle: 300 - 50 = 250, 400 - 50 = 350, and for a point 301
    // - 12.5 = 288.5, which becomes 288.
    const Case cases[] = {
        {"Left 97.5", Qt::Key_Left, Qt::NoModifier, 100, 25, 0, 0, 98},
        {"Right 102.5", Qt::Key_Right, Qt::NoModifier, 100, 25, 0, 0, 102},
        {"Left 98.5", Qt::Key_Left, Qt::NoModifier, 101, 25, 0, 0, 98},
        {"Right 103.5", Qt::Key_Right, Qt::NoModifier, 101, 25, 0, 0, 104},
        {"Left at the start clamps", Qt::Key_Left, Qt::NoModifier, 1, 25, 0, 0, 1},
        {"Right at the end clamps", Qt::Key_Right, Qt::NoModifier, 976, 25, 0, 0, 976},
        {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, 500, 25, 0, 0, 1},
        {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, 500, 25, 0, 0, 976},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 500, 25, 10, 20, 1},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 500, 25, 10, 20, 976},
        {"Home without a selection", Qt::Key_Home, Qt::NoModifier, 500, 25, 0, 0, 500},
        {"End without a selection", Qt::Key_End, Qt::NoModifier, 500, 25, 0, 0, 500},
        {"Home centres the range's start", Qt::Key_Home, Qt::NoModifier, 500, 100, 300, 400, 250},
        {"End centres the range's end", Qt::Key_End, Qt::NoModifier, 500, 100, 300, 400, 350},
        {"Home on a point 288.5", Qt::Key_Home, Qt::NoModifier, 500, 25, 301, 301, 288},
        {"End on a point 290.5", Qt::Key_End, Qt::NoModifier, 500, 25, 303, 303, 290},
        {"Shift+Left redraws only", Qt::Key_Left, Qt::ShiftModifier, 500, 25, 0, 0, 500},
        {"Alt+Right redraws only", Qt::Key_Right, Qt::AltModifier, 500, 25, 0, 0, 500},
        {"Ctrl+Shift+Home redraws only", Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier, 500, 25, 10, 20, 500},
    };
    // Every key is tried on each target, since the result must not depend on which control inside
    // the window has the focus.
    for (const char* target : Targets)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " on " + target);
            View(c.from, c.len, c.selFrom, c.selTo);
            // Read after View, whose redraw may itself note a view it had to move; only the key's
            // own effect is compared.
            const int32_t histBefore = Rec(slot).ViewHistIndex;
            QTest::keyClick(Target(target), c.key, c.mods);
            EXPECT_EQ(Rec(slot).ViewFrom, c.expectFrom);
            EXPECT_EQ(Rec(slot).ViewLen, c.len);
            EXPECT_EQ(Rec(slot).SelFrom, c.selFrom);
            EXPECT_EQ(Rec(slot).ViewHistIndex, histBefore) << "view keys note no history";
        }
    // Checked once after all cases: no view key may start playback or show a message.
    EXPECT_TRUE(plays.empty());
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(Keys, ShiftAloneHidesTheCursorLines)
{
    for (const char* target : Targets) {
        SCOPED_TRACE(target);
        View(500, 25);
        // Shown again for each target, because the key before it has hidden the line.
        frm->ui.mouseLine[1]->show();
        QTest::keyClick(Target(target), Qt::Key_Left, Qt::ShiftModifier);
        EXPECT_FALSE(frm->ui.mouseLine[1]->isVisibleTo(&frm->window));
        // Ctrl held first, then Shift and Left: the state is never Shift alone.
        frm->ui.mouseLine[1]->show();
        // QTest::keyClick would press Shift by itself before Ctrl, so the state on the way would
        // be Shift alone and the lines would go. A single event with both modifiers avoids that
        // step.
        QKeyEvent both(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
        QApplication::sendEvent(Target(target), &both);
        EXPECT_TRUE(frm->ui.mouseLine[1]->isVisibleTo(&frm->window)) << "only Shift alone hides them";
    }
}

TEST_F(Keys, TheModeKeysSetTheTemporaryMode)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int32_t expect;
    };
    const Case cases[] = {
        {Qt::Key_X, Qt::NoModifier, MouseZoomClick},
        {Qt::Key_Z, Qt::NoModifier, MouseZoomStart},
        {Qt::Key_Z, Qt::ShiftModifier, MouseZoomStart},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, MouseZoomStart},
        {Qt::Key_Z, Qt::ControlModifier, 0}, // undo, with nothing to undo here
    };
    for (const char* target : Targets)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(target) + " key " + std::to_string(c.key) + " mods " + std::to_string(int(c.mods)));
            // Sets the temporary mode to 0 before each key, so an expected 0 means that the key
            // did not set a mode.
            View(500, 25, 10, 20);
            QTest::keyClick(Target(target), c.key, c.mods);
            EXPECT_EQ(Rec(slot).MouseModeTemp, c.expect);
            EXPECT_EQ(Rec(slot).SelFrom, 10);
        }
}

TEST_F(Keys, CtrlZUndoesOnlyWhileUndoIsEnabled)
{
    auto mother = MakeMother();
    QAction* undo = mother->MenuAction(QStringLiteral("Undo_Mnu(1)"));
    ASSERT_NE(undo, nullptr);
    int undos = 0;
    // Counts what the menu item really triggers. A disabled QAction does not fire on a user's
    // command, and the key must respect that too.
    QObject::connect(undo, &QAction::triggered, [&] { ++undos; });
    for (const char* target : Targets) {
        SCOPED_TRACE(target);
        undos = 0;
        // The disabled state is tried first: the count has to stay at 0 before the same key is
        // allowed to raise it to 1.
        undo->setEnabled(false);
        QTest::keyClick(Target(target), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(undos, 0);
        undo->setEnabled(true);
        QTest::keyClick(Target(target), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(undos, 1);
        QTest::keyClick(Target(target), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(undos, 1) << "Ctrl+Shift+Z is the zoom mode";
        EXPECT_EQ(Rec(slot).MouseModeTemp, MouseZoomStart);
        // Clears the zoom mode left by Ctrl+Shift+Z, so the next target starts without it.
        Rec(slot).MouseModeTemp = 0;
    }
}

TEST_F(Keys, BookmarkLettersRunTheirMenuItems)
{
    auto mother = MakeMother();
    const std::pair<Qt::Key, const char*> cases[] = {
        {Qt::Key_B, "Bookmark_Add_Mnu(0)"}, {Qt::Key_S, "SelectBookmark_Mnu"}, {Qt::Key_M, "Bookmark_Manage_Mnu"}};
    std::map<QString, int> runs;
    for (const auto& [key, name] : cases) {
        QAction* a = mother->MenuAction(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        // The items are enabled by hand so that the state of the loaded menu does not decide
        // whether the letters work.
        a->setEnabled(true);
        // The name is copied into the lambda, since the loop variable is gone when the action
        // fires; the counter map is shared by reference and outlives the key clicks.
        QObject::connect(a, &QAction::triggered, [&runs, n = QString::fromLatin1(name)] { ++runs[n]; });
    }
    for (const char* target : Targets)
        for (const auto& [key, name] : cases)
            QTest::keyClick(Target(target), key);
    // One run for each of the three targets. A letter that ran another's item would upset two of
    // the counts.
    for (const auto& [key, name] : cases)
        EXPECT_EQ(runs[QString::fromLatin1(name)], 3) << name;
}

TEST_F(Keys, EscEndsTheModeThenTheDrawingThenTheSelection)
{
    for (const char* target : Targets) {
        SCOPED_TRACE(target);
        QWidget* w = Target(target);

        // A temporary mode first; the selection stays until the next Esc.
        View(500, 25, 10, 20);
        // A temporary mode is given while a selection exists, so one Esc has two things it could
        // end. It must take only the mode; the second Esc then takes the selection.
        Rec(slot).MouseModeTemp = MouseZoomStart;
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_EQ(Rec(slot).MouseModeTemp, 0);
        EXPECT_EQ(Rec(slot).SelFrom, 10);
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_EQ(Rec(slot).SelFrom, 0);

        // A selection being dragged is kept.
        View(500, 25, 10, 20);
        // Esc is ignored for the selection while the drag lasts. The flag is set back below, as
        // View does not touch it and the later Esc keys would otherwise leave the selection too.
        frm->Press.WaveMouseDragged = true;
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_EQ(Rec(slot).SelFrom, 10);
        frm->Press.WaveMouseDragged = false;

        // Drawing ends with the draw timer's tick, the selection stays.
        Rec(slot).MouseMode = MouseDraw;
        // Empties the log so that the count below belongs to this one Esc.
        frm->calls.clear();
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_EQ(Rec(slot).MouseMode, MouseSelect);
        // The tick is logged straight after the key with no event loop run in between, so it is
        // called directly and not left to the timer.
        EXPECT_EQ(frm->Count("draw menu"), 1) << "the tick runs at once";
        EXPECT_EQ(Rec(slot).SelFrom, 10);
        // With drawing ended, the same key now reaches the last stage and clears the selection.
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_EQ(Rec(slot).SelFrom, 0);
    }
}

TEST_F(Keys, PlayKeysAskThePlayControl)
{
    // No playback server counts as stopped: Space replays. The grave accent's key
    // plays the selection with Shift too, typing "~" as the waveform's hint says.
    struct Case {
        Qt::Key key;
        const char* text;
        Qt::KeyboardModifiers mods;
        std::pair<int32_t, int32_t> expect;
    };
    // The first number of each pair is the code handed to the play control, the second its
    // position, which is 0 for all of these keys.
    const Case cases[] = {
        {Qt::Key_Space, " ", Qt::NoModifier, {11, 0}},
        {Qt::Key_U, "u", Qt::NoModifier, {4, 0}},
        {Qt::Key_QuoteLeft, "`", Qt::NoModifier, {1, 0}},
        {Qt::Key_AsciiTilde, "~", Qt::ShiftModifier, {1, 0}},
    };
    for (const char* target : Targets)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(target) + " " + c.text);
            plays.clear();
            // Key and text are given separately, because the last case has to arrive as the tilde
            // key with the text "~" and Shift held.
            QTest::sendKeyEvent(QTest::Click, Target(target), c.key, QLatin1String(c.text), c.mods);
            // A click is a press and a release, and with Shift also the modifier's own events.
            // Exactly one request shows that only the key press itself asks for playback.
            ASSERT_EQ(plays.size(), 1u);
            EXPECT_EQ(plays[0], c.expect);
        }
    EXPECT_EQ(KeyboardCommands::ServerPlayState(), 0);
}

TEST_F(Keys, BookmarkCharactersWorkOnlyWhilePlaying)
{
    int calls = 0;
    EditorHooks::PlayTimeBookmarkKey = [&](int32_t, int32_t, int64_t) { ++calls; };
    // This document was the last one played, but nothing plays: no server.
    EditorHooks::PlayMonkNo = [this] { return slot; };
    // Compared to the character, including the doubled spaces and the line break.
    const QString message = QStringLiteral("These hot keys \\ _ - * [  ] (  ) = and backspace work only while "
                                           "playing\r\nfor bookmarking");
    for (const char* target : Targets)
        for (char c : std::string("\\_-*[(])=\b")) {
            SCOPED_TRACE(std::string(target) + " " + std::to_string(int(c)));
            boxes.clear();
            // The answer has to be waiting before the key is sent, since the message is shown and
            // answered while the key is being handled.
            boxes.answer(vbOK);
            if (c == '\b')
                QTest::keyClick(Target(target), Qt::Key_Backspace);
            else
                QTest::keyClick(Target(target), c);
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text, message);
            EXPECT_EQ(boxes.shown()[0].style, vbOKOnly);
            EXPECT_EQ(boxes.shown()[0].title, QString::fromLatin1(ProgramTitle)) << "no title of its own";
        }
    // The message replaces the action: neither the bookmark hook nor the play control is reached
    // by any of the characters.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(plays.empty());
}

TEST_F(Keys, KeysTheWindowDoesNotUseReachControlsMadeLater)
{
    // Made long after the view and its keys, so it shows that controls added later are served as
    // well.
    auto* edit = new QLineEdit(&frm->window);
    edit->show();
    View(100, 25);
    QTest::keyClick(edit, Qt::Key_Right);
    EXPECT_EQ(Rec(slot).ViewFrom, 102) << "taken by the window";
    // Letters and digits outside the key table must pass through the window's keys and be typed
    // into the field as usual, with the view left where it was.
    QTest::keyClicks(edit, QStringLiteral("aq1"));
    EXPECT_EQ(edit->text(), QStringLiteral("aq1"));
    EXPECT_EQ(Rec(slot).ViewFrom, 102);
    delete edit;
}

TEST_F(Keys, KeysOfAnotherWindowStayThere)
{
    // View works on the first document only, so the second one's record is set by hand below. Both
    // start at 100 with 25 samples shown; a key that reached the wrong window would show as 102
    // there.
    KeyedView* second = Open();
    const int32_t other = second->slot;
    View(100, 25);
    Rec(other).ViewWholeFile = false;
    Rec(other).ViewFrom = 100;
    Rec(other).ViewLen = 25;
    second->Refresh_Wave_View();
    QTest::keyClick(second->ui.wavePic[1], Qt::Key_Right);
    EXPECT_EQ(Rec(other).ViewFrom, 102);
    EXPECT_EQ(Rec(slot).ViewFrom, 100);
}

TEST_F(Keys, TheFrameRoundTheWindowKeepsItsKeys)
{
    // A click on a document's title bar gives the keys to the frame round it.
    QMdiArea area;
    // The frame becomes the parent of the view's window, so a key sent to it arrives outside the
    // window and does not come from one of its controls.
    QMdiSubWindow* sub = area.addSubWindow(&frm->window);
    area.show();
    View(100, 25);
    QTest::keyClick(sub, Qt::Key_Right);
    EXPECT_EQ(Rec(slot).ViewFrom, 102);
    QTest::keyClick(sub, Qt::Key_QuoteLeft);
    // The accent key is checked besides the arrow, so that both the view keys and the play keys
    // are known to work from the frame.
    EXPECT_EQ(plays, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}}));
    // The window goes back to its view before the area ends.
    sub->setWidget(nullptr);
}

TEST_F(Keys, AClickOnAPictureGivesItTheFocus)
{
    QWidget* pic = frm->ui.wavePic[1];
    QTest::mouseClick(pic, Qt::LeftButton, {}, QPoint(5, 5));
    // Asks the window for its focus child, which does not depend on the window being the active
    // one on the desktop.
    EXPECT_EQ(frm->window.focusWidget(), pic);
}

// ---------------------------------------------------------------- what the window is asked

// The keys called directly on the plain fake: the view they set before the redraw
// limits it, the Esc order and the window operations each key asks for, and which
// keys they leave.
using Calls = std::vector<std::string>;

// Bits of the second argument of Form_KeyDown, to be combined with |: Ctrl with Shift is 3, and 0
// means no modifier.
constexpr int32_t Shift = 1;
constexpr int32_t Ctrl = 2;
constexpr int32_t Alt = 4;

class KeysView : public ::testing::Test {
protected:
    void SetUp() override { v.Load(Samples(1000)); }

    // Only fills the record and empties the log. No redraw follows, so the log a test compares
    // holds nothing but what its key asked for.
    void View(int32_t from, int32_t len, int32_t selFrom = 0, int32_t selTo = 0)
    {
        MonkRecord& r = v.record;
        r.ViewFrom = from;
        r.ViewLen = len;
        r.SelFrom = selFrom;
        r.SelTo = selTo;
        r.MouseMode = MouseSelect;
        r.MouseModeTemp = 0;
        v.calls.clear();
    }

    FakeDocumentView v;
    // Declared after the view it refers to, so it is built later and destroyed first.
    KeyboardCommands keys{v};
};

TEST_F(KeysView, ViewKeysSetTheStartWithinTheDocumentAndRedrawOnce)
{
    struct Case {
        const char* what;
        int key;
        int32_t shift;
        int32_t from, len, selFrom, selTo;
        int32_t expectFrom;
        Calls calls;
    };
    const Calls redraw{"redraw"};
    // The fake's redraw only logs, so the start is seen as the key wrote it, limited to 1..1000
    // and not to the last whole view: 976 + 2.5 = 978.5 becomes 978, and 999 + 2.5 is cut to 1000.
    // Home near the start gives 20 - 50 = -30, which is raised to 1. Ctrl+Right goes straight to
    // 976.
    const std::vector<Case> cases = {
        {"Left 97.5", Qt::Key_Left, 0, 100, 25, 0, 0, 98, redraw},
        {"Right 103.5", Qt::Key_Right, 0, 101, 25, 0, 0, 104, redraw},
        {"Left past the start", Qt::Key_Left, 0, 1, 25, 0, 0, 1, redraw},
        // The last start that shows a whole view is the redraw's to find.
        {"Right near the end", Qt::Key_Right, 0, 976, 25, 0, 0, 978, redraw},
        {"Right past the end", Qt::Key_Right, 0, 999, 25, 0, 0, 1000, redraw},
        {"Ctrl+Left", Qt::Key_Left, Ctrl, 500, 25, 0, 0, 1, redraw},
        {"Ctrl+Right", Qt::Key_Right, Ctrl, 500, 25, 0, 0, 976, redraw},
        {"Ctrl+Home", Qt::Key_Home, Ctrl, 500, 25, 10, 20, 1, redraw},
        {"Ctrl+End", Qt::Key_End, Ctrl, 500, 25, 10, 20, 976, redraw},
        {"Home without a selection", Qt::Key_Home, 0, 500, 25, 0, 0, 500, redraw},
        {"Home centres the range's start", Qt::Key_Home, 0, 500, 100, 300, 400, 250, redraw},
        {"End centres the range's end", Qt::Key_End, 0, 500, 100, 300, 400, 350, redraw},
        {"Home near the start", Qt::Key_Home, 0, 500, 100, 20, 400, 1, redraw},
        {"Shift+Left hides the lines and redraws", Qt::Key_Left, Shift, 500, 25, 0, 0, 500,
         {"lines hidden", "redraw"}},
        {"Alt+Right redraws only", Qt::Key_Right, Alt, 500, 25, 0, 0, 500, redraw},
        {"Ctrl+Shift+Home redraws only", Qt::Key_Home, Ctrl | Shift, 500, 25, 10, 20, 500, redraw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        View(c.from, c.len, c.selFrom, c.selTo);
        // The key counts as taken even when the start does not change, as for Home without a
        // selection; it still redraws once.
        EXPECT_TRUE(keys.Form_KeyDown(c.key, c.shift));
        EXPECT_EQ(v.record.ViewFrom, c.expectFrom);
        EXPECT_EQ(v.record.ViewLen, c.len);
        EXPECT_EQ(v.record.SelFrom, c.selFrom);
        // The whole log is compared, so a second redraw or a "note view" entry would fail the
        // case, as would a wrong order.
        EXPECT_EQ(v.calls, c.calls) << "view keys note no history";
    }
}

TEST_F(KeysView, EscEndsTheModeThenTheDrawingThenTheSelection)
{
    struct Case {
        const char* what;
        int32_t mode, temp;
        bool dragged;
        int32_t wantMode, wantTemp;
        Calls calls;
    };
    // Each row shows which stage wins. A temporary mode ends first and leaves drawing on. A drag
    // makes Esc do nothing, though the key is still taken. Ending drawing runs the timer's tick
    // before the pointers are reset. In the second-point mode Esc clears the selection but keeps
    // the mode.
    const std::vector<Case> cases = {
        {"a temporary mode", MouseDraw, MouseZoomStart, false, MouseDraw, 0, {"pointers"}},
        {"a selection being dragged", MouseSelectSecond, 0, true, MouseSelectSecond, 0, {}},
        {"drawing", MouseDraw, 0, false, MouseSelect, 0, {"draw menu", "pointers"}},
        {"the selection", MouseSelect, 0, false, MouseSelect, 0, {"clear selection"}},
        {"the second-point mode", MouseSelectSecond, 0, false, MouseSelectSecond, 0, {"clear selection"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        View(500, 25, 10, 20);
        v.record.MouseMode = c.mode;
        v.record.MouseModeTemp = c.temp;
        // Part of the view's press state, which View does not reset, so every row sets it, true or
        // false.
        v.Press.WaveMouseDragged = c.dragged;
        EXPECT_TRUE(keys.Form_KeyDown(Qt::Key_Escape, 0));
        EXPECT_EQ(v.record.MouseMode, c.wantMode);
        EXPECT_EQ(v.record.MouseModeTemp, c.wantTemp);
        EXPECT_EQ(v.calls, c.calls);
    }
}

TEST_F(KeysView, ModeKeysSetTheTemporaryModeAndOtherKeysAreLeft)
{
    struct Case {
        int key;
        int32_t shift;
        bool taken;
        int32_t temp;
    };
    // False means the key is left for others to handle. Arrow keys up and down are left even with
    // a modifier, unlike left and right, which are taken with Shift or Alt just to redraw.
    const Case cases[] = {
        {Qt::Key_X, 0, true, MouseZoomClick},
        {Qt::Key_Z, 0, true, MouseZoomStart},
        {Qt::Key_Z, Shift, true, MouseZoomStart},
        {Qt::Key_F4, Ctrl, false, 0}, // the main window closes the document
        {Qt::Key_A, 0, false, 0},
        {Qt::Key_Up, Alt, false, 0},
        {Qt::Key_Down, Shift, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " shift " + std::to_string(c.shift));
        View(500, 25, 10, 20);
        EXPECT_EQ(keys.Form_KeyDown(c.key, c.shift), c.taken);
        EXPECT_EQ(v.record.MouseModeTemp, c.temp);
        // Neither the mode keys nor the keys that are left may touch the view or the selection.
        EXPECT_EQ(v.record.ViewFrom, 500);
        EXPECT_EQ(v.record.SelFrom, 10);
    }
}

} // namespace
