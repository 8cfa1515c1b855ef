// The pure parts of the redraw: geometry, view limits, sampling grid, the waveform
// pass over a document and the painting of each draw style.

#include "editor_window/WaveViewGeometry.h"
#include "editor_window/WaveViewPainter.h"
#include "editor_window/WaveViewPass.h"
#include "storage/FileMemoClass.h"

#include "EditorFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row is checked against a picture of 235 rows. The bookmark switch leaves the waveform two
// thirds of the 234 usable rows (156) and gives the remaining 78 to the bookmarks. The strip takes
// 21 rows from the top: the band shrinks to 135 and its centre becomes 135 / 2 + 21 = 88.5.
TEST(WaveGeometry, BandsFollowTheBookmarkAndStripSwitches)
{
    struct Case {
        bool bm, frq;
        double waveHeight, centerY, bmHeight, bmBaseY;
    };
    // A picture of 235 rows: (H - 1) = 234.
    const Case cases[] = {
        {true, true, 156 - 21, 67.5 + 21, 78, 235},
        {true, false, 156, 78, 78, 235},
        {false, true, 234 - 21, 106.5 + 21, 235, 236},
        {false, false, 234, 117, 236, 235},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bookmarks " << c.bm << " strip " << c.frq);
        const WaveGeometry g = WaveGeometryFor(400, 235, 1000, 16, c.bm, c.frq);
        EXPECT_DOUBLE_EQ(g.WaveHeight, c.waveHeight);
        EXPECT_DOUBLE_EQ(g.CenterY, c.centerY);
        EXPECT_DOUBLE_EQ(g.BmHeight, c.bmHeight);
        EXPECT_DOUBLE_EQ(g.BmBaseY, c.bmBaseY);
        EXPECT_EQ(g.WavePicWidth, 400);
        // The divisor is the view length and the dividend is width - 1, so the position one view
        // length after the start falls exactly on the last column, 399.
        EXPECT_DOUBLE_EQ(g.XScale, 399.0 / 1000);
        EXPECT_DOUBLE_EQ(g.YScale, c.waveHeight / 65536);
    }
}

// With both switches on, 10 rows would leave 9 * 2 / 3 - 21 = -15 rows for the wave. A scale taken
// from that would turn the waveform upside down, hence the tiny positive floor in the last check.
TEST(WaveGeometry, FullScaleSampleLiesJustInsideTheWaveBand)
{
    // 201 rows give a band of 200 with its centre at 100. The scale divides by 65536, not by 32768
    // per side, so 32767 lands about 0.003 rows below the top edge.
    const WaveGeometry g16 = WaveGeometryFor(300, 201, 50, 16, false, false);
    EXPECT_DOUBLE_EQ(g16.CenterY - 32767 * g16.YScale, 100 - 200.0 * 32767 / 65536);
    EXPECT_GT(g16.CenterY - 32767 * g16.YScale, g16.CenterY - g16.WaveHeight / 2);
    const WaveGeometry g8 = WaveGeometryFor(300, 201, 50, 8, false, false);
    EXPECT_DOUBLE_EQ(g8.CenterY - 127 * g8.YScale, 100 - 200.0 * 127 / 256);
    EXPECT_DOUBLE_EQ(g8.CenterY + 128 * g8.YScale, 200) << "-128 reaches the bottom of the band";
    // A band too low to show anything still scales by a positive factor.
    EXPECT_DOUBLE_EQ(WaveGeometryFor(300, 10, 50, 16, true, true).YScale, 1e-6);
}

// The order of the steps shows in the results. The test for a whole-document view uses the length
// as passed in, so 3 samples of a 5-sample document grow to 10 without setting the flag. The start
// is then limited to docLen - len + 1, for example 1000 - 10 + 1 = 991, and finally raised to at
// least 1.
TEST(WaveViewClamp, BringsTheViewIntoTheDocument)
{
    struct Case {
        const char* what;
        int32_t docLen, from, len;
        bool whole;
        int32_t wantFrom, wantLen;
        bool wantWhole, wantForced;
    };
    const Case cases[] = {
        {"longer than the document", 1000, 1, 5000, false, 1, 1000, true, false},
        {"exactly the document", 1000, 1, 1000, false, 1, 1000, true, false},
        {"three samples grow to ten", 1000, 500, 3, false, 500, 10, false, false},
        {"grown view moved left at the end", 1000, 995, 3, false, 991, 10, false, false},
        {"ten samples of a five-sample document", 5, 1, 3, false, 1, 10, false, false},
        {"start past the end", 1000, 2000, 100, false, 901, 100, false, false},
        {"start below 1", 1000, -5, 100, false, 1, 100, false, false},
        {"whole-file flag wins over the view", 1000, 300, 50, true, 1, 1000, true, true},
        {"whole-file flag follows a longer document", 1500, 1, 1000, true, 1, 1500, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The clamp changes its first three arguments in place, so it works on copies of the table
        // row. Its return value is true only where the whole-file flag was already set on entry,
        // not where the length alone made the view whole.
        int32_t from = c.from, len = c.len;
        bool whole = c.whole;
        EXPECT_EQ(WaveViewClamp(from, len, whole, c.docLen), c.wantForced);
        EXPECT_EQ(from, c.wantFrom);
        EXPECT_EQ(len, c.wantLen);
        EXPECT_EQ(whole, c.wantWhole);
    }
}

TEST(WaveSamplingGrid, VisitsMultiplesOfTheStepWhereverTheViewStarts)
{
    // 1000 samples over 250 pixels: 0.85 / 0.249 = 3.41 samples per step.
    const double x = 249.0 / 1000;
    // The multiple of 3 at or below position 1 is 0, which is no sample, so First is raised to 1
    // and the visited positions become 1, 4, 7 and so on. Start plus length would be 1001, and the
    // document length cuts it to 1000.
    WaveSamplingGrid g = WaveSamplingGridFor(1, 1000, x, 1000);
    EXPECT_EQ(g.Step, 3);
    EXPECT_EQ(g.First, 1) << "a view starting before the step starts at 1";
    EXPECT_EQ(g.Last, 1000) << "no position past the document";

    // 99 is the largest multiple of 3 not above 100. Position 1100 lies 1000 samples to the right
    // of the start and maps to column 1000 * 0.249 = 249, the last one.
    g = WaveSamplingGridFor(100, 1000, x, 5000);
    EXPECT_EQ(g.First, 99) << "left of the view, on a multiple of the step";
    EXPECT_EQ(g.Last, 1100) << "the sample on the last pixel column is visited";
    // Anchoring the grid to multiples of the step rather than to the view start keeps the picture
    // steady while scrolling: starts 99 to 101 share one grid, and 102 moves on to the next
    // multiple.
    const WaveSamplingGrid scrolled = WaveSamplingGridFor(101, 1000, x, 5000);
    EXPECT_EQ(scrolled.First, 99) << "scrolling by a sample draws the same samples";
    EXPECT_EQ(WaveSamplingGridFor(102, 1000, x, 5000).First, 102);

    // More than 0.85 pixels per sample: every sample.
    g = WaveSamplingGridFor(7, 100, 249.0 / 100, 1000);
    EXPECT_EQ(g.Step, 1);
    EXPECT_EQ(g.First, 7);
    // Positions 7 to 107 inclusive, that is the 100 samples of the view and the one on the last
    // column.
    EXPECT_EQ(g.Count(), 101);
}

// At 0.85 pixels per step the count approaches width / 0.85, about 1.18 per pixel. Rounding the
// step down raises it slightly: 44100 samples give a step of 31 and some 1423 reads for 1200
// pixels. The longest length, about 476 million, still fits in int32_t.
TEST(WaveSamplingGrid, ReadsAreBoundedByTheWidthNotTheViewLength)
{
    const int32_t width = 1200;
    for (int32_t len : {44100, 44100 * 60, 44100 * 3600, 44100 * 3 * 3600}) {
        SCOPED_TRACE(len);
        const WaveSamplingGrid g = WaveSamplingGridFor(1, len, double(width - 1) / len, len);
        EXPECT_GT(g.Count(), width * 1.1);
        EXPECT_LT(g.Count(), width * 1.25);
    }
}

// ---------------------------------------------------------------- the pass

class WaveViewPassTest : public ::testing::Test {
protected:
    TempStore t{64};
};

TEST_F(WaveViewPassTest, EachPositionTakesItsOwnSampleOnly)
{
    FileMemoClass d(t.store);
    Samples s(1000, 0);
    // Positions count from 1 and the vector from 0, hence the - 1. With a step of 3 from position
    // 1, 499 = 1 + 3 * 166 is visited and 500 is not, so a pass that took the peak of each step
    // would report 30000 here.
    s[500 - 1] = 30000; // between two visited positions: never drawn
    s[499 - 1] = -20000;
    LoadSamples(d, s);
    const WaveViewPass p = WaveViewPassFor(d, 1, 1000, 249.0 / 1000);
    ASSERT_EQ(p.Positions.size(), p.Left.size());
    EXPECT_TRUE(p.Right.empty());
    EXPECT_EQ(p.Positions.front(), 1);
    for (size_t j = 0; j < p.Positions.size(); ++j)
        ASSERT_EQ(p.Positions[j] % 3, 1) << "1, 1 + 3, ... for a view from sample 1";
    // Counting the non-zero values guards against a pass that returns only zeros, which would
    // satisfy the checks inside the loop.
    int spikes = 0;
    for (size_t j = 0; j < p.Positions.size(); ++j) {
        EXPECT_NE(p.Positions[j], 500);
        if (p.Left[j] != 0) {
            EXPECT_EQ(p.Positions[j], 499);
            EXPECT_EQ(p.Left[j], -20000);
            ++spikes;
        }
    }
    EXPECT_EQ(spikes, 1);
}

// A 16-bit stereo WAV read in place: the pass reads it without loading a block.
TEST_F(WaveViewPassTest, ReadsSourceFileBlocksInPlace)
{
    const int32_t frames = 20000;
    QTemporaryDir source; // outside the store's work folder
    const QString path = source.filePath(QStringLiteral("pass-source.wav"));
    {
        // The inner scope closes the file, and so flushes it, before the store registers and reads
        // it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray data(44, '\0');
        for (int32_t i = 0; i < frames; ++i) {
            // The left ramp leaves the 16-bit range from i = 10923 on and wraps; the checks below
            // apply the same cast, so both sides agree. The two channels differ in slope and sign,
            // which exposes swapped channels or a shifted offset.
            const int16_t l = int16_t(i * 3), r = int16_t(-i);
            data.append(char(l & 0xff)).append(char((l >> 8) & 0xff)).append(char(r & 0xff)).append(char((r >> 8) & 0xff));
        }
        f.write(data);
    }
    FileMemoClass d(t.store);
    d.WavFmtChannel = 2;
    const int32_t entry = t.store.OrgFileRegister(path, 2, 16);
    ASSERT_NE(entry, 0);
    std::vector<int32_t> lb, rb;
    for (int32_t f = 0; f < frames; f += 1000) {
        for (int side : {0, 1}) {
            const int32_t b = t.store.BlockCreate(1000, BlkSilence);
            // The byte position counts from 1: 44 header bytes, 4 bytes per stereo frame, and 2
            // more for the right sample. The right block at frame 1000 thus starts at 44 + 1 + 2 +
            // 4000 = 4047.
            t.store.BlockPlaceInFile(b, BlkOrg, entry, 44 + 1 + 2 * side + 4 * int64_t(f));
            t.store.BlockMutable(b).WavPos = f + 1;
            (side ? rb : lb).push_back(b);
        }
        // Pairs the left and right blocks that cover the same 1000 frames of the file.
        t.store.OrgFilePairAdd(lb.back(), rb.back());
    }
    BlockCarrBuffClass L(t.store), R(t.store);
    L.BuffBlocksPutFresh(lb);
    R.BuffBlocksPutFresh(rb);
    d.SwitchUndoOff = true;
    d.WaveDataInsert(1, 0, &L, &R, QString(), true);
    d.SwitchUndoOff = false;

    // Zoomed in (runs) and zoomed out (single samples).
    for (auto [from, len] : {std::pair{1001, 200}, std::pair{1, frames}}) {
        SCOPED_TRACE(len);
        // Over 1000 pixels, 200 samples give a step of 1, and 20000 samples give 0.85 / 0.04995, a
        // step of 17.
        const WaveViewPass p = WaveViewPassFor(d, from, len, 999.0 / len);
        ASSERT_FALSE(p.Positions.empty());
        for (size_t j = 0; j < p.Positions.size(); ++j) {
            const int32_t i = p.Positions[j] - 1;
            ASSERT_EQ(p.Left[j], int16_t(i * 3)) << p.Positions[j];
            ASSERT_EQ(p.Right[j], int16_t(-i)) << p.Positions[j];
        }
        EXPECT_EQ(t.store.MemoryUsed(), 0);
        for (int32_t b : d.BlocksL())
            EXPECT_EQ(t.store.Block(b).Type, BlkOrg);
    }

    // The right channel alone silenced over 5001..6500: its blocks no longer pair
    // with the left ones there, and zoomed out each channel still reads its own.
    {
        BlockCarrBuffClass silence(t.store);
        // 1500 samples replace one right block completely and the first half of the next, so the
        // cut also falls inside a block.
        silence.ReDimSize(1500);
        d.WaveDataReplace(5001, 2, nullptr, &silence, QString(), true);
    }
    const WaveViewPass p = WaveViewPassFor(d, 1, frames, 999.0 / frames);
    ASSERT_FALSE(p.Positions.empty());
    int inside = 0;
    for (size_t j = 0; j < p.Positions.size(); ++j) {
        const int32_t i = p.Positions[j] - 1;
        const bool rewritten = p.Positions[j] >= 5001 && p.Positions[j] <= 6500;
        // Without this count the silence check could pass although no visited position fell inside
        // the rewritten range.
        inside += rewritten ? 1 : 0;
        ASSERT_EQ(p.Left[j], int16_t(i * 3)) << p.Positions[j];
        ASSERT_EQ(p.Right[j], rewritten ? int16_t(0) : int16_t(-i)) << p.Positions[j];
    }
    EXPECT_GT(inside, 0);
    d.StorageReset();
}

// ---------------------------------------------------------------- painting

// Pixels as characters: '.' background, 'C' centre line, 'B' bars, 'L' lines and 'D'
// the dots of the line graph (drawn in the bar colour).
std::vector<std::string> Picture(const QImage& img)
{
    std::vector<std::string> rows;
    for (int y = 0; y < img.height(); ++y) {
        std::string row;
        for (int x = 0; x < img.width(); ++x) {
            // The mask drops the alpha byte before comparing. A colour outside the four expected
            // ones, such as a blended edge pixel, becomes '?' and fails the comparison.
            const QRgb c = img.pixel(x, y) & 0xffffff;
            row += c == 0x0000ff ? 'L' : c == 0x00ff00 ? 'B' : c == 0xff0000 ? 'C' : c == 0x202020 ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

class DrawStyles : public ::testing::Test {
protected:
    // Five 8-bit samples over 11 x 9 pixels: 2 pixels per sample, centre row 4 and
    // 32 units per row, so 64 -> row 2, 127 -> row 0, 0 -> row 4, -64 -> row 6.
    std::vector<std::string> Draw(int32_t style, int32_t width = 11)
    {
        FileMemoClass d(t.store);
        d.WavFmtBits = 8;
        LoadSamples(d, {64, 127, 64, 0, -64});
        const WaveGeometry g = WaveGeometryFor(width, 9, 5, 8, false, false);
        // The step is 1 at 2 pixels per sample, so positions 1 to 5 land on columns 0, 2, 4, 6 and
        // 8.
        const WaveViewPass p = WaveViewPassFor(d, 1, 5, g.XScale);
        QImage img(width, 9, QImage::Format_RGB32);
        img.fill(qRgb(0x20, 0x20, 0x20));
        PaintWaveChannel(img, p.Positions, p.Left, 1, g, style, WaveColors{qRgb(0, 0, 255), qRgb(0, 255, 0), qRgb(255, 0, 0)});
        d.StorageReset();
        std::vector<std::string> rows = Picture(img);
        if (style == LineGraph)
            for (std::string& row : rows) // dots are the bar colour
                for (char& ch : row)
                    ch = ch == 'B' ? 'D' : ch;
        return rows;
    }
    TempStore t{64};
};

// Whole pictures are compared, so a stray pixel fails as well as a missing one. Bars leave the
// centre row visible, while lines and dots cover it, as the sample 0 in column 6 shows. The
// uniform styles mirror each bar around the centre whatever the sign, yet their line still follows
// the signed value: -64 in column 8 has bar pixels above the centre but its line point on row 6.
TEST_F(DrawStyles, EachStyleDrawsItsPixels)
{
    struct Case {
        int32_t style;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {LineGraph,
         {"..D........", ".L.L.......", "D...D......", ".....L.....", "CCCCCCDCCCC", ".......L...", "........L..",
          "...........", "..........."}},
        {BarGraph,
         {"..B........", "..B........", "B.B.B......", "B.B.B......", "CCCCCCCCCCC", "........B..", "........B..",
          "...........", "..........."}},
        {BarAndLineGraph,
         {"..L........", ".LBL.......", "L.B.L......", "B.B.BL.....", "CCCCCCLCCCC", ".......LB..", "........L..",
          "...........", "..........."}},
        {UniformBarGraph,
         {"..B........", "..B........", "B.B.B...B..", "B.B.B...B..", "CCCCCCCCCCC", "B.B.B...B..", "B.B.B...B..",
          "..B........", "..B........"}},
        {UniformBarAndLineGraph,
         {"..L........", ".LBL.......", "L.B.L...B..", "B.B.BL..B..", "CCCCCCLCCCC", "B.B.B..LB..", "B.B.B...L..",
          "..B........", "..B........"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style);
        EXPECT_EQ(Draw(c.style), c.want);
    }
}

TEST_F(DrawStyles, LineGraphHasNoDotsAtOnePixelPerSample)
{
    // 6 pixels for 5 samples: XScale 1.
    const std::vector<std::string> rows = Draw(LineGraph, 6);
    for (const std::string& row : rows)
        EXPECT_EQ(row.find('D'), std::string::npos) << row;
    // Expected row of each sample; at this scale sample number and column are the same.
    const int ys[5] = {2, 0, 2, 4, 6};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(rows[size_t(ys[x])][size_t(x)], 'L') << x;
}

// The factors run over the height of 10, not 9. Red rises from 0.9 to 1 at row 5 and is back at
// 0.92 on row 9 (184), green falls to 0.91 there, and blue reaches 0.99, where 59.4 becomes 59.
// Sampling different columns also shows that the colour depends on the row alone.
TEST(WaveBackground, RedPeaksInTheMiddleGreenFallsBlueRises)
{
    const QImage img = WaveBackgroundGradient(3, 10, qRgb(200, 100, 60));
    ASSERT_EQ(img.size(), QSize(3, 10));
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(180, 100, 54));
    EXPECT_EQ(QColor(img.pixel(2, 5)), QColor(200, 95, 57));
    EXPECT_EQ(QColor(img.pixel(1, 9)), QColor(184, 91, 59));
}

} // namespace
