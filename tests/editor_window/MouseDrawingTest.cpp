// Drawing with the mouse: strokes on the channel pictures in the draw mode, sent as
// Qt mouse events, checked on the document's samples, its undo stack and the
// pictures.

#include "../support/DocumentSamples.h"
#include "../support/ScriptedResponder.h"
#include "MouseFixture.h"

#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

constexpr int16_t Untouched = 7;

struct Point {
    int32_t sample; // outside the view the pointer is outside the picture
    double value;
};

class DrawingWithTheMouse : public MouseTest {
protected:
    // A document of 400 samples of 7 at 1000 samples a second, shown whole in a
    // picture 401 px wide (sample s at x = s - 1), in the draw mode.
    CountingFrm* Doc400(int32_t channels = 1, int32_t bits = 16)
    {
        const int32_t slot = NewDoc(channels, bits, 1000);
        const Samples s(400, Untouched);
        LoadSamples(Doc(slot), s, channels == 2 ? s : Samples{});
        auto* frm = OpenWindow<CountingFrm>(slot, 401, 300);
        frm->Rec().MouseMode = MouseDraw;
        return frm;
    }

    static QPointF AtValue(WaveEditor_Frm* frm, const Point& p) { return {XOf(frm, p.sample), YOf(frm, p.value)}; }

    // Press at the first point, move through the others, release at the last.
    static void Stroke(WaveEditor_Frm* frm, int picture, const std::vector<Point>& points)
    {
        PressAt(frm, picture, Qt::LeftButton, AtValue(frm, points.front()));
        for (size_t k = 1; k < points.size(); ++k) {
            Tick(frm);
            MoveTo(frm, picture, AtValue(frm, points[k]));
        }
        ReleaseAt(frm, picture, Qt::LeftButton, AtValue(frm, points.back()));
    }

    static Samples Expected(std::initializer_list<std::pair<int32_t, std::vector<int16_t>>> runs)
    {
        Samples want(400, Untouched);
        for (const auto& [from, values] : runs)
            for (size_t k = 0; k < values.size(); ++k)
                want[size_t(from - 1) + k] = values[k];
        return want;
    }
};

TEST_F(DrawingWithTheMouse, AStrokeReplacesTheSamplesItCovers)
{
    struct Case {
        const char* name;
        int32_t bits;
        int32_t viewFrom, viewLen;
        std::vector<Point> points;
        Samples want;
    };
    const std::vector<int16_t> ramp{0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
    const std::vector<Case> cases = {
        {"a click replaces one sample", 16, 1, 400, {{100, 5000}}, Expected({{100, {5000}}})},
        {"left to right", 16, 1, 400, {{100, 0}, {110, 1000}}, Expected({{100, ramp}})},
        {"right to left replaces the same", 16, 1, 400, {{110, 1000}, {100, 0}}, Expected({{100, ramp}})},
        {"back over the stroke: the later pass wins", 16, 1, 400, {{100, 0}, {110, 1000}, {105, -1000}},
         Expected({{100, {0, 100, 200, 300, 400, -1000, -600, -200, 200, 600, 1000}}})},
        {"the same sample again", 16, 1, 400, {{100, 0}, {100, 3000}}, Expected({{100, {3000}}})},
        {"above the picture", 16, 1, 400, {{100, 40000}}, Expected({{100, {32767}}})},
        {"below the picture", 16, 1, 400, {{100, -40000}}, Expected({{100, {-32767}}})},
        {"8 bits above the picture", 8, 1, 400, {{100, 300}, {101, 300}}, Expected({{100, {127, 127}}})},
        {"8 bits below the picture", 8, 1, 400, {{100, -300}, {101, -300}}, Expected({{100, {-128, -128}}})},
        {"leaving the view to the right", 16, 101, 200, {{290, 0}, {350, 600}},
         Expected({{290, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110}}})},
        {"leaving the view to the left", 16, 101, 200, {{110, 0}, {50, 600}},
         Expected({{101, {90, 80, 70, 60, 50, 40, 30, 20, 10, 0}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingFrm* frm = Doc400(1, c.bits);
        MonkRecord& rec = frm->Rec();
        rec.ViewFrom = c.viewFrom;
        rec.ViewLen = c.viewLen;
        rec.ViewWholeFile = false;
        frm->Refresh_Wave_View();
        Stroke(frm, 1, c.points);
        FileMemoClass& d = *rec.FileMemo;
        EXPECT_EQ(channel(d, 1), c.want);
        EXPECT_EQ(d.WavWaveINos, 400);
        EXPECT_EQ(d.UndoNameNewest(), QStringLiteral("Draw - with mouse"));
        EXPECT_TRUE(d.DataChanged);
        EXPECT_EQ(rec.MouseMode, MouseDraw) << "the next press draws again";
        EXPECT_EQ(d.CheckConsistency(), std::string());
        delete frm;
    }
}

TEST_F(DrawingWithTheMouse, TheRightPictureDrawsOnlyTheRightChannel)
{
    for (bool both : {true, false}) {
        SCOPED_TRACE(both ? "both channels selected" : "the left channel selected");
        CountingFrm* frm = Doc400(2);
        frm->Rec().SelBothChan = both;
        frm->Rec().SelChan = 1;
        Stroke(frm, 2, {{200, 0}, {202, 200}});
        FileMemoClass& d = *frm->Rec().FileMemo;
        EXPECT_EQ(channel(d, 1), Samples(400, Untouched));
        EXPECT_EQ(channel(d, 2), Expected({{200, {0, 100, 200}}}));
        EXPECT_EQ(d.LenL(), 400);
        EXPECT_EQ(d.LenR(), 400);
        delete frm;
    }
}

TEST_F(DrawingWithTheMouse, OneUndoTakesTheWholeStrokeBack)
{
    CountingFrm* frm = Doc400();
    FileMemoClass& d = *frm->Rec().FileMemo;
    Stroke(frm, 1, {{50, 0}, {150, 1000}, {120, -500}});
    ASSERT_NE(channel(d, 1), Samples(400, Untouched));
    d.Undo();
    EXPECT_EQ(channel(d, 1), Samples(400, Untouched));
    EXPECT_FALSE(d.HasUndoData());
}

TEST_F(DrawingWithTheMouse, AStrokeStopsGrowingPastOneSecondOfPoints)
{
    CountingFrm* frm = Doc400(); // 1000 samples a second
    // 1 + 400 + 400 points, still within a second; the next segment is recorded,
    // after it (1201 points) nothing is.
    Stroke(frm, 1, {{1, 0}, {400, 0}, {1, 0}, {400, 3990}, {200, 5000}});
    Samples want(400);
    for (int i = 0; i < 400; ++i)
        want[size_t(i)] = int16_t(10 * i);
    EXPECT_EQ(channel(*frm->Rec().FileMemo, 1), want);
}

TEST_F(DrawingWithTheMouse, ThePenShowsOverTheBackupWithoutARedraw)
{
    ObjColors[3] = 0xFF00FF; // magenta
    CountingFrm* frm = Doc400();
    const QImage bak = frm->WaveBak_Pic(1)->Image().copy();
    const int redraws = frm->redraws;
    auto row = [&](double v) { return int(std::lrint(YOf(frm, v))); };
    auto columnIs = [&](int x, int penRow) {
        const QImage& img = frm->Wave_Pic(1)->Image();
        for (int y = 0; y < img.height(); ++y) {
            const QRgb want = y == penRow ? ObjColorQt(3).rgb() : bak.pixel(x, y);
            if (img.pixel(x, y) != want)
                return ::testing::AssertionFailure() << "column " << x << " row " << y;
        }
        return ::testing::AssertionSuccess();
    };

    PressAt(frm, 1, Qt::LeftButton, AtValue(frm, {100, 0}));
    Tick(frm);
    MoveTo(frm, 1, AtValue(frm, {102, 1000}));
    EXPECT_TRUE(columnIs(99, row(0)));
    EXPECT_TRUE(columnIs(100, row(500)));
    EXPECT_TRUE(columnIs(101, row(1000)));
    EXPECT_TRUE(columnIs(102, -1)) << "untouched";
    // Back over sample 101: its earlier point is wiped.
    MoveTo(frm, 1, AtValue(frm, {101, -1000}));
    EXPECT_TRUE(columnIs(100, row(-1000)));
    EXPECT_EQ(frm->redraws, redraws);
    ReleaseAt(frm, 1, Qt::LeftButton, AtValue(frm, {101, -1000}));
    EXPECT_EQ(frm->redraws, redraws + 1);
    EXPECT_EQ(channel(*frm->Rec().FileMemo, 1), Expected({{100, {0, -1000, 1000}}}));
}

TEST_F(DrawingWithTheMouse, AReleaseCommitsOnlyAfterAPressOfItsOwn)
{
    CountingFrm* frm = Doc400();
    FileMemoClass& d = *frm->Rec().FileMemo;
    const QPointF at = AtValue(frm, {100, 2000});
    // A double click: press, release, Qt's double-click press, release.
    PressAt(frm, 1, Qt::LeftButton, at);
    ReleaseAt(frm, 1, Qt::LeftButton, at);
    const int32_t records = d.UndoCount();
    ASSERT_GT(records, 0);
    DoubleAt(frm, 1, Qt::LeftButton, at);
    ReleaseAt(frm, 1, Qt::LeftButton, at);
    EXPECT_EQ(d.UndoCount(), records);
    EXPECT_EQ(channel(d, 1), Expected({{100, {2000}}}));
    // A release alone.
    frm->Wave_Pic_MouseUp(1, 1, 0, float(at.x()), float(at.y()));
    EXPECT_EQ(d.UndoCount(), records);
    d.Undo();
    EXPECT_FALSE(d.HasUndoData()) << "one step";
}

TEST_F(DrawingWithTheMouse, AStorageFailureIsShownAndTheDocumentKeepsItsSamples)
{
    CountingFrm* frm = Doc400();
    FileMemoClass& d = *frm->Rec().FileMemo;
    d.DataChanged = false;
    // The budget is full and no block file can be made: the stroke's block cannot be kept.
    t.store.SetMemorySizeToUse(t.store.MemoryUsed());
    t.store.SetWorkDir(t.path(QStringLiteral("gone")));
    ScriptedResponder r;
    r.answer(vbOK);
    Stroke(frm, 1, {{100, 0}, {120, 2000}});
    ASSERT_EQ(r.shown().size(), 1u);
    EXPECT_FALSE(r.shown()[0].text.isEmpty());
    EXPECT_EQ(channel(d, 1), Samples(400, Untouched));
    EXPECT_EQ(d.UndoCount(), 0);
    EXPECT_FALSE(d.DataChanged);
    EXPECT_EQ(d.CheckConsistency(), std::string());
    EXPECT_EQ(frm->Rec().MouseMode, MouseDraw);
}

// The lines drawn over a picture are no controls of their own: a stroke pressed on
// one that hides while the button is down still gets its moves and its release.
// Sent through the window, as the system delivers them, so Qt picks the receiver.
TEST_F(DrawingWithTheMouse, ALineUnderThePressTakesNothingFromTheStroke)
{
    for (const char* name : {"MouseLine(1)", "PlayPosShp(1)"}) {
        SCOPED_TRACE(name);
        CountingFrm* frm = Doc400();
        QWidget* line = frm->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(line, nullptr);
        const QPoint from = AtValue(frm, {100, 0}).toPoint();
        const QPoint to = AtValue(frm, {110, 1000}).toPoint();
        line->move(from.x(), 0);
        line->show();
        line->raise();
        QWindow* window = host_.windowHandle();
        ASSERT_NE(window, nullptr);
        auto inWindow = [&](QPoint p) { return frm->Wave_Pic(1)->mapTo(&host_, p); };

        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, inWindow(from));
        Tick(frm);
        // The cursor line hides at a stroke's first move, the play line when play stops.
        line->hide();
        QTest::mouseMove(window, inWindow(to));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, inWindow(to));
        // Whole pixels, so the values are near the ramp's, not on it: the span is what counts.
        const Samples got = channel(*frm->Rec().FileMemo, 1);
        std::vector<int32_t> drawn;
        for (size_t k = 0; k < got.size(); ++k)
            if (got[k] != Untouched)
                drawn.push_back(int32_t(k + 1));
        EXPECT_EQ(drawn, std::vector<int32_t>({100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110}));
        EXPECT_FALSE(frm->Press.WaveMouseDown);
        delete frm;
    }
}

TEST_F(DrawingWithTheMouse, AnEmptyDocumentIgnoresTheStroke)
{
    const int32_t slot = NewDoc(1, 16, 1000);
    CountingFrm* frm = OpenWindow<CountingFrm>(slot, 401, 300);
    frm->Rec().MouseMode = MouseDraw;
    Stroke(frm, 1, {{1, 0}, {3, 100}});
    EXPECT_EQ(Doc(slot).WavWaveINos, 0);
    EXPECT_EQ(Doc(slot).UndoCount(), 0);
    EXPECT_FALSE(frm->Press.WaveMouseDown);
}

} // namespace
