/*
 * Checks the engine that gives picture buttons their hover, pressed and disabled looks and runs
 * their tool tip. Registering a button computes the looks from its picture and stores them under
 * array name plus index; mouse calls then swap the stored pictures, grab or release the mouse and
 * start or stop the tip's timers. The tests call the mouse handlers and timer ticks directly, so
 * nothing waits for real time or a real pointer. Cursor and screen are replaced by fixed values,
 * which makes the tip's position predictable.
 */
#include "shell/ButtonPictureEngine.h"
#include "shell/PictureButton.h"
#include "shell/ToolTipFrm.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

struct Rgb {
    int r, g, b;
};

QRgb ToRgb(Rgb c) { return qRgb(c.r, c.g, c.b); }

// One input pixel with its three expected looks. A single number is enough for the disabled look
// because its red, green and blue are equal.
struct PixelCase {
    Rgb in;
    Rgb hover;
    Rgb pressed;
    int grey;
};

// Sample pixels with ties and caps of the three looks.
const PixelCase PixelCases[] = {
    {{240, 230, 250}, {255, 255, 255}, {192, 196, 200}, 245},
    {{4, 0, 0}, {4, 0, 0}, {3, 0, 0}, 2},     // 4 x 1.125 = 4.5 rounds to 4
    {{12, 0, 0}, {14, 0, 0}, {10, 0, 0}, 8},  // 13.5 rounds to 14
    {{100, 100, 100}, {112, 115, 110}, {80, 85, 80}, 100},
    {{255, 0, 0}, {255, 0, 0}, {204, 0, 0}, 170},   // average 85, brightest 255
    {{0, 0, 190}, {0, 0, 209}, {0, 0, 152}, 126},   // (63 + 190) / 2 = 126.5 rounds to 126
    {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0},
    {{255, 255, 255}, {255, 255, 255}, {204, 217, 204}, 255},
};

// The rows fit fixed factors per channel: hover 1.125, 1.15 and 1.1, capped at 255, and pressed
// 0.8, 0.85 and 0.8. Grey lies halfway between the average and the brightest channel: 240, 230,
// 250 average 240, and with 250 that gives 245. Halves go to the even number, so 4, 0, 0 gives (1
// + 4) / 2 = 2.5 and ends as 2.
TEST(ButtonPixels, HoverPressedAndDisabledLooks)
{
    for (const PixelCase& c : PixelCases) {
        const QRgb in = ToRgb(c.in);
        SCOPED_TRACE(testing::Message() << c.in.r << "," << c.in.g << "," << c.in.b);
        EXPECT_EQ(ButtonPictureEngine::HoverPixel(in), ToRgb(c.hover));
        EXPECT_EQ(ButtonPictureEngine::PressedPixel(in), ToRgb(c.pressed));
        EXPECT_EQ(ButtonPictureEngine::DisabledPixel(in), qRgb(c.grey, c.grey, c.grey));
    }
}

// Two buttons on a shown window, an engine with a fixed cursor and screen.
class Engine : public ::testing::Test {
protected:
    // Pictures are set before registration because the looks are computed from the picture the
    // button has at that time. Only a gets a stored disabled picture; b stays without one, and
    // later tests depend on that difference.
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->resize(200, 100);
        a = new PictureButton(QStringLiteral("TestBtnPic"), 0, host.get());
        b = new PictureButton(QStringLiteral("TestBtnPic"), 1, host.get());
        b->move(40, 0);
        a->SetPicture(Solid(QColor(100, 100, 100)));
        b->SetPicture(Solid(QColor(20, 120, 200)));
        a->ToolTipText = QStringLiteral("First");
        b->ToolTipText = QStringLiteral("Second");
        host->show();
        engine = std::make_unique<ButtonPictureEngine>();
        // Reads the member at each call, so a test can move the cursor by assigning to it.
        engine->CursorPos = [this] { return cursor; };
        engine->ScreenRect = [] { return QRect(0, 0, 800, 600); };
        engine->ButtonPictureAddNew(a, 0);
        engine->ButtonPictureAddNewDisablePic(a, 0);
        engine->ButtonPictureAddNew(b, 1);
    }

    void TearDown() override
    {
        // The mouse grab belongs to the whole application, not to the fixture. A test that ends
        // while hovering would otherwise hand its grab on to the next one.
        if (QWidget* g = QWidget::mouseGrabber())
            g->releaseMouse();
    }

    // One flat colour makes every look flat too, so whole images can be compared with each other.
    static QImage Solid(const QColor& c)
    {
        QImage img(32, 24, QImage::Format_RGB32);
        img.fill(c);
        return img;
    }

    // A null image comes back for a key the store does not hold.
    QImage Stored(ButtonPictureEngine::Store s, const char* key) const
    {
        return engine->StoredPicture(s, QLatin1String(key));
    }

    QWidget* Tip() const { return engine->ToolTip(); }

    // The window owns both buttons through Qt's parent link, hence the raw pointers. The engine is
    // declared after it and is therefore destroyed first, while the buttons still exist.
    std::unique_ptr<QWidget> host;
    PictureButton* a = nullptr;
    PictureButton* b = nullptr;
    std::unique_ptr<ButtonPictureEngine> engine;
    QPoint cursor{100, 100};
};

// Puts each sample pixel on its own row, three columns apart, so case 7 sits at (21, 7), and
// expects the stored looks at the same places. Registering again under a key already in use
// replaces the pictures SetUp stored.
TEST_F(Engine, RegistrationComputesEveryPixelOfTheLooks)
{
    QImage art(32, 24, QImage::Format_RGB32);
    // A new QImage has undefined pixels; without the fill the comparison of the whole normal
    // picture would have no fixed content.
    art.fill(Qt::black);
    for (int i = 0; i < int(std::size(PixelCases)); ++i)
        art.setPixel(i * 3, i % 24, ToRgb(PixelCases[i].in));
    a->SetPicture(art);
    engine->ButtonPictureAddNew(a, 0);
    engine->ButtonPictureAddNewDisablePic(a, 0);
    const QImage hover = Stored(ButtonPictureEngine::HoverStore, "TestBtnPic0");
    const QImage pressed = Stored(ButtonPictureEngine::PressedStore, "TestBtnPic0");
    const QImage grey = Stored(ButtonPictureEngine::DisabledStore, "TestBtnPic0");
    ASSERT_EQ(hover.size(), QSize(32, 24));
    ASSERT_EQ(grey.size(), QSize(32, 24));
    for (int i = 0; i < int(std::size(PixelCases)); ++i) {
        const PixelCase& c = PixelCases[i];
        EXPECT_EQ(hover.pixel(i * 3, i % 24), ToRgb(c.hover)) << i;
        EXPECT_EQ(pressed.pixel(i * 3, i % 24), ToRgb(c.pressed)) << i;
        EXPECT_EQ(grey.pixel(i * 3, i % 24), qRgb(c.grey, c.grey, c.grey)) << i;
    }
    EXPECT_EQ(Stored(ButtonPictureEngine::NormalStore, "TestBtnPic0"), art.convertToFormat(QImage::Format_RGB32));
}

// Index 12 gives the key ending in 12 and leaves the pictures of index 1 apart. Nothing was
// registered under index 7, so each call that needs a stored picture for it throws
// std::out_of_range.
TEST_F(Engine, KeysJoinArrayNameAndIndexAndMissingPicturesFail)
{
    EXPECT_EQ(ButtonPictureEngine::ButtonKey(QStringLiteral("EditBtnPic"), 12), QStringLiteral("EditBtnPic12"));
    engine->ButtonPictureAddNew(a, 12);
    EXPECT_FALSE(Stored(ButtonPictureEngine::PressedStore, "TestBtnPic12").isNull());
    EXPECT_TRUE(Stored(ButtonPictureEngine::DisabledStore, "TestBtnPic1").isNull());
    EXPECT_THROW(engine->ButtonPictureDisabled(b, 7), std::out_of_range);
    EXPECT_THROW(engine->ButtonPictureEnabled(b, 7), std::out_of_range);
    EXPECT_THROW(engine->ButtonPictureAddNewDisablePic(b, 7), std::out_of_range);
    EXPECT_THROW(engine->ButtonPicMouseDown(b, 7), std::out_of_range);
}

TEST_F(Engine, EnteringHoversCapturesAndPlacesTheTipBelowTheCursor)
{
    // The third argument is the button's group and the last two are the position within the
    // button.
    engine->ButtonPicMouseMove(a, 0, 1, 5, 5);
    EXPECT_TRUE(engine->ButtonHoverOn);
    EXPECT_EQ(engine->ButtonGroupIndx, 1);
    EXPECT_EQ(a->Picture(), Stored(ButtonPictureEngine::HoverStore, "TestBtnPic0"));
    EXPECT_EQ(QWidget::mouseGrabber(), a);
    EXPECT_EQ(engine->ToolTip()->TipText(), QStringLiteral(" First"));
    // The tip goes 25 pixels below the cursor at (100, 100), with its left edge at the cursor's x.
    EXPECT_EQ(Tip()->pos(), QPoint(100, 125));
    EXPECT_EQ(Tip()->size(), engine->ToolTip()->ToolTipLbl()->size());
    EXPECT_FALSE(Tip()->isVisible()) << "the tip waits for the show timer";
    EXPECT_TRUE(engine->BtnToolTipShowTimer->isActive());
    // The auto-hide time runs from entering the button, not from the moment the tip shows.
    EXPECT_TRUE(engine->BtnToolTipAutoHideTimer->isActive());
    EXPECT_FALSE(engine->BtnToolTipHideTimer->isActive());
}

// The area runs from 0 to 32 across and 0 to 24 down with all four edges included: 32 still
// hovers, 32.5 and -0.5 do not. Positions are floats, so fractions outside an edge count.
TEST_F(Engine, HoverEndsOnlyOutsideTheFixedButtonArea)
{
    struct Move {
        float x, y;
        bool stays;
    };
    const Move moves[] = {{32, 24, true}, {0, 0, true}, {31.9f, 0, true},
                          {32.5f, 0, false}, {0, -0.5f, false}, {-1, 5, false}, {5, 24.5f, false}};
    for (const Move& m : moves) {
        SCOPED_TRACE(testing::Message() << m.x << "," << m.y);
        engine->ButtonPicMouseMove(a, 0, 0, 5, 5);
        ASSERT_TRUE(engine->ButtonHoverOn);
        // Stops a hide timer left running by an earlier round, so the check below sees only what
        // this move did.
        engine->BtnToolTipHideTimer->stop();
        engine->ButtonPicMouseMove(a, 0, 0, m.x, m.y);
        EXPECT_EQ(engine->ButtonHoverOn, m.stays);
        EXPECT_EQ(QWidget::mouseGrabber() == a, m.stays);
        EXPECT_EQ(engine->BtnToolTipHideTimer->isActive(), !m.stays);
        EXPECT_EQ(a->Picture(), Stored(m.stays ? ButtonPictureEngine::HoverStore : ButtonPictureEngine::NormalStore,
                                       "TestBtnPic0"));
        // Leaves the button when the move did not, so that the next round starts by entering
        // again.
        if (m.stays)
            engine->ButtonPicMouseMove(a, 0, 0, 40, 0);
    }
}

// While the button is held down, a move far outside neither ends the hover nor changes the
// picture. Releasing ends press and hover together and gives the mouse back, even if the pointer
// is still over the button; the hover look returns with the next move.
TEST_F(Engine, MovesAreIgnoredWhilePressed)
{
    engine->ButtonPicMouseMove(a, 0, 0, 5, 5);
    engine->ButtonPicMouseDown(a, 0);
    EXPECT_TRUE(engine->ButtonPressOn);
    EXPECT_EQ(a->Picture(), Stored(ButtonPictureEngine::PressedStore, "TestBtnPic0"));
    engine->ButtonPicMouseMove(a, 0, 0, -20, 80);
    EXPECT_TRUE(engine->ButtonHoverOn);
    EXPECT_EQ(a->Picture(), Stored(ButtonPictureEngine::PressedStore, "TestBtnPic0"));
    EXPECT_FALSE(engine->BtnToolTipHideTimer->isActive());

    engine->ButtonPicMouseUp(a, 0);
    EXPECT_FALSE(engine->ButtonHoverOn);
    EXPECT_FALSE(engine->ButtonPressOn);
    EXPECT_EQ(a->Picture(), Stored(ButtonPictureEngine::NormalStore, "TestBtnPic0"));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    engine->ButtonPicMouseMove(a, 0, 0, 6, 6);
    EXPECT_TRUE(engine->ButtonHoverOn) << "the next move enters again";
    EXPECT_EQ(a->Picture(), Stored(ButtonPictureEngine::HoverStore, "TestBtnPic0"));
}

// A press needs no hover before it, and the move that follows must not start one, or the hover
// picture would replace the pressed one.
TEST_F(Engine, MouseDownWithoutHoverStillPresses)
{
    engine->ButtonPicMouseDown(b, 1);
    engine->ButtonPicMouseMove(b, 1, 0, 5, 5);
    EXPECT_FALSE(engine->ButtonHoverOn);
    EXPECT_EQ(b->Picture(), Stored(ButtonPictureEngine::PressedStore, "TestBtnPic1"));
}

// Walks through both ways a tip ends. The auto-hide tick stops its own timer and leaves the show
// timer off, so a resting mouse does not bring the tip back; leaving a button starts the hide
// timer, whose tick then hides the tip.
TEST_F(Engine, TipShowsAfterTheShowTimerAndHidesAfterLeavingOrAutoHide)
{
    engine->ButtonPicMouseMove(a, 0, 0, 5, 5);
    engine->BtnToolTipShowTimerTick();
    EXPECT_TRUE(Tip()->isVisible());
    EXPECT_FALSE(engine->BtnToolTipShowTimer->isActive());
    EXPECT_TRUE(Tip()->testAttribute(Qt::WA_ShowWithoutActivating));

    // Resting on the button: only the auto-hide ends it, and nothing brings it back.
    engine->ButtonPicMouseMove(a, 0, 0, 6, 6);
    engine->BtnToolTipAutoHideTimerTick();
    EXPECT_FALSE(Tip()->isVisible());
    EXPECT_FALSE(engine->BtnToolTipShowTimer->isActive());
    EXPECT_FALSE(engine->BtnToolTipAutoHideTimer->isActive());

    // Leaving: the hide timer hides it.
    engine->ButtonPicMouseMove(a, 0, 0, 50, 5);
    engine->ButtonPicMouseMove(b, 1, 0, 5, 5);
    engine->BtnToolTipShowTimerTick();
    ASSERT_TRUE(Tip()->isVisible());
    engine->ButtonPicMouseMove(b, 1, 0, 5, -3);
    EXPECT_TRUE(engine->BtnToolTipHideTimer->isActive());
    engine->BtnToolTipHideTimerTick();
    EXPECT_FALSE(Tip()->isVisible());
    EXPECT_FALSE(engine->BtnToolTipHideTimer->isActive());
}

// Leaving before the show tick cancels the tip: a late tick finds no hover and leaves the window
// hidden.
TEST_F(Engine, ShowTickAfterLeavingShowsNothing)
{
    engine->ButtonPicMouseMove(a, 0, 0, 5, 5);
    engine->ButtonPicMouseMove(a, 0, 0, 40, 5);
    engine->BtnToolTipShowTimerTick();
    EXPECT_FALSE(Tip()->isVisible());
}

// A tip already on screen takes the next button's text and place at once, without a new wait. The
// hide started by leaving a may still be due; its tick must check the hover state before hiding.
TEST_F(Engine, VisibleTipFollowsTheMouseOntoTheNextButton)
{
    engine->ButtonPicMouseMove(a, 0, 0, 5, 5);
    engine->BtnToolTipShowTimerTick();
    engine->ButtonPicMouseMove(a, 0, 0, 33, 5); // leaves a
    cursor = QPoint(300, 200);
    engine->ButtonPicMouseMove(b, 1, 0, 1, 5); // enters b
    EXPECT_TRUE(Tip()->isVisible());
    EXPECT_EQ(engine->ToolTip()->TipText(), QStringLiteral(" Second"));
    EXPECT_EQ(Tip()->pos(), QPoint(300, 225));
    engine->BtnToolTipHideTimerTick();
    EXPECT_TRUE(Tip()->isVisible()) << "the pending hide finds the mouse on a button";
}

// The tip's size depends on the font, so the checks use its far edges. At x = 790 it is moved left
// until it ends at 800. At y = 590 its normal place would be 615, below the screen, so it is moved
// up to end at 600.
TEST_F(Engine, TipIsKeptOnTheScreenAtItsRightAndBottomEdges)
{
    cursor = QPoint(790, 100);
    engine->ButtonPicMouseMove(a, 0, 0, 5, 5);
    EXPECT_EQ(Tip()->x() + Tip()->width(), 800);
    EXPECT_EQ(Tip()->y(), 125);
    // Leaving makes the next move an entry, and entering is what places the tip.
    engine->ButtonPicMouseMove(a, 0, 0, 40, 5);

    cursor = QPoint(100, 590);
    engine->ButtonPicMouseMove(a, 0, 0, 5, 5);
    EXPECT_EQ(Tip()->x(), 100);
    EXPECT_EQ(Tip()->y() + Tip()->height(), 600);
}

// Copies the normal, hover and pressed pictures of b under a's key, without touching the picture
// on display or the stored disabled one. Each later mouse call then shows one of b's looks, while
// disabling still brings a's old grey.
TEST_F(Engine, ChangedButtonShowsTheNewLooksButKeepsItsDisabledLook)
{
    const QImage oldGrey = Stored(ButtonPictureEngine::DisabledStore, "TestBtnPic0");
    const QImage before = a->Picture();
    engine->ButtonPictureChange(a, 0, b, 1);
    EXPECT_EQ(a->Picture(), before) << "the current picture changes only on the next update";
    for (auto s : {ButtonPictureEngine::NormalStore, ButtonPictureEngine::HoverStore, ButtonPictureEngine::PressedStore})
        EXPECT_EQ(Stored(s, "TestBtnPic0"), Stored(s, "TestBtnPic1"));
    EXPECT_EQ(Stored(ButtonPictureEngine::DisabledStore, "TestBtnPic0"), oldGrey);

    engine->ButtonPicMouseMove(a, 0, 0, 5, 5);
    EXPECT_EQ(a->Picture(), Stored(ButtonPictureEngine::HoverStore, "TestBtnPic1"));
    engine->ButtonPicMouseDown(a, 0);
    EXPECT_EQ(a->Picture(), Stored(ButtonPictureEngine::PressedStore, "TestBtnPic1"));
    engine->ButtonPicMouseUp(a, 0);
    EXPECT_EQ(a->Picture(), Stored(ButtonPictureEngine::NormalStore, "TestBtnPic1"));
    engine->ButtonPictureDisabled(a, 0);
    EXPECT_EQ(a->Picture(), oldGrey);
}

// Disabling during a hover must also end the mouse grab, or the disabled button would go on taking
// mouse input meant for others.
TEST_F(Engine, DisableAndEnableSwapPictureAndState)
{
    engine->ButtonPicMouseMove(a, 0, 0, 5, 5);
    engine->ButtonPictureDisabled(a, 0);
    EXPECT_FALSE(a->isEnabled());
    EXPECT_EQ(a->Picture(), Stored(ButtonPictureEngine::DisabledStore, "TestBtnPic0"));
    EXPECT_NE(QWidget::mouseGrabber(), a) << "a disabled button must not hold the mouse";
    engine->ButtonPictureEnabled(a, 0);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_EQ(a->Picture(), Stored(ButtonPictureEngine::NormalStore, "TestBtnPic0"));
    // Emptying the picture shows that the update restores it from the store; for an enabled button
    // that is the normal look.
    a->SetPicture(QImage());
    engine->ButtonPictureUpdate(a, 0);
    EXPECT_EQ(a->Picture(), Stored(ButtonPictureEngine::NormalStore, "TestBtnPic0"));
}

// b has no stored disabled picture: whatever disables it, it shows the grey of its
// normal look, and enabling it again brings the normal look back.
TEST_F(Engine, DisabledButtonShowsTheGreyLookWhateverDisabledIt)
{
    const QImage normal = Stored(ButtonPictureEngine::NormalStore, "TestBtnPic1");
    // For 20, 120, 200 the average is 113, and halfway to 200 is 156.5, which gives a grey of 156.
    const QImage grey = Solid(QColor::fromRgb(ButtonPictureEngine::DisabledPixel(qRgb(20, 120, 200))));
    ASSERT_NE(grey, normal);
    EXPECT_EQ(engine->DisabledLook(QStringLiteral("TestBtnPic1")), grey);
    // One way to disable the button with the matching way back. All paths run on the same button,
    // so each must end enabled and with the normal picture for the next to start right.
    struct Path {
        const char* what;
        std::function<void()> disable;
        std::function<void()> enable;
    };
    const Path paths[] = {
        {"engine", [&] { engine->ButtonPictureDisabled(b, 1); }, [&] { engine->ButtonPictureEnabled(b, 1); }},
        {"setEnabled", [&] { b->setEnabled(false); }, [&] { b->setEnabled(true); }},
        {"parent disabled", [&] { host->setEnabled(false); }, [&] { host->setEnabled(true); }},
        {"update while disabled",
         [&] {
             b->setEnabled(false);
             engine->ButtonPictureUpdate(b, 1);
         },
         [&] { engine->ButtonPictureEnabled(b, 1); }},
        {"mouse up while disabled",
         [&] {
             b->setEnabled(false);
             engine->ButtonPicMouseUp(b, 1);
         },
         [&] { b->setEnabled(true); }},
        {"disabled before registration",
         [&] {
             b->setEnabled(false);
             // Once disabled, b displays its grey; the normal picture is put back so that
             // registration computes the looks from it and not from the grey.
             b->SetPicture(normal);
             engine->ButtonPictureAddNew(b, 1);
         },
         [&] { b->setEnabled(true); }},
    };
    for (const Path& p : paths) {
        SCOPED_TRACE(p.what);
        p.disable();
        EXPECT_FALSE(b->isEnabled());
        EXPECT_EQ(b->Picture(), grey);
        p.enable();
        EXPECT_TRUE(b->isEnabled());
        EXPECT_EQ(b->Picture(), normal);
    }
}

TEST_F(Engine, TipWindowIsAFramelessTopMostLabelShownAsPlainText)
{
    ToolTipFrm* tip = engine->ToolTip();
    EXPECT_TRUE(tip->isWindow());
    EXPECT_TRUE(tip->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(tip->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(tip->ToolTipLbl()->textFormat(), Qt::PlainText);
    // Markup in a tip must appear letter by letter; a label that detects rich text would show bold
    // type instead.
    a->ToolTipText = QStringLiteral("<b>bold</b>");
    engine->ButtonPicMouseMove(a, 0, 0, 5, 5);
    EXPECT_EQ(tip->ToolTipLbl()->text(), QStringLiteral(" <b>bold</b>"));
    EXPECT_EQ(tip->size(), tip->ToolTipLbl()->size());

    host->activateWindow();
    // Lets the activation settle before it is noted, and the second call below lets any change
    // caused by the tip arrive before the comparison.
    QApplication::processEvents();
    QWidget* active = QApplication::activeWindow();
    engine->BtnToolTipShowTimerTick();
    QApplication::processEvents();
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), active) << "showing the tip must not take the activation";
}

} // namespace
