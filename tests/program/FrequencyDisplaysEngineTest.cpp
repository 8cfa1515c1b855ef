// The frequency displays of a document window with the program's host, so the band
// engine does the analysis: sines of known frequency and level.

#include "../editor_window/EditorFixture.h"
#include "editor_window/EditorWindowServices.h"
#include "platform/ServicesOverride.h"

#include "editor_window/FrequencyDisplays.h"
#include "program/ProgramEditorHost.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/MotherFrm.h"

#include <QLabel>

#include <cmath>

namespace {

// Joins the editor fixture to the program's real host and a main window. Tests load generated
// samples, trigger a display through the document window, and read the result back from pixels:
// the meter from the main window's label, the strip from the wave pictures.
class FreqEngine : public EditorTest {
protected:
    ServicesOverride<EditorWindowServices> editorWindowServices{editor_window::Services()};
    void SetUp() override
    {
        EditorTest::SetUp();
        // Set after the base SetUp, so this host is the one in place when the test body runs.
        editorWindowServices->host = &ProgramEditorHost::Instance();
        mother_ = std::make_unique<MotherFrm>();
        mother_->PlacementScreen = [] { return QRect(0, 0, 1280, 800); };
        mother_->Engine()->ScreenRect = [] { return QRect(0, 0, 1280, 800); };
        mother_->Engine()->CursorPos = [] { return QPoint(200, 200); };
        mother_->Load();
    }
    void TearDown() override
    {
        // The base teardown runs while the main window still exists; the main window goes last.
        EditorTest::TearDown();
        mother_.reset();
    }

    // The amplitude is in sample units of the target document, so an 8-bit document needs far
    // smaller values than a 16-bit one. It must stay within the int16_t range, because the rounded
    // value is cast without clamping.
    static Samples Sine(double hz, double amplitude, int32_t n, int32_t rate = 44100)
    {
        Samples s(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k)
            s[size_t(k)] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * k / rate)));
        return s;
    }

    // Bar heights in pixels, bar 1 first, measured up from the bottom row.
    std::vector<int> Bars() const
    {
        QLabel* meter = mother_->findChild<QLabel*>(QStringLiteral("DispFrqVolPic"));
        const QImage img = meter->pixmap().toImage();
        // The mask drops the alpha byte, so pixels are matched to the background by colour alone.
        const QRgb background = meter->palette().color(meter->backgroundRole()).rgb() & 0xffffff;
        std::vector<int> h;
        for (int i = 0; i < 10; ++i) {
            // Samples the middle of each tenth of the picture: at a width of 200, bar 1 is read at
            // x = 10 and bar 10 at x = 190.
            const int x = img.width() * i / 10 + img.width() / 20;
            int y = img.height();
            // Climbs until the first background pixel or the top edge. In a picture 50 high, a bar
            // of 6 stops at y = 44 and gives 50 - 44 = 6; an empty bar gives 0.
            while (y > 0 && (img.pixel(x, y - 1) & 0xffffff) != background)
                --y;
            h.push_back(img.height() - y);
        }
        return h;
    }

    std::unique_ptr<MotherFrm> mother_;
};

TEST_F(FreqEngine, MeterLightsTheBandsOfASine)
{
    struct Case {
        double hz;
        std::vector<int> lit, dark; // bar numbers
    } cases[] = {{60, {1, 2, 3}, {6, 7, 8, 9, 10}},
                 {3000, {7, 8}, {2, 3, 4, 5}},
                 {12000, {9, 10}, {1, 2, 3, 4, 5, 6, 7}}};
    // Bars in neither list go unchecked, such as 4 and 5 for 60 Hz, where the lit range falls
    // away.
    for (const Case& c : cases) {
        const int32_t slot = NewDoc(1);
        LoadSamples(Doc(slot), Sine(c.hz, 8000, 44100));
        auto* frm = OpenWindow(slot);
        frm->ShowFreqVolAtPos(20000, 1);
        const std::vector<int> bars = Bars();
        for (int b : c.lit)
            EXPECT_GE(bars[size_t(b - 1)], 6) << c.hz << " Hz bar " << b;
        for (int b : c.dark)
            EXPECT_LE(bars[size_t(b - 1)], 1) << c.hz << " Hz bar " << b;
    }
}

TEST_F(FreqEngine, MeterBarsGrowWithTheLevelAlikeAtEightAndSixteenBits)
{
    // The same relative loudness: 1/8 of full scale at 16 bits and at 8 bits, then 1/4.
    struct Case {
        int32_t bits;
        double amplitude;
    } cases[] = {{16, 4096}, {8, 16}, {16, 8192}};
    std::vector<std::vector<int>> seen;
    for (const Case& c : cases) {
        const int32_t slot = NewDoc(1, c.bits);
        LoadSamples(Doc(slot), Sine(12000, c.amplitude, 44100));
        auto* frm = OpenWindow(slot);
        frm->ShowFreqVolAtPos(20000, 1);
        seen.push_back(Bars());
    }
    // The first two runs must agree within a pixel whatever the sample size. The third has twice
    // the level and must give twice the height, so a bar of 6 becomes 12, give or take 2.
    for (size_t b = 0; b < 10; ++b) {
        EXPECT_NEAR(seen[1][b], seen[0][b], 1) << "bar " << b + 1;
        EXPECT_NEAR(seen[2][b], 2 * seen[0][b], 2) << "bar " << b + 1;
    }
    // Keeps the comparisons above from passing on an empty meter, where every height would be 0.
    EXPECT_GE(seen[0][9], 6);
}

TEST_F(FreqEngine, MeterNearTheFirstSampleReadsZerosBeforeTheDocument)
{
    const int32_t slot = NewDoc(1);
    LoadSamples(Doc(slot), Sine(12000, 8000, 44100));
    auto* frm = OpenWindow(slot);
    frm->ShowFreqVolAtPos(20000, 1);
    const std::vector<int> middle = Bars();
    // Calls the timer's handler directly between the two readings, so the test does not wait for
    // it to fire.
    frm->FreqDisplays().DispDynEqGrpWaitTimer_Timer();
    frm->ShowFreqVolAtPos(1, 1);
    const std::vector<int> start = Bars();
    // At position 1 part of the analysed stretch lies before the document and counts as silence.
    // The bar must therefore be lower than in the middle, but not gone.
    EXPECT_LT(start[9], middle[9]);
    EXPECT_GT(start[9], 0);
}

TEST_F(FreqEngine, StripRowsOfALowAndAHighSineAfterSixTicks)
{
    FrqScaleVisible = true;
    struct Case {
        double hz;
        // Row 0 is the top, and high frequencies lie there: 12000 Hz lights rows 0 to 4, 60 Hz
        // rows 17 to 20. The rows between the lit and dark ranges are not checked.
        int litFrom, litTo, darkFrom, darkTo; // rows
    } cases[] = {{60, 17, 20, 0, 8}, {12000, 0, 4, 13, 20}};
    for (const Case& c : cases) {
        const int32_t slot = NewDoc(2);
        const Samples s = Sine(c.hz, 16000, 44100 * 2);
        // Both channels get the same samples, so the same rows must light in each picture.
        LoadSamples(Doc(slot), s, s);
        auto* frm = OpenWindow(slot, 600, 300);
        // The ticks are called by hand, which makes their number exact and independent of real
        // time.
        for (int i = 0; i < 6; ++i)
            frm->FreqDisplays().FreqDispTimer_Timer();
        for (int ch : {1, 2}) {
            const QImage& img = frm->Wave_Pic(ch)->Image();
            // Columns from near the left edge to near the right one show that the strip runs
            // across the whole width.
            for (int x : {10, 123, 350, 590}) {
                // A band's brightest component is 255 at full level.
                auto level = [&](int y) { return std::max(qRed(img.pixel(x, y)), qGreen(img.pixel(x, y))); };
                for (int y = c.litFrom; y <= c.litTo; ++y)
                    EXPECT_GE(level(y), 128) << c.hz << " Hz channel " << ch << " at " << x << "," << y;
                for (int y = c.darkFrom; y <= c.darkTo; ++y)
                    EXPECT_LE(level(y), 64) << c.hz << " Hz channel " << ch << " at " << x << "," << y;
            }
        }
    }
}

} // namespace
