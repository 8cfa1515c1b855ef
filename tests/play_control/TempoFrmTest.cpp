// The tempo window on the offscreen platform: its boxes, sliders and placement,
// the Apply rule against a scripted main host, and speed changes heard through the
// real playback server on SDL's disk driver.

#include "PlayServerTest.h"
#include "platform/ServicesOverride.h"
#include "program/ProgramServices.h"
#include "shell/ShellServices.h"

#include "document/ProgramSettings.h"
#include "document/SettingsGlobals.h"
#include "platform/Twips.h"
#include "play_control/TempoFrm.h"
#include "program/DocumentSlots.h"
#include "program/ProgramEditorHost.h"
#include "program/ProgramMainHost.h"
#include "shell/ButtonArt.h"

#include "../support/ScriptedMainHost.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>

#include <algorithm>
#include <utility>

namespace {

using namespace playtest;

class TempoFrmTest : public PlayServerTest {
protected:
    ServicesOverride<ProgramServices> programServices_{program::Services()};
    void SetUp() override
    {
        PlayServerTest::SetUp();
        // As the program's application object does before any window exists.
        ButtonArt::InstallProgramIcon();
        savedFor_ = TempoFor;
        savedRev_ = TempoRev;
        TempoFor = TempoRev = 1;
        TempoFrmShown = false;
        main_.PlacementScreen = [] { return QRect(0, 0, 1280, 800); };
        main_.Engine()->ScreenRect = [] { return QRect(0, 0, 1280, 800); };
        main_.Load();
        main_.show();
        programServices_->mainWindow = &main_;
        SetPosition(q("-1,-1"));
    }
    void TearDown() override
    {
        TempoFor = savedFor_;
        TempoRev = savedRev_;
        PlayServerTest::TearDown();
    }

    static void SetPosition(const QString& text)
    {
        settings::WriteText(*settings::FindKey(q("TempoWindow"), q("Position")), text);
    }
    TempoFrm* Open()
    {
        TempoFrmShow(&main_);
        return TempoFrmOf(&main_, false);
    }
    QLabel* SpeedLabel(int i) { return main_.findChild<QLabel*>(q("SpeedDispLbl(%1)").arg(i)); }
    static void Type(QLineEdit* box, const QString& text)
    {
        box->selectAll();
        QTest::keyClicks(box, text);
    }

    MotherFrm main_;
    double savedFor_ = 1, savedRev_ = 1;
};

// A typed percentage becomes the tempo, held to the range the settings keep (10 to
// 200 %); the box then shows the tempo taken, the slider stands at it, and the main
// window's speed label keeps its text.
TEST_F(TempoFrmTest, TypedPercentagesOnEnter)
{
    struct Case {
        const char* typed;
        double tempo;
        int slider;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"250", 2, -199, "200"},    {"300", 2, -199, "200"},    {"200", 2, -199, "200"},
        {"37.5", 0.375, -38, "37.5"}, {"150", 1.5, -150, "150"}, {"10", 0.1, -10, "10"},
        {"9.5", 0.1, -10, "10"},    {"abc", 0.1, -10, "10"},    {"0", 0.1, -10, "10"},
        {"-50", 0.1, -10, "10"},    {"1e30", 2, -199, "200"},   {"199.5", 1.995, -199, "199.5"},
    };
    TempoFrm* frm = Open();
    ASSERT_TRUE(frm);
    for (int i = 1; i <= 2; ++i) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + " in box " + std::to_string(i));
            TempoFor = TempoRev = 1;
            frm->FillUpForm();
            SpeedLabel(i)->setText(q("100%"));
            QLineEdit* box = frm->PlaySpeedTxt(i);
            Type(box, q(c.typed));
            EXPECT_TRUE(frm->TextChanged[size_t(i)]);
            EXPECT_EQ(box->palette().color(QPalette::Text), QColor(Qt::red));
            EXPECT_EQ(frm->PlaySpeedSlider(i)->value(), -100) << "taken over only on Enter";
            QTest::keyClick(box, Qt::Key_Return);
            EXPECT_FLOAT_EQ(float(i == 1 ? TempoFor : TempoRev), float(c.tempo));
            EXPECT_DOUBLE_EQ(i == 1 ? TempoRev : TempoFor, 1) << "the other tempo stays";
            EXPECT_EQ(frm->PlaySpeedSlider(i)->value(), c.slider);
            EXPECT_FALSE(frm->TextChanged[size_t(i)]);
            EXPECT_NE(box->palette().color(QPalette::Text), QColor(Qt::red));
            EXPECT_EQ(SpeedLabel(i)->text(), q("100%"));
            EXPECT_EQ(box->text(), q(c.shown)) << "the box shows the tempo taken";
            // What shut-down writes, the next start reads back unchanged.
            const settings::KeyDef& def = *settings::FindKey(q("Setting"), q(i == 1 ? "TempoFor" : "TempoRev"));
            const double tempo = i == 1 ? TempoFor : TempoRev;
            EXPECT_FLOAT_EQ(float(settings::CheckNumber(def, QString::number(tempo, 'f', 3))), float(c.tempo));
        }
    }
}

// Leaving the box takes the typed value over like Enter.
TEST_F(TempoFrmTest, LeavingTheBoxTakesItOver)
{
    TempoFrm* frm = Open();
    Type(frm->PlaySpeedTxt(2), q("60"));
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(frm->PlaySpeedTxt(2), &leave);
    EXPECT_FLOAT_EQ(float(TempoRev), 0.6f);
    EXPECT_EQ(frm->PlaySpeedSlider(2)->value(), -60);
}

TEST_F(TempoFrmTest, OpensWithTheCurrentTempos)
{
    struct Case {
        double tempo;
        const char* text;
        int slider;
    };
    const std::vector<Case> cases = {
        {0.333, "33.3", -33}, {0.375, "37.5", -38}, {1, "100", -100},
        {2.5, "250", -199},   {0.05, "5", -9},       {0.005, ".5", -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempoFor = c.tempo;
        TempoRev = 1;
        TempoFrm* frm = Open();
        EXPECT_EQ(frm->PlaySpeedTxt(1)->text(), q(c.text));
        EXPECT_EQ(frm->PlaySpeedSlider(1)->value(), c.slider);
        EXPECT_EQ(frm->PlaySpeedTxt(2)->text(), q("100"));
        EXPECT_FALSE(frm->TextChanged[1] || frm->TextChanged[2]) << "filling is no edit";
        EXPECT_DOUBLE_EQ(TempoFor, c.tempo) << "filling changes no tempo";
        EXPECT_TRUE(TempoFrmShown);
    }
    EXPECT_EQ(main_.findChildren<TempoFrm*>().size(), 1) << "the command reuses the open window";
}

// The columns of a title bar's label that hold ink: any pixel unlike the first
// column's pixel of its row (the bar's shading runs from top to bottom).
std::pair<int, int> CaptionInk(const QImage& img, const QRect& label)
{
    int first = -1, last = -1;
    for (int x = label.left(); x <= label.right(); ++x)
        for (int y = label.top(); y <= label.bottom(); ++y)
            if (img.pixel(x, y) != img.pixel(label.left(), y)) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// The title bar shows the whole caption, as drawn: its ink is as wide as on a
// much wider window of the same kind; and it shows the program's icon.
TEST_F(TempoFrmTest, TheTitleBarShowsTheWholeCaptionAndTheProgramIcon)
{
    TempoFrm* frm = Open();
    QMdiSubWindow same(nullptr, frm->windowFlags());
    same.setWidget(new QWidget);
    same.setWindowIcon(QIcon(QPixmap::fromImage(ButtonArt::ProgramIcon(32))));
    same.setWindowTitle(frm->windowTitle());
    main_.MdiArea()->addSubWindow(&same);
    same.setFixedSize(frm->size());
    same.show();
    auto titleBar = [](QMdiSubWindow& w, QStyle::SubControl part) {
        QStyleOptionTitleBar opt;
        opt.initFrom(&w);
        opt.subControls = QStyle::SC_All;
        opt.titleBarFlags = w.windowFlags();
        opt.titleBarState = int(w.windowState());
        opt.icon = w.windowIcon();
        opt.text = w.windowTitle();
        // The frame border of a sub-window is at most 4 pixels a side.
        opt.rect = QRect(4, 4, w.width() - 8, w.style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, &w));
        return w.style()->subControlRect(QStyle::CC_TitleBar, &opt, part, &w);
    };
    for (bool active : {false, true}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        same.setFixedWidth(frm->width() + 300);
        main_.MdiArea()->setActiveSubWindow(active ? &same : nullptr);
        QCoreApplication::processEvents();
        const QRect wideLabel = titleBar(same, QStyle::SC_TitleBarLabel);
        const auto [wideFirst, wideLast] = CaptionInk(same.grab().toImage(), wideLabel);
        ASSERT_GT(wideLast - wideFirst, 60) << "the caption drawn on a wide window";
        ASSERT_LT(wideLast, wideLabel.right() - 40) << "with room to spare";
        main_.MdiArea()->setActiveSubWindow(active ? frm : nullptr);
        QCoreApplication::processEvents();
        const auto [first, last] = CaptionInk(frm->grab().toImage(), titleBar(*frm, QStyle::SC_TitleBarLabel));
        // A pixel either way from where the centred text falls; an ellipsis in place
        // of the last letters is narrower by a letter at least.
        EXPECT_NEAR(last - first, wideLast - wideFirst, 1) << "as wide on the tempo window";
    }
    main_.MdiArea()->setActiveSubWindow(nullptr);

    // The icon drawn at the left of the title bar is the one a sub-window given the
    // program's icon shows, not the style's stand-in.
    same.setFixedSize(frm->size());
    QCoreApplication::processEvents();
    const QRect iconArea = titleBar(*frm, QStyle::SC_TitleBarSysMenu);
    ASSERT_FALSE(iconArea.isEmpty());
    EXPECT_EQ(frm->grab(iconArea).toImage(), same.grab(iconArea).toImage());
    main_.MdiArea()->removeSubWindow(&same);
}

// The slider's value is minus the percentage, top fastest; a move sets the tempo,
// the box and the main window's speed label.
TEST_F(TempoFrmTest, SliderMoveSetsTempoBoxAndLabel)
{
    TempoFrm* frm = Open();
    QSlider* s = frm->PlaySpeedSlider(1);
    EXPECT_EQ(s->minimum(), -199);
    EXPECT_EQ(s->maximum(), -9);
    EXPECT_TRUE(s->invertedAppearance()) << "-199 stands at the top";
    s->setValue(-150);
    EXPECT_FLOAT_EQ(float(TempoFor), 1.5f);
    EXPECT_DOUBLE_EQ(TempoRev, 1);
    EXPECT_EQ(frm->PlaySpeedTxt(1)->text(), q("150"));
    EXPECT_FALSE(frm->TextChanged[1]) << "the window's own write is no edit";
    EXPECT_EQ(SpeedLabel(1)->text(), q("150%"));
    frm->PlaySpeedSlider(2)->setValue(-9);
    EXPECT_FLOAT_EQ(float(TempoRev), 0.09f);
    EXPECT_EQ(SpeedLabel(2)->text(), q("9%"));
}

// Stored places are read as numbers and pulled inside the main window's inner area.
TEST_F(TempoFrmTest, PlacementKeepsInsideTheArea)
{
    QWidget* area = main_.MdiArea()->viewport();
    struct Case {
        const char* stored;
        bool farRight, farBottom;
        int left, top; // pixels, when not at the far edge
    };
    const std::vector<Case> cases = {
        {"-1,-1", false, false, 0, 0},       {"abc", false, false, 0, 0},
        {"150,300", false, false, 10, 20},   {"150", false, false, 10, 0},
        {"999999,1e30", true, true, 0, 0},   {"-1e30,450", false, false, 0, 30},
        {"1e300,-5", true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SetPosition(q(c.stored));
        TempoFrm* frm = Open();
        const QRect g = frm->geometry();
        const int expectLeft = c.farRight ? area->width() - g.width() : PixelsX(*frm, c.left * 15.0);
        const int expectTop = c.farBottom ? area->height() - g.height() : PixelsY(*frm, c.top * 15.0);
        EXPECT_NEAR(g.left(), expectLeft, 1);
        EXPECT_NEAR(g.top(), expectTop, 1);
        frm->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TempoFrmTest, ClosingWritesThePlace)
{
    TempoFrm* frm = Open();
    frm->move(20, 30);
    frm->close();
    EXPECT_FALSE(TempoFrmShown);
    const QString written = SettingRead(q("TempoWindow"), q("Position"), QString());
    EXPECT_EQ(written, q("%1,%2").arg(TwipsX(main_, 20)).arg(TwipsY(main_, 30)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(TempoFrmOf(&main_, false));
    TempoFrm* again = Open();
    EXPECT_EQ(again->pos(), QPoint(20, 30));
}

// A change reaches a playing direct player at once, as a pause and a continue;
// paused, stopped or through the queue player it waits for the next request.
TEST_F(TempoFrmTest, ApplySendsPauseAndContinueOnlyWhileDirectPlays)
{
    ScriptedMainHost host;
    std::vector<int32_t> codes;
    MainHooks::PlayControl = [&](int32_t code, int32_t) { codes.push_back(code); };
    struct Case {
        int32_t driver;
        bool playing;
        size_t requests;
    };
    const std::vector<Case> cases = {{1, true, 2}, {1, false, 0}, {2, true, 0}, {0, false, 0}, {-1, true, 0}};
    TempoFrm* frm = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "driver " << c.driver << " playing " << c.playing);
        MainHooks::SoundDriverState = [&] { return c.driver; };
        MainHooks::DirectSoundPlaying = [&] { return c.playing; };
        codes.clear();
        frm->PlaySpeedSlider(1)->setValue(-120);
        EXPECT_EQ(codes, std::vector<int32_t>(c.requests, 3));
        codes.clear();
        Type(frm->PlaySpeedTxt(2), q("80"));
        EXPECT_TRUE(codes.empty()) << "typing alone applies nothing";
        QTest::keyClick(frm->PlaySpeedTxt(2), Qt::Key_Return);
        EXPECT_EQ(codes, std::vector<int32_t>(c.requests, 3));
        frm->PlaySpeedSlider(1)->setValue(-100);
    }
}

// Out-of-range tempos stay as typed for the run and read back as 1 at the next start.
TEST_F(TempoFrmTest, StoredTemposOutOfRangeReadBackAsOne)
{
    const settings::KeyDef& def = *settings::FindKey(q("Setting"), q("TempoFor"));
    const std::vector<std::pair<const char*, double>> cases = {
        {"2.500", 1}, {"0.375", 0.375}, {"0.000", 1}, {"-0.500", 1}, {"10000000000000000000000000000.000", 1},
        {"2.000", 2}, {"0.100", 0.1},   {"abc", 1},
    };
    for (const auto& [stored, read] : cases)
        EXPECT_DOUBLE_EQ(settings::CheckNumber(def, q(stored)), read) << stored;
}

// The program's host opens the window for the Tools command.
TEST_F(TempoFrmTest, ProgramHostOpensTheWindow)
{
    EXPECT_TRUE(ProgramMainHost::Instance().HasTempoWindow());
    TempoFor = 0.5;
    ProgramMainHost::Instance().TempoFrmShow();
    TempoFrm* frm = TempoFrmOf(&main_, false);
    ASSERT_TRUE(frm);
    EXPECT_TRUE(frm->isVisible());
    EXPECT_TRUE(TempoFrmShown);
    EXPECT_EQ(frm->PlaySpeedTxt(1)->text(), q("50"));
    EXPECT_EQ(frm->windowTitle(), q(" Play Speed / Tempo"));
}

// Upward zero crossings of the left channel of interleaved stereo frames, in frames.
std::vector<double> UpCrossings(const std::vector<int16_t>& stereo)
{
    std::vector<double> out;
    for (size_t k = 1; 2 * k < stereo.size(); ++k) {
        const double a = stereo[2 * (k - 1)], b = stereo[2 * k];
        if (a < 0 && b >= 0)
            out.push_back(double(k - 1) + (-a) / (b - a));
    }
    return out;
}

// From the median period, so one glitch at a pause cannot move it.
double FrequencyOver(const std::vector<double>& c, size_t from, size_t to, double rate)
{
    std::vector<double> periods;
    for (size_t k = from + 1; k <= to; ++k)
        periods.push_back(c[k] - c[k - 1]);
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return rate / periods[periods.size() / 2];
}

// Tests with the real server use the program's hosts, as the editor does.
class TempoServerTest : public TempoFrmTest {
protected:
    ServicesOverride<ShellServices> shellServices_{shell::Services()};
    void SetUp() override
    {
        TempoFrmTest::SetUp();
        shellServices_->mainHost = &ProgramMainHost::Instance();
        // Slower than real time: on a loaded machine a faster device outran the
        // server's filling at 150 % and the tail came out short and high.
        pace_ = QByteArray("40");
    }
    void TearDown() override
    {
        main_.PlayGear = 1;
        TempoFrmTest::TearDown();
    }
    static QStringList Sine300() { return {q("sine"), q("300"), q("vol"), q("0.8")}; }
};

// Moved to 150 % while playing: the rest plays in 2/3 of its time at 1.5 x the pitch.
TEST_F(TempoServerTest, SliderWhilePlayingChangesSpeedAtOnce)
{
    constexpr int32_t N = 3 * 44100;
    const int32_t slot = SoxDoc(N, 44100, Sine300());
    Rec(slot).SelBothChan = true;
    TempoFrm* frm = Open();
    const std::vector<int16_t> played = Played([&] {
        EXPECT_EQ(SoundDriverState, 1);
        ProgramMainHost::Instance().PlayControl(1, 0);
        QDeadlineTimer started(20000);
        while (DsPlay->Dll->PlayCurrentPosition() < 22050 && !started.hasExpired())
            QThread::msleep(2);
        frm->PlaySpeedSlider(1)->setValue(-150);
        EXPECT_EQ(DsPlay->Dll->PlayRunningDx7State(), 1) << "playing on after the change";
    });
    const std::vector<double> c = UpCrossings(played);
    ASSERT_GT(c.size(), 100u);
    size_t change = 1;
    while (change + 1 < c.size() && c[change + 1] - c[change] > 122.5)
        ++change;
    ASSERT_LT(change + 10, c.size()) << "no faster part";
    ASSERT_GT(change, 10u);
    const double before = c[change];
    const double after = double(played.size() / 2) - before;
    EXPECT_NEAR(FrequencyOver(c, 0, change - 1, 44100), 300, 3);
    EXPECT_NEAR(FrequencyOver(c, change + 1, c.size() - 1, 44100), 450, 4.5);
    EXPECT_NEAR(after, (N - before) / 1.5, 0.01 * (N - before) / 1.5);
}

// The gear multiplies the tempo sent: gear 2 plays in half the time at twice the pitch.
TEST_F(TempoServerTest, GearMultipliesTheTempo)
{
    constexpr int32_t N = 44100;
    const int32_t slot = SoxDoc(N, 44100, Sine300());
    Rec(slot).SelBothChan = true;
    main_.PlayGear = 2;
    const std::vector<int16_t> played = Played([&] { ProgramMainHost::Instance().PlayControl(1, 0); });
    const std::vector<double> c = UpCrossings(played);
    ASSERT_GT(c.size(), 100u);
    EXPECT_NEAR(double(played.size() / 2), N / 2.0, 0.01 * N / 2);
    EXPECT_NEAR(FrequencyOver(c, 0, c.size() - 1, 44100), 600, 6);
}

// 250 typed and Enter: the box shows 200, the next start reads 2 back, and a play
// lasts half the file's length at twice the pitch, not the server's ceiling.
TEST_F(TempoServerTest, TypedTempoAboveTheRangePlaysAsShown)
{
    constexpr int32_t N = 2 * 44100;
    const int32_t slot = SoxDoc(N, 44100, Sine300());
    Rec(slot).SelBothChan = true;
    TempoFrm* frm = Open();
    Type(frm->PlaySpeedTxt(1), q("250"));
    QTest::keyClick(frm->PlaySpeedTxt(1), Qt::Key_Return);
    EXPECT_EQ(frm->PlaySpeedTxt(1)->text(), q("200"));
    settings::SetTempoFor(TempoFor);
    EXPECT_DOUBLE_EQ(settings::TempoFor(), 2);
    const std::vector<int16_t> played = Played([&] { ProgramMainHost::Instance().PlayControl(1, 0); });
    const std::vector<double> c = UpCrossings(played);
    ASSERT_GT(c.size(), 100u);
    EXPECT_NEAR(double(played.size() / 2), N / 2.0, 0.01 * N / 2);
    EXPECT_NEAR(FrequencyOver(c, 0, c.size() - 1, 44100), 600, 6);
}

// Closing the playing document's window stops the server; another slot does not.
TEST_F(TempoServerTest, StopPlaybackOfStopsOnlyThePlayingDocument)
{
    const int32_t slot = SoxDoc(3 * 44100, 44100, Sine300());
    Rec(slot).SelBothChan = true;
    const std::vector<int16_t> played = Played([&] {
        ProgramMainHost::Instance().PlayControl(1, 0);
        auto* timer = main_.findChild<QTimer*>(q("PlayPosTimer"));
        ASSERT_TRUE(timer->isActive());
        ProgramEditorHost::Instance().StopPlaybackOf(slot + 1);
        EXPECT_NE(DsPlay->Dll->PlayRunningDx7State(), 0) << "another slot plays on";
        EXPECT_TRUE(timer->isActive());
        ProgramEditorHost::Instance().StopPlaybackOf(slot);
        EXPECT_EQ(DsPlay->Dll->PlayRunningDx7State(), 0);
        EXPECT_FALSE(timer->isActive());
    });
    EXPECT_LT(played.size() / 2, size_t(2 * 44100)) << "stopped well before the end";
}

} // namespace
