// The level meter and the frequency strip with a scripted analysis: which blocks are
// read, how levels become bars and strip rows, and the pacing of both timers.

#include "MouseFixture.h"

#include "editor_window/FrequencyDisplays.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/MotherFrm.h"
#include "storage/Numbers.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// One recorded request to the BandLevels hook, with its own copy of the samples. The tests tell
// the two displays apart by bands: the meter asks for 10, the strip for 5.
struct Call {
    std::vector<int16_t> block;
    int32_t bands, rate, bits;
};

class FreqDisplays : public MouseTest {
protected:
    void SetUp() override
    {
        MouseTest::SetUp();
        mother_ = std::make_unique<MotherFrm>();
        // The screen and the pointer position are fixed before Load, so the main window does not
        // depend on the machine the tests run on.
        mother_->PlacementScreen = [] { return QRect(0, 0, 1280, 800); };
        mother_->Engine()->ScreenRect = [] { return QRect(0, 0, 1280, 800); };
        mother_->Engine()->CursorPos = [] { return QPoint(200, 200); };
        mother_->Load();
        // Stands in for the analysis. Each request is logged first, then the levels are set to n
        // zeros, so a test without an answer sees silence and an answer may write single entries
        // by index, as LowLeftHighRight does with out[0] and out[4].
        EditorHooks::BandLevels = [this](const std::vector<int16_t>& s, int32_t n, int32_t rate, int32_t bits,
                                         std::vector<int32_t>& levels) {
            calls.push_back({s, n, rate, bits});
            levels.assign(size_t(n), 0);
            if (answer)
                answer(s, levels);
            return true;
        };
    }
    void TearDown() override
    {
        MouseTest::TearDown();
        mother_.reset();
    }

    // The meter belongs to the main window, not to the document window, and is found by its object
    // name; the result is null when there is no such label.
    QLabel* Meter() const { return mother_->findChild<QLabel*>(QStringLiteral("DispFrqVolPic")); }
    static QTimer* Timer(WaveEditor_Frm* frm, const char* name)
    {
        return frm->findChild<QTimer*>(QLatin1String(name));
    }
    // The alpha byte is masked off, so expected colours made with qRgb, which sets alpha to 255,
    // must be masked in the same way. A result of 0 means black.
    static QRgb Pixel(WaveEditor_Frm* frm, int c, int x, int y) { return frm->Wave_Pic(c)->Image().pixel(x, y) & 0xffffff; }
    // Calls the timer's handler directly, which keeps the number of ticks exact and works even
    // while the timer itself is stopped.
    static void Ticks(WaveEditor_Frm* frm, int n)
    {
        for (int i = 0; i < n; ++i)
            frm->FreqDisplays().FreqDispTimer_Timer();
    }

    // Sample k holds k, so a block names where it was read from.
    int32_t RampDoc(int32_t channels, int32_t n = 20000)
    {
        const int32_t slot = NewDoc(channels);
        Samples left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k) {
            // Samples are numbered from 1, so index 0 holds 1. The right channel holds the same
            // number negated, so the sign tells the channel. Lengths must stay within 32767 for
            // the values to fit in 16 bits.
            left[size_t(k)] = int16_t(k + 1);
            right[size_t(k)] = int16_t(-(k + 1));
        }
        LoadSamples(Doc(slot), left, channels == 2 ? right : Samples{});
        return slot;
    }

    std::unique_ptr<MotherFrm> mother_;
    std::vector<Call> calls;
    std::function<void(const std::vector<int16_t>&, std::vector<int32_t>&)> answer;
};

TEST(FreqDisplayBlock, BlockIsAFortiethOfASecondWithin512And4096)
{
    // Worked out as rate / 40 and then limited: 22050 gives 551, 11025 would give 275 and is
    // raised to 512, 192000 would give 4800 and is cut to 4096. 20480 and 163840 land exactly on
    // the limits, and 163800 stays just below the upper one.
    const std::pair<int32_t, int32_t> cases[] = {{44100, 1102}, {22050, 551}, {11025, 512}, {48000, 1200},
                                                 {192000, 4096}, {20480, 512}, {163840, 4096}, {163800, 4095}};
    for (auto [rate, want] : cases)
        EXPECT_EQ(FrequencyDisplays::BlockSize(rate), want) << rate;
}

TEST_F(FreqDisplays, MeterReadsABlockCentredOnThePointerFromTheChosenChannel)
{
    auto* frm = OpenWindow(RampDoc(2));
    struct Case {
        int32_t pos;
        int16_t chn;
        int32_t first; // sample number of the block's first entry
    } cases[] = {{5000, 1, 4449}, {5000, 2, 4449}, {10, 1, -541}, {19990, 2, 19439}};
    for (const Case& c : cases) {
        calls.clear();
        // Ends the wait begun by the previous case's drawing; without this the next request would
        // be dropped and no call logged.
        frm->FreqDisplays().DispDynEqGrpWaitTimer_Timer();
        frm->ShowFreqVolAtPos(c.pos, c.chn);
        ASSERT_EQ(calls.size(), 1u);
        const Call& got = calls[0];
        EXPECT_EQ(got.bands, 10);
        EXPECT_EQ(got.rate, 44100);
        ASSERT_EQ(got.block.size(), 1102u);
        const int sign = c.chn == 1 ? 1 : -1;
        // Every 37th entry is enough to cross the document's edge. For position 10, entry 518 is
        // sample -23 and must read 0, while entry 555 is sample 14 and must read 14.
        for (size_t k = 0; k < got.block.size(); k += 37) {
            const int32_t s = c.first + int32_t(k);
            const int32_t want = s >= 1 && s <= 20000 ? sign * s : 0; // outside the document reads 0
            ASSERT_EQ(got.block[k], want) << "pos " << c.pos << " k " << k;
        }
    }
}

TEST_F(FreqDisplays, MeterBarHeightsFollowTheLevelsAndColours)
{
    auto* frm = OpenWindow(RampDoc(1));
    QLabel* meter = Meter();
    ASSERT_NE(meter, nullptr);
    // The expected rows and columns below rest on this size: ten bars 12 pixels apart, and 52 rows
    // from empty to full.
    ASSERT_EQ(meter->size(), QSize(120, 52));
    // Full scale 32768: a quarter (8192) fills the 52 rows, more is cut at the top.
    const int32_t levels[10] = {0, 8192, 4096, 2048, 40000, 1024, 6144, 0, 8192, 512};
    // 1024 gives 45.5, rounded to even.
    const int32_t tops[10] = {52, 0, 26, 39, 0, 46, 13, 52, 0, 49};
    // A bar's top row is 52 - 52 * 4 * level / 32768, not less than 0. So 4096 gives 26, 6144
    // gives 13, and 512 gives 48.75, which rounds to 49.
    answer = [&](const std::vector<int16_t>&, std::vector<int32_t>& out) { out.assign(levels, levels + 10); };
    frm->ShowFreqVolAtPos(5000, 1);
    const QImage img = meter->pixmap().toImage();
    ASSERT_EQ(img.size(), QSize(120, 52));
    const QRgb background = meter->palette().color(meter->backgroundRole()).rgb() & 0xffffff;
    // Entry 0 is unused, because the bars are numbered from 1. The colours run from green at bar 1
    // through yellow at bar 6 to red at bar 10.
    const int greens[11] = {0, 255, 255, 255, 255, 255, 255, 204, 153, 102, 51};
    const int reds[11] = {0, 51, 102, 153, 204, 255, 255, 255, 255, 255, 255};
    for (int i = 1; i <= 10; ++i) {
        // The middle column of the bar: 6 for the first, 114 for the last.
        const int x = (i - 1) * 12 + 6;
        const QRgb bar = qRgb(reds[i], greens[i], 0) & 0xffffff;
        // The row just above the bar must still be background, which pins the height to the pixel.
        // A bar that fills the meter has no such row.
        if (tops[i - 1] > 0) {
            EXPECT_EQ(img.pixel(x, tops[i - 1] - 1) & 0xffffff, background) << "bar " << i;
        }
        // A top of 52 means no bar at all; otherwise both its first row and the meter's bottom
        // row, 51, must carry the colour.
        if (tops[i - 1] < 52) {
            EXPECT_EQ(img.pixel(x, tops[i - 1]) & 0xffffff, bar) << "bar " << i;
            EXPECT_EQ(img.pixel(x, 51) & 0xffffff, bar) << "bar " << i;
        }
    }
}

TEST_F(FreqDisplays, EightBitAudioUsesFullScale128)
{
    const int32_t slot = NewDoc(1, 8);
    LoadSilence(Doc(slot), 5000);
    auto* frm = OpenWindow(slot);
    answer = [](const std::vector<int16_t>&, std::vector<int32_t>& out) { out.assign(10, 16); }; // 16/128 = 1/8
    frm->ShowFreqVolAtPos(2000, 1);
    const QImage img = Meter()->pixmap().toImage();
    EXPECT_EQ(calls.at(0).bits, 8);
    // An eighth of full scale times 4 is half of 52 rows, so the bar starts at row 26 and row 25
    // is background. Measured against 32768 the level would be too small to show an edge here.
    EXPECT_NE(img.pixel(6, 26) & 0xffffff, img.pixel(6, 25) & 0xffffff); // half height
}

TEST_F(FreqDisplays, MovesWithinOneWaitDrawOnce)
{
    auto* frm = OpenWindow(RampDoc(1));
    frm->ShowFreqVolAtPos(5000, 1);
    frm->ShowFreqVolAtPos(9000, 1);
    frm->ShowFreqVolAtPos(12000, 1);
    // Only the first position was analysed. The two later ones are dropped, not kept for when the
    // wait ends: the handler called below adds no call of its own, and a new request is needed to
    // draw 12000.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].block[0], 5000 - 551);
    EXPECT_TRUE(frm->FreqDisplays().FreqVolWaiting);
    EXPECT_TRUE(Timer(frm, "DispDynEqGrpWaitTimer")->isActive());

    frm->FreqDisplays().DispDynEqGrpWaitTimer_Timer();
    EXPECT_FALSE(Timer(frm, "DispDynEqGrpWaitTimer")->isActive());
    frm->ShowFreqVolAtPos(12000, 1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].block[0], 12000 - 551);
}

TEST_F(FreqDisplays, TheWaitTimerEndsTheWaitOnItsOwn)
{
    auto* frm = OpenWindow(RampDoc(1));
    frm->ShowFreqVolAtPos(5000, 1);
    // Runs the event loop until the real timer has fired, for at most five seconds; it goes on as
    // soon as the flag drops.
    QTRY_VERIFY_WITH_TIMEOUT(!frm->FreqDisplays().FreqVolWaiting, 5000);
    frm->ShowFreqVolAtPos(6000, 1);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(FreqDisplays, WithoutAHostNothingIsDrawn)
{
    // Takes away the hook that SetUp installed. The strip is switched on before the window opens,
    // so its area is there but stays black.
    EditorHooks::BandLevels = nullptr;
    FrqScaleVisible = true;
    auto* frm = OpenWindow(RampDoc(1));
    frm->ShowFreqVolAtPos(5000, 1);
    EXPECT_TRUE(Meter()->pixmap().isNull());
    Ticks(frm, 6);
    for (int x : {1, 50, 300})
        EXPECT_EQ(Pixel(frm, 1, x, 18), 0u);
}

// Left samples are positive, right negative: the answer lights band 1 for the left
// channel and band 5 for the right, at v = 0.5.
void LowLeftHighRight(const std::vector<int16_t>& s, std::vector<int32_t>& out)
{
    // The middle entry is used because entries outside the document read 0: for a block centred on
    // sample 1 the whole first half is 0 and would not tell the channel.
    const bool left = s[s.size() / 2] > 0;
    out[left ? 0 : 4] = left ? 3277 : 853; // 3277 / 32768 * 5 and 853 / 32768 * 19.208: about 0.5
}

TEST_F(FreqDisplays, StripComputesFiveColumnGroupsThenPaintsOnTheSixthTick)
{
    FrqScaleVisible = true;
    auto* frm = OpenWindow(RampDoc(2));
    const MonkRecord& rec = Rec(frm->ThisMonkNo);
    const int32_t width = rec.WavePicWidth;
    ASSERT_GT(width, 300);
    QTimer* timer = Timer(frm, "FreqDispTimer");
    EXPECT_TRUE(timer->isActive());
    answer = LowLeftHighRight;

    // Each tick analyses every hundredth column from its offset, such as 20, 120 and 220 on the
    // second tick. After five ticks every twentieth column has its levels.
    for (int32_t offset = 0; offset <= 80; offset += 20) {
        calls.clear();
        Ticks(frm, 1);
        std::vector<int32_t> want;
        // The expected order of calls is all columns of the first channel, then the same columns
        // of the second; the list holds the sign of each channel's samples.
        for (int32_t c = 1; c <= 2; ++c)
            for (int32_t t = offset; t <= width; t += 100)
                want.push_back(c == 1 ? 1 : -1);
        ASSERT_EQ(calls.size(), want.size()) << "offset " << offset;
        for (size_t i = 0; i < calls.size(); ++i) {
            // Half of the calls belong to each channel, so the remainder counts columns and starts
            // again at the second channel.
            const int32_t t = offset + int32_t(i % (calls.size() / 2)) * 100;
            int32_t s = RoundToInt32(t / rec.XScale + rec.ViewFrom);
            s = std::clamp(s, 1, 20000);
            EXPECT_EQ(calls[i].bands, 5);
            // Entry 551 is the middle of a 1102-sample block, so it must be the very sample shown
            // at the column, with the channel's sign.
            EXPECT_EQ(calls[i].block.at(551), want[i] * s) << "offset " << offset << " call " << i;
        }
        EXPECT_EQ(Pixel(frm, 1, 50, 18), 0u) << "painted before the sixth tick";
    }
    calls.clear();
    // The sixth tick asks for no analysis: it paints what the five before it gathered and stops
    // the timer.
    Ticks(frm, 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(timer->isActive());

    const QRgb band1 = qRgb(50, 128, 0) & 0xffffff, band5 = qRgb(128, 50, 0) & 0xffffff;
    for (int x : {1, 57, 200, width - 1}) {
        // Band 1 covers rows 17 to 20 and band 5 rows 0 to 4. At half level each shows half its
        // full colour, 255 becoming 128. Column 57 was not computed itself but lies between two
        // equal neighbours, 40 and 60.
        for (int y = 17; y <= 20; ++y)
            EXPECT_EQ(Pixel(frm, 1, x, y), band1) << x << "," << y;
        for (int y = 0; y <= 4; ++y) {
            EXPECT_EQ(Pixel(frm, 1, x, y), 0u) << x << "," << y;
            EXPECT_EQ(Pixel(frm, 2, x, y), band5) << x << "," << y;
        }
        EXPECT_EQ(Pixel(frm, 2, x, 18), 0u);
    }
    EXPECT_EQ(Pixel(frm, 1, 0, 18), 0u); // column 0 is never painted
    // The backup holds the strip, so pointer feedback keeps it.
    EXPECT_EQ(frm->WaveBak_Pic(1)->Image().pixel(57, 18) & 0xffffff, band1);
}

TEST_F(FreqDisplays, StripInterpolatesBetweenComputedColumns)
{
    FrqScaleVisible = true;
    auto* frm = OpenWindow(RampDoc(1), 400, 300);
    const MonkRecord& rec = Rec(frm->ThisMonkNo);
    // Band 1 at full (v >= 1) where the block's middle lies before sample 10000, else 0.
    answer = [](const std::vector<int16_t>& s, std::vector<int32_t>& out) {
        // 6554 / 32768 * 5 is just over 1, so the band is fully lit.
        out[0] = s[551] < 10000 ? 6554 : 0;
    };
    Ticks(frm, 6);
    // The first computed column past sample 10000 and the one before it.
    int32_t t = 0;
    // Stops at the last computed column whose sample is before 10000. The comparison must match
    // the one in the answer, or t would name the wrong side of the edge.
    while (RoundToInt32((t + 20) / rec.XScale + rec.ViewFrom) < 10000)
        t += 20;
    // Column t is still lit (value 1); columns t+1..t+20 fall linearly to 0.
    EXPECT_EQ(Pixel(frm, 1, t, 18), qRgb(100, 255, 0) & 0xffffff);
    EXPECT_EQ(Pixel(frm, 1, t + 5, 18), qRgb(75, 191, 0) & 0xffffff); // 0.75
    // Halfway between the computed columns the value is 1 - 10 / 20 = 0.5, and 127.5 is painted as
    // 128.
    EXPECT_EQ(Pixel(frm, 1, t + 10, 18), qRgb(50, 128, 0) & 0xffffff);
    EXPECT_EQ(Pixel(frm, 1, t + 20, 18), 0u);
}

TEST_F(FreqDisplays, MonoPaintsOnlyTheFirstChannel)
{
    FrqScaleVisible = true;
    auto* frm = OpenWindow(RampDoc(1));
    answer = LowLeftHighRight;
    Ticks(frm, 6);
    // A block read for a second channel would not have a positive middle sample here.
    for (const Call& c : calls)
        EXPECT_GT(c.block[551], 0);
    EXPECT_EQ(Pixel(frm, 1, 50, 18), qRgb(50, 128, 0) & 0xffffff);
}

TEST_F(FreqDisplays, NoStripWorkWhileTheButtonIsDown)
{
    FrqScaleVisible = true;
    auto* frm = OpenWindow(RampDoc(1));
    answer = LowLeftHighRight;
    frm->Press.WaveMouseDown = true;
    // Twelve ticks would be enough for two complete strips. None of them counts, so a full six are
    // needed once the button is up.
    Ticks(frm, 12);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(Timer(frm, "FreqDispTimer")->isActive());
    EXPECT_EQ(Pixel(frm, 1, 50, 18), 0u);

    frm->Press.WaveMouseDown = false;
    Ticks(frm, 6);
    EXPECT_FALSE(calls.empty());
    EXPECT_FALSE(Timer(frm, "FreqDispTimer")->isActive());
    EXPECT_EQ(Pixel(frm, 1, 50, 18), qRgb(50, 128, 0) & 0xffffff);
}

TEST_F(FreqDisplays, PointerGesturesOnTheChannelPicturesReachBothDisplays)
{
    FrqScaleVisible = true;
    auto* frm = OpenWindow(RampDoc(2));
    answer = LowLeftHighRight;
    Move(frm, 2, 5000, Qt::NoButton);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].bands, 10);
    EXPECT_NEAR(calls[0].block[551], -5000, 2); // the right channel, centred on the pointer's sample

    calls.clear();
    Press(frm, 1, Qt::LeftButton, 3000);
    ASSERT_TRUE(frm->Press.WaveMouseDown);
    // More ticks than a strip needs, yet nothing is analysed while the press lasts.
    Ticks(frm, 8);
    EXPECT_TRUE(calls.empty());
    Release(frm, 1, Qt::LeftButton, 3000);
    Ticks(frm, 6);
    EXPECT_FALSE(calls.empty());
    EXPECT_EQ(Pixel(frm, 2, 50, 2), qRgb(128, 50, 0) & 0xffffff);
}

TEST_F(FreqDisplays, ARedrawStartsTheStripAgain)
{
    FrqScaleVisible = true;
    auto* frm = OpenWindow(RampDoc(1));
    answer = LowLeftHighRight;
    Ticks(frm, 4);
    frm->Refresh_Wave_View();
    calls.clear();
    // Four ticks had already run before the redraw. If their count had been kept, the second of
    // these five would paint the strip.
    Ticks(frm, 5); // five groups from offset 0 again, nothing painted yet
    EXPECT_EQ(Pixel(frm, 1, 50, 18), 0u);
    EXPECT_EQ(calls.at(0).block[551], 1); // column 0 first
    Ticks(frm, 1);
    EXPECT_EQ(Pixel(frm, 1, 50, 18), qRgb(50, 128, 0) & 0xffffff);
}

TEST_F(FreqDisplays, StripOffLeavesTheTopRowsToTheWaveButTheMeterWorks)
{
    auto* frm = OpenWindow(RampDoc(1)); // the fixture turns the strip off
    EXPECT_FALSE(Timer(frm, "FreqDispTimer")->isActive());
    const QRgb before = Pixel(frm, 1, 50, 2);
    EXPECT_NE(before, 0u); // the background, not the black strip
    frm->ShowFreqVolAtPos(5000, 1);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_FALSE(Meter()->pixmap().isNull());
    calls.clear();
    // The handler is called by hand although its timer is stopped, which shows that the handler
    // itself does nothing while the strip is off.
    Ticks(frm, 6);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Pixel(frm, 1, 50, 2), before);
}

} // namespace
