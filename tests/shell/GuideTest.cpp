/*
 * Drives the guide tip window through UserGuideShow, UserGuideFrmSetVisible and UserGuideClose,
 * and checks what a user and later runs would see of it. A fixture installs a shown QMdiArea and a
 * recording status line as shell services, then resets the globals and the two ini files that
 * decide whether a tip appears and where. Tests act on the window's child widgets, found by object
 * name, and let the hide timer run out, because ticked boxes take effect when the tip hides or the
 * window closes. Results are read back from the widgets, the globals and the ini files.
 */
#include "document/SettingsGlobals.h"
#include "platform/ServicesOverride.h"
#include "platform/System.h"
#include "shell/GuideMessages.h"
#include "shell/ShellServices.h"
#include "shell/UserGuideFrm.h"
#include "storage/STD1.h"

#include "../support/QtPrinters.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Keeps the texts in call order, empty ones included, so a test can check how often a hint was
// sent as well as its words.
class RecordingStatusLine : public StatusLineView {
public:
    void SetStatusGuideText(const QString& text) override { texts.append(text); }
    QStringList texts;
};

QString guideIni() { return sys::SettingsDir() + QStringLiteral("/UserGuide.ini"); }

QString knownMark(const QString& key)
{
    return IniFileRead(QStringLiteral("I Know"), key, QStringLiteral("<none>"), QStringLiteral("UserGuide.ini"));
}

// Like knownMark, the default shows that a key is absent, so a test can prove that nothing was
// written rather than that a default value was.
QString generalKey(const char* key)
{
    return SettingRead(QStringLiteral("General"), QLatin1String(key), QStringLiteral("<missing>"));
}

// The services hold plain pointers to area and status, which are members of this fixture, so no
// tip may be shown through them once the fixture is gone.
class Guide : public ::testing::Test {
protected:
    ServicesOverride<ShellServices> shellServices{shell::Services()};
    void SetUp() override
    {
        // An aborted run can leave a known mark or a stored position behind, which would suppress
        // a tip or move the window, so both files go before the test as well as after it.
        QFile::remove(ProgramIniPath());
        QFile::remove(guideIni());
        ShowNewUserGuide = true;
        // Until this is true the window holds back all its status hints but one; the hint test
        // switches it on halfway.
        StartupDone = false;
        area.resize(800, 600);
        // A tip appears only while the area is visible, so the area has to be on the screen before
        // a test shows one.
        area.show();
        QCoreApplication::processEvents();
        shellServices->guideArea = &area;
        shellServices->statusLine = &status;
    }
    void TearDown() override
    {
        // The area takes any guide window still loaded with it.
        QFile::remove(ProgramIniPath());
        QFile::remove(guideIni());
        ShowNewUserGuide = true;
        StartupDone = false;
    }

    // The loaded guide window, or nullptr.
    UserGuideFrm* window() const
    {
        // An unloaded window may still be a child of the area until it is deleted, so it is
        // skipped. A window that is only hidden is returned: nullptr means closed or never loaded.
        for (UserGuideFrm* w : area.findChildren<UserGuideFrm*>(QStringLiteral("UserGuideFrm")))
            if (!w->Unloaded())
                return w;
        return nullptr;
    }
    template <class T>
    T* control(const char* name) const
    {
        // The result is nullptr without a window, and also when no child has this name and type,
        // so callers that dereference it at once must first have a tip on show.
        UserGuideFrm* w = window();
        return w ? w->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    bool tipShowing() const
    {
        // Both the window and its ShowFrame must be visible. A loaded window that waits hidden for
        // its next tip does not count.
        auto* frame = control<QWidget>("ShowFrame");
        return frame && window()->isVisible() && frame->isVisible();
    }
    // Dereferences the label unchecked, so assert tipShowing() first.
    QString tipText() const { return control<QLabel>("GuideLbl")->text(); }
    // Lets the hide timer run out at once.
    void runOutHideTimer()
    {
        // A failed ASSERT in here leaves only this helper; the calling test carries on after it.
        UserGuideFrm* w = window();
        ASSERT_NE(w, nullptr);
        // The window may unload itself on the tick.
        QPointer<QTimer> timer = w->findChild<QTimer*>(QStringLiteral("HideTimer"));
        ASSERT_TRUE(timer && timer->isActive()) << "the hide timer runs while a tip shows";
        // Changing the interval of an active QTimer restarts it, so with 0 it fires on the next
        // pass of the event loop that qWaitFor runs. A timer deleted with its window counts as run
        // out, as does a stopped one.
        timer->setInterval(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !timer || !timer->isActive(); }));
    }
    // Unloads the window without its closing steps, so the next tip loads it afresh.
    void dropWindow() { delete window(); }
    void moveOver(QWidget* w, QPoint local = QPoint(-1, -1))
    {
        // The default argument picks the centre, so the point (-1, -1) itself can't be aimed at.
        // The event goes straight to the widget and the real pointer stays where it is.
        if (local == QPoint(-1, -1))
            local = w->rect().center();
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(w->mapToGlobal(local)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    // Positions are stored in twips, 1440 to the inch, so pixels = twips * dpi / 1440. At 96 dots
    // per inch a pixel is 15 twips.
    double dpiX() const { return area.viewport()->logicalDpiX(); }
    double dpiY() const { return area.viewport()->logicalDpiY(); }

    QMdiArea area;
    RecordingStatusLine status;
};

TEST_F(Guide, StatusGuideShowGoesToTheInstalledStatusLine)
{
    // The empty text must reach the status line too, since that is how a hint is cleared.
    StatusGuideShow(QStringLiteral("hint"));
    StatusGuideShow(QString());
    EXPECT_EQ(status.texts, (QStringList{QStringLiteral("hint"), QString()}));
    shellServices->statusLine = nullptr;
    StatusGuideShow(QStringLiteral("nowhere")); // nothing installed: nothing happens
    EXPECT_EQ(status.texts.size(), 2);
}

// Without a key the tip's text serves as key, cut to 50 characters: 50 letters "a" and a "b" give
// just the 50 letters. A given key is used as it is, however long the text.
TEST_F(Guide, TheKeyIsTheGivenKeyOrTheTextUpToFiftyCharacters)
{
    const QString fifty(50, QLatin1Char('a'));
    struct Case {
        QString text, key, expected;
    };
    const Case cases[] = {
        {QStringLiteral("Short tip"), QString(), QStringLiteral("Short tip")},
        {fifty, QString(), fifty},
        {fifty + QStringLiteral("b"), QString(), fifty},
        {fifty + QStringLiteral(" and a long tail"), QString(), fifty},
        {fifty + QStringLiteral("b"), QStringLiteral("MyKey"), QStringLiteral("MyKey")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString key = c.key;
        // The key is passed as a variable because the function writes its choice into it.
        UserGuideShow(c.text, key);
        EXPECT_EQ(key, c.expected) << "the chosen key is written back";
        ASSERT_TRUE(tipShowing());
        EXPECT_EQ(window()->ShortText1, c.expected);
        EXPECT_EQ(tipText(), c.text) << "a new tip replaces the one on show";
    }
}

TEST_F(Guide, AKnownTipShowsOnlyWhenForcedWithItsTickSetAndDisabled)
{
    const QString tipA = QString(50, QLatin1Char('x')) + QStringLiteral(" first ending");
    const QString tipB = QString(50, QLatin1Char('x')) + QStringLiteral(" another ending");
    UserGuideShow(tipA);
    ASSERT_TRUE(tipShowing());
    auto* iKnow = control<QCheckBox>("IKnowChk");
    EXPECT_FALSE(iKnow->isChecked());
    EXPECT_TRUE(iKnow->isEnabled());
    // The tick is made on the box alone; the mark is looked up after the timer has run out and the
    // tip has gone.
    iKnow->setChecked(true);
    runOutHideTimer();
    EXPECT_FALSE(tipShowing());
    EXPECT_EQ(knownMark(QString(50, QLatin1Char('x'))), QStringLiteral("Yes"));

    // Both tips share their first 50 characters, and so their mark.
    UserGuideShow(tipA);
    UserGuideShow(tipB);
    EXPECT_FALSE(tipShowing());

    // Forcing overrides the mark. The box then shows the mark as a locked tick, so hiding this tip
    // can't clear it.
    UserGuideShow(tipB, QString(), true);
    ASSERT_TRUE(tipShowing());
    EXPECT_EQ(tipText(), tipB);
    EXPECT_TRUE(control<QCheckBox>("IKnowChk")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("IKnowChk")->isEnabled());

    // An unknown tip after it: the tick is free again.
    UserGuideShow(QStringLiteral("Something new"));
    EXPECT_FALSE(control<QCheckBox>("IKnowChk")->isChecked());
    EXPECT_TRUE(control<QCheckBox>("IKnowChk")->isEnabled());
}

TEST_F(Guide, AMarkWrittenByAnotherRunCountsAsKnown)
{
    // Writing the file directly, with no guide window loaded, has the same effect as a mark left
    // by an earlier run.
    ASSERT_TRUE(IniFileWrite(QStringLiteral("I Know"), QStringLiteral("K1"), QStringLiteral("Yes"),
                             QStringLiteral("UserGuide.ini")));
    UserGuideShow(QStringLiteral("Tip one"), QStringLiteral("K1"));
    EXPECT_EQ(window(), nullptr) << "nothing loads for a known tip";
    // The value counts, not the presence of the key: a stored "No" leaves the tip unknown.
    ASSERT_TRUE(IniFileWrite(QStringLiteral("I Know"), QStringLiteral("K2"), QStringLiteral("No"),
                             QStringLiteral("UserGuide.ini")));
    UserGuideShow(QStringLiteral("Tip two"), QStringLiteral("K2"));
    EXPECT_TRUE(tipShowing());
}

TEST_F(Guide, GuidesOffShowNothingEvenForced)
{
    // This switch outranks the force flag and is tested before a key is chosen, which is why key
    // stays empty although the text could have supplied one.
    ShowNewUserGuide = false;
    QString key;
    UserGuideShow(QStringLiteral("A tip"), key, true);
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(key.isEmpty()) << "nothing at all happens";
}

TEST_F(Guide, DontShowSwitchesGuidesOffWhenTheTipHides)
{
    UserGuideShow(QStringLiteral("A tip"));
    ASSERT_TRUE(tipShowing());
    control<QCheckBox>("DontShowChk")->setChecked(true);
    EXPECT_TRUE(ShowNewUserGuide) << "the tick takes effect when the tip hides";
    runOutHideTimer();
    EXPECT_FALSE(ShowNewUserGuide);
    // The switch is stored as a number, "0" for off. In the next test the same key must be
    // missing, not "1".
    EXPECT_EQ(generalKey("ShowNewUserGuide"), QStringLiteral("0"));
    EXPECT_EQ(window(), nullptr) << "the window closes";
    EXPECT_NE(SettingRead(QStringLiteral("GuideWindow"), QStringLiteral("Position"), QString()), QString())
        << "closing keeps the position";

    UserGuideShow(QStringLiteral("Another tip"), QString(), true);
    EXPECT_EQ(window(), nullptr);
}

TEST_F(Guide, HidingWithoutTheTicksChangesNoSetting)
{
    // Hiding with no box ticked only hides: the window stays loaded, and neither the switch nor a
    // mark is written.
    UserGuideShow(QStringLiteral("A tip"));
    runOutHideTimer();
    EXPECT_FALSE(tipShowing());
    EXPECT_NE(window(), nullptr) << "the window stays for the next tip";
    EXPECT_TRUE(ShowNewUserGuide);
    EXPECT_EQ(generalKey("ShowNewUserGuide"), QStringLiteral("<missing>"));
    EXPECT_EQ(knownMark(QStringLiteral("A tip")), QStringLiteral("<none>"));
}

TEST_F(Guide, AHiddenWindowWithGuidesOffLeavesThemOff)
{
    ShowNewUserGuide = false;
    // This call loads the window even with guides off. Closing it with the "Don't show" box
    // unticked must not be taken as a wish to have guides on.
    UserGuideFrmSetVisible(false);
    ASSERT_NE(window(), nullptr);
    EXPECT_FALSE(window()->isVisible());
    UserGuideClose();
    EXPECT_FALSE(ShowNewUserGuide);
    EXPECT_EQ(generalKey("ShowNewUserGuide"), QStringLiteral("<missing>"));
}

TEST_F(Guide, TheGuideWindowIsNoDocumentWindow)
{
    // The area wraps the widget in a sub-window and owns it. The count staying at 1 shows that the
    // guide is not in the area's list, and the click inside the guide must not take the activation
    // from doc.
    auto* doc = area.addSubWindow(new QWidget);
    doc->show();
    area.setActiveSubWindow(doc);
    UserGuideShow(QStringLiteral("A tip"));
    ASSERT_TRUE(tipShowing());
    QTest::mouseClick(control<QCheckBox>("IKnowChk"), Qt::LeftButton);
    EXPECT_EQ(area.subWindowList().size(), 1);
    EXPECT_EQ(area.activeSubWindow(), doc);
    // A tool window the main window owns, which a window manager keeps above it.
    EXPECT_TRUE(window()->isWindow());
    EXPECT_EQ(window()->windowType(), Qt::Tool);
    EXPECT_EQ(window()->parentWidget(), &area);
}

TEST_F(Guide, TheWindowIsOnTheScreenOnlyWhileATipShows)
{
    UserGuideShow(QStringLiteral("A tip"));
    ASSERT_TRUE(tipShowing());
    runOutHideTimer();
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isHidden()) << "no empty box stays behind";

    // Being switched on is not enough, a tip must be on show as well. Further down the tip is
    // still on show while the window is switched off, so switching it on brings the same tip back.
    UserGuideFrmSetVisible(true);
    EXPECT_TRUE(window()->isHidden()) << "switched on, but with no tip to show";
    UserGuideShow(QStringLiteral("Next tip"));
    EXPECT_TRUE(tipShowing());
    UserGuideFrmSetVisible(false);
    EXPECT_TRUE(window()->isHidden());
    UserGuideFrmSetVisible(true);
    EXPECT_TRUE(tipShowing()) << "the tip still on show comes back";
}

// The guide belongs to the main window: hidden with it, a tip on show or one shown
// meanwhile waits for it and comes back with it.
TEST_F(Guide, TheWindowHidesAndReturnsWithTheMainWindow)
{
    UserGuideShow(QStringLiteral("A tip"));
    ASSERT_TRUE(tipShowing());
    area.hide();
    EXPECT_TRUE(window()->isHidden()) << "the guide stays on the desktop alone";
    area.show();
    EXPECT_TRUE(tipShowing()) << "the tip on show comes back with the main window";

    area.hide();
    // The text is taken over while the area is hidden, and appears when the area returns.
    // Switching the guide on in the meantime doesn't put it on the screen.
    UserGuideShow(QStringLiteral("Another tip"));
    EXPECT_TRUE(window()->isHidden()) << "a tip shown meanwhile shows the guide alone";
    UserGuideFrmSetVisible(true);
    EXPECT_TRUE(window()->isHidden());
    area.show();
    EXPECT_TRUE(tipShowing());
    EXPECT_EQ(tipText(), QStringLiteral("Another tip"));
}

TEST_F(Guide, TheWindowKeepsItsPlaceInTheClientArea)
{
    SettingWrite(QStringLiteral("GuideWindow"), QStringLiteral("Position"), QStringLiteral("1500,750"));
    UserGuideShow(QStringLiteral("A tip"));
    ASSERT_TRUE(tipShowing());
    // At 96 dots per inch 1500 twips are 100 pixels and 750 are 50.
    const QPoint stored(int(std::lround(1500 * dpiX() / 1440)), int(std::lround(750 * dpiY() / 1440)));
    // Works the place out from the window's real screen position, as a check on ClientPos, which
    // is the window's own account of it.
    auto onScreen = [&] { return area.viewport()->mapFromGlobal(window()->pos()); };
    EXPECT_EQ(window()->ClientPos(), stored);
    EXPECT_EQ(onScreen(), stored);

    // Dragged by its title bar.
    QWidget* bar = window()->findChild<QWidget*>(QStringLiteral("TitleBar"));
    ASSERT_NE(bar, nullptr);
    auto mouse = [bar](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(local), QPointF(bar->mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    };
    // The drag goes from (60, 5) to (90, 25), so the window moves by 30 and 20. By the time of the
    // release the bar has moved, so the same local point lies further on; the expected offset
    // shows that the release drags nothing.
    mouse(QEvent::MouseButtonPress, QPoint(60, 5), Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(90, 25), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(90, 25), Qt::NoButton);
    EXPECT_EQ(window()->ClientPos(), stored + QPoint(30, 20));
    EXPECT_EQ(onScreen(), stored + QPoint(30, 20));

    // The main window moved on the screen: the guide goes with it.
    const QPoint was = window()->pos();
    area.move(area.pos() + QPoint(70, 40));
    // The guide may follow only once the event loop has run, so this waits for the exact new
    // place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window()->pos() == was + QPoint(70, 40); }))
        << "at " << window()->pos().x() << "," << window()->pos().y();
    EXPECT_EQ(onScreen(), stored + QPoint(30, 20));

    // Unloading stores the place in twips. At 96 dots per inch the 130, 70 reached here become
    // "1950,1050".
    window()->Unload();
    EXPECT_EQ(SettingRead(QStringLiteral("GuideWindow"), QStringLiteral("Position"), QString()),
              QStringLiteral("%1,%2")
                  .arg(std::lround((stored.x() + 30) * 1440 / dpiX()))
                  .arg(std::lround((stored.y() + 20) * 1440 / dpiY())));
}

TEST_F(Guide, LoadFitsTheStoredPositionIntoTheClientArea)
{
    struct Case {
        const char* stored;
        QSize areaSize;
        // Expected left and top: -1 for the far edge, else twips.
        double left, top;
    };
    // A -1 means the far edge on that axis, and a missing entry means it for both. Other negative
    // numbers, unreadable text and a missing second part give 0, and 99999 is pulled back to the
    // far edge.
    const Case cases[] = {
        {"-1,-1", {800, 600}, -1, -1},
        {nullptr, {800, 600}, -1, -1},
        {"99999,0", {800, 600}, -1, 0},
        {"1500,-1", {800, 600}, 1500, -1},
        {"1500", {800, 600}, 1500, 0},
        {"-5,-300", {800, 600}, 0, 0},
        {"abc,750", {800, 600}, 0, 750},
        {"-1,-1", {200, 120}, 0, 0},
        {"3000,3000", {200, 120}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        if (c.stored)
            SettingWrite(QStringLiteral("GuideWindow"), QStringLiteral("Position"), QLatin1String(c.stored));
        else
            QFile::remove(ProgramIniPath());
        // The area is larger than its viewport by its frame, so that difference is added to give
        // the viewport exactly the size of the case.
        area.resize(c.areaSize + (area.size() - area.viewport()->size()));
        QCoreApplication::processEvents();
        ASSERT_EQ(area.viewport()->size(), c.areaSize);
        UserGuideFrmSetVisible(true);
        ASSERT_NE(window(), nullptr);
        // A window larger than the area has no far edge to go to, so the limit is 0 and it stands
        // at the top left corner, as the 200 by 120 cases expect.
        const int maxLeft = std::max(0, c.areaSize.width() - window()->width());
        const int maxTop = std::max(0, c.areaSize.height() - window()->height());
        const int left = c.left == -1 ? maxLeft : int(std::lround(c.left * dpiX() / 1440));
        const int top = c.top == -1 ? maxTop : int(std::lround(c.top * dpiY() / 1440));
        EXPECT_EQ(window()->ClientPos(), QPoint(left, top));
        EXPECT_EQ(window()->pos(), area.viewport()->mapToGlobal(QPoint(left, top)));
        // The position is read when the window loads, so each case needs a new window.
        dropWindow();
    }
}

TEST_F(Guide, ClosingSavesThePositionInTwipsAndTheNextLoadRestoresIt)
{
    UserGuideShow(QStringLiteral("A tip"));
    ASSERT_TRUE(tipShowing());
    // At 96 dots per inch 96 and 48 pixels are stored as "1440,720", an inch and half an inch.
    window()->MoveInClient(QPoint(96, 48));
    QTest::mouseClick(control<QToolButton>("CloseBtn"), Qt::LeftButton);
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(ShowNewUserGuide) << "closing without the tick leaves guides on";
    const QString stored = SettingRead(QStringLiteral("GuideWindow"), QStringLiteral("Position"), QString());
    EXPECT_EQ(stored, QStringLiteral("%1,%2").arg(std::lround(96 * 1440 / dpiX())).arg(std::lround(48 * 1440 / dpiY())));

    UserGuideShow(QStringLiteral("Next tip"));
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->ClientPos(), QPoint(96, 48));
}

TEST_F(Guide, ShutDownClosesAnOpenWindowAndMarksTheTickedTip)
{
    // The mark must appear under the given key, not under the text, and without the hide timer
    // having run out: closing deals with the ticked boxes itself.
    UserGuideShow(QStringLiteral("A tip"), QStringLiteral("tip-key"));
    control<QCheckBox>("IKnowChk")->setChecked(true);
    UserGuideClose();
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(knownMark(QStringLiteral("tip-key")), QStringLiteral("Yes"));
    EXPECT_NE(SettingRead(QStringLiteral("GuideWindow"), QStringLiteral("Position"), QString()), QString());
}

TEST_F(Guide, StatusHintsOfTheGuideWindow)
{
    const QString windowHint = QStringLiteral(
        "Optional guide text message. If you don't want to see any guide message, check \"Don't show this "
        "window\", to see again set that option in options.");
    const QString iKnowHint = QStringLiteral("Check this ON if you don't want to see this particular message again.");
    const QString dontShowHint = QStringLiteral("Check this ON if you don't want to see any guide message");
    UserGuideShow(QStringLiteral("A tip"));
    ASSERT_TRUE(tipShowing());

    // Before start-up is done only the "Don't show" box gives its hint.
    moveOver(control<QLabel>("GuideLbl"));
    moveOver(control<QCheckBox>("IKnowChk"));
    moveOver(control<QCheckBox>("DontShowChk"));
    EXPECT_EQ(status.texts, QStringList{dontShowHint});

    StartupDone = true;
    status.texts.clear();
    moveOver(control<QLabel>("GuideLbl"));
    moveOver(control<QWidget>("ShowFrame"), QPoint(2, 2)); // clear of the label
    moveOver(control<QCheckBox>("IKnowChk"));
    moveOver(control<QCheckBox>("DontShowChk"));
    // The label and the frame around it give the same hint and both are listed, so a repeated text
    // is sent again, not dropped.
    EXPECT_EQ(status.texts, (QStringList{windowHint, windowHint, iKnowHint, dontShowHint}));
}

} // namespace
