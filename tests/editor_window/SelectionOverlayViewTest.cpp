// The selection overlay against a fake document view: where the posts and the flag
// square stand, what the overlay paints, what a post drag and the flag square ask of
// the window.

#include "editor_window/SelectionOverlay.h"
#include "shell/ObjColors.h"
#include "shell/PictureButton.h"

#include "FakeDocumentView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Samples are numbered from 1, so DocLen is also the last valid position and DocLen + 1 the first
// one past the end.
constexpr int32_t DocLen = 2000;
// Left edge expected of a post or square that is not shown. A closed square is 10 wide, so at -10
// it covers columns -10 to -1 and lies wholly outside the picture.
constexpr int32_t Parked = -10;

// Pictures 401 x 200; the view 501..900 puts sample p at x = p - 501. The posts'
// feet stand on the wave band's bottom: 200 - 65.
class OverlayView : public ::testing::Test {
protected:
    void SetUp() override
    {
        v.Load(Samples(DocLen));
        // The view's last sample is ViewFrom + ViewLen = 501 + 399 = 900. Every expected column
        // below depends on these two values.
        v.record.ViewFrom = 501;
        v.record.ViewLen = 399;
    }

    // Writes the record directly, so the selection changes without a history note, a redraw or a
    // move of the posts. A test that needs the posts in place must call PlaceSelectionPosts
    // afterwards.
    void Select(int32_t from, int32_t to, bool both = true, int16_t chan = 1)
    {
        v.record.SelFrom = from;
        v.record.SelTo = to;
        v.record.SelBothChan = both;
        v.record.SelChan = chan;
    }

    // k is the channel, 1 or 2. The tests leave index 0 of these arrays alone, which is why the
    // tables of expected positions start with an unused 0.
    QWidget* StartPost(int k) const { return v.ui.dragSelStartPic[size_t(k)]; }
    QWidget* EndPost(int k) const { return v.ui.dragSelEndPic[size_t(k)]; }
    QWidget* Square(int k) const { return v.ui.selFlagSqrPic[size_t(k)]; }

    // The overlay is constructed from v and v.ui, so v has to stay declared before it: members are
    // built in this order and destroyed in reverse.
    FakeDocumentView v;
    SelectionOverlay overlay{v, v.ui};
};

TEST_F(OverlayView, PostsAndSquareStandWhereTheSelectionIs)
{
    struct Case {
        const char* what;
        bool stereo, both;
        int16_t chan;
        int32_t from, to;
        std::array<int, 3> start, end, square; // lefts in channels 1 and 2
        // SelFrom after placing. It equals the given start except when the selection reaches past
        // the document's end, where placing also resets the start to 0.
        int32_t keptFrom;
    };
    // Sample 600 is at x = 99; the post's left is one less, 98, and the square stands 4 further
    // right at 102. When the start is before the view, the square moves to the left of the end
    // post instead: 198 - 11 = 187, so its ten columns end at 196. A point shows the start post
    // alone.
    const std::vector<Case> cases = {
        {"no selection", false, true, 1, 0, 0, {0, Parked, Parked}, {0, Parked, Parked}, {0, Parked, Parked}, 0},
        {"a point", false, true, 1, 600, 600, {0, 98, Parked}, {0, Parked, Parked}, {0, 102, Parked}, 600},
        {"a range", false, true, 1, 600, 700, {0, 98, Parked}, {0, 198, Parked}, {0, 102, Parked}, 600},
        {"a range starting before the view", false, true, 1, 400, 700, {0, Parked, Parked}, {0, 198, Parked},
         {0, 187, Parked}, 400},
        {"a range around the view", false, true, 1, 400, 1000, {0, Parked, Parked}, {0, Parked, Parked},
         {0, Parked, Parked}, 400},
        {"a range after the view", false, true, 1, 950, 1000, {0, Parked, Parked}, {0, Parked, Parked},
         {0, Parked, Parked}, 950},
        {"the right channel", true, false, 2, 600, 700, {0, Parked, 98}, {0, Parked, 198}, {0, Parked, 102}, 600},
        {"the left channel", true, false, 1, 600, 700, {0, 98, Parked}, {0, 198, Parked}, {0, 102, Parked}, 600},
        {"both channels", true, true, 1, 600, 700, {0, 98, 98}, {0, 198, 198}, {0, 102, 102}, 600},
        {"past the document's end", false, true, 1, 600, DocLen + 1, {0, Parked, Parked}, {0, Parked, Parked},
         {0, Parked, Parked}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        v.record.FileMemo->WavFmtChannel = c.stereo ? 2 : 1;
        Select(c.from, c.to, c.both, c.chan);
        // All cases run on one overlay, so each placing must also park what the case before it
        // left standing, as when the right channel follows a range.
        overlay.PlaceSelectionPosts();
        for (int k : {1, 2}) {
            SCOPED_TRACE(k);
            EXPECT_EQ(StartPost(k)->pos(), QPoint(c.start[size_t(k)], 135));
            EXPECT_EQ(EndPost(k)->pos(), QPoint(c.end[size_t(k)], 135));
            EXPECT_EQ(Square(k)->pos(), QPoint(c.square[size_t(k)], 135));
        }
        EXPECT_EQ(v.record.SelFrom, c.keptFrom);
        EXPECT_TRUE(v.calls.empty()) << "placing asks nothing of the window";
    }
}

TEST_F(OverlayView, TheOverlayFillsTheBandOfTheChannelsShown)
{
    struct Case {
        const char* what;
        int32_t area;
        bool both;
        int32_t from, to;
        int row;          // a row inside the band
        int outsideRow;   // a row outside it
        int first, last;  // columns painted in the band, -1 none
        int slot;         // colour slot
        bool right;       // the right channel painted too
    };
    // Both ends of a range are painted: 600 to 700 gives columns 99 to 199. A start before the
    // view is cut to column 0, and 510 ends at 510 - 501 = 9. A point paints the single column 99
    // in a colour slot of its own.
    const Case cases[] = {
        {"a range in the wave band", 1, true, 600, 700, 150, -1, 99, 199, 5, true},
        {"a range in the left channel", 1, false, 600, 700, 150, -1, 99, 199, 5, false},
        {"a range from before the view", 1, true, 300, 510, 150, -1, 0, 9, 5, true},
        {"a point in the wave band", 1, true, 600, 600, 0, -1, 99, 99, 9, true},
        {"a range in the bookmark band", 2, true, 600, 700, 175, 150, 99, 199, 5, true},
        {"a range out of the view", 1, true, 950, 990, 150, -1, -1, -1, 5, true},
    };
    v.record.FileMemo->WavFmtChannel = 2;
    v.record.BmBaseY = 190;
    v.record.BmHeight = 20;
    overlay.SelHintCount = 15; // no hints over the pictures
    const QRgb blank = qRgb(1, 2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pictures keep what was drawn on them, so without this fill a case would find the
        // band of the previous one.
        for (int k : {1, 2})
            v.ui.wavePic[size_t(k)]->Image().fill(blank);
        Select(c.from, c.to, c.both);
        overlay.DrawSelectionArea(c.area);
        // The pixels are compared for equality with the slot's colour, so the band must be a flat
        // fill that does not mix with the blank underneath.
        const QRgb paint = ObjColorQt(c.slot).rgb();
        for (int k : {1, 2}) {
            SCOPED_TRACE(k);
            const QImage& img = v.ui.wavePic[size_t(k)]->Image();
            const bool painted = k == 1 || c.right;
            for (int x = 0; x < img.width(); ++x) {
                const bool inside = painted && c.first >= 0 && x >= c.first && x <= c.last;
                // ASSERT leaves the test at the first wrong column; EXPECT would report a
                // misplaced band once for each of its columns.
                ASSERT_EQ(img.pixel(x, c.row), inside ? paint : blank) << "x " << x;
                if (c.outsideRow >= 0) {
                    ASSERT_EQ(img.pixel(x, c.outsideRow), blank) << "x " << x;
                }
            }
        }
    }
    EXPECT_TRUE(v.calls.empty());
}

TEST_F(OverlayView, HintsCountTheWaveBandDrawsOnly)
{
    // Twenty draws are more than the limit of 15. The first loop therefore shows that area 2
    // leaves the counter at 0, the second that area 1 raises it and that it stops at 15.
    Select(600, 700);
    for (int n = 0; n < 20; ++n)
        overlay.DrawSelectionArea(2);
    EXPECT_EQ(overlay.SelHintCount, 0);
    for (int n = 0; n < 20; ++n)
        overlay.DrawSelectionArea(1);
    EXPECT_EQ(overlay.SelHintCount, 15);
}

TEST_F(OverlayView, ReleasingADraggedPostMovesThatEndAndRedrawsOnce)
{
    // A post left at L releases at sample L + 502.
    struct Case {
        const char* what;
        bool endPost;
        int32_t from, to;
        int32_t toLeft;
        int32_t wantFrom, wantTo;
    };
    // The post's line is one column right of its left edge, hence L + 1 + 501. A left of 248 gives
    // 750, which is past the end 700, so the ends swap to 700..750. For a point both ends follow
    // the post. Results outside the document are clamped: -700 gives -198 and becomes 1, 1600
    // gives 2102 and becomes 2000.
    const Case cases[] = {
        {"start moved inside", false, 600, 700, 48, 550, 700},
        {"start dropped past the end", false, 600, 700, 248, 700, 750},
        {"end moved inside", true, 600, 700, 148, 600, 650},
        {"end dropped before the start", true, 600, 700, 48, 550, 600},
        {"the post of a point", false, 700, 700, 98, 600, 600},
        {"start pulled past the document's start", false, 600, 700, -700, 1, 700},
        {"end pushed past the document's end", true, 600, 700, 1600, 600, DocLen},
    };
    // The tests that send mouse events or clicks call Load first; those that only place or paint
    // do without it.
    overlay.Load();
    v.window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select(c.from, c.to);
        overlay.PlaceSelectionPosts();
        v.calls.clear();
        QWidget* post = c.endPost ? EndPost(1) : StartPost(1);
        const int grabbedAt = post->x();
        QTest::mousePress(post, Qt::LeftButton, {}, QPoint(1, 30));
        // Positions are relative to the post, which still stands at grabbedAt. The 1 is the column
        // it was grabbed by, so the pointer travels exactly toLeft - grabbedAt and the post's left
        // should end at toLeft.
        QTest::mouseMove(post, QPoint(c.toLeft - grabbedAt + 1, 30));
        EXPECT_EQ(post->x(), c.toLeft);
        // The lines of both channels must follow, although only the post of channel 1 is dragged.
        for (int i : {1, 2})
            EXPECT_EQ(v.ui.mouseLine[size_t(i)]->x(), c.toLeft + 1);
        EXPECT_EQ(v.record.SelFrom, c.from) << "nothing changes before the release";
        EXPECT_TRUE(v.calls.empty()) << "a drag does not redraw";
        // The post has moved along with the pointer, so the same local point (1, 30) is now where
        // the drag ended and the release adds no further movement.
        QTest::mouseRelease(post, Qt::LeftButton, {}, QPoint(1, 30));
        EXPECT_EQ(v.record.SelFrom, c.wantFrom);
        EXPECT_EQ(v.record.SelTo, c.wantTo);
        EXPECT_EQ(v.calls, Calls{"redraw"});
    }

    // Without a selection a release changes nothing and does not redraw.
    Select(0, 0);
    // With no selection the post is parked at -10, but it can still receive events sent straight
    // to it. The release handler has to check for a selection itself.
    overlay.PlaceSelectionPosts();
    v.calls.clear();
    QTest::mousePress(StartPost(1), Qt::LeftButton, {}, QPoint(1, 30));
    QTest::mouseMove(StartPost(1), QPoint(150, 30));
    QTest::mouseRelease(StartPost(1), Qt::LeftButton, {}, QPoint(1, 30));
    EXPECT_EQ(v.record.SelFrom, 0);
    EXPECT_TRUE(v.calls.empty());
}

TEST_F(OverlayView, TheFlagSquareOpensInsideTheWindowAndClosesBackInPlace)
{
    struct Case {
        const char* what;
        int32_t point;
        int openLeft;
    };
    // The open bar is 126 wide. From 102 it ends at 228 and fits into the 401 columns. Sample 890
    // is at x = 389, where 126 columns would run over the edge, so the bar is shifted to 401 - 126
    // = 275.
    const Case cases[] = {
        {"room to the right", 600, 102},
        {"at the right edge", 890, 401 - 126},
    };
    overlay.Load();
    // isVisible is true only when all parents are shown too, so the check on the opened bar needs
    // a visible window.
    v.window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select(c.point, c.point);
        overlay.PlaceSelectionPosts();
        // Taken before opening, because at the right edge the open bar has a different left and
        // closing must return to this one.
        const int was = Square(1)->x();
        v.calls.clear();
        // A move without any button held is enough to open the bar. sendEvent runs the handler
        // before it returns, so the result can be checked at once.
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(Square(1)->mapToGlobal(QPoint(2, 2))),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Square(1), &move);
        EXPECT_EQ(v.calls, Calls{"lines hidden"});
        EXPECT_TRUE(overlay.FlagToolBarOpen);
        EXPECT_TRUE(v.ui.flagToolBarPic[1]->isVisible());
        EXPECT_EQ(Square(1)->geometry(), QRect(c.openLeft, 135, 126, 22));

        overlay.FlagToolBarClose();
        EXPECT_FALSE(overlay.FlagToolBarOpen);
        EXPECT_FALSE(v.ui.flagToolBarPic[1]->isVisible());
        EXPECT_EQ(Square(1)->geometry(), QRect(was, 135, 10, 10));
    }
}

TEST_F(OverlayView, TheClearButtonClearsTheSelectionThroughTheWindow)
{
    overlay.Load();
    for (PictureButton* b : v.ui.flagToolBtnPic) {
        // The last digit of the index selects the button's action, and 4 is clear. The test covers
        // each button with that digit.
        if (b->Index() % 10 != 4)
            continue;
        v.calls.clear();
        // The signal is emitted directly, so neither a mouse event nor a shown window is needed
        // here. The button passes itself as the argument.
        emit b->Click(b);
        EXPECT_EQ(v.calls, Calls{"clear selection"}) << b->Index();
    }
}

} // namespace
