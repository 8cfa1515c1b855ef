// The main window's menus and buttons fitted to a document window's document, the
// draw-button timer and the window's channel toolbar, on a fake document view.

#include "editor_window/MenuToolbarState.h"
#include "editor_window/StatusPanel.h"
#include "platform/ServicesOverride.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/GuideMessages.h"
#include "shell/MotherFrm.h"
#include "shell/PictureButton.h"
#include "shell/ShellServices.h"

#include "../support/ScriptedMainHost.h"
#include "FakeDocumentView.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Puts itself in place as the shell's status line and collects the texts sent to it. The services
// member is initialised before the constructor body runs, so it can be used there although it is
// declared last.
class StatusLine : public StatusLineView {
public:
    StatusLine() { services->statusLine = this; }
    void SetStatusGuideText(const QString& text) override { texts << text; }
    QStringList texts;

private:
    ServicesOverride<ShellServices> services{shell::Services()};
};

// The window's side of the menu state: the status panel with its channel toolbar,
// the draw timer at the window's interval, and the channel step reaching the menu
// state. Counts the full redraws.
class MenuView : public WindowLikeView {
public:
    MenuView()
    {
        // The draw timer is later started without an interval of its own, so it ticks every 500 ms
        // as set here.
        ui.drawBtnEnblTimer->setInterval(500);
        panel.Build(640);
        menu.Build();
    }
    // Passes the step on to the menu state after the fake has done its own part. Without this,
    // code that asks for the step through the view's interface would not change the menus or the
    // channel buttons.
    void MainMenuSetForSelSingleOrBothChan() override
    {
        WindowLikeView::MainMenuSetForSelSingleOrBothChan();
        menu.MainMenuSetForSelSingleOrBothChan();
    }
    // Counts since the view was made, so a test takes the number before an action and compares the
    // difference.
    int redraws() const { return Count("redraw"); }

    // Both helpers are handed this view and its ui, which belong to the base class and so exist
    // before these members are built.
    StatusPanel panel{*this, ui};
    MenuToolbarState menu{*this, ui};
};

// One main window serves the whole test, while Doc can add several document views to it. The menus
// and picture buttons belong to the main window and are shared, so they show whichever view was
// fitted last; the channel toolbar is found inside each view's own window. That is why tests call
// a fitting method on a view before they look at the shared items.
class MenuState : public ::testing::Test {
protected:
    void SetUp() override
    {
        mother_ = std::make_unique<MotherFrm>();
        mother_->PlacementScreen = [] { return QRect(0, 0, 1280, 800); };
        mother_->Engine()->ScreenRect = [] { return QRect(0, 0, 1280, 800); };
        mother_->Engine()->CursorPos = [] { return QPoint(200, 200); };
        // Load comes after the three replacements above, so that what it places and sizes already
        // uses the fixed screen and pointer.
        mother_->Load();
    }

    // The views go before the main window whose menus they fit. Resetting mother_ here also
    // destroys it while mainHost_ still exists; member order alone would destroy mainHost_ first.
    void TearDown() override
    {
        views_.clear();
        mother_.reset();
    }

    // A missing item is reported by name, but the null pointer is still returned, so the caller's
    // next use of it ends the test program right after that message.
    QAction* Item(const QString& name) const
    {
        QAction* a = mother_->MenuAction(name);
        EXPECT_NE(a, nullptr) << name.toStdString();
        return a;
    }
    // Builds the name of a menu array's element: Draw_Mnu with index 1 becomes "Draw_Mnu(1)". The
    // default of -1 means a single item whose name has no index.
    QAction* Item(const char* name, int index = -1) const
    {
        return Item(index < 0 ? QLatin1String(name) : QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index));
    }
    bool ButtonOn(const char* array, int index) const
    {
        return mother_->Button(QLatin1String(array), index)->isEnabled();
    }

    static QToolBar* Bar(MenuView* frm) { return frm->window.findChild<QToolBar*>(QStringLiteral("MouseToolbar")); }
    // Finds a button by its object name, which is the key the click handler also receives. An
    // unknown key gives null.
    static QAction* ChannelButton(MenuView* frm, const char* key)
    {
        for (QAction* a : Bar(frm)->actions())
            if (a->objectName() == QLatin1String(key))
                return a;
        return nullptr;
    }
    // "SelBoth SelSingle1 SelSingle2" pressed as 1, not as 0, e.g. "100".
    static std::string Pressed(MenuView* frm)
    {
        std::string s;
        for (const char* k : {"SelBoth", "SelSingle1", "SelSingle2"})
            s += ChannelButton(frm, k)->isChecked() ? '1' : '0';
        return s;
    }

    // A document of 1000 samples of silence in the given format, both channels
    // selected, shown whole.
    MenuView* Doc(int32_t channels, int32_t bits, int32_t rate)
    {
        // The vector owns the views through pointers, so a MenuView returned earlier stays valid
        // when a later call makes the vector grow.
        auto& v = views_.emplace_back(std::make_unique<MenuView>());
        // Second-channel samples are supplied for exactly two channels. The format fields are then
        // written by hand, so a case can claim 3 channels or 24 bits whatever the sample data
        // holds.
        FileMemoClass& doc = v->Load(Samples(1000), channels == 2 ? Samples(1000) : Samples{}, rate);
        doc.WavFmtChannel = channels;
        doc.WavFmtBits = bits;
        v->record.SelBothChan = true;
        v->record.ViewWholeFile = true;
        v->window.show();
        v->Refresh_Wave_View();
        return v.get();
    }

    std::unique_ptr<MotherFrm> mother_;
    ScriptedMainHost mainHost_;

private:
    std::vector<std::unique_ptr<MenuView>> views_;
};

TEST_F(MenuState, FormatItemsFollowTheDocumentAndItem9KeepsTheLastUnusualRate)
{
    // The rate items map by index, such as 0 for 11025 and 2 for 44100; a rate that has no item of
    // its own goes to item 9. So 20000 shows item 9 as "20000 Hz", the 22050 that follows hides it
    // but leaves its text and tag, and 7 overwrites both. Three channels still check the mono
    // item, as anything but two does here, and 24 bits checks neither bit item.
    struct Case {
        int32_t channels, bits, rate;
        bool mono, stereo, bit8, bit16;
        int checkedRate; // the one checked rate item
        bool customVisible;
        const char* customCaption;
        const char* customTag;
    };
    // Run in order: item 9 keeps the caption and tag of the last unusual rate.
    const Case cases[] = {
        {1, 16, 44100, true, false, false, true, 2, false, "Custom Hz", ""},
        {2, 8, 20000, false, true, true, false, 9, true, "20000 Hz", "20000"},
        {1, 16, 22050, true, false, false, true, 1, false, "20000 Hz", "20000"},
        {2, 24, 48000, false, true, false, false, 8, false, "20000 Hz", "20000"},
        {1, 8, 7, true, false, true, false, 9, true, "7 Hz", "7"},
        {2, 16, 8000, false, true, false, true, 3, false, "7 Hz", "7"},
        {3, 16, 11025, true, false, false, true, 0, false, "7 Hz", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " ch " + std::to_string(c.rate) + " Hz");
        MenuView* frm = Doc(c.channels, c.bits, c.rate);
        frm->menu.MainMenuSetAllForThisWindow();
        EXPECT_EQ(Item("Format_Channel_Mono_Menu")->isChecked(), c.mono);
        EXPECT_EQ(Item("Format_Channel_Stereo_Menu")->isChecked(), c.stereo);
        EXPECT_EQ(Item("Format_Bit_Menu", 0)->isChecked(), c.bit8);
        EXPECT_EQ(Item("Format_Bit_Menu", 1)->isChecked(), c.bit16);
        // All ten items are looked at, so a check mark left over from the previous case is caught.
        for (int i = 0; i <= 9; ++i)
            EXPECT_EQ(Item("Format_FrQ_Menu", i)->isChecked(), i == c.checkedRate) << "item " << i;
        QAction* custom = Item("Format_FrQ_Menu", 9);
        EXPECT_EQ(custom->isVisible(), c.customVisible);
        EXPECT_EQ(custom->text().toStdString(), c.customCaption);
        EXPECT_EQ(custom->data().toString().toStdString(), c.customTag);
        EXPECT_EQ(Item("Format_FrQ_Menu", 10)->text(), QStringLiteral("Other Hz"));
        EXPECT_TRUE(Item("Format_FrQ_Menu", 10)->isVisible());
    }
}

TEST_F(MenuState, ChannelItemsOfTheTransformMenuNeedStereo)
{
    MenuView* monoFrm = Doc(1, 16, 44100);
    MenuView* stereoFrm = Doc(2, 16, 44100);
    // Until their commands are installed the items stay grey, stereo or not.
    stereoFrm->menu.MainMenuSetForFormat();
    // At this point a stereo document was just fitted, so the grey state comes from the missing
    // installation and not from the format.
    EXPECT_FALSE(Item("Interchange_Mnu")->isEnabled());
    EXPECT_FALSE(Item("ChannelMixMnu")->isEnabled());
    MotherFrm::MarkCommandInstalled(Item("Interchange_Mnu"));
    MotherFrm::MarkCommandInstalled(Item("ChannelMixMnu"));
    // Stereo, mono and stereo again shows that fitting works in both directions, and that greying
    // an item for mono does not lose its installed mark.
    for (auto [frm, on] : {std::pair{stereoFrm, true}, std::pair{monoFrm, false}, std::pair{stereoFrm, true}}) {
        frm->menu.MainMenuSetForFormat();
        EXPECT_EQ(Item("Interchange_Mnu")->isEnabled(), on);
        EXPECT_EQ(Item("ChannelMixMnu")->isEnabled(), on);
        EXPECT_EQ(ButtonOn("TransBtnPic", 4), on);
    }
}

TEST_F(MenuState, ChannelChoiceShowsOnTheButtonsAndTheSelectMenu)
{
    // With both set, SelBoth is pressed whatever the channel number. Otherwise 1 presses
    // SelSingle1 and the other values tried, 2 and 0, press SelSingle2. Mono greys the buttons but
    // they still show the record, as "010" in the last case. SelectOther needs stereo and a single
    // channel; SelectBoth needs just stereo.
    struct Case {
        const char* what;
        int32_t channels;
        bool both;
        int16_t chan;
        bool buttonsEnabled;
        const char* pressed;
        bool bothChecked, bothEnabled, otherEnabled;
    };
    const Case cases[] = {
        {"mono, both", 1, true, 1, false, "100", true, false, false},
        {"stereo, both", 2, true, 1, true, "100", true, true, false},
        {"stereo, left", 2, false, 1, true, "010", false, true, true},
        {"stereo, right", 2, false, 2, true, "001", false, true, true},
        {"stereo, channel unset", 2, false, 0, true, "001", false, true, true},
        {"mono, one channel", 1, false, 1, false, "010", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuView* frm = Doc(c.channels, 16, 44100);
        frm->record.SelBothChan = c.both;
        frm->record.SelChan = c.chan;
        frm->menu.MainMenuSetAllForThisWindow();
        for (const char* k : {"SelBoth", "SelSingle1", "SelSingle2"})
            EXPECT_EQ(ChannelButton(frm, k)->isEnabled(), c.buttonsEnabled) << k;
        EXPECT_EQ(Pressed(frm), c.pressed);
        EXPECT_EQ(Item("SelectBoth_Mnu")->isChecked(), c.bothChecked);
        EXPECT_EQ(Item("SelectBoth_Mnu")->isEnabled(), c.bothEnabled);
        EXPECT_EQ(Item("SelectOther_Mnu")->isEnabled(), c.otherEnabled);
    }
}

TEST_F(MenuState, DrawItemsAndButtonsFollowTheMouseMode)
{
    MenuView* frm = Doc(1, 16, 44100);
    // Of the modes tried, 7 is the one that means drawing. It comes twice so that the items are
    // switched on, off and on again from different earlier states.
    for (int32_t mode : {7, 0, 2, 7, 8}) {
        SCOPED_TRACE(mode);
        frm->record.MouseMode = mode;
        frm->menu.MainMenuSetAllForThisWindow();
        const bool drawing = mode == 7;
        EXPECT_EQ(Item("Draw_Mnu", 1)->isEnabled(), !drawing);
        EXPECT_EQ(Item("Draw_Mnu", 2)->isEnabled(), drawing);
        EXPECT_EQ(ButtonOn("GenerateBtnPic", 0), !drawing);
        EXPECT_EQ(ButtonOn("GenerateBtnPic", 1), drawing);
    }
}

TEST_F(MenuState, ReplayButtonsNeedAPlayRangeAndAPlaySide)
{
    // From and to both 0 mean that no range was set yet, while 300 to 300 is a valid point to
    // replay. A range alone is not enough: something must also be installed to play it.
    struct Case {
        const char* what;
        int32_t playFrom, playTo;
        bool plays;
        bool enabled;
    };
    const Case cases[] = {
        {"new document, plays", 0, 0, true, false},
        {"range, plays", 10, 500, true, true},
        {"point, plays", 300, 300, true, true},
        {"range, no play side", 10, 500, false, false},
        {"no range, no play side", 0, 0, false, false},
    };
    // One view is used for all the cases, so the buttons must also turn off again after having
    // been on.
    MenuView* frm = Doc(2, 16, 44100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty function stands for having no play side. The hook is shared by the whole
        // program, not kept per view, so each case sets it anew.
        MainHooks::PlayControl = c.plays ? std::function<void(int32_t, int32_t)>([](int32_t, int32_t) {}) : nullptr;
        frm->record.PlayFrom = c.playFrom;
        frm->record.PlayTo = c.playTo;
        frm->menu.MainMenuSetAllForThisWindow();
        for (int i = 2; i <= 6; ++i)
            EXPECT_EQ(ButtonOn("PlayBtnPic", i), c.enabled) << "PlayBtnPic(" << i << ")";
    }
}

TEST_F(MenuState, ReplayButtonsKeepTheirLookWhileSomethingPlays)
{
    MainHooks::PlayControl = [](int32_t, int32_t) {};
    MenuView* playingFrm = Doc(2, 16, 44100);
    MenuView* freshFrm = Doc(2, 16, 44100);
    playingFrm->record.PlayFrom = 1;
    playingFrm->record.PlayTo = 500;
    playingFrm->menu.MainMenuSetAllForThisWindow();
    auto* timer = mother_->findChild<QTimer*>(QStringLiteral("PlayPosTimer"));
    ASSERT_NE(timer, nullptr);
    // The running timer is what marks playback as going on. With a minute's interval it will not
    // tick during the test.
    timer->start(60000);

    // Activating a document that never played must not take Stop away.
    freshFrm->menu.MainMenuSetAllForThisWindow();
    for (int i = 2; i <= 6; ++i)
        EXPECT_TRUE(ButtonOn("PlayBtnPic", i)) << "PlayBtnPic(" << i << ")";

    // Once the timer stands still, the same call on the same unplayed document greys the buttons,
    // so the running timer alone had kept them.
    timer->stop();
    freshFrm->menu.MainMenuSetAllForThisWindow();
    for (int i = 2; i <= 6; ++i)
        EXPECT_FALSE(ButtonOn("PlayBtnPic", i)) << "PlayBtnPic(" << i << ")";
}

TEST_F(MenuState, DrawTimerRestoresTheDrawMenuOnceDrawingHasEnded)
{
    MenuView* frm = Doc(1, 16, 44100);
    // The mode is set before the menu step, since that step reads it to decide which of the two
    // draw items to grey.
    frm->record.MouseMode = 7;
    frm->menu.MainMenuSetForDraw();
    frm->ui.drawBtnEnblTimer->start();

    // Still drawing: the tick changes nothing.
    frm->menu.DrawBtnEnblTimer_Timer();
    EXPECT_TRUE(frm->ui.drawBtnEnblTimer->isActive());
    EXPECT_FALSE(Item("Draw_Mnu", 1)->isEnabled());

    // Left some other way (as a Select command would); the running timer notices.
    frm->record.MouseMode = 0;
    // Changing the record does not change the menu by itself; the item stays grey until a tick
    // compares the two.
    EXPECT_FALSE(Item("Draw_Mnu", 1)->isEnabled());
    // Runs the event loop until the timer has stopped itself. The tick is due within 500 ms, and
    // the long limit is there for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(!frm->ui.drawBtnEnblTimer->isActive(), 10000);
    EXPECT_TRUE(Item("Draw_Mnu", 1)->isEnabled());
    EXPECT_FALSE(Item("Draw_Mnu", 2)->isEnabled());
    EXPECT_TRUE(ButtonOn("GenerateBtnPic", 0));
    EXPECT_FALSE(ButtonOn("GenerateBtnPic", 1));

    // Run at once (as Esc does) it restores the menu without waiting.
    frm->record.MouseMode = 7;
    frm->menu.MainMenuSetForDraw();
    frm->ui.drawBtnEnblTimer->start();
    frm->record.MouseMode = 0;
    frm->menu.DrawBtnEnblTimer_Timer();
    EXPECT_FALSE(frm->ui.drawBtnEnblTimer->isActive());
    EXPECT_TRUE(Item("Draw_Mnu", 1)->isEnabled());
}

TEST_F(MenuState, ChannelButtonClickSetsTheChoiceRefitsAndRedraws)
{
    // The first group is the state before the click, the second the state after it. SelSingle1 and
    // SelSingle2 clear the both flag and set the channel, while SelBoth sets the flag and keeps
    // the channel number, so 2 is still 2 after the fourth case.
    struct Case {
        bool both;
        int16_t chan;
        const char* key;
        bool wantBoth;
        int16_t wantChan;
        const char* pressed;
    };
    const Case cases[] = {
        {true, 1, "SelSingle2", false, 2, "001"},
        {false, 2, "SelSingle1", false, 1, "010"},
        {false, 1, "SelBoth", true, 1, "100"},
        {true, 2, "SelBoth", true, 2, "100"},       // already pressed: still refits and redraws
        {false, 1, "SelSingle1", false, 1, "010"}, // the same
    };
    MenuView* frm = Doc(2, 16, 44100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        MonkRecord& rec = frm->record;
        rec.SelBothChan = c.both;
        rec.SelChan = c.chan;
        rec.SelFrom = 100;
        rec.SelTo = 200;
        frm->menu.MainMenuSetAllForThisWindow();
        // Taken after the menus are fitted, so the difference below belongs to the click.
        const int redraws = frm->redraws();

        // The click goes to the tool button widget, so the toolbar's own connection to the handler
        // is tested too.
        QTest::mouseClick(Bar(frm)->widgetForAction(ChannelButton(frm, c.key)), Qt::LeftButton);

        EXPECT_EQ(rec.SelBothChan, c.wantBoth);
        EXPECT_EQ(rec.SelChan, c.wantChan);
        EXPECT_EQ(rec.SelFrom, 100);
        EXPECT_EQ(rec.SelTo, 200);
        // For a button that was already down, this also shows that clicking it again does not
        // release it.
        EXPECT_EQ(Pressed(frm), c.pressed);
        EXPECT_EQ(Item("SelectBoth_Mnu")->isChecked(), c.wantBoth);
        EXPECT_EQ(Item("SelectOther_Mnu")->isEnabled(), !c.wantBoth);
        EXPECT_EQ(frm->redraws(), redraws + 1);
    }

    // A key that belongs to no button must be ignored: there is no redraw, and the record keeps
    // what the last case left, one channel with number 1.
    const int redraws = frm->redraws();
    frm->menu.MouseToolbar_ButtonClick(QStringLiteral("SelSingle3"));
    EXPECT_EQ(frm->redraws(), redraws);
    EXPECT_FALSE(frm->record.SelBothChan);
    EXPECT_EQ(frm->record.SelChan, 1);
}

TEST_F(MenuState, ChannelButtonsHaveTheirOwnPictures)
{
    MenuView* frm = Doc(2, 16, 44100);
    QList<QImage> pictures;
    for (const char* k : {"SelBoth", "SelSingle1", "SelSingle2"}) {
        QAction* a = ChannelButton(frm, k);
        EXPECT_TRUE(a->isCheckable()) << k;
        // Stops the test at once, so the comparisons below can rely on having three pictures in
        // the list.
        ASSERT_FALSE(a->icon().isNull()) << k;
        // The icons are drawn at one common size and compared as images, because separate icon
        // objects could still hold the same picture.
        pictures << a->icon().pixmap(20, 16).toImage();
    }
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[1], pictures[2]);
    EXPECT_NE(pictures[0], pictures[2]);
}

TEST_F(MenuState, PointerOverAChannelButtonPutsItsHintOnTheStatusLine)
{
    StatusLine status;
    MenuView* frm = Doc(2, 16, 44100);
    const char* hints[] = {"Click/ON this to select both channels.", "Click/ON this to select Left channel only.",
                           "Click/ON this to select Right channel only."};
    const char* keys[] = {"SelBoth", "SelSingle1", "SelSingle2"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(keys[i]);
        QWidget* button = Bar(frm)->widgetForAction(ChannelButton(frm, keys[i]));
        const QRect g = button->geometry();
        // The first, middle and last pixel of the button, in the toolbar's coordinates, check that
        // its edges belong to it. Adding the width and taking off 1 gives the last pixel inside.
        for (int x : {g.left(), g.center().x(), g.left() + g.width() - 1}) {
            status.texts.clear();
            frm->menu.MouseToolbar_MouseMove(float(x));
            // Compared as a list of one, so a hint sent twice would fail too.
            EXPECT_EQ(status.texts, QStringList{QLatin1String(hints[i])}) << "x " << x;
        }
        // A real pointer move over the button, in the button's own pixels.
        status.texts.clear();
        // The position is 2, 2 within the button, while the handler above expects toolbar
        // coordinates. Getting the right hint for the second and third buttons therefore shows
        // that the button's own offset was added.
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers the event before it returns, so the text can be checked on the next
        // line.
        QApplication::sendEvent(button, &move);
        EXPECT_EQ(status.texts, QStringList{QLatin1String(hints[i])});
    }
    // Outside every button the status line is left as it is.
    QWidget* last = Bar(frm)->widgetForAction(ChannelButton(frm, "SelSingle2"));
    status.texts.clear();
    // One point lies 3 pixels beyond the last button's right edge and the next one lies left of
    // the toolbar; neither may send a text, not even an empty one.
    frm->menu.MouseToolbar_MouseMove(float(last->x() + last->width() + 3));
    frm->menu.MouseToolbar_MouseMove(-1);
    EXPECT_TRUE(status.texts.isEmpty());
}

} // namespace
