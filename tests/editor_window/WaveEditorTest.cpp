// The document window as a whole: its controls after loading, layout on resize,
// colours, activation, dropped files and closing.

#include "editor_window/EntDurFrm.h"
#include "editor_window/MouseModes.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/MotherFrm.h"
#include "shell/PictureButton.h"
#include "storage/STD1.h"

#include "../support/ModalDialogs.h"
#include "../support/RecordedStatusLine.h"
#include "../support/ScriptedResponder.h"
#include "EditorFixture.h"
#include "LoadedMother.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString AudioQuestion = QStringLiteral("The file song.wav is changed.\r\nDo you want to save it?");
const QString BookmarkQuestion = QStringLiteral("Bookmarks of the current file is changed.\r\nDo you want to save it?");

// Finds a control by its object name. A missing one is recorded as a failure but the test goes on,
// as a gtest ASSERT can't be used in a function that returns a value, so callers may get null.
template <class T = QWidget>
T* Child(QWidget* frm, const QString& name)
{
    T* w = frm->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

// Many tests here build a document with SongWithWindow, act through the window's own controls or
// operations, and read the result from the slot's record or from a named child control. The tests
// of toolbar pictures and of activation among several windows put their windows into a loaded main
// window instead.
class EditorWindow : public EditorTest {
protected:
    // A loaded main window; document windows made afterwards find its picture engine.
    std::unique_ptr<MotherFrm> MakeMother()
    {
        return LoadedMother();
    }

    // A mono document of 1000 samples named song.wav, with its window.
    int32_t SongWithWindow()
    {
        const int32_t slot = NewDoc(1);
        Samples s(1000);
        // A rising ramp: sample n holds (n - 1) * 20, so sample 1000 is 19980, well inside 16
        // bits. The close test reads that last value to see that the data survived.
        for (int i = 0; i < 1000; ++i)
            s[size_t(i)] = int16_t(i * 20);
        LoadSamples(Doc(slot), s);
        // Name and path are in place before the window opens; closing later takes its question and
        // the path of the bookmark side file from the record.
        Rec(slot).FileName = QStringLiteral("song.wav");
        Rec(slot).FilePath = QStringLiteral("/music/song.wav");
        OpenWindow(slot);
        return slot;
    }

    // A closed window is destroyed by a deferred delete, which waits for the event loop. This
    // carries out the pending deletes at once, so a test can check the result in its next line.
    static void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(EditorWindow, LoadGivesTheControlsTheirStartState)
{
    int rebuilt = 0;
    // Installed before the window exists, because the rebuild is asked for while it loads.
    EditorHooks::RecentFilesMenuRebuild = [&] { ++rebuilt; };
    const int32_t slot = NewDoc(2);
    LoadSilence(Doc(slot), 100);
    WaveEditor_Frm* frm = OpenWindow(slot);
    EXPECT_EQ(frm->objectName(), QStringLiteral("WaveEditor_Frm"));
    EXPECT_EQ(rebuilt, 1);

    for (const char* name :
         {"Wave_Pic(1)", "Wave_Pic(2)", "WaveBak_Pic(1)", "WaveBak_Pic(2)", "BackGroundProcessPic", "ScalePic",
          "HScrollPic", "ArrowImg(0)", "ArrowImg(1)", "Bottom_Frame", "MouseToolbar", "DisplayFrame", "DisplayFrame2",
          "DisplayFmtSmpLbl(1)", "DisplayDurSmpLbl(0)", "SelectLbl(3)", "ViewLbl(0)", "SelFlagSqrPic(2)",
          "FlagToolBarPic(1)", "FlagToolBtnPic(14)", "DragSelStartPic(1)", "DragSelEndPic(2)", "BookMrkSqrPic(1)",
          "BmToolBarPic(2)", "BmToolBtnPic(0)", "BmToolBtnPic(17)", "MouseLine(1)", "PlayPosShp(2)"})
        Child(frm, QString::fromLatin1(name));
    EXPECT_FALSE(Child(frm, QStringLiteral("WaveBak_Pic(1)"))->isVisible());
    EXPECT_EQ(Child<QLabel>(frm, QStringLiteral("DisplayFmtSmpLbl(0)"))->text(), QStringLiteral("Sampling Rate:"));
    EXPECT_EQ(Child<QLabel>(frm, QStringLiteral("SelectLbl(3)"))->text(), QStringLiteral("Selection:"));
    EXPECT_EQ(Child<QLabel>(frm, QStringLiteral("ViewLbl(3)"))->text(), QStringLiteral("View:"));
    QStringList tips;
    // Joining name and tip in toolbar order lets one comparison pin the order, the names and the
    // texts.
    for (QAction* a : Child<QToolBar>(frm, QStringLiteral("MouseToolbar"))->actions())
        tips << a->objectName() + QLatin1Char('=') + a->toolTip();
    EXPECT_EQ(tips, (QStringList{QStringLiteral("SelBoth=Select Both Channels"),
                                 QStringLiteral("SelSingle1=Select Only Left Channel"),
                                 QStringLiteral("SelSingle2=Select Only Right Channel")}));

    for (int i : {1, 2}) {
        EXPECT_FALSE(Child(frm, QStringLiteral("FlagToolBarPic(%1)").arg(i))->isVisible());
        EXPECT_FALSE(Child(frm, QStringLiteral("BmToolBarPic(%1)").arg(i))->isVisible());
        EXPECT_EQ(Child(frm, QStringLiteral("SelFlagSqrPic(%1)").arg(i))->size(), QSize(10, 10));
        EXPECT_EQ(Child(frm, QStringLiteral("BookMrkSqrPic(%1)").arg(i))->size(), QSize(10, 10));
        EXPECT_EQ(frm->PlayPosShp(i)->x(), -2) << "the play cursor is parked outside the picture";
    }
    EXPECT_EQ(Child(frm, QStringLiteral("HScrollPic"))->x(), -2);

    struct TimerState {
        const char* name;
        int ms;
        bool active;
    };
    for (const TimerState& s : {TimerState{"DrawBtnEnblTimer", 500, false}, TimerState{"DispDynEqGrpWaitTimer", 100, false},
                                TimerState{"MouseMoveWaitTimer", 70, true}}) {
        auto* timer = Child<QTimer>(frm, QString::fromLatin1(s.name));
        EXPECT_EQ(timer->interval(), s.ms) << s.name;
        EXPECT_EQ(timer->isActive(), s.active) << s.name;
    }

    // A twip is 1/1440 inch, so at 96 dots per inch a pixel is 1440 / 96 = 15 twips. The empty
    // default makes an unwritten setting fail the check.
    if (frm->logicalDpiX() == 96 && frm->logicalDpiY() == 96) {
        EXPECT_EQ(SettingRead(QStringLiteral("General"), QStringLiteral("TwipsX"), QString()), QStringLiteral("15"));
        EXPECT_EQ(SettingRead(QStringLiteral("General"), QStringLiteral("TwipsY"), QString()), QStringLiteral("15"));
    }
}

TEST_F(EditorWindow, PopupButtonsShowTheEnginesPictures)
{
    auto mother = MakeMother();
    auto* frm = new WaveEditor_Frm;
    mother->MdiArea()->addSubWindow(frm);
    ButtonPictureEngine* engine = mother->Engine();
    for (const char* array : {"FlagToolBtnPic", "BmToolBtnPic"}) {
        // Five flag buttons and eight bookmark buttons. Indexes i and i + 10 are checked as a pair
        // with the same position, so 3 and 13 both stand at x = 1 + 25 * 3 = 76.
        const int count = QLatin1String(array) == QLatin1String("FlagToolBtnPic") ? 5 : 8;
        for (int i = 0; i < count; ++i) {
            for (int index : {i, i + 10}) {
                auto* b = Child<PictureButton>(frm, QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(index));
                const QString key = ButtonPictureEngine::ButtonKey(QLatin1String(array), index);
                const QImage normal = engine->StoredPicture(ButtonPictureEngine::NormalStore, key);
                // Two null images compare equal, so a missing stored picture has to be ruled out
                // before the comparison.
                ASSERT_FALSE(normal.isNull());
                // A button whose command is not available yet shows the grey look.
                EXPECT_EQ(b->Picture(), b->isEnabled() ? normal : engine->DisabledLook(key)) << array << index;
                EXPECT_EQ(b->pos(), QPoint(1 + 25 * i, 1));
            }
        }
    }
    // Deleted while the main window and its engine still exist; the main window goes when the test
    // ends.
    delete frm;
}

TEST_F(EditorWindow, ActivationMakesTheDocumentActive)
{
    auto mother = MakeMother();
    mother->show();
    std::vector<int32_t> activated;
    EditorHooks::Activated = [&](int32_t slot) { activated.push_back(slot); };
    QMdiSubWindow* subs[3] = {};
    for (int n : {1, 2}) {
        const int32_t slot = NewDoc(1);
        LoadSilence(Doc(slot), 100);
        auto* frm = new WaveEditor_Frm;
        frm->SetObjectColors();
        // The link goes both ways: the window knows its slot, which activation reports, and the
        // record knows its window.
        frm->ThisMonkNo = slot;
        Rec(slot).EditorFrm = frm;
        subs[n] = mother->MdiArea()->addSubWindow(frm);
        subs[n]->show();
    }
    // Showing the windows may already have activated them; what counts are the two switches below.
    activated.clear();
    mother->MdiArea()->setActiveSubWindow(subs[1]);
    EXPECT_EQ(ActiveMonkNo, 1);
    mother->MdiArea()->setActiveSubWindow(subs[2]);
    EXPECT_EQ(ActiveMonkNo, 2);
    EXPECT_EQ(activated, (std::vector<int32_t>{1, 2}));
    // The hook refers to a local vector and is removed before the windows close, as closing one
    // can activate the one that remains.
    EditorHooks::Activated = nullptr;
    mother->MdiArea()->closeAllSubWindows();
    FlushDeletes();
}

TEST_F(EditorWindow, ResizeKeepsChannelViewsAtLeast250WideAndLabelsAtTheRight)
{
    const int32_t slot = NewDoc(1);
    LoadSilence(Doc(slot), 1000);
    WaveEditor_Frm* frm = OpenWindow(slot);
    if (frm->logicalDpiX() != 96 || frm->logicalDpiY() != 96)
        GTEST_SKIP() << "the design sizes are in twips; the figures below are for 96 dots per inch";
    struct Case {
        int width, height;
        int picWidth, displayFrameLeft;
    };
    // The labels' frame (241 px) keeps 3 px from the right edge, but never comes left
    // of the format labels' frame, which ends at 423 px.
    for (const Case& c : {Case{200, 300, 250, 423}, Case{600, 300, 600, 423}, Case{900, 240, 900, 656}}) {
        // Width 900 puts the labels' frame at 900 - 241 - 3 = 656. Width 600 would give 356, so it
        // stops at 423. Width 200 is below the minimum, so the pictures stay at 250 while the
        // bottom panel follows the real width.
        SCOPED_TRACE(c.width);
        frm->resize(c.width, c.height);
        for (int i : {1, 2}) {
            EXPECT_EQ(frm->Wave_Pic(i)->width(), c.picWidth);
            EXPECT_EQ(frm->WaveBak_Pic(i)->width(), c.picWidth);
        }
        EXPECT_EQ(Child(frm, QStringLiteral("ScalePic"))->width(), c.picWidth + 4);
        // For height 300 the bar's top is 300 - 37 + 5 - 17 = 251. It starts at -2 and is 4 wider
        // than the window, so it overhangs by 2 on each side.
        EXPECT_EQ(Child(frm, QStringLiteral("HScrollPic"))->geometry(), QRect(-2, c.height - 37 + 5 - 17, c.width + 4, 17))
            << "the overview bar follows the real width and reaches 5 px into the bottom panel";
        EXPECT_EQ(Child(frm, QStringLiteral("Bottom_Frame"))->geometry(), QRect(0, c.height - 37, c.width, 37));
        EXPECT_EQ(Child(frm, QStringLiteral("DisplayFrame"))->x(), c.displayFrameLeft);
        auto* bar = Child(frm, QStringLiteral("HScrollPic"));
        EXPECT_EQ(Child(frm, QStringLiteral("ArrowImg(0)"))->geometry().right(), bar->width() - 1);
        EXPECT_EQ(Rec(slot).WavePicWidth, c.picWidth) << "the view is redrawn";
        // The rows above the overview bar less the 16-row ruler: height 300 gives 235 and 240
        // gives 175.
        EXPECT_EQ(frm->Wave_Pic(1)->height(), c.height - 37 + 5 - 17 - 16);
    }
}

TEST_F(EditorWindow, ChannelPictureHeightCarriesLinesCursorAndPosts)
{
    const int32_t slot = NewDoc(2);
    LoadSilence(Doc(slot), 1000);
    WaveEditor_Frm* frm = OpenWindow(slot, 500, 400);
    for (int i : {1, 2}) {
        // Each line is measured against the picture of its own channel, because the two heights
        // differ by a row when the free rows are odd in number.
        const int h = frm->Wave_Pic(i)->height();
        EXPECT_EQ(frm->MouseLine(i)->y(), 0);
        EXPECT_EQ(frm->MouseLine(i)->height(), h);
        EXPECT_EQ(frm->PlayPosShp(i)->geometry().top(), 0);
        EXPECT_EQ(frm->PlayPosShp(i)->height(), h);
    }
    // The redraw of a document with samples stands the posts on the wave band instead.
    WaveEditor_Frm* empty = OpenWindow(NewDoc(2), 500, 400);
    // Without samples the redraw leaves the posts where the layout put them. QRect::bottom() is
    // the last row inside the rectangle, hence the height minus 1.
    for (int i : {1, 2}) {
        for (const char* post : {"DragSelStartPic", "DragSelEndPic"}) {
            QWidget* p = Child(empty, QStringLiteral("%1(%2)").arg(QLatin1String(post)).arg(i));
            EXPECT_EQ(p->geometry().bottom(), empty->Wave_Pic(i)->height() - 1) << post << " stands on the bottom edge";
        }
    }
}

TEST_F(EditorWindow, MinimisedWindowKeepsItsLayout)
{
    const int32_t slot = NewDoc(1);
    LoadSilence(Doc(slot), 1000);
    WaveEditor_Frm* frm = OpenWindow(slot, 600, 300);
    // The host window is what gets minimised; the document window inside it can still be resized
    // meanwhile, and that has to leave the layout alone.
    host_.showMinimized();
    frm->resize(300, 200);
    EXPECT_EQ(frm->Wave_Pic(1)->width(), 600);
    host_.showNormal();
    // The width is 320 and not 300 again: without a change of size there would be no resize event
    // and so no new layout.
    frm->resize(320, 200);
    EXPECT_EQ(frm->Wave_Pic(1)->width(), 320);
}

TEST_F(EditorWindow, ColoursAreTakenAndMouseModesLeft)
{
    const int32_t slot = NewDoc(1);
    LoadSilence(Doc(slot), 1000);
    WaveEditor_Frm* frm = OpenWindow(slot);
    MonkRecord& rec = Rec(slot);
    rec.MouseMode = 7;
    rec.MouseModeTemp = 8;
    ObjColors[4] = RgbValueFromColor(QColor(10, 20, 30));
    ObjColors[5] = RgbValueFromColor(QColor(40, 50, 60));
    ObjColors[1] = RgbValueFromColor(QColor(70, 80, 90));
    ObjColors[12] = RgbValueFromColor(QColor(1, 1, 1));
    ObjColors[11] = RgbValueFromColor(QColor(2, 2, 2));
    frm->SetObjectColors();
    EXPECT_EQ(rec.MouseMode, 0);
    EXPECT_EQ(rec.MouseModeTemp, 0);
    EXPECT_EQ(frm->Wave_Pic(1)->BackColor(), QColor(10, 20, 30));
    // Yields the background and text colour of a control. The checks show the pairing: selection
    // labels use slots 5 and 1, view labels 4 and 1, and the duration and format labels 12 and 11.
    auto colours = [&](const char* name) {
        const QPalette p = Child(frm, QString::fromLatin1(name))->palette();
        return std::pair{p.color(QPalette::Window), p.color(QPalette::WindowText)};
    };
    EXPECT_EQ(colours("SelectLbl(0)"), std::pair(QColor(40, 50, 60), QColor(70, 80, 90)));
    EXPECT_EQ(colours("ViewLbl(2)"), std::pair(QColor(10, 20, 30), QColor(70, 80, 90)));
    EXPECT_EQ(colours("DisplayDurTimLbl(1)"), std::pair(QColor(1, 1, 1), QColor(2, 2, 2)));
    EXPECT_EQ(colours("DisplayFmtBitsLbl(0)"), std::pair(QColor(1, 1, 1), QColor(2, 2, 2)));
}

TEST_F(EditorWindow, MouseLinesHideHidesBoth)
{
    const int32_t slot = NewDoc(2);
    LoadSilence(Doc(slot), 100);
    WaveEditor_Frm* frm = OpenWindow(slot);
    // Shown first, or the check could pass on lines that were hidden all along.
    for (int i : {1, 2})
        frm->MouseLine(i)->show();
    frm->MouseLinesHide();
    EXPECT_FALSE(frm->MouseLine(1)->isVisible());
    EXPECT_FALSE(frm->MouseLine(2)->isVisible());
}

// The selection state and the typed ranges run against fakes in their own tests;
// here, that the window's operations reach them and act on its own record.
TEST_F(EditorWindow, SelectionAndTypedRangeOperationsActOnTheWindowsRecord)
{
    const int32_t slot = SongWithWindow();
    WaveEditor_Frm* frm = Rec(slot).EditorFrm;
    MonkRecord& rec = Rec(slot);
    // The typed-entry dialog takes its sample rate from the active document, so this one has to be
    // active.
    ActiveMonkNo = slot;

    frm->SelectAllSub();
    EXPECT_EQ(rec.SelFrom, 1);
    EXPECT_EQ(rec.SelTo, 1000);
    // Select all has noted 1 to 1000. Noting 100 to 200 adds one entry, and stepping back from it
    // returns the earlier range.
    const int32_t selIndex = rec.SelHistIndex;
    rec.SelFrom = 100;
    rec.SelTo = 200;
    frm->SelectPrevNoteValues();
    EXPECT_EQ(rec.SelHistIndex, selIndex + 1);
    frm->SelectPrevious();
    EXPECT_EQ(rec.SelFrom, 1);
    EXPECT_EQ(rec.SelTo, 1000);
    frm->ClearSelection();
    EXPECT_EQ(rec.SelFrom, 0);

    rec.ViewWholeFile = false;
    rec.ViewFrom = 101;
    rec.ViewLen = 200;
    frm->ViewPrevNoteValues();
    rec.ViewFrom = 901;
    frm->ViewPrevNoteValues();
    frm->ViewPrevious();
    EXPECT_EQ(rec.ViewFrom, 101);
    EXPECT_EQ(rec.ViewLen, 200);

    ScriptedResponder boxes;
    // Registered before the call, because EnterSelectRange doesn't return until the modal dialog
    // is closed.
    OnModal<EntDurFrm>(frm, [](EntDurFrm* d) {
        d->EnterSmpTxt->setText(QStringLiteral("50"));
        d->OkBtn->click();
    });
    rec.SelFrom = 100;
    rec.SelTo = 200;
    // Kind 1 replaces the From of 100..200 by the typed 50 and keeps the To.
    frm->EnterSelectRange(1);
    EXPECT_EQ(rec.SelFrom, 50);
    EXPECT_EQ(rec.SelTo, 200);
    OnModal<EntDurFrm>(frm, [](EntDurFrm* d) {
        d->EnterSmpTxt->setText(QStringLiteral("150"));
        d->OkBtn->click();
    });
    // Kind 0 is the total: the view keeps its start and becomes 101 to 250, which lies inside the
    // 1000 samples.
    frm->EnterViewRange(0);
    EXPECT_EQ(rec.ViewFrom, 101);
    EXPECT_EQ(rec.ViewLen, 150);
    EXPECT_TRUE(boxes.shown().empty());
}

// The overview bar runs against a fake in its own tests; here, that the window hands
// it the bar's events and draws it with each redraw.
TEST_F(EditorWindow, TheOverviewBarPagesTheWindowsView)
{
    const int32_t slot = SongWithWindow();
    WaveEditor_Frm* frm = Rec(slot).EditorFrm;
    MonkRecord& rec = Rec(slot);
    // The view is 401 to 600. A press near the bar's right end, beyond the view's box, pages by
    // one view length to 601.
    rec.ViewWholeFile = false;
    rec.ViewFrom = 401;
    rec.ViewLen = 200;
    frm->Refresh_Wave_View();
    auto* bar = Child<PicturePane>(frm, QStringLiteral("HScrollPic"));
    const QPointF at(bar->width() - 2, bar->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    EXPECT_EQ(rec.ViewFrom, 601);
    // Sample 700 is in the middle of the new view, 601 to 800, and outside the old one, so the box
    // colour at its column shows that the bar was redrawn.
    EXPECT_EQ(bar->Image().pixel(int(double(700) / 1000 * (bar->width() - 1)), 0), ObjColorQt(4).rgb())
        << "the redraw drew the box where the view now is";
}

// The status panel runs against a fake in its own tests; here, that the window
// builds it and its redraw and format step fill it from the window's record.
TEST_F(EditorWindow, TheStatusPanelShowsTheWindowsRecord)
{
    // A global that outlives the test, so its value is put back at the end. While it is off, the
    // labels checked here show sample numbers.
    const bool savedHhmmss = ShowHhmmss;
    ShowHhmmss = false;
    const int32_t slot = SongWithWindow();
    WaveEditor_Frm* frm = Rec(slot).EditorFrm;
    Rec(slot).SelFrom = 100;
    Rec(slot).SelTo = 200;
    frm->Refresh_Wave_View();
    frm->ShowFormatOnStatusBar();
    EXPECT_EQ(Child<QLabel>(frm, QStringLiteral("SelectLbl(1)"))->text(), QStringLiteral("100"));
    // The total counts both ends: 200 - 100 + 1 = 101.
    EXPECT_EQ(Child<QLabel>(frm, QStringLiteral("SelectLbl(0)"))->text(), QStringLiteral("101"));
    EXPECT_EQ(Child<QLabel>(frm, QStringLiteral("DisplayDurSmpLbl(1)"))->text(), QStringLiteral("1000"));
    EXPECT_EQ(Child<QLabel>(frm, QStringLiteral("DisplayFmtSmpLbl(1)"))->text(), QStringLiteral("44100Hz"));
    ShowHhmmss = savedHhmmss;
}

// The window hands moves over the status panel itself to the mouse modes: the hint
// clears and the cursor lines hide; over its labels the labels keep their own hints.
TEST_F(EditorWindow, MovesOverTheStatusPanelClearTheHintAndHideTheCursorLines)
{
    const int32_t slot = SongWithWindow();
    WaveEditor_Frm* frm = Rec(slot).EditorFrm;
    RecordedStatusLine status;
    auto* panel = frm->findChild<QFrame*>(QStringLiteral("Bottom_Frame"));
    ASSERT_NE(panel, nullptr);
    // The search runs along row 2 for a spot that no child control covers, since the panel's own
    // handling is what is tested first. A negative x means that nothing has been found yet.
    QPoint bare(-1, -1);
    for (int x = 0; x < panel->width() && bare.x() < 0; ++x)
        if (!panel->childAt(QPoint(x, 2)))
            bare = QPoint(x, 2);
    ASSERT_GE(bare.x(), 0);
    frm->MouseLine(1)->show();
    // Opening the window may already have written hints; dropping them leaves just those caused by
    // the move.
    status.texts.clear();
    QMouseEvent over(QEvent::MouseMove, bare, panel->mapToGlobal(bare), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &over);
    EXPECT_EQ(status.texts, std::vector<QString>{QString()});
    EXPECT_FALSE(frm->MouseLine(1)->isVisibleTo(frm->Wave_Pic(1)));

    status.texts.clear();
    auto* label = panel->findChild<QLabel*>(QStringLiteral("SelectLbl(1)"));
    ASSERT_NE(label, nullptr);
    QMouseEvent onLabel(QEvent::MouseMove, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(label, &onLabel);
    // The label's own hint shows; the panel does not clear it.
    EXPECT_TRUE(std::none_of(status.texts.begin(), status.texts.end(), [](const QString& t) { return t.isEmpty(); }));
}

// The mouse modes run against a fake in their own tests; here, that the window hands
// them its channel pictures' mouse events and redraws what they select.
TEST_F(EditorWindow, ADragOnAChannelPictureSelectsInTheWindow)
{
    const int32_t slot = SongWithWindow();
    WaveEditor_Frm* frm = Rec(slot).EditorFrm;
    MonkRecord& rec = Rec(slot);
    // Sends a mouse event at the column of sample s, worked out from the record's present view and
    // scale. The height is the wave's centre line, which keeps the pointer out of the frequency
    // strip and the bookmark band.
    auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, int64_t s) {
        QWidget* pic = frm->Wave_Pic(1);
        const QPointF at((double(s) - rec.ViewFrom) * rec.XScale, rec.CenterY);
        QMouseEvent e(type, at, pic->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(pic, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 200);
    EXPECT_TRUE(frm->Press.WaveMouseDown);
    // Fires the 70 ms mouse-move timer by hand, so the next move counts without a wait in the
    // test.
    QMetaObject::invokeMethod(Child<QTimer>(frm, QStringLiteral("MouseMoveWaitTimer")), "timeout");
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, 600);
    EXPECT_TRUE(frm->Press.WaveMouseDragged);
    const bool savedHhmmss = ShowHhmmss;
    ShowHhmmss = false;
    // The same move again, now that the drag has begun, with the labels set to sample numbers so
    // that the To reads 600.
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, 600);
    ShowHhmmss = savedHhmmss;
    EXPECT_EQ(Child<QLabel>(frm, QStringLiteral("SelectLbl(2)"))->text(), QStringLiteral("600"))
        << "the drag shows on the window's own status panel";
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, 600);
    EXPECT_EQ(rec.SelFrom, 200);
    EXPECT_EQ(rec.SelTo, 600);
    EXPECT_GT(Child<QWidget>(frm, QStringLiteral("DragSelEndPic(1)"))->x(), 0) << "the redraw placed the posts";

    // The double click selects all 1000 samples in place of the dragged range.
    send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, 300);
    EXPECT_EQ(rec.SelFrom, 1);
    EXPECT_EQ(rec.SelTo, 1000);
}

// The keys run against a fake in their own tests; here, that the window takes keys
// typed into its controls and that Esc ends drawing with the draw timer's tick.
TEST_F(EditorWindow, KeysTypedInTheWindowReachItsRecordAndItsMenus)
{
    const int32_t slot = SongWithWindow();
    WaveEditor_Frm* frm = Rec(slot).EditorFrm;
    MonkRecord& rec = Rec(slot);
    // X sets a temporary mode in MouseModeTemp and Esc clears it. The Esc goes to a label, so keys
    // have to reach the window from controls other than the pictures too.
    QTest::keyClick(frm->Wave_Pic(1), Qt::Key_X);
    EXPECT_EQ(rec.MouseModeTemp, MouseZoomClick);
    QTest::keyClick(Child<QLabel>(frm, QStringLiteral("SelectLbl(1)")), Qt::Key_Escape);
    EXPECT_EQ(rec.MouseModeTemp, 0);

    rec.MouseMode = MouseDraw;
    // A minute is far longer than the test takes, so the timer can't fire by itself, and finding
    // it stopped points to Esc.
    frm->DrawBtnEnblTimer()->start(60000);
    QTest::keyClick(frm->Wave_Pic(1), Qt::Key_Escape);
    EXPECT_EQ(rec.MouseMode, MouseSelect);
    EXPECT_FALSE(frm->DrawBtnEnblTimer()->isActive()) << "the tick ran at once and stopped the timer";
}

// The time ruler runs against a fake in its own tests; here, that the window hands
// it the ruler's mouse events.
TEST_F(EditorWindow, AClickOnTheRulerSetsTheWindowsQuickPlayRange)
{
    const bool savedQuick = QuickPlay;
    // Fixed so that the result doesn't depend on the setting found at the start, which is restored
    // before the checks.
    QuickPlay = false;
    const int32_t slot = SongWithWindow();
    WaveEditor_Frm* frm = Rec(slot).EditorFrm;
    MonkRecord& rec = Rec(slot);
    auto* ruler = Child<PicturePane>(frm, QStringLiteral("ScalePic"));
    // The column of sample 300 under the current scale. Press and release at the same place make a
    // range of a single position, so both ends read 300.
    const QPointF at((300.0 - rec.ViewFrom) * rec.XScale, 4);
    QMouseEvent press(QEvent::MouseButtonPress, at, ruler->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(ruler, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, ruler->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(ruler, &release);
    QuickPlay = savedQuick;
    EXPECT_EQ(rec.PlayFrom, 300);
    EXPECT_EQ(rec.PlayTo, 300);
}

// The menu state runs against a fake in its own tests; here, that the window's
// channel toolbar reaches it and the choice lands in the window's record.
TEST_F(EditorWindow, TheChannelToolbarSetsTheWindowsChannelChoice)
{
    const int32_t slot = NewDoc(2);
    LoadSilence(Doc(slot), 100);
    WaveEditor_Frm* frm = OpenWindow(slot);
    MonkRecord& rec = Rec(slot);
    rec.SelBothChan = true;
    auto* bar = Child<QToolBar>(frm, QStringLiteral("MouseToolbar"));
    QAction* right = nullptr;
    // The action is found by its object name. The click then goes to the tool button that the bar
    // made for it, which takes the same path as a user's click.
    for (QAction* a : bar->actions())
        if (a->objectName() == QLatin1String("SelSingle2"))
            right = a;
    ASSERT_NE(right, nullptr);
    QTest::mouseClick(bar->widgetForAction(right), Qt::LeftButton);
    EXPECT_FALSE(rec.SelBothChan);
    EXPECT_EQ(rec.SelChan, 2);
    EXPECT_TRUE(right->isChecked());
}

// The bookmark arcs run against a fake in their own tests; here, that the window's
// redraw draws them and its hover reaches them.
TEST_F(EditorWindow, TheWindowDrawsItsBookmarksAndFindsThemUnderThePointer)
{
    BmVisible = true;
    const int32_t slot = SongWithWindow();
    WaveEditor_Frm* frm = Rec(slot).EditorFrm;
    MonkRecord& rec = Rec(slot);
    // The arc runs from sample 200 to 400, so its middle is at 300. It is appended after the
    // window opened, so the picture needs the redraw below to show it.
    BookmarkRec b;
    b.MarkType = 2;
    b.MarkFrom = 200;
    b.MarkTo = 400;
    b.Height = 50;
    b.Color = 0x0000FF; // red, as 0x00BBGGRR
    rec.Bookmarks.Append(b);
    frm->Refresh_Wave_View();
    const int x = int(std::lround((300.0 - rec.ViewFrom) * rec.XScale));
    // With bookmarks shown, a mono picture has its base one past the last row (235 for 235 rows),
    // so the row above it is the lowest that can be read.
    const int y = int(std::lround(rec.BmBaseY - 1));
    EXPECT_EQ(frm->Wave_Pic(1)->Image().pixel(x, y), qRgb(255, 0, 0));
    frm->BookmarkHover(1, float(x), float(y));
    EXPECT_EQ(rec.Bookmarks.Current, 1);
}

TEST_F(EditorWindow, DropHandsTheFirstFileToTheProgram)
{
    const int32_t slot = NewDoc(2);
    LoadSilence(Doc(slot), 100);
    WaveEditor_Frm* frm = OpenWindow(slot);
    QStringList opened;
    int32_t result = 1;
    // The hook's effect comes back as the drop action: 1 is Qt::CopyAction and 0 is
    // Qt::IgnoreAction. The lambda reads result at each call, so the test can change it between
    // drops.
    EditorHooks::OpenDroppedFile = [&](const QString& path, int32_t& effect) {
        opened << path;
        effect = result;
    };
    // As a drag does it: the drop goes to the widget that accepted the drag's entry.
    auto drop = [&](QWidget* target, QMimeData& data) {
        // A widget that refuses the enter event never gets the drop, so that case ends with
        // IgnoreAction before a drop is sent.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return Qt::IgnoreAction;
        QDropEvent e(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
        return e.dropAction();
    };
    QMimeData files;
    // The space in the name shows that the path arrives decoded from its URL, and the second file
    // that just the first is passed on.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/music/a b.wav")), QUrl::fromLocalFile(QStringLiteral("/music/c.wav"))});
    EXPECT_EQ(drop(frm, files), Qt::CopyAction);
    result = 0;
    EXPECT_EQ(drop(frm->Wave_Pic(2), files), Qt::IgnoreAction);
    drop(frm->Wave_Pic(1), files);
    EXPECT_EQ(opened, QStringList(3, QStringLiteral("/music/a b.wav")));

    QMimeData text;
    text.setText(QStringLiteral("/music/c.wav"));
    EXPECT_EQ(drop(frm, text), Qt::IgnoreAction);
    EXPECT_EQ(drop(frm->Wave_Pic(1), text), Qt::IgnoreAction);
    EXPECT_EQ(opened.size(), 3) << "a drop without a file list is ignored";
}

TEST_F(EditorWindow, CloseAsksBeforeDiscardingChanges)
{
    // None leaves the hook unset, which counts as a save that didn't happen: after Yes the window
    // stays open.
    enum Hook { None = -1, Fails = 0, Works = 1 };
    struct Case {
        const char* what;
        bool dataChanged, bmChanged;
        std::vector<int> answers;
        Hook save, bmSave;
        bool closed;
        QStringList texts;
        int saves, bmSaves;
    };
    // With both parts changed only the audio question comes up, and Yes or No to it closes without
    // a bookmark question or write. The bookmark question is asked when the bookmarks alone have
    // changed.
    const Case cases[] = {
        {"nothing changed", false, false, {}, Works, Works, true, {}, 0, 0},
        {"changed, Cancel", true, false, {vbCancel}, Works, Works, false, {AudioQuestion}, 0, 0},
        {"changed, Yes, saved", true, false, {vbYes}, Works, Works, true, {AudioQuestion}, 1, 0},
        {"changed, Yes, save failed", true, false, {vbYes}, Fails, Works, false, {AudioQuestion}, 1, 0},
        {"changed, Yes, no save available", true, false, {vbYes}, None, Works, false, {AudioQuestion}, 0, 0},
        {"changed with bookmarks, No", true, true, {vbNo}, Works, Works, true, {AudioQuestion}, 0, 0},
        {"changed with bookmarks, Yes", true, true, {vbYes}, Works, Works, true, {AudioQuestion}, 1, 0},
        {"bookmarks, Yes, written", false, true, {vbYes}, Works, Works, true, {BookmarkQuestion}, 0, 1},
        {"bookmarks, Yes, not written", false, true, {vbYes}, Works, Fails, false, {BookmarkQuestion}, 0, 1},
        {"bookmarks, Yes, no writer", false, true, {vbYes}, Works, None, false, {BookmarkQuestion}, 0, 0},
        {"bookmarks, Cancel", false, true, {vbCancel}, Works, Works, false, {BookmarkQuestion}, 0, 0},
        {"bookmarks, No", false, true, {vbNo}, Works, Works, true, {BookmarkQuestion}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonksReset();
        const int32_t other = SongWithWindow();
        const int32_t slot = SongWithWindow();
        // Another document is active when the close begins, so the check inside the save hook
        // shows that closing makes its own document active first.
        ActiveMonkNo = other;
        Doc(slot).DataChanged = c.dataChanged;
        Rec(slot).Bookmarks.Changed = c.bmChanged;
        WaveEditor_Frm* frm = Rec(slot).EditorFrm;
        // Becomes null by itself when the window is destroyed, so it can be asked when the plain
        // pointer is no longer valid.
        QPointer<WaveEditor_Frm> alive(frm);
        // Keeps the store alive after the slot lets go of it; otherwise its released state
        // couldn't be read below.
        std::shared_ptr<FileMemoClass> store = Rec(slot).FileMemo;

        int saves = 0, bmSaves = 0;
        EditorHooks::SaveOnClose = nullptr;
        if (c.save != None)
            EditorHooks::SaveOnClose = [&, ok = c.save == Works](int32_t s) {
                EXPECT_EQ(s, slot);
                EXPECT_EQ(ActiveMonkNo, slot) << "the document saved is the active one";
                ++saves;
                return ok;
            };
        EditorHooks::SaveBookmarksOnClose = nullptr;
        if (c.bmSave != None)
            EditorHooks::SaveBookmarksOnClose = [&, ok = c.bmSave == Works](const QString& side, int32_t s) {
                // The side file's name is the document's path with the extension replaced:
                // song.wav gives song.SvBok.
                EXPECT_EQ(side, QStringLiteral("/music/song.SvBok"));
                EXPECT_EQ(s, slot);
                ++bmSaves;
                return ok;
            };

        ScriptedResponder boxes;
        for (int a : c.answers)
            boxes.answer(a);
        // QWidget::close returns false when the close event is refused, which is what Cancel or a
        // failed save has to cause.
        EXPECT_EQ(frm->close(), c.closed);
        QStringList texts;
        for (const ScriptedResponder::Shown& s : boxes.shown()) {
            texts << s.text;
            EXPECT_EQ(s.style, int(vbYesNoCancel));
            EXPECT_EQ(s.title, QLatin1String(ProgramTitle));
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(saves, c.saves);
        EXPECT_EQ(bmSaves, c.bmSaves);

        // Must come before the checks: until the deferred delete has run, alive still points to
        // the window.
        FlushDeletes();
        if (c.closed) {
            EXPECT_TRUE(Rec(slot).SlotFree);
            EXPECT_EQ(Rec(slot).FileMemo, nullptr);
            EXPECT_EQ(Rec(slot).EditorFrm, nullptr);
            EXPECT_EQ(store->WavWaveINos, 0) << "the store is released";
            EXPECT_TRUE(alive.isNull()) << "the window is destroyed";
        } else {
            EXPECT_FALSE(Rec(slot).SlotFree);
            EXPECT_EQ(Rec(slot).FileMemo, store);
            EXPECT_EQ(Rec(slot).EditorFrm, frm);
            EXPECT_EQ(store->WavWaveINos, 1000);
            EXPECT_EQ(store->WaveL(1000), int16_t(999 * 20));
            EXPECT_EQ(store->DataChanged, c.dataChanged) << "the changes stay";
            EXPECT_EQ(Rec(slot).Bookmarks.Changed, c.bmChanged);
            EXPECT_FALSE(alive.isNull());
            EXPECT_TRUE(frm->isVisible());
        }
    }
}

TEST_F(EditorWindow, ClosingMovesTheActiveDocument)
{
    struct Case {
        const char* what;
        int documents;
        int freedBefore; // 0: none
        int active, close, want;
    };
    // The next lower used slot takes over, or the next higher when there is none below, or 0 when
    // nothing is left. Closing slot 3 while the freed slot 2 is active gives 1. An active document
    // that is still in use stays active when another closes.
    const Case cases[] = {
        {"the active slot 3 of 5", 5, 0, 3, 3, 2},
        {"the active slot 1 with 2 and 3 used", 3, 0, 1, 1, 2},
        {"the only document", 1, 0, 1, 1, 0},
        {"an inactive document", 4, 0, 4, 2, 4},
        {"with the active slot already free", 3, 2, 2, 3, 1},
        {"with no document active", 3, 0, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonksReset();
        // After the reset the slots fill from 1, so a document's number is also its slot.
        for (int n = 0; n < c.documents; ++n)
            SongWithWindow();
        if (c.freedBefore) {
            // Closed before the hooks are installed, so the lists below hold just the close under
            // test.
            Rec(c.freedBefore).EditorFrm->close();
            FlushDeletes();
        }
        std::vector<int32_t> closed, stopped;
        EditorHooks::Closed = [&](int32_t s) {
            closed.push_back(s);
            EXPECT_EQ(ActiveMonkNo, c.want) << "moved before the program hears of it";
        };
        EditorHooks::StopPlaybackOf = [&](int32_t s) { stopped.push_back(s); };
        // Set last, as making and closing windows can move it. In the fifth case it points at the
        // slot just freed.
        ActiveMonkNo = c.active;
        EXPECT_TRUE(Rec(c.close).EditorFrm->close());
        EXPECT_EQ(ActiveMonkNo, c.want);
        EXPECT_EQ(closed, std::vector<int32_t>{c.close});
        EXPECT_EQ(stopped, std::vector<int32_t>{c.close});
        EXPECT_EQ(Rec(c.close).FileName, QStringLiteral("song.wav")) << "other fields stay until the slot is reused";
        // Both hooks refer to variables of this pass, so they are removed before those go out of
        // scope.
        EditorHooks::Closed = nullptr;
        EditorHooks::StopPlaybackOf = nullptr;
    }
}

} // namespace
