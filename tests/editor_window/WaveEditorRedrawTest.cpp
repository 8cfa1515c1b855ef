// The full redraw of a document window: layout, geometry, layers and backups.

#include "editor_window/WaveViewGeometry.h"

#include "EditorFixture.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Packs object colour n the way QImage::pixel returns it, so a drawn pixel can be compared with a
// colour slot directly.
QRgb Slot(int32_t n) { return ObjColorQt(n).rgb(); }

// Records what the redraw asks of the other drawings, and paints marks where the
// overlays will draw, to see the layers.
class ProbeFrm : public WaveEditor_Frm {
public:
    using WaveEditor_Frm::WaveEditor_Frm;
    // One entry for each overridden drawing step, in the order the redraw reaches it. Opening the
    // window already runs a redraw, so tests clear the list before the redraw they want to
    // examine.
    std::vector<std::string> calls;
    int viewNotes = 0;
    int cursorAtStatus = -2; // -1: no application-wide pointer
    bool markLayers = false;

    void RefreshScrollScale() override { calls.push_back("scroll"); }
    void RefreshPlayScale() override { calls.push_back("ruler"); }
    void RefreshDisplayStatus(bool dragging) override
    {
        calls.push_back(dragging ? "status dragging" : "status");
        // The pointer has to be read from inside the redraw: it is given back before the redraw
        // returns, and the status step is the last one recorded.
        const QCursor* c = QGuiApplication::overrideCursor();
        cursorAtStatus = c ? int(c->shape()) : -1;
    }
    void ViewPrevNoteValues() override { ++viewNotes; }

protected:
    // Area 1 is drawn before the waveform, so filling the entire picture here shows which later
    // layers cover it. Area 2 is recorded but paints nothing.
    void DrawSelectionArea(int32_t area) override
    {
        calls.push_back("selection " + std::to_string(area));
        if (markLayers && area == 1)
            Wave_Pic(1)->Image().fill(qRgb(1, 2, 3));
    }
    void PlaceSelectionPosts() override { calls.push_back("posts"); }
    void DrawBookmarks() override
    {
        calls.push_back("bookmarks");
        if (markLayers)
            Wave_Pic(1)->Image().setPixel(5, 117, qRgb(4, 5, 6));
    }
};

class Redraw : public EditorTest {};

TEST_F(Redraw, LayoutAndGeometryForOneAndTwoChannels)
{
    // A mono picture of 235 rows is divided up as 234. Bookmarks take a third, 78, and the strip
    // 21, which leaves 135 for the wave, centred at 21 + 135 / 2 = 88.5. A stereo channel starts
    // from 116 in the same way.
    struct Case {
        int32_t channels;
        bool bm, frq;
        double waveHeight, centerY, bmHeight, bmBaseY;
        int centreRow;
    };
    // A window of 400 x 300: 235 free rows for channels (mono: one picture of 235;
    // stereo: 117 left and 118 right).
    const Case cases[] = {
        {1, true, true, 135, 88.5, 78, 235, 88},
        {1, true, false, 156, 78, 78, 235, 78},
        {1, false, true, 213, 127.5, 235, 236, 128},
        {1, false, false, 234, 117, 236, 235, 117},
        {2, true, true, 232.0 / 3 - 21, 116.0 / 3 + 10.5, 116.0 / 3, 117, 49},
        {2, true, false, 232.0 / 3, 116.0 / 3, 116.0 / 3, 117, 39},
        {2, false, true, 95, 68.5, 117, 118, 68},
        {2, false, false, 116, 58, 118, 117, 58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, bookmarks " << c.bm << ", strip " << c.frq);
        BmVisible = c.bm;
        FrqScaleVisible = c.frq;
        const int32_t slot = NewDoc(c.channels);
        LoadSilence(Doc(slot), 1000);
        WaveEditor_Frm* frm = OpenWindow(slot, 400, 300);
        PicturePane* left = frm->Wave_Pic(1);
        PicturePane* right = frm->Wave_Pic(2);
        auto* ruler = frm->findChild<QWidget*>(QStringLiteral("ScalePic"));
        ASSERT_NE(ruler, nullptr);
        ASSERT_EQ(ruler->height(), 16);
        // In mono the 16-row ruler is on top and the picture starts under it. In stereo it sits
        // between the channels, so the right one starts at 117 + 16 = 133.
        if (c.channels == 1) {
            EXPECT_EQ(ruler->y(), 0);
            EXPECT_EQ(left->geometry(), QRect(0, 16, 400, 235));
            EXPECT_FALSE(right->isVisible());
        } else {
            EXPECT_EQ(left->geometry(), QRect(0, 0, 400, 117));
            EXPECT_EQ(ruler->y(), 117);
            EXPECT_EQ(right->geometry(), QRect(0, 133, 400, 118)) << "the right channel takes the odd row";
            EXPECT_TRUE(right->isVisible());
            EXPECT_EQ(frm->WaveBak_Pic(2)->size(), right->size());
        }
        EXPECT_EQ(frm->WaveBak_Pic(1)->size(), left->size());

        const MonkRecord& rec = Rec(slot);
        EXPECT_EQ(rec.WavePicWidth, 400);
        // From the first to the last of 400 columns there are 399 steps, which is why 399 and not
        // 400 is divided by the view length.
        EXPECT_DOUBLE_EQ(rec.XScale, 399.0 / 1000);
        EXPECT_DOUBLE_EQ(rec.WaveHeight, c.waveHeight);
        EXPECT_DOUBLE_EQ(rec.CenterY, c.centerY);
        EXPECT_DOUBLE_EQ(rec.BmHeight, c.bmHeight);
        EXPECT_DOUBLE_EQ(rec.BmBaseY, c.bmBaseY);
        EXPECT_DOUBLE_EQ(rec.YScale, c.waveHeight / 65536);

        auto* strip = frm->findChild<QTimer*>(QStringLiteral("FreqDispTimer"));
        EXPECT_EQ(strip->isActive(), c.frq);
        for (int i = 1; i <= c.channels; ++i) {
            const QImage& img = frm->Wave_Pic(i)->Image();
            // A CenterY ending in .5 goes to the even row: 88.5 is drawn on 88, 127.5 on 128 and
            // 68.5 on 68.
            EXPECT_EQ(img.pixel(200, c.centreRow), Slot(6)) << "centre line of channel " << i;
            EXPECT_EQ(img.pixel(0, 0) == qRgb(0, 0, 0), c.frq);
            EXPECT_EQ(img.pixel(399, 20) == qRgb(0, 0, 0), c.frq);
            EXPECT_NE(img.pixel(200, 21), qRgb(0, 0, 0)) << "the strip ends at row 20";
        }
    }
}

TEST_F(Redraw, EmptyDocumentShowsOnlyTheBackgroundAndKeepsTheBackups)
{
    const int32_t slot = NewDoc(2);
    LoadSilence(Doc(slot), 500);
    WaveEditor_Frm* frm = OpenWindow(slot);
    // The window opened with samples, so the backup holds a finished picture. QImage shares its
    // data until one side is written to, so this copy keeps the old contents even if the backup is
    // repainted later.
    const QImage backup = frm->WaveBak_Pic(1)->Image();
    const MonkRecord before = Rec(slot);

    Doc(slot).StorageReset();
    frm->Refresh_Wave_View();
    auto* background = frm->findChild<PicturePane*>(QStringLiteral("BackGroundProcessPic"));
    for (int i : {1, 2})
        EXPECT_EQ(frm->Wave_Pic(i)->Image().copy(0, 0, 400, 117), background->Image().copy(0, 0, 400, 117))
            << "no centre line in channel " << i;
    EXPECT_EQ(frm->WaveBak_Pic(1)->Image(), backup);
    EXPECT_EQ(Rec(slot).ViewLen, before.ViewLen) << "the view is left alone";
}

TEST_F(Redraw, ViewIsClampedAndTheWholeFileFlagNoted)
{
    const int32_t slot = NewDoc(1);
    LoadSilence(Doc(slot), 1000);
    ProbeFrm* frm = OpenWindow<ProbeFrm>(slot);
    const int notesAtOpen = frm->viewNotes;
    EXPECT_GT(notesAtOpen, 0) << "opening with the whole-file flag notes the view";

    MonkRecord& rec = Rec(slot);
    rec.ViewWholeFile = false;
    // A view of 3 samples is widened to 10. From 995 that would pass the end, so the start moves
    // back to 991 and the view ends on sample 1000.
    rec.ViewFrom = 995;
    rec.ViewLen = 3;
    frm->Refresh_Wave_View();
    EXPECT_EQ(rec.ViewFrom, 991);
    EXPECT_EQ(rec.ViewLen, 10);
    EXPECT_FALSE(rec.ViewWholeFile);
    EXPECT_DOUBLE_EQ(rec.XScale, 399.0 / 10);

    // Longer than the file: the view becomes 1 to 1000 and the whole-file flag is set. This redraw
    // doesn't note the view, as the flag was off when it began.
    rec.ViewLen = 5000;
    frm->Refresh_Wave_View();
    EXPECT_EQ(rec.ViewFrom, 1);
    EXPECT_EQ(rec.ViewLen, 1000);
    EXPECT_TRUE(rec.ViewWholeFile);
    EXPECT_EQ(frm->viewNotes, notesAtOpen) << "only a forced view is noted";

    // From now on the view follows the document's length.
    LoadSilence(Doc(slot), 500);
    // The second load adds to the first, giving 1500 samples. The flag set by the previous redraw
    // now forces the view to that length, and a forced view is noted.
    frm->Refresh_Wave_View();
    EXPECT_EQ(rec.ViewLen, 1500);
    EXPECT_EQ(frm->viewNotes, notesAtOpen + 1);
}

TEST_F(Redraw, OnlyVisitedSamplesAreDrawn)
{
    // 1000 samples on 250 columns from sample 1: samples 1, 4, 7, ... are drawn.
    for (auto [at, drawn] : {std::pair{500, false}, std::pair{499, true}}) {
        SCOPED_TRACE(at);
        const int32_t slot = NewDoc(1);
        Samples s(1000, 0);
        // Samples count from 1, the vector from 0. In steps of 3 from sample 1, 499 = 1 + 3 * 166
        // is visited and 500 is not, while 498 * 0.249 and 499 * 0.249 both fall in column 124.
        s[size_t(at - 1)] = 20000;
        LoadSamples(Doc(slot), s);
        WaveEditor_Frm* frm = OpenWindow(slot, 250, 300);
        const QImage& img = frm->Wave_Pic(1)->Image();
        int bars = 0;
        for (int y = 0; y < img.height(); ++y)
            bars += img.pixel(124, y) == Slot(2);
        EXPECT_EQ(bars > 50, drawn) << "both lie in column 124";
    }
}

// A new window's first-use hints: without the frequency strip from the top row, with
// it whole below the strip, the same text 21 rows lower.
TEST_F(Redraw, HintsPrintWholeBelowTheFrequencyStrip)
{
    // The text colour is used for nothing else in the picture of a silent document.
    ObjColors[11] = 0x0301FE;
    std::vector<QPoint> ink[2];
    int lineHeight = 0;
    for (bool strip : {false, true}) {
        FrqScaleVisible = strip;
        const int32_t slot = NewDoc(1);
        LoadSilence(Doc(slot), 1000);
        WaveEditor_Frm* frm = OpenWindow(slot, 400, 300);
        const QImage& img = frm->Wave_Pic(1)->Image();
        lineHeight = QFontMetrics(frm->Wave_Pic(1)->font()).height();
        // Scanning row by row sorts the points from top to bottom, so front() is on the highest
        // text row and back() on the lowest. Taking off the strip's rows makes the two lists equal
        // if the text is merely shifted.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == Slot(11))
                    ink[strip].push_back(QPoint(x, y - (strip ? FreqStripRows : 0)));
        if (strip) {
            for (int x = 0; x < 400; ++x)
                ASSERT_EQ(img.pixel(x, FreqStripRows - 1), qRgb(0, 0, 0)) << "the strip's last row at " << x;
        }
    }
    // Has to stop the test when it fails, since front() and back() on an empty vector are
    // undefined.
    ASSERT_FALSE(ink[0].empty());
    EXPECT_LT(ink[0].front().y(), lineHeight) << "the first line starts at the top";
    EXPECT_GE(ink[0].back().y(), 3 * lineHeight) << "four lines";
    EXPECT_TRUE(ink[1] == ink[0]) << ink[0].size() << " text pixels without the strip, " << ink[1].size()
                                  << " with it, shifted";
}

TEST_F(Redraw, LayersFromOverlayToBookmarksAllReachTheBackup)
{
    BmVisible = true;
    FrqScaleVisible = true;
    const int32_t slot = NewDoc(1);
    LoadSilence(Doc(slot), 1000);
    ProbeFrm* frm = OpenWindow<ProbeFrm>(slot);
    MonkRecord& rec = Rec(slot);
    rec.Bookmarks.Current = 3;
    frm->calls.clear();
    frm->markLayers = true;
    frm->Refresh_Wave_View();

    // Selection 2 is the overlay of the bookmark band, which is why it is gone from the list
    // further down, where bookmarks are hidden.
    EXPECT_EQ(frm->calls, (std::vector<std::string>{"selection 1", "posts", "selection 2", "bookmarks", "scroll", "ruler",
                                                    "status"}));
    EXPECT_EQ(rec.Bookmarks.Current, 0) << "no bookmark stays current through a redraw";
    const QImage& img = frm->Wave_Pic(1)->Image();
    EXPECT_EQ(img.pixel(300, 150), qRgb(1, 2, 3)) << "the selection overlay replaces the background";
    EXPECT_EQ(img.pixel(300, WavePixelOf(rec.CenterY)), Slot(6)) << "the waveform lies over the overlay";
    EXPECT_EQ(img.pixel(300, 10), qRgb(0, 0, 0)) << "the strip over the overlay";
    EXPECT_EQ(img.pixel(5, 117), qRgb(4, 5, 6)) << "bookmarks are drawn last";
    // Equality of the entire picture shows that the copy to the backup is made after the last
    // layer, the bookmarks.
    EXPECT_EQ(frm->WaveBak_Pic(1)->Image(), img);

    // Bookmarks hidden: neither their band's overlay nor the marks.
    BmVisible = false;
    frm->calls.clear();
    frm->Refresh_Wave_View();
    EXPECT_EQ(frm->calls, (std::vector<std::string>{"selection 1", "posts", "scroll", "ruler", "status"}));

    // An empty document only refreshes the status.
    Doc(slot).StorageReset();
    frm->calls.clear();
    frm->Refresh_Wave_View();
    EXPECT_EQ(frm->calls, (std::vector<std::string>{"status"}));
}

TEST_F(Redraw, StereoBackupsHoldBothFinishedPictures)
{
    FrqScaleVisible = true;
    const int32_t slot = NewDoc(2);
    Samples left(800), right(800);
    // Sawtooths of different direction and period: the left climbs to 29700 over 100 samples, the
    // right falls to -29400 over 50. Both fit into 16 bits.
    for (int i = 0; i < 800; ++i) {
        left[size_t(i)] = int16_t((i % 100) * 300);
        right[size_t(i)] = int16_t(-(i % 50) * 600);
    }
    LoadSamples(Doc(slot), left, right);
    WaveEditor_Frm* frm = OpenWindow(slot);
    for (int i : {1, 2}) {
        EXPECT_EQ(frm->WaveBak_Pic(i)->Image(), frm->Wave_Pic(i)->Image()) << i;
        EXPECT_EQ(frm->WaveBak_Pic(i)->Image().pixel(10, 10), qRgb(0, 0, 0)) << "with the blank strip";
    }
    EXPECT_NE(frm->Wave_Pic(1)->Image(), frm->Wave_Pic(2)->Image());
}

TEST_F(Redraw, BackgroundIsRebuiltOnlyForANewSizeOrColour)
{
    const int32_t slot = NewDoc(1);
    LoadSilence(Doc(slot), 1000);
    WaveEditor_Frm* frm = OpenWindow(slot);
    auto* background = frm->findChild<PicturePane*>(QStringLiteral("BackGroundProcessPic"));
    // cacheKey changes when a QImage is replaced or written to, so an unchanged key means that the
    // background was reused.
    const qint64 made = background->Image().cacheKey();
    frm->Refresh_Wave_View();
    EXPECT_EQ(background->Image().cacheKey(), made);

    ObjColors[4] = RgbValueFromColor(QColor(0, 0, 200));
    frm->Refresh_Wave_View();
    EXPECT_NE(background->Image().cacheKey(), made);
    EXPECT_EQ(qBlue(frm->Wave_Pic(1)->Image().pixel(3, 234)), 200) << "blue is full at the bottom";
    const qint64 recoloured = background->Image().cacheKey();

    frm->resize(500, 300);
    EXPECT_NE(background->Image().cacheKey(), recoloured);
    EXPECT_EQ(background->size(), QSize(500, 235));
}

TEST_F(Redraw, LongViewsEndDrawModeAndShowTheBusyPointer)
{
    // Each limit is tried at its last allowed length and one sample beyond: mode 7 survives 1000
    // but not 1001, and the wait pointer appears at 7938001 but not at 7938000.
    struct Case {
        int32_t viewLen;
        int32_t modeAfter;
        int cursor;
    };
    // 1000 samples a second.
    const Case cases[] = {
        {1000, 7, -1},
        {1001, 0, -1},
        {7938000, 0, -1},
        {7938001, 0, int(Qt::WaitCursor)},
    };
    t.store.SetBlockSizeOverride(1 << 20);
    const int32_t slot = NewDoc(1, 16, 1000);
    // More samples than the longest case, 7938001, or that view would be cut to the file's length
    // and miss the limit.
    LoadSilence(Doc(slot), 8000000);
    ProbeFrm* frm = OpenWindow<ProbeFrm>(slot);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewLen);
        MonkRecord& rec = Rec(slot);
        rec.ViewWholeFile = false;
        rec.ViewFrom = 1;
        rec.ViewLen = c.viewLen;
        // Set again for each case, as the redraws of the longer views leave it at 0.
        rec.MouseMode = 7;
        frm->Refresh_Wave_View();
        EXPECT_EQ(rec.MouseMode, c.modeAfter);
        EXPECT_EQ(frm->cursorAtStatus, c.cursor);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the pointer is given back";
    }
}

} // namespace
