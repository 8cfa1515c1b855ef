/*
 * Exercises three storage windows much as a user meets them: the progress bar, the disk space
 * dialog and the undo clearing dialog. Each fixture installs its window, then the tests go through
 * the calls a command would make and look at pixels, captions, focus and answers. The two dialogs
 * are modal, so a test hands its clicks to OnModal before making the call that blocks; that lambda
 * runs while the dialog is up and must end by closing it. Free space and undo clearing are lambdas
 * over test variables, which lets a test change the disk's state while a dialog is open.
 */
#include "platform/ServicesOverride.h"
#include "storage/ChkDskSpcFrm.h"
#include "storage/DiskSpace.h"
#include "storage/Numbers.h"
#include "storage/Progress.h"
#include "storage/ProgressFrm.h"
#include "storage/StorageServices.h"
#include "storage/UndoClearFrm.h"
#include "storage/UndoUi.h"
#include "storage/WaveBlockMod.h"

#include "../support/ModalDialogs.h"
#include "../support/ScriptedResponder.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

constexpr int64_t MB = 1048576;

// Finds a control at any depth below w by its object name, which must match in full.
template <class T>
T* Child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    // This failure is not fatal and null is still returned, so a test that goes on to use a
    // control that may be absent needs an ASSERT of its own.
    EXPECT_NE(c, nullptr) << "no control " << name;
    return c;
}

// Sends a mouse press and release to the middle of the button instead of calling its handler, so a
// disabled button ignores it just as it would ignore a user.
void Click(QWidget* w, const char* button) { QTest::mouseClick(Child<QPushButton>(w, button), Qt::LeftButton); }

// ---------------------------------------------------------------- progress window

class ProgressWindow : public ::testing::Test {
protected:
    ServicesOverride<StorageServices> storageServices{storage::Services()};
    void SetUp() override { frm = ProgressFrm::Install(); }
    // Runs after a failed ASSERT as well, so a bar left up by one test does not stay up for the
    // next.
    void TearDown() override
    {
        progress::Hide();
        frm->SetMainWindow(nullptr);
    }

    // Shows w at geometry and waits until it is the active window.
    static void ShowActive(QWidget& w, const QRect& geometry)
    {
        w.setGeometry(geometry);
        w.show();
        w.activateWindow();
        // Activation is granted by the window system some time after it is asked for, hence the
        // wait. A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    // The empty part of the bar as the current palette paints it, so the pixel tests do not depend
    // on the desktop's theme.
    QColor Background() const
    {
        auto* pic = frm->findChild<QWidget*>(QStringLiteral("ProgBarPic"));
        return pic->palette().color(pic->backgroundRole());
    }

    ProgressFrm* frm = nullptr;
};

TEST_F(ProgressWindow, BarCoversTheRoundedShareOfTheWidthInTheBarColour)
{
    struct Case {
        float v;
        // Red sits in the lowest byte: 0x00336699 has to come out as red 0x99, green 0x66, blue
        // 0x33.
        uint32_t bgr;
        QColor expected;
    };
    const Case cases[] = {
        {0.5f, ProgressColorWrite, QColor(255, 0, 0)},
        {1.0f, ProgressColorUndo, QColor(0, 0, 255)},
        {0.25f, ProgressColorRead, QColor(0, 100, 0)},
        {0.003f, 0x00336699, QColor(0x99, 0x66, 0x33)}, // under one pixel and a half: one column
        {0.001f, ProgressColorProcess, QColor(0, 128, 128)}, // rounds to no bar at all, and no text either
        {1.5f, ProgressColorWrite, QColor(255, 0, 0)},
        {-0.5f, ProgressColorWrite, QColor(255, 0, 0)},
    };
    const QColor back = Background();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        progress::Show(c.bgr);
        progress::Set(0.75f); // an earlier, wider drawing must not show through
        progress::Set(c.v);
        // The value is kept as it was given, even outside 0..1; only the drawing is limited to the
        // bar's width.
        EXPECT_EQ(frm->CurrentProgress(), c.v);
        const QImage img = frm->BarImage();
        ASSERT_GT(img.width(), 250);
        // At a width of 304, 0.25 fills 76 columns, 0.003 gives 0.912 and so one column, and 0.001
        // gives 0.304 and so none. 1.5 is held to 304 and -0.5 to 0.
        const double share = std::min(std::max(double(c.v) * img.width(), 0.0), double(img.width()));
        const int filled = int(RoundHalfEven(share));
        // Wrong pixels are counted and checked once, so a bar that is off by a column gives one
        // message instead of one for each row.
        int wrong = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                wrong += img.pixelColor(x, y).rgb() != (x < filled ? c.expected : back).rgb();
        EXPECT_EQ(wrong, 0) << "of " << img.width() << " x " << img.height() << " with " << filled << " filled";
        progress::Hide();
    }
}

TEST_F(ProgressWindow, ZeroWritesTheWaitingTextAndNoBar)
{
    progress::Show(ProgressColorWrite);
    // A bar is drawn first, so the zero that follows has to wipe it as well as write the text.
    progress::Set(0.6f);
    progress::Set(0);
    const QImage img = frm->BarImage();
    const QRgb back = Background().rgb();
    // left and top start beyond the last pixel and shrink to the corner of the inked area. Were
    // nothing drawn, left would stay at the width and fail the upper limit of 5.
    int left = img.width(), top = img.height(), inked = 0, bar = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixelColor(x, y).rgb();
            bar += p == QColor(255, 0, 0).rgb();
            // Whatever differs from the background counts as ink, so the softened edges of
            // smoothed letters are included.
            if (p != back) {
                ++inked;
                left = std::min(left, x);
                top = std::min(top, y);
            }
        }
    }
    EXPECT_EQ(bar, 0);
    EXPECT_GT(inked, 50) << "the text is missing";
    EXPECT_GE(left, 2);
    EXPECT_LE(left, 5);
    EXPECT_GE(top, 2);
}

TEST_F(ProgressWindow, OneToolWindowCreatedOnceAndHiddenBetweenOperations)
{
    EXPECT_EQ(frm->windowTitle(), QStringLiteral(" Progress"));
    EXPECT_EQ(frm->size(), QSize(322, 37));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(frm->minimumSize(), frm->maximumSize());
    const Qt::WindowFlags flags = frm->windowFlags();
    // Qt::Tool is made of several bits that other window types share, so the whole type field is
    // compared rather than one flag tested.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint));
    auto* pic = frm->findChild<QWidget*>(QStringLiteral("ProgBarPic"));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->geometry(), QRect(8, 8, 304, 21));

    progress::Show(ProgressColorRead);
    EXPECT_TRUE(frm->isVisible());
    progress::Set(0.4f);
    EXPECT_EQ(frm->CurrentProgress(), 0.4f);
    progress::Hide();
    EXPECT_FALSE(frm->isVisible());
    EXPECT_EQ(ProgressFrm::Instance(), frm);
    progress::Show(ProgressColorUndo);
    EXPECT_TRUE(frm->isVisible());
    EXPECT_EQ(frm->CurrentProgress(), 0.0f) << "a new operation starts at 0";
}

TEST_F(ProgressWindow, CentredOnTheActiveWindowWhenShown)
{
    QWidget main;
    ShowActive(main, QRect(130, 90, 700, 420));
    progress::Show(ProgressColorRead);
    const QPoint offset = frm->frameGeometry().center() - main.frameGeometry().center();
    // Centres are whole pixels, so odd and even sizes can put them one pixel apart on each axis;
    // two in all is still centred.
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << ", " << offset.y();
}

// Counts paints that happen before control returns, with no event processing.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        // False passes the event on, so the watched widget still paints.
        return false;
    }
};

TEST_F(ProgressWindow, EachUpdateRepaintsAtOnce)
{
    progress::Show(ProgressColorProcess);
    // Qt paints nothing for a window that is not exposed yet. The events processed next use up the
    // paints owed to showing it, which would otherwise be counted as the first update's.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm));
    QCoreApplication::processEvents();
    PaintCounter counter;
    frm->findChild<QWidget*>(QStringLiteral("ProgBarPic"))->installEventFilter(&counter);
    for (float v : {0.1f, 0.2f, 0.0f}) {
        const int before = counter.paints;
        progress::Set(v);
        // No events are processed between Set and this check, so a paint merely queued for later
        // would not be counted. The last value, 0, covers the waiting text too.
        EXPECT_GT(counter.paints, before) << v;
    }
}

TEST_F(ProgressWindow, TakesTheFocusOnlyWhileTheUserIsInTheProgram)
{
    QWidget main, elsewhere;
    elsewhere.setGeometry(200, 150, 300, 200);
    elsewhere.show();
    // Activated after elsewhere is shown, so main is the active window when the operation starts.
    ShowActive(main, QRect(100, 100, 600, 400));

    progress::Show(ProgressColorProcess);
    // Once the window system shows it, the next update takes the focus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm));
    progress::Set(0.1f);
    // The request for activation is answered through events, so this polls for up to two seconds
    // instead of checking once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == frm; }, 2000))
        << "started from the main window, the progress takes the focus";

    // The user turns to another window, which is neither the main nor the progress window.
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    // Two updates, each followed by event processing, give a wrongly requested activation the
    // chance to arrive before the check.
    for (float v : {0.2f, 0.3f}) {
        progress::Set(v);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(QApplication::activeWindow(), &elsewhere);

    // Back in the main window during the operation.
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    progress::Set(0.4f);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == frm; }, 2000));

    // Hidden, it gives the keys back to the main window.
    progress::Hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == main.windowHandle(); }, 2000));
    EXPECT_EQ(QApplication::activeWindow(), &main);
}

TEST_F(ProgressWindow, AnOperationThatHandlesNoEventsLeavesTheKeysWithTheMainWindow)
{
    // A command shows, updates and hides the window without the window system getting
    // a word in; an activation asked meanwhile would be carried out after the hide.
    QWidget main;
    ShowActive(main, QRect(100, 100, 600, 400));
    // Repeated because a request left over from one run could also surface in the next.
    for (int run = 0; run < 3; ++run) {
        progress::Show(ProgressColorProcess);
        for (float v : {0.3f, 0.6f, 1.0f})
            progress::Set(v);
        progress::Hide();
        // The first time events are handled since Show: an activation requested during the run
        // would take effect here, after the window has gone.
        QTest::qWait(50);
        EXPECT_EQ(QGuiApplication::focusWindow(), main.windowHandle()) << run;
        EXPECT_EQ(QApplication::activeWindow(), &main) << run;
    }
}

// ---------------------------------------------------------------- disk space dialog

TEST(DiskSpaceFigures, MegabytesWithTwoDecimalsWhateverTheLocale)
{
    // A default-constructed QLocale is the current default, kept so that it can be put back at the
    // end. The checks between are EXPECTs, which do not return early, so the last line is reached.
    const QLocale previous;
    // German writes a decimal comma and groups thousands with a dot, so a figure formatted through
    // the default locale would read 1,50 and fail.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The pair 5242 and 5243 lies on either side of half a hundredth: 0.005 * 1048576 is 5242.88,
    // so the first rounds down to 0.00 and the second up to 0.01.
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.00 mb"},
        {MB, "1.00 mb"},
        {3 * MB / 2, "1.50 mb"},
        {5242, "0.00 mb"},
        {5243, "0.01 mb"},
        {131072, "0.13 mb"},        // exactly .125: the half goes up
        {100 * MB - 1, "100.00 mb"}, // rounding carries into the whole part
        {10240 * MB, "10240.00 mb"}, // no group separator
        {int64_t(1) << 50, "1073741824.00 mb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChkDskSpcFrm::FigureText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    QLocale::setDefault(previous);
}

class DiskSpaceWindow : public ::testing::Test {
protected:
    ServicesOverride<StorageServices> storageServices{storage::Services()};
    void SetUp() override
    {
        ChkDskSpcFrm::Install();
        // Reads the member at each call, so a test that assigns free while the dialog is open
        // changes what the next tick measures.
        storageServices->diskFreeSpace = [this] { return free; };
        // Two silence blocks that would need 1 MB of temporary files between them.
        store.BlockCreate(int32_t(MB / 4), BlkSilence);
        // 262144 samples of two bytes make 524288 bytes a block, so the two together need exactly
        // 1 MB.
        store.BlockCreate(int32_t(MB / 4), BlkSilence);
    }

    // A check for a 2 MB operation: 1 MB to move, 3 MB in all.
    bool Check() { return DiskSpaceCheck(2 * MB, store); }

    // What the user can tell the dialog's situation by: the continue button's caption, whether it
    // can be pressed, and the message with its colour.
    struct State {
        QString caption;
        bool enabled;
        QString message;
        QColor colour;
    };
    static State StateOf(ChkDskSpcFrm* d)
    {
        auto* b = Child<QPushButton>(d, "TryAgainBtn");
        auto* m = Child<QLabel>(d, "Msg1Lbl");
        return {b->text(), b->isEnabled(), m->text(), m->palette().color(QPalette::WindowText)};
    }
    static void ExpectState(ChkDskSpcFrm* d, const State& want)
    {
        const State s = StateOf(d);
        EXPECT_EQ(s.caption, want.caption);
        EXPECT_EQ(s.enabled, want.enabled);
        EXPECT_EQ(s.message, want.message);
        EXPECT_EQ(s.colour.rgb(), want.colour.rgb()) << s.colour.name().toStdString();
    }

    // The three states a check can show. With 2 MB for the operation and 3 MB in all, a tick gives
    // unable up to 2 MB, risky above that up to 3 MB, and enough beyond.
    const State unable{QStringLiteral("Can not continue"), false,
                       QStringLiteral("Disk free space available is not sufficient for this operation."),
                       QColor(0, 0, 0)};
    const State risky{QStringLiteral("Try again"), true,
                      QStringLiteral("Free space is not enough, trying now is risky."), QColor(255, 0, 0)};
    const State enough{QStringLiteral("Ok, Continue"), true, QStringLiteral("Free space is enough, try again now."),
                       QColor(0, 255, 0)};

    int64_t free = 0;
    WaveBlockMod store;
    // Receiver for callbacks posted by a test; Qt drops a single-shot call still pending when its
    // receiver is destroyed.
    QObject context;
};

TEST_F(DiskSpaceWindow, EnoughRoomAnswersAtOnceWithoutTheDialog)
{
    // One byte above the total of 3 MB, the least that passes without a dialog, since the
    // comparison is strict.
    free = 3 * MB + 1;
    int shown = 0;
    // Only answers a dialog that should not have shown.
    QTimer::singleShot(0, &context, [&] {
        // Runs only if Check enters an event loop, as a modal dialog does. Otherwise it is still
        // pending when the test ends, and goes with context.
        if (QWidget* d = QApplication::activeModalWidget()) {
            ++shown;
            d->close();
        }
    });
    EXPECT_TRUE(Check());
    EXPECT_EQ(shown, 0);
}

TEST_F(DiskSpaceWindow, ExactlyTheNeededRoomShowsTheFiguresWithAnArrowPointer)
{
    free = 3 * MB;
    // Stands for a command already showing a wait pointer. The dialog has to put its arrow on top
    // of it and take only that arrow away again.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool seen = false;
    OnModal<ChkDskSpcFrm>(&context, [&](ChkDskSpcFrm* d) {
        seen = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral(" Disk Free Space:"));
        EXPECT_EQ(Child<QLabel>(d, "DskSpcNeedLbl1")->text(), QStringLiteral("1.00 mb"));
        EXPECT_EQ(Child<QLabel>(d, "DskSpcNeedLbl2")->text(), QStringLiteral("2.00 mb"));
        EXPECT_EQ(Child<QLabel>(d, "DskSpcNeedLbl0")->text(), QStringLiteral("3.00 mb"));
        EXPECT_EQ(Child<QLabel>(d, "DskSpcAvalLbl")->text(), QStringLiteral("3.00 mb"));
        EXPECT_EQ(d->DiskSpaceNeeded1, MB);
        EXPECT_EQ(d->DiskSpaceNeeded2, 2 * MB);
        EXPECT_EQ(d->DiskSpaceNeeded0, 3 * MB);
        EXPECT_EQ(d->DiskSpaceAvailable, 3 * MB);
        // Without a tick the dialog opens as unable, although 3 MB free would be risky once
        // measured by the timer.
        ExpectState(d, unable);
        auto* timer = d->findChild<QTimer*>(QStringLiteral("ChkTimer1"));
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 800);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
        Click(d, "CancelBtn");
    });
    EXPECT_FALSE(Check());
    // Without this a check that answered false with no dialog would pass, as the expectations in
    // the lambda would never run.
    EXPECT_TRUE(seen);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor) << "the caller's pointer comes back";
    // Takes off the test's own pointer. None may be left after that, or the dialog pushed more
    // than it popped.
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DiskSpaceWindow, WithoutBlocksOnlyTheOperationCounts)
{
    free = 2 * MB;
    OnModal<ChkDskSpcFrm>(&context, [&](ChkDskSpcFrm* d) {
        EXPECT_EQ(Child<QLabel>(d, "DskSpcNeedLbl1")->text(), QStringLiteral("0.00 mb"));
        EXPECT_EQ(Child<QLabel>(d, "DskSpcNeedLbl0")->text(), QStringLiteral("2.00 mb"));
        Click(d, "CancelBtn");
    });
    // Used in place of the fixture's store: nothing has to be moved, so the total is 0 + 2 MB, and
    // 2 MB free is just not enough.
    WaveBlockMod empty;
    EXPECT_FALSE(DiskSpaceCheck(2 * MB, empty));
}

TEST_F(DiskSpaceWindow, EachTickShowsWhatTheFreeSpaceAllows)
{
    free = 3 * MB;
    const struct {
        int64_t free;
        const State& state;
    } ticks[] = {
        {2 * MB, unable},    // no more than the operation's own need
        {2 * MB + 1, risky}, // above the operation's need
        {3 * MB, risky},     // up to and including the total
        {3 * MB + 1, enough},
        {0, unable}, // a failed query counts as nothing free
        {5 * MB, enough},
        {2 * MB + MB / 2, risky},
    };
    OnModal<ChkDskSpcFrm>(&context, [&](ChkDskSpcFrm* d) {
        // One dialog goes through all the rows, falling from enough to unable and to risky as well
        // as rising, so a caption, colour or enabled flag left from the tick before would show.
        for (const auto& t : ticks) {
            SCOPED_TRACE(t.free);
            free = t.free;
            // Called directly, so the test does not wait out the 800 ms interval for each row.
            d->ChkTimer1Timer();
            EXPECT_EQ(d->DiskSpaceAvailable, t.free);
            EXPECT_EQ(Child<QLabel>(d, "DskSpcAvalLbl")->text(), ChkDskSpcFrm::FigureText(t.free));
            ExpectState(d, t.state);
        }
        Click(d, "CancelBtn");
    });
    EXPECT_FALSE(Check());
}

TEST_F(DiskSpaceWindow, ContinueAnswersTrueFromTheRiskyAndTheEnoughState)
{
    // After the tick 3 MB is risky, being equal to the total, and 4 MB is enough. Both must let
    // the user go on.
    for (int64_t later : {3 * MB, 4 * MB}) {
        SCOPED_TRACE(later);
        free = 3 * MB;
        OnModal<ChkDskSpcFrm>(&context, [&](ChkDskSpcFrm* d) {
            Click(d, "TryAgainBtn"); // disabled before the first tick
            EXPECT_TRUE(d->isVisible());
            free = later;
            d->ChkTimer1Timer();
            Click(d, "TryAgainBtn");
            EXPECT_EQ(d->ButtonClicked, 1);
        });
        EXPECT_TRUE(Check());
    }
}

TEST_F(DiskSpaceWindow, CancelEscapeAndTheCloseBoxAnswerFalse)
{
    const std::function<void(ChkDskSpcFrm*)> ways[] = {
        [](ChkDskSpcFrm* d) { Click(d, "CancelBtn"); },
        [](ChkDskSpcFrm* d) { QTest::keyClick(d, Qt::Key_Escape); },
        [](ChkDskSpcFrm* d) { d->close(); },
    };
    for (const auto& way : ways) {
        // Set again in each round: the round before left 10 MB free, with which Check would answer
        // true and show no dialog.
        free = 3 * MB;
        OnModal<ChkDskSpcFrm>(&context, [&](ChkDskSpcFrm* d) {
            free = 10 * MB;
            d->ChkTimer1Timer(); // continuing is offered, and declined
            way(d);
        });
        EXPECT_FALSE(Check());
    }
}

TEST_F(DiskSpaceWindow, ClearingUndoDataRunsWithTheTimerStoppedAndTheNextTickShowsTheGain)
{
    free = 2 * MB;
    int cleared = 0;
    // Starts as true so that the later EXPECT_FALSE also fails if clearUndo is never called.
    bool timerRan = true;
    QTimer* timer = nullptr;
    // Uses timer, which is null until the dialog is up; the lambda below fills it in before it
    // clicks the clear button.
    storageServices->clearUndo = [&] {
        ++cleared;
        timerRan = timer->isActive();
        free += 2 * MB;
    };
    OnModal<ChkDskSpcFrm>(&context, [&](ChkDskSpcFrm* d) {
        timer = d->findChild<QTimer*>(QStringLiteral("ChkTimer1"));
        d->ChkTimer1Timer();
        ExpectState(d, unable);
        Click(d, "ClearUndoDataBtn");
        EXPECT_EQ(cleared, 1);
        EXPECT_FALSE(timerRan);
        EXPECT_TRUE(timer->isActive()) << "measuring goes on after clearing";
        // 2 MB free plus the 2 MB gained is 4 MB, above the total of 3 MB, so the state goes from
        // unable straight to enough.
        d->ChkTimer1Timer();
        EXPECT_EQ(Child<QLabel>(d, "DskSpcAvalLbl")->text(), QStringLiteral("4.00 mb"));
        ExpectState(d, enough);
        Click(d, "TryAgainBtn");
    });
    EXPECT_TRUE(Check());
}

TEST_F(DiskSpaceWindow, TheRunningTimerRefreshesTheFigure)
{
    free = 3 * MB;
    OnModal<ChkDskSpcFrm>(&context, [&](ChkDskSpcFrm* d) {
        free = 6 * MB;
        auto* button = Child<QPushButton>(d, "TryAgainBtn");
        // No tick is called by hand here. Two seconds leave room for two of the timer's 800 ms
        // intervals.
        EXPECT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 2000));
        EXPECT_EQ(Child<QLabel>(d, "DskSpcAvalLbl")->text(), QStringLiteral("6.00 mb"));
        Click(d, "TryAgainBtn");
    });
    EXPECT_TRUE(Check());
}

TEST_F(DiskSpaceWindow, EachCheckStartsUnableToContinue)
{
    free = 3 * MB;
    OnModal<ChkDskSpcFrm>(&context, [&](ChkDskSpcFrm* d) {
        free = 9 * MB;
        d->ChkTimer1Timer();
        Click(d, "TryAgainBtn");
    });
    EXPECT_TRUE(Check());
    // Back to the bare total, as 9 MB would skip the dialog. The first check left its dialog in
    // the enough state with ButtonClicked at 1, and none of that may carry over.
    free = 3 * MB;
    OnModal<ChkDskSpcFrm>(&context, [&](ChkDskSpcFrm* d) {
        ExpectState(d, unable);
        EXPECT_EQ(d->ButtonClicked, 0);
        Click(d, "CancelBtn");
    });
    EXPECT_FALSE(Check());
}

TEST_F(DiskSpaceWindow, TheSameDialogAskedAgainStartsOver)
{
    ChkDskSpcFrm dialog;
    // Takes the place of the dialog installed by SetUp, so both checks are known to use one object
    // and anything it remembers from the first would show in the second.
    storageServices->diskSpaceDialog = &dialog;
    free = 3 * MB;
    OnModal<ChkDskSpcFrm>(&context, [&](ChkDskSpcFrm* d) {
        free = 9 * MB;
        d->ChkTimer1Timer();
        Click(d, "TryAgainBtn");
    });
    EXPECT_TRUE(Check());
    free = 3 * MB;
    OnModal<ChkDskSpcFrm>(&context, [&](ChkDskSpcFrm* d) {
        EXPECT_EQ(d, &dialog);
        ExpectState(d, unable);
        EXPECT_EQ(Child<QLabel>(d, "DskSpcAvalLbl")->text(), QStringLiteral("3.00 mb"));
        d->close();
    });
    EXPECT_FALSE(Check());
}

TEST_F(DiskSpaceWindow, TextsAndControlNames)
{
    // Never shown: texts and object names are set by construction alone. The index in brackets is
    // simply part of the name.
    ChkDskSpcFrm d;
    const struct {
        const char* name;
        const char* text;
    } texts[] = {
        {"Msg1Lbl", "Disk free space available is not sufficient for this operation."},
        {"Label1(0)", "Required for transfering memory and original files:"},
        {"Label1(1)", "Additional requirement for this operation:"},
        {"Label1(6)", "Total Needed:"},
        {"Label1(2)", "Actual available:"},
        {"Label1(3)", "You can clear undo backup data and try again."},
        {"Label1(4)", "If you are editing a large file, you can reduce the disk space requirement by keeping the "
                      "Undo \"Off\". (See menu Edit ...)"},
        {"Label1(5)", "If you have more than one hard disk, you can change the temp. folder location to a bigger "
                      "hard disk. (See menu Tools - Options - Disk Usage.)"},
    };
    for (const auto& t : texts) {
        auto* l = Child<QLabel>(&d, t.name);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->text(), QString::fromLatin1(t.text));
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << t.name;
    }
    EXPECT_EQ(Child<QPushButton>(&d, "ClearUndoDataBtn")->text(), QStringLiteral("Clear undo backup data"));
    EXPECT_EQ(Child<QPushButton>(&d, "CancelBtn")->text(), QStringLiteral("Cancel"));
}

// DiskSpaceEnough asks about a plain amount and warns with a message box instead of the dialog.
// Equal is not enough here either, so even 0 free for a need of 0 is refused.
TEST_F(DiskSpaceWindow, EnoughOnlyWhenFreeExceedsTheNeed)
{
    const struct {
        int64_t free, need;
        bool enough;
    } cases[] = {
        {MB + 1, MB, true},
        {MB, MB, false},
        {MB - 1, MB, false},
        {0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.free);
        free = c.free;
        // New for each round, so the box looked at below belongs to this case.
        ScriptedResponder boxes;
        if (!c.enough)
            boxes.answer(vbOK);
        EXPECT_EQ(DiskSpaceEnough(c.need), c.enough);
        EXPECT_EQ(boxes.texts(), c.enough ? QString() : QStringLiteral("Free disk space for this is low."));
        if (!c.enough) {
            // The low three bits of a message box style select its buttons; the mask leaves out
            // the icon and other flags.
            EXPECT_EQ(boxes.shown().front().style & 7, vbOKOnly);
        }
    }
}

// ---------------------------------------------------------------- undo clearing dialog

class UndoClearWindow : public ::testing::Test {
protected:
    ServicesOverride<StorageServices> storageServices{storage::Services()};
    void SetUp() override { UndoClearFrm::Install(); }

    // Blocks until the dialog is closed and returns the way out that was taken; the row selected
    // in the list goes to *selected.
    int32_t Ask(int32_t* selected) { return storage::Services().undoClear->Ask(items, selected); }

    static void SelectRow(QWidget* d, int row)
    {
        auto* list = Child<QListWidget>(d, "AvailList");
        // An item view takes its mouse events on the viewport, and visualItemRect gives
        // coordinates in it, so the click is sent there and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }

    // The record numbers differ from the rows, so mixing up the two would be noticed, and the tag
    // in the second name must appear as typed.
    const QList<UndoClearItem> items{{QStringLiteral("Paste"), 2},
                                     {QStringLiteral("<b>Volume</b>"), 5},
                                     {QStringLiteral("Delete"), 9}};
    QObject context;
};

TEST_F(UndoClearWindow, ListsTheItemsOldestFirstWithNothingSelected)
{
    OnModal<UndoClearFrm>(&context, [&](UndoClearFrm* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral(" Clear Undo Data"));
        auto* list = Child<QListWidget>(d, "AvailList");
        ASSERT_EQ(list->count(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(list->item(i)->text(), items[i].name);
            // Each row carries its record number as user data beside the text.
            EXPECT_EQ(list->item(i)->data(Qt::UserRole).toInt(), items[i].record);
        }
        EXPECT_TRUE(list->selectedItems().isEmpty());
        bool labelled = false;
        for (QLabel* l : d->findChildren<QLabel*>())
            labelled |= l->text() == QStringLiteral("Undo backup data items:") && l->textFormat() == Qt::PlainText;
        EXPECT_TRUE(labelled);
        const struct {
            const char* name;
            const char* caption;
        } buttons[] = {{"ClearBtn(1)", "Clear first one"},
                       {"ClearBtn(2)", "Clear up to selected item"},
                       {"ClearBtn(3)", "Clear all"},
                       {"CloseBtn", "Close"}};
        for (const auto& b : buttons)
            EXPECT_EQ(Child<QPushButton>(d, b.name)->text(), QString::fromLatin1(b.caption));
        Click(d, "CloseBtn");
    });
    int32_t selected = 7;
    EXPECT_EQ(Ask(&selected), 0);
}

TEST_F(UndoClearWindow, EachWayOutAnswersWithTheSelectedRow)
{
    // The answer is the number of the clear button, or 0 for leaving without clearing. The
    // selected row is reported either way: row 2 with the first button gives answer 1 and selected
    // 2.
    const struct {
        const char* how; // a button, or "escape" / "close box"
        int row;         // row clicked first, -1 for none
        int32_t answer;
    } cases[] = {
        {"ClearBtn(1)", -1, 1}, {"ClearBtn(1)", 2, 1}, {"ClearBtn(2)", 1, 2}, {"ClearBtn(2)", 0, 2},
        {"ClearBtn(3)", -1, 3}, {"CloseBtn", 1, 0},    {"escape", 2, 0},      {"close box", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " row " + std::to_string(c.row));
        OnModal<UndoClearFrm>(&context, [&](UndoClearFrm* d) {
            if (c.row >= 0)
                SelectRow(d, c.row);
            if (std::string(c.how) == "escape")
                QTest::keyClick(d, Qt::Key_Escape);
            else if (std::string(c.how) == "close box")
                d->close();
            else
                Click(d, c.how);
        });
        // 7 is no row of this list, so finding c.row afterwards, even -1, proves that Ask wrote
        // the value.
        int32_t selected = 7;
        EXPECT_EQ(Ask(&selected), c.answer);
        EXPECT_EQ(selected, c.row);
    }
}

TEST_F(UndoClearWindow, ClearingUpToASelectionWithoutOneAsksForItAndStaysOpen)
{
    ScriptedResponder boxes;
    boxes.answer(vbOK);
    OnModal<UndoClearFrm>(&context, [&](UndoClearFrm* d) {
        Click(d, "ClearBtn(2)");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(boxes.texts(),
                  QStringLiteral("Please select an item in the list and\nclick \"Clear up to selected item\""));
        // With a row selected the same button now closes the dialog. The two 2s checked below
        // differ in meaning: one is the button's answer, the other the third row counted from 0.
        SelectRow(d, 2);
        Click(d, "ClearBtn(2)");
    });
    int32_t selected = -1;
    EXPECT_EQ(Ask(&selected), 2);
    EXPECT_EQ(selected, 2);
    // Only the first click may ask; a second box would mean the selection was not seen.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown().front().title, QString::fromLatin1(ProgramTitle));
}

} // namespace
