// Document windows in the main window's document area: maximised and restored,
// stepped through and closed with the keys of a multiple-document frame, and the
// active one kept while the main window is hidden.

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editor_window/WaveEditor_Frm.h"
#include "play_control/TempoFrm.h"
#include "program/DocumentSlots.h"
#include "program/FileCommands.h"
#include "shell/MotherFrm.h"
#include "editor_window/PicturePane.h"
#include "storage/FileMemoClass.h"
#include "storage/STD1.h"
#include "storage/WaveBlockMod.h"

#include "../support/DocumentGlobals.h"
#include "../support/ScriptedResponder.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The form sits directly inside its QMdiSubWindow, so its parent is the frame that carries the
// geometry and the maximised state. The slot must hold an open document: the form pointer is
// followed without a check, and callers use the result the same way.
QMdiSubWindow* SubOf(int32_t slot)
{
    return qobject_cast<QMdiSubWindow*>(Monks[size_t(slot)].EditorFrm->parentWidget());
}

// Each test drives a real main window that is shown and active. Documents are opened through the
// New command and then addressed by slot number in the global Monks table, so the fixture resets
// that global state before and after every test.
class DocumentWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        DocumentGlobalsReset(files.path(), work.path());
        window = std::make_unique<MotherFrm>();
        // Assigned before Load so that placement works from a fixed screen rectangle and not from
        // the display of the machine running the tests.
        window->PlacementScreen = [] { return QRect(0, 0, 1600, 1200); };
        window->Load();
        commands = new FileCommands(*window);
        window->show();
        window->resize(1200, 900);
        window->activateWindow();
        // Key sends its events to the focus widget, and there is one only while a window of the
        // application is active. A failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        area = window->MdiArea();
    }

    void TearDown() override
    {
        for (int32_t n : MonksInUse()) {
            // A changed document brings up the save question when it is closed by command, so the
            // flag is cleared before the window goes.
            Monks[size_t(n)].FileMemo->DataChanged = false;
            DocumentWindowClose(n);
        }
        // Objects released with deleteLater are destroyed here, while the main window and the
        // slots still exist. Outside an event loop processEvents leaves such deletions pending, so
        // they have to be sent explicitly.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MonksReset();
        window.reset();
    }

    // The slot number is read back from ActiveMonkNo, which relies on a new document becoming the
    // active one. Pending events are processed first, so layout and activation have settled when a
    // test uses the slot.
    int32_t NewDocument()
    {
        commands->New_Mnu_Click();
        QApplication::processEvents();
        return ActiveMonkNo;
    }

    // Every document window lies inside the area at a size its parts fit in, its
    // status panel along its bottom edge and as wide as the window.
    void ExpectUsable(int32_t slot, const char* when) const
    {
        SCOPED_TRACE(std::string(when) + ", slot " + std::to_string(slot));
        QMdiSubWindow* sub = SubOf(slot);
        WaveEditor_Frm* frm = Monks[size_t(slot)].EditorFrm;
        // Subwindows are children of the viewport, so their geometry is in its coordinates and can
        // be compared with its rectangle directly.
        const QRect room = area->viewport()->rect();
        EXPECT_TRUE(room.contains(sub->geometry())) << sub->x() << "," << sub->y() << " " << sub->width() << "x"
                                                    << sub->height();
        EXPECT_GE(frm->width(), 250);
        EXPECT_GE(frm->height(), 200);
        // The contents rectangle leaves out the frame's margins. Equality therefore means the form
        // fills the inside of the frame and was laid out again after the last resize.
        EXPECT_EQ(sub->contentsRect().size(), frm->size()) << "laid out at its frame's size";
        QWidget* panel = frm->findChild<QWidget*>(QStringLiteral("Bottom_Frame"));
        // QRect::bottom() is top + height - 1, so in a form 200 pixels high a panel touching the
        // lower edge has its bottom at 199.
        EXPECT_EQ(panel->geometry().bottom(), frm->height() - 1);
        EXPECT_EQ(panel->width(), frm->width());
    }

    void ExpectMaximised(int32_t slot) const
    {
        SCOPED_TRACE("maximised slot " + std::to_string(slot));
        QMdiSubWindow* sub = SubOf(slot);
        // State and geometry are checked separately, because a window can carry the maximised flag
        // and still have the size of an earlier layout.
        EXPECT_TRUE(sub->isMaximized());
        EXPECT_EQ(sub->geometry(), area->viewport()->rect());
        ExpectUsable(slot, "maximised");
    }

    // The key goes to whichever widget has the focus, so it travels the same way as a typed one.
    // The assertion leaves only this helper and not the calling test. Events are processed before
    // returning, so callers can look at the new active document at once.
    void Key(int key, Qt::KeyboardModifiers mods)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key(key), mods);
        QApplication::processEvents();
    }

    QTemporaryDir files;
    QTemporaryDir work;
    std::unique_ptr<MotherFrm> window;
    FileCommands* commands = nullptr;
    QMdiArea* area = nullptr;
};

TEST_F(DocumentWindows, ADocumentOpenedBesideAMaximisedOneOpensMaximisedAndRestoresToItsOwnSize)
{
    const int32_t first = NewDocument();
    // Taken before anything is maximised; this is the size all three documents are expected to
    // come back to.
    const QRect firstNormal = SubOf(first)->geometry();
    SubOf(first)->showMaximized();
    QApplication::processEvents();
    ExpectMaximised(first);

    const int32_t second = NewDocument();
    ASSERT_NE(second, first);
    ExpectMaximised(second);
    const int32_t third = NewDocument();
    ExpectMaximised(third);

    // Restore, as the button beside the menu bar does.
    SubOf(third)->showNormal();
    QApplication::processEvents();
    // Only the third window was told to restore, yet the other two must have left the maximised
    // state with it.
    for (int32_t slot : {first, second, third}) {
        EXPECT_FALSE(SubOf(slot)->isMaximized()) << slot;
        ExpectUsable(slot, "restored");
        // Sizes alone are compared. Position is covered by ExpectUsable, which requires the window
        // to lie inside the area.
        EXPECT_EQ(SubOf(slot)->size(), firstNormal.size()) << "each gets the size it opened with, slot " << slot;
    }
}

TEST_F(DocumentWindows, KeysStepThroughTheDocumentsInBothDirections)
{
    const int32_t a = NewDocument();
    const int32_t b = NewDocument();
    const int32_t c = NewDocument();
    ASSERT_EQ(ActiveMonkNo, c);
    struct Step {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        int32_t expect;
    };
    // Starting from c, the expected path is a, b, a, c. It ends where it began, so the second,
    // maximised pass can use the same table.
    const Step steps[] = {
        {"Ctrl+F6 from the last wraps to the first", Qt::Key_F6, Qt::ControlModifier, a},
        {"Ctrl+F6", Qt::Key_F6, Qt::ControlModifier, b},
        {"Ctrl+Shift+F6", Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier, a},
        {"Ctrl+Shift+F6 from the first wraps to the last", Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier, c},
    };
    for (bool maximised : {false, true}) {
        if (maximised) {
            // Just the active document is maximised here; the steps that follow must hand that
            // state on to each document they reach.
            SubOf(ActiveMonkNo)->showMaximized();
            QApplication::processEvents();
        }
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string(s.what) + (maximised ? " (maximised)" : ""));
            Key(s.key, s.mods);
            EXPECT_EQ(ActiveMonkNo, s.expect);
            EXPECT_EQ(area->activeSubWindow(), SubOf(s.expect));
            // isAncestorOf returns false for a null pointer, so a step that loses the focus
            // altogether fails this check without crashing.
            EXPECT_TRUE(Monks[size_t(s.expect)].EditorFrm->isAncestorOf(QApplication::focusWidget()))
                << "the keys go on to the document stepped to";
            if (maximised)
                ExpectMaximised(s.expect);
            // In the normal pass every window is checked after each step, since stepping must not
            // disturb the ones left behind. In the maximised pass only the document stepped to is
            // checked.
            for (int32_t slot : {a, b, c})
                if (!maximised || slot == s.expect)
                    ExpectUsable(slot, s.what);
        }
    }
    // Back to normal, every document keeps a size of its own.
    SubOf(ActiveMonkNo)->showNormal();
    QApplication::processEvents();
    for (int32_t slot : {a, b, c})
        ExpectUsable(slot, "restored after stepping");
}

TEST_F(DocumentWindows, CtrlTabStepsBothWaysAsWell)
{
    const int32_t a = NewDocument();
    const int32_t b = NewDocument();
    SubOf(b)->showMaximized();
    QApplication::processEvents();
    // With two documents a step either way lands on the other one: Ctrl+Tab wraps from b to a,
    // then Ctrl+Shift+Tab wraps from a to b.
    for (auto [mods, expect] : {std::pair{Qt::KeyboardModifiers(Qt::ControlModifier), a},
                                std::pair{Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier), b}}) {
        // Qt reports Tab with Shift held as Key_Backtab with the Shift modifier still set, so the
        // test sends that pair.
        Key(mods & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, mods);
        EXPECT_EQ(ActiveMonkNo, expect);
        ExpectMaximised(expect);
    }
}

TEST_F(DocumentWindows, CtrlF4ClosesTheDocumentAsFileCloseDoesAndF4StillZooms)
{
    const int32_t a = NewDocument();
    const int32_t b = NewDocument();
    MonkRecord& rec = Monks[size_t(b)];
    rec.ViewWholeFile = false;
    rec.ViewFrom = 1000;
    rec.ViewLen = 5000;
    rec.EditorFrm->Refresh_Wave_View();
    // Read after the refresh, so any adjustment the refresh makes to the requested 5000 is already
    // in the value compared later.
    const int32_t viewLen = rec.ViewLen;

    // A changed document asks first, as File > Close does; Cancel keeps it and its view.
    rec.FileMemo->DataChanged = true;
    {
        ScriptedResponder boxes;
        // The answer is queued before the key is sent, because the question comes up and is
        // answered while Key is still running.
        boxes.answer(vbCancel);
        Key(Qt::Key_F4, Qt::ControlModifier);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("The file New.wav is changed.\r\nDo you want to save it?"));
    }
    EXPECT_TRUE(MonkInUse(b));
    EXPECT_EQ(rec.ViewLen, viewLen) << "Ctrl+F4 is no zoom";

    // The same key without Ctrl must still reach the zoom, so the close shortcut may not take over
    // F4 as a whole.
    Key(Qt::Key_F4, Qt::NoModifier);
    EXPECT_NE(rec.ViewLen, viewLen) << "F4 alone keeps its zoom";

    {
        ScriptedResponder boxes;
        // The document is still marked as changed after the cancelled attempt, so the question
        // comes again; No closes it without saving.
        boxes.answer(vbNo);
        Key(Qt::Key_F4, Qt::ControlModifier);
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(MonkInUse(b));
    EXPECT_EQ(MonksInUse(), std::vector<int32_t>{a});
    EXPECT_EQ(ActiveMonkNo, a);
}

TEST_F(DocumentWindows, TheTempoWindowStaysAboveTheDocuments)
{
    const int32_t a = NewDocument();
    const int32_t b = NewDocument();
    TempoFrmShow(window.get());
    TempoFrm* tempo = TempoFrmOf(window.get(), false);
    ASSERT_NE(tempo, nullptr);
    // Each click goes to a different document from the click before, so every round has to raise a
    // document window without covering the tempo window.
    for (int32_t slot : {a, b, a}) {
        // A click in the document window activates it.
        QTest::mouseClick(Monks[size_t(slot)].EditorFrm->Wave_Pic(1), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QApplication::processEvents();
        EXPECT_EQ(area->activeSubWindow(), SubOf(slot));
        // StackingOrder lists the windows from the bottom to the top, so the last entry is the one
        // in front.
        const QList<QMdiSubWindow*> stack = area->subWindowList(QMdiArea::StackingOrder);
        EXPECT_EQ(stack.last(), tempo) << "clicked " << slot;
    }
    // Over a maximised document too, which stays maximised while the tempo window is used.
    SubOf(a)->showMaximized();
    QApplication::processEvents();
    EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).last(), tempo);
    // By default QMdiArea maximises the next window activated when the active one is maximised.
    // Using the tempo window must neither enlarge it nor restore the document.
    QTest::mouseClick(tempo->PlaySpeedSlider(1), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_FALSE(tempo->isMaximized());
    ExpectMaximised(a);
    tempo->close();
}

TEST_F(DocumentWindows, TheDocumentActiveWhenTheMainWindowHidesIsActiveWhenItComesBack)
{
    const int32_t first = NewDocument();
    const int32_t second = NewDocument();
    // The recorder hides the main window and shows it again when it closes. A window
    // manager may hand the keyboard to the main window after it was hidden (openbox
    // does, for the box asking for the insert point that closed just before); the focus
    // it held is out of sight then and moves on to the next document window, which
    // activates itself. Shown again, each document window activates itself in turn.
    struct Case {
        const char* what;
        int32_t active;
        bool lateActivation;
    };
    // Both documents take a turn as the active one. If the last window to activate itself on
    // showing simply won, one of them would pass by luck and the other would fail.
    const Case cases[] = {
        {"the first, hidden and shown", first, false},
        {"the second, hidden and shown", second, false},
        {"the first, activated while hidden", first, true},
        {"the second, activated while hidden", second, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t other = c.active == first ? second : first;
        // Offscreen, a window shown again is not the application's active one by itself.
        QApplication::setActiveWindow(window.get());
        QTest::mouseClick(Monks[size_t(c.active)].EditorFrm->Wave_Pic(1), Qt::LeftButton, Qt::NoModifier,
                          QPoint(5, 5));
        QApplication::processEvents();
        ASSERT_EQ(ActiveMonkNo, c.active);

        window->hide();
        QApplication::processEvents();
        if (c.lateActivation) {
            // Plays the window manager's late activation, which arrives while the main window is
            // still out of sight.
            QApplication::setActiveWindow(window.get());
            QApplication::processEvents();
        }
        window->show();
        QApplication::processEvents();
        EXPECT_EQ(ActiveMonkNo, c.active);
        EXPECT_EQ(area->activeSubWindow(), SubOf(c.active));
        EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).last(), SubOf(c.active)) << "on top";
        // The main window's own focusWidget() is asked, not the application's: it names the child
        // that has or would get the keyboard even when the window is not the active one.
        EXPECT_FALSE(SubOf(other)->isAncestorOf(window->focusWidget())) << "the keys stay out of the other one";
        EXPECT_TRUE(SubOf(c.active)->isAncestorOf(window->focusWidget()));
    }
}

} // namespace

