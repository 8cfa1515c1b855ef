// The equaliser window offscreen: stored lists read with their bad inputs, written
// after OK only, the pop-up menu's curves, the band count box and its spin bar, the
// mouse rules on both pictures, and the preview it collects from the selection.

#include "../editing/ClipboardFixture.h"
#include "platform/ServicesOverride.h"
#include "shell/ShellServices.h"

#include "audio_io/PlayControlState.h"
#include "effects/BandEngine.h"
#include "effects/equalizer/EqlizFrm.h"
#include "play_control/PlayControl.h"
#include "shell/GuideMessages.h"
#include "storage/STD1.h"

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace {

// Builds equaliser windows over a BandEngine and works them by calling their handlers or clicking
// their buttons, without a modal loop. The fixture first writes a list into the [Effects]
// settings, then Window() makes the dialog and sets its mode, so the list must be stored before
// the window exists. What the window hands back is read from the engine, from the settings, or
// from the shared playback globals, which is why those globals are cleared around each test. Mouse
// positions are worked out by XOf and YOf from the window's own geometry instead of being fixed
// pixel numbers.
class EqlizFrmTest : public ClipboardTest {
protected:
    // The engine the windows fill, as the command owns one.
    BandEngine engine;
    // An alias, not a copy: a window writes through its engine reference and the tests see the
    // result here. It is declared after engine because it binds to a member of it.
    EqGainsRecord& EqGains = engine.Gains;

    // The playback buffers and the driver state are globals that outlive a test, so they start
    // from nothing and 0. Both modes get an eight-band list, which a window reads when Window() is
    // called without a list of its own or is built by hand.
    void SetUp() override
    {
        ClipboardTest::SetUp();
        PlayBuffL.reset();
        PlayBuffR.reset();
        SoundDriverState = 0;
        Store(0, "8,7,7,7,7,7,7,7,7,");
        Store(1, "8,0,0,0,1,1,0,0,1");
    }
    void TearDown() override
    {
        PlayBuffL.reset();
        PlayBuffR.reset();
        ClipboardTest::TearDown();
    }

    // The assertion returns from this helper alone. A failed write is reported, but the calling
    // test goes on with whatever the settings held before.
    static void Store(int mode, const char* text)
    {
        ASSERT_TRUE(SettingWrite(q("Effects"), mode == 0 ? q("Equalizer") : q("EqBandStop"), q(text)));
    }
    static QString Stored(int mode)
    {
        return SettingRead(q("Effects"), mode == 0 ? q("Equalizer") : q("EqBandStop"), q("missing"));
    }

    // A window in mode with the given stored list.
    std::unique_ptr<EqlizFrm> Window(int mode, const char* stored = nullptr)
    {
        if (stored)
            Store(mode, stored);
        auto f = std::make_unique<EqlizFrm>(engine, window.get(), window.get());
        f->SetWorkingMode(mode);
        return f;
    }

    // x in the middle of band b; y of step s on the equaliser picture.
    static int XOf(const EqlizFrm& f, int b) { return int((b - 0.5) * f.ColumnWidth()); }
    // Inverse of StepAt. The height plus one is divided into 103 units and step s lies 51 - s
    // units from the top. With a picture 205 high a unit is 2 pixels, so step 50 is at y 2, step 0
    // at 102 and step -50 at 202.
    static int YOf(const EqlizFrm& f, int s)
    {
        return int(std::lround((51.0 - s) * (f.EqalizPic->Image.height() + 1) / 103.0));
    }
};

// Calls the parser directly, with no window or settings. The first field fixes the length of
// Values whatever follows it: "2,1,2,3,4" drops two values and "5,9" gains four zeros. A refused
// count becomes 8, but the values after it are still used, so "101,1" gives 1 and seven zeros.
TEST(BandSettingsParseTest, StoredListsAreReadWithTheirBadInputReplaced)
{
    const struct {
        const char* stored;
        int mode;
        int32_t count;
        std::vector<int32_t> values;
    } cases[] = {
        {"8,7,7,7,7,7,7,7,7,", 0, 8, {7, 7, 7, 7, 7, 7, 7, 7}},
        {"3,-2,0,12", 0, 3, {-2, 0, 12}},
        {"3,60,-51,7", 0, 3, {50, -50, 7}},            // steps clamped
        {"4,2.5,3.5,-2.5,x", 0, 4, {2, 4, -2, 0}},      // half to even, non-numbers 0
        {"2,1,2,3,4", 0, 2, {1, 2}},                    // cut to the count
        {"5,9", 0, 5, {9, 0, 0, 0, 0}},                 // padded with 0
        {"1,5,5", 0, 8, {5, 5, 0, 0, 0, 0, 0, 0}},      // count below 2
        {"101,1", 0, 8, {1, 0, 0, 0, 0, 0, 0, 0}},      // count above 100
        {"abc", 0, 8, std::vector<int32_t>(8, 0)},
        {" 2.5 ,3,4", 0, 2, {3, 4}},                    // count rounded half to even
        {"60", 0, 60, std::vector<int32_t>(60, 0)},     // the stored limit is 100, not 50
        {"8,0,0,0,1,1,0,0,1", 1, 8, {0, 0, 0, 1, 1, 0, 0, 1}},
        {"4,1,2,1.0,-1", 1, 4, {1, 0, 1, 0}},           // only the value 1 stops
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const BandSettingsList s = BandSettingsParse(q(c.stored), c.mode);
        EXPECT_EQ(s.Count, c.count);
        EXPECT_EQ(s.Values, c.values);
    }
}

TEST_F(EqlizFrmTest, ModesLoadTheirOwnListAndShowTheirOwnPicture)
{
    auto eq = Window(0, "3,60,-2,7");
    EXPECT_EQ(eq->windowTitle(), q(" Equalizer"));
    EXPECT_FALSE(eq->EqalizPic->isHidden());
    EXPECT_TRUE(eq->BandPassPic->isHidden());
    EXPECT_TRUE(eq->BndPasLbl->isHidden());
    EXPECT_EQ(eq->NoofBand_Txt->text(), q("3"));
    EXPECT_EQ(eq->Steps, (std::vector<int32_t>{50, -2, 7}));
    // The edges are spaced by ratio, not by difference: with three bands the middle one is the
    // square root of 20 x 20000, about 632.5, held as 632.
    EXPECT_EQ(eq->Edges, (std::vector<int32_t>{20, 632, 20000}));
    EXPECT_TRUE(eq->ToolTipTimer->isActive());

    auto bp = Window(1, "4,1,0,0,1");
    EXPECT_EQ(bp->windowTitle(), q(" Band Pass Filter"));
    EXPECT_TRUE(bp->EqalizPic->isHidden());
    EXPECT_FALSE(bp->BandPassPic->isHidden());
    EXPECT_TRUE(bp->DisplayLbl[1]->font().bold());
    EXPECT_EQ(bp->Stops, (std::vector<bool>{true, false, false, true}));
    // In band filter mode the stored list goes to Stops, while Steps still gets one entry per
    // band, all 0.
    EXPECT_EQ(bp->Steps, (std::vector<int32_t>(4, 0)));
    // Stopped columns are cross-hatched: black pixels inside their column, none in a passed one.
    auto blackIn = [&](int band) {
        const QImage& img = bp->BandPassPic->Image;
        // Starts two pixels inside the column so that the line between two columns is not counted
        // as hatching. The sampled patch is 20 wide and 38 high, so more than 20 black pixels out
        // of 760 mean a hatched column.
        const int x0 = int(std::lround(bp->ColumnWidth() * (band - 1))) + 2;
        int n = 0;
        for (int y = 2; y < 40; ++y)
            for (int x = x0; x < x0 + 20; ++x)
                n += (img.pixel(x, y) & 0xFFFFFF) == 0;
        return n;
    };
    EXPECT_GT(blackIn(1), 20);
    EXPECT_EQ(blackIn(2), 0);
}

TEST_F(EqlizFrmTest, LabelsReadTheEdgesUpwardsOnAlternatingBackgrounds)
{
    auto f = Window(0, "8,7,7,7,7,7,7,7,7");
    EXPECT_EQ(f->Edges.back(), 20000);
    EXPECT_EQ(f->Edges.front(), 20);
    ASSERT_GE(f->TxtBkPic.size(), 9u);
    for (int i = 1; i <= 8; ++i) {
        SCOPED_TRACE(i);
        const QImage& l = f->TxtBkPic[size_t(i)];
        EXPECT_GT(l.height(), l.width()); // upright
        EXPECT_EQ(l.pixel(0, 0) & 0xFFFFFF, i % 2 ? 0xFFFFFFu : 0xE0E0E0u);
        int blue = 0;
        // Counts text pixels by range instead of one exact colour, so smoothed letter edges still
        // count. Both backgrounds are far above the red limit of 64, at 255 and 224, and cannot be
        // counted by mistake.
        for (int y = 0; y < l.height(); ++y)
            for (int x = 0; x < l.width(); ++x)
                blue += qBlue(l.pixel(x, y)) > 128 && qRed(l.pixel(x, y)) < 64;
        EXPECT_GT(blue, 10);
    }
}

// OK stores the list as the window holds it, so the 60 that was clamped on loading is written back
// as 50, while Cancel leaves the 60 in the settings. For the band filter the two outputs differ:
// the engine gets -50 for a stopped band and 7 for a passed one, but the settings keep the 1 and 0
// form.
TEST_F(EqlizFrmTest, OkWritesTheModesListAndCancelWritesNothing)
{
    const struct {
        int mode;
        const char* stored;
        bool ok;
        std::vector<int32_t> gains; // EqGains after the window; empty: Count 0
        const char* written;
    } cases[] = {
        {0, "3,60,-2,7", true, {50, -2, 7}, "3,50,-2,7"},
        {1, "4,1,0,0,1", true, {-50, 7, 7, -50}, "4,1,0,0,1"},
        {0, "3,60,-2,7", false, {}, "3,60,-2,7"},
        {1, "4,1,0,0,1", false, {}, "4,1,0,0,1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + (c.ok ? " OK" : " Cancel"));
        // A count no case expects, so that the 0 after Cancel is known to have been written by the
        // window.
        EqGains.Count = 99;
        auto f = Window(c.mode, c.stored);
        f->show();
        (c.ok ? f->OK_Btn : f->Cancel_Btn)->click();
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(f->result(), c.ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(EqGains.Count, int32_t(c.gains.size()));
        if (c.ok) {
            EXPECT_EQ(EqGains.Bands, c.gains);
        }
        EXPECT_EQ(Stored(c.mode), q(c.written));
    }
}

TEST_F(EqlizFrmTest, TwoWindowsOpenAtOnceFillOnlyTheirOwnEngines)
{
    BandEngine other;
    // Seeded with values neither window would produce. They must survive the other window's OK,
    // and the count must drop to 0 when this engine's own window is cancelled.
    other.Gains = {{1, 2}, 2};
    auto eq = Window(0, "3,10,20,30");
    auto bp = std::make_unique<EqlizFrm>(other, window.get(), window.get());
    bp->SetWorkingMode(1);
    eq->show();
    bp->show();
    eq->OK_Btn->click();
    EXPECT_EQ(engine.Gains.Bands, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(other.Gains.Bands, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(other.Gains.Count, 2);
    bp->Cancel_Btn->click();
    EXPECT_EQ(other.Gains.Count, 0);
    EXPECT_EQ(engine.Gains.Count, 3);
    EXPECT_EQ(&eq->Gains(), &engine.Gains);
}

// The V and A curves are two straight runs that share the middle band. With 8 bands the first run
// covers bands 1 to 4 in thirds of 100, giving 50, 17, -17, -50, and the second goes from band 4
// to 8 in steps of 25. The expected middles fit (count + 1) / 2 rounded half to even: 4.5 gives 4,
// 5.5 gives 6 and 1.5 gives 2.
TEST_F(EqlizFrmTest, PopUpMenuSetsTheCurves)
{
    const struct {
        const char* what;
        const char* stored;
        int item; // 1..4 Set From, 5 All 100%, 6 Reverse, 7 Invert
        std::vector<int32_t> steps;
    } cases[] = {
        {"V, 8 bands: middle 4 written twice", "8", 1, {50, 17, -17, -50, -25, 0, 25, 50}},
        {"A, 8 bands", "8", 2, {-50, -17, 17, 50, 25, 0, -25, -50}},
        {"V, 2 bands", "2", 1, {50, -50}},
        {"A, 2 bands", "2", 2, {-50, 50}},
        {"V, 10 bands: middle 6", "10", 1, {50, 30, 10, -10, -30, -50, -25, 0, 25, 50}},
        {"increasing, 5 bands", "5", 3, {-50, -25, 0, 25, 50}},
        {"decreasing, 5 bands", "5", 4, {50, 25, 0, -25, -50}},
        {"all 100%", "3,1,2,3", 5, {7, 7, 7}},
        {"reverse", "4,1,2,3,-4", 6, {-4, 3, 2, 1}},
        {"invert", "3,-50,0,9", 7, {50, 0, -9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = Window(0, c.stored);
        // The first right click builds the Set From items and hides "[none]".
        f->PictureMouseDown(Qt::RightButton, 5, 5);
        f->EqalizPopUpMnu->hide();
        ASSERT_NE(f->EqalizSetFromMnu[4], nullptr);
        EXPECT_FALSE(f->EqalizSetFromMnu[0]->isVisible());
        EXPECT_EQ(f->EqalizSetFromMnu[1]->text(), q("\"V\" - Middle"));
        EXPECT_EQ(f->EqalizSetFromMnu[2]->text(), q("\"A\" - Middle"));
        EXPECT_EQ(f->EqalizSetFromMnu[3]->text(), q("Increasing Straight"));
        EXPECT_EQ(f->EqalizSetFromMnu[4]->text(), q("Decreasing Straight"));
        QAction* a = c.item <= 4 ? f->EqalizSetFromMnu[size_t(c.item)]
                     : c.item == 5 ? f->EqalizAllZeroMnu
                     : c.item == 6 ? f->EqalizReverseMnu
                                   : f->EqalizInvertMnu;
        a->trigger();
        EXPECT_EQ(f->Steps, c.steps);
    }
    // A second right click adds no more items.
    auto f = Window(0, "4");
    f->PictureMouseDown(Qt::RightButton, 5, 5);
    f->PictureMouseDown(Qt::RightButton, 5, 5);
    f->EqalizPopUpMnu->hide();
    // Five actions are the hidden "[none]" and the four curves. Building them again on the second
    // click would give more.
    EXPECT_EQ(f->EqalizSetFromSub->actions().size(), 5);
}

// A typed count is taken between 2 and 50, a tighter limit than the stored list's 100. An accepted
// "4.5" gives 4 bands but stays in the box as typed, while a refused entry puts the current count
// back. Bands that remain keep their steps and added ones start at 7, the 100% step.
TEST_F(EqlizFrmTest, BandCountBoxAndSpinBar)
{
    const struct {
        const char* typed;
        int32_t count; // afterwards
        const char* box;
    } cases[] = {
        {"10", 10, "10"}, {"2", 2, "2"}, {"50", 50, "50"}, {"4.5", 4, "4.5"}, {"51", 3, "3"},
        {"1", 3, "3"},    {"x", 3, "3"}, {"3", 3, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto f = Window(0, "3,-5,0,12");
        f->PreviewSplit = true;
        f->NoofBand_Txt->setText(q(c.typed));
        f->BandCountApply();
        EXPECT_EQ(f->BandCount, c.count);
        EXPECT_EQ(f->NoofBand_Txt->text(), q(c.box));
        ASSERT_EQ(f->Steps.size(), size_t(c.count));
        ASSERT_EQ(f->Edges.size(), size_t(c.count));
        EXPECT_EQ(f->Edges.back(), 20000);
        const std::vector<int32_t> kept{-5, 0, 12};
        for (int32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(f->Steps[size_t(i)], i < 3 ? kept[size_t(i)] : 7);
        // Only a change of count makes the split stale.
        EXPECT_EQ(f->PreviewSplit, c.count == 3);
    }

    auto f = Window(1, "49,1");
    f->BandChgAroScrol->setValue(1);
    EXPECT_EQ(f->BandCount, 50);
    // The bar is used as a pair of arrows: a move to 1 or -1 changes the count and the bar returns
    // to 0. Without that return, setting 1 again would be no change and the next step would be
    // lost.
    EXPECT_EQ(f->BandChgAroScrol->value(), 0);
    EXPECT_EQ(f->Stops.size(), 50u);
    EXPECT_TRUE(f->Stops[0]);
    EXPECT_FALSE(f->Stops[49]);
    f->BandChgAroScrol->setValue(1); // 51 is refused
    EXPECT_EQ(f->BandCount, 50);
    EXPECT_EQ(f->NoofBand_Txt->text(), q("50"));
    f->BandChgAroScrol->setValue(-1);
    EXPECT_EQ(f->BandCount, 49);
    EXPECT_EQ(f->BandChgAroScrol->value(), 0);
}

TEST_F(EqlizFrmTest, MouseSetsTheStepUnderThePointerAndShowsItsLevel)
{
    auto f = Window(0, "4,7,7,7,7");
    const int h = f->EqalizPic->Image.height();
    EXPECT_EQ(f->StepAt(0), 50);                 // 51 rounds into the clamp
    // At y = h the formula gives a value below -51, so the bottom rows depend on the clamp just as
    // the top row does.
    EXPECT_EQ(f->StepAt(h), -50);
    EXPECT_EQ(f->BandAt(0), 1);                  // 0.5 rounds to 0, clamped
    EXPECT_EQ(f->BandAt(f->EqalizPic->width() - 1), 4);
    for (const int step : {50, 25, 7, 0, -33, -50}) {
        SCOPED_TRACE(step);
        const int y = YOf(*f, step);
        f->PictureMouseDown(Qt::LeftButton, XOf(*f, 3), y);
        EXPECT_EQ(f->Steps[2], step);
        EXPECT_EQ(f->Steps[1], 7);
        // The red bar stands at its step's height inside band 3's column.
        const int barY = int(std::nearbyint((h + 1) / 103.0 * (51 - step)));
        EXPECT_EQ(f->EqalizPic->Image.pixel(XOf(*f, 3), std::clamp(barY, 1, h - 2)) & 0xFFFFFF, 0xFF0000u);
        f->PictureMouseMove(XOf(*f, 3), y);
        EXPECT_TRUE(f->DisplayLbl[1]->font().bold());
        // The level is 1.03 to the power of the step, less the same for -50, so the lowest step is
        // exactly 0%. Step 7 gives 1.2299 - 0.2281 = 1.0018, shown as 100%, and step 50 gives
        // 416%.
        EXPECT_EQ(f->DisplayLbl[1]->text(),
                  QString::number(std::lround(std::nearbyint((std::pow(1.03, step) - std::pow(1.03, -50)) * 100)))
                      + q("%"));
        EXPECT_EQ(f->DisplayLbl[0]->text(), QString::number(f->Edges[2]) + q(" Hz"));
    }
    f->PictureMouseMove(XOf(*f, 2), YOf(*f, 7));
    EXPECT_EQ(f->DisplayLbl[1]->text(), q("100%"));
    // The label follows the level under the pointer, not the one the band has. Bold type marks the
    // case where the two agree, and here the band is at 7 while the pointer is at 20.
    f->PictureMouseMove(XOf(*f, 2), YOf(*f, 20));
    EXPECT_FALSE(f->DisplayLbl[1]->font().bold());
    EXPECT_EQ(f->DisplayLbl[0]->text(), QString::number(f->Edges[1]) + q(" Hz"));

    auto bp = Window(1, "3,0,1,0");
    bp->PictureMouseMove(XOf(*bp, 2), 10);
    EXPECT_EQ(bp->DisplayLbl[1]->text(), q("Stop"));
    bp->PictureMouseDown(Qt::LeftButton, XOf(*bp, 2), 10);
    bp->PictureMouseDown(Qt::LeftButton, XOf(*bp, 3), 10);
    EXPECT_EQ(bp->Stops, (std::vector<bool>{false, false, true}));
    bp->PictureMouseMove(XOf(*bp, 2), 10);
    EXPECT_EQ(bp->DisplayLbl[1]->text(), q("Pass"));
    bp->PictureMouseDown(Qt::RightButton, XOf(*bp, 1), 10); // no menu, no toggle
    EXPECT_EQ(bp->Stops, (std::vector<bool>{false, false, true}));
}

TEST_F(EqlizFrmTest, PreviewTakesAtMostTheFirstTwoSecondsOfTheSelection)
{
    const int32_t slot = openSynth(q("doc.wav"), 8000, 2, 16, 30000);
    const struct {
        int32_t from, to, workChn;
        int32_t previewTo, channels;
    } cases[] = {
        {101, 20000, 0, 16100, 2}, // longer: exactly 2 x rate samples
        {101, 16100, 0, 16100, 2},
        {5000, 9000, 2, 9000, 1},  // shorter: whole
        {1, 30000, 1, 16000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        // The selection has to be in place before Window() runs, because the preview is collected
        // while the window is being set up. Selecting both channels still sets SelChan, to 1.
        MonkRecord& r = Monks[size_t(slot)];
        r.SelFrom = c.from;
        r.SelTo = c.to;
        r.SelBothChan = c.workChn == 0;
        r.SelChan = int16_t(c.workChn == 0 ? 1 : c.workChn);
        auto f = Window(0, "4");
        EXPECT_TRUE(f->PreviewCollected);
        EXPECT_FALSE(f->PreviewSplit);
        EXPECT_EQ(PlayStartPos, c.from);
        EXPECT_EQ(PlayEndPos, c.previewTo);
        EXPECT_EQ(PlayLength, c.previewTo - c.from + 1);
        EXPECT_EQ(PlayChannels, c.channels);
        EXPECT_EQ(PlayChanMode, c.workChn);
        EXPECT_EQ(PlayRate, 8000);
        EXPECT_EQ(PlayBits, 16);
        BlockCarrBuffClass& preview = c.workChn == 2 ? *f->PreviewR : *f->PreviewL;
        EXPECT_EQ(preview.WaveINos, PlayLength);
        // A band click splits once; the driver is off, so the request ends in its box.
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        f->BandPreviewPlay(2);
        EXPECT_TRUE(f->PreviewSplit);
        EXPECT_EQ(boxes.texts(), q("Put ON the Sound driver in Options box (Tools-Options menu) to play"));
        const auto& bands = c.workChn == 2 ? f->BandsR : f->BandsL;
        ASSERT_EQ(bands.size(), 4u);
        EXPECT_EQ(bands[1]->WaveINos, PlayLength);
        ASSERT_NE(PlayBuffL, nullptr);
        EXPECT_EQ(PlayBuffL->WaveINos, PlayLength);
        // A single channel plays from PlayBuffL even when it is the right one, whose preview and
        // bands sit in PreviewR and BandsR. PlayBuffR is filled when both channels are selected
        // and stays null otherwise.
        EXPECT_EQ(PlayBuffR != nullptr, c.workChn == 0);
        EXPECT_EQ(f->LastPlayedBand, 2);
    }
}

// Puts itself in place as the status line for as long as it lives. The constructor body runs after
// both members are built, so services already holds its override when the pointer is stored.
struct StatusSpy : StatusLineView {
    StatusSpy() { services->statusLine = this; }
    void SetStatusGuideText(const QString& text) override { last = text; }
    ServicesOverride<ShellServices> services{shell::Services()};
    QString last = q("untouched");
};

TEST_F(EqlizFrmTest, StatusHintsFollowThePointer)
{
    auto f = Window(0, "4");
    f->show();
    StatusSpy spy;
    auto moveOver = [](QWidget* w) {
        QMouseEvent e(QEvent::MouseMove, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    moveOver(f->NoofBand_Txt);
    EXPECT_EQ(spy.last, q("Enter No of Equalizing band here"));
    for (QWidget* w : std::initializer_list<QWidget*>{f->OK_Btn, f->Cancel_Btn, f->Label1, f->DisplayLbl[0],
                                                     f->DisplayLbl[1], f.get()}) {
        // Fresh text before each widget, so the empty string found afterwards must come from this
        // move and not from the one before.
        spy.last = q("something");
        moveOver(w);
        EXPECT_EQ(spy.last, QString());
    }
    f->PictureMouseMove(XOf(*f, 1), 20);
    EXPECT_EQ(spy.last, q("Click to set volume value of each band. Right mouse click for menu."));
    auto bp = Window(1, "4");
    bp->PictureMouseMove(XOf(*bp, 1), 20);
    EXPECT_EQ(spy.last, q("Click to stop/pass the band."));
}

TEST_F(EqlizFrmTest, BandClickWithoutAPreviewPlaysNothing)
{
    // No document: nothing to collect.
    ActiveMonkNo = 0;
    auto f = Window(0, "4");
    EXPECT_FALSE(f->PreviewCollected);
    // No answer is queued, because a click with nothing collected is expected to end without a
    // box, without a buffer and with no band marked as played.
    ScriptedResponder none;
    f->BandPlayClick(XOf(*f, 2));
    EXPECT_EQ(PlayBuffL, nullptr);
    EXPECT_EQ(f->LastPlayedBand, 0);
}

} // namespace
