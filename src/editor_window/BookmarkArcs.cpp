/*
 * Paints the bookmark marks into the channel pictures and, in the same pass, notes per pixel
 * column which mark has its top where, so a later pointer move needs only a lookup. Load comes
 * first: it finds the main window and wires the squares and toolbar buttons. Hovering turns a hit
 * in that map into the set's current bookmark and places the squares; moving onto a square opens
 * the toolbar, and a button click runs its command on the current bookmark. The map is only as
 * fresh as the last drawing, so numbers taken from it are checked before use.
 */
#include "editor_window/BookmarkArcs.h"

#include "audio_io/PlayControlState.h"
#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editor_window/DocumentView.h"
#include "editor_window/EditorWindowHost.h"
#include "editor_window/EditorWindowServices.h"
#include "editor_window/PicturePane.h"
#include "editor_window/WaveEditorControls.h"
#include "editor_window/WaveViewGeometry.h"
#include "editor_window/WindowWidgets.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/GuideMessages.h"
#include "shell/MainWindowHost.h"
#include "shell/MotherFrm.h"
#include "shell/PictureButton.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

namespace {

constexpr int32_t HintFrom = 30; // hints show on the draws after this one
constexpr int32_t HintTo = 40;
constexpr int SquareSide = 10;
constexpr int ToolBarHeight = 22;
// Text far outside the picture is not drawn; keeps painter coordinates small.
constexpr double TextLimit = 100000;

// The values are the last digit of a button's index and also the positions in ButtonTips and
// ButtonHints, so the three must keep one order: index 14 gives 4, ColorBtn.
enum BmButton { PlayBtn, SelectBtn, ViewBtn, EditBtn, ColorBtn, HeightBtn, ActiveBtn, DeleteBtn };

const char* const ButtonTips[8] = {"Play BookMark", "Select Bookmark", "View Bookmark",  "Edit Bookmark",
                                   "Change color",  "Change height",   "Make active", "Delete Bookmark"};
const char* const ButtonHints[8] = {
    "This will play the current bookmark. (You can use 'Spacebar' key to stop)",
    "This will select the range of current bookmark.",
    "This will zoom in to view the range of current bookmark.",
    "Use this button to edit the current bookmark.",
    "Use this button to change the color of the current bookmark.",
    "Use this to change the height of current bookmark.",
    "Makes this bookmark as 'Active', to adjust with hotkeys while playing.",
    "This will delete the current bookmark.",
};
const char* const HintsWithBookmarks[3] = {
    " Move mouse over bookmark and over small box on it for bookmark buttons.",
    " Press 'S' to select a bookmark.",
    " Press 'M' to manage bookmark.",
};
const char* const HintsWithout[3] = {
    " No bookmark is found - to show here.",
    " Make a selection and press 'B' to add a bookmark.",
    " Press 'M' to manage bookmark.",
};

// Bookmark colours keep red in the lowest byte, the reverse of QRgb: 255 is pure red and 0xFF0000
// pure blue. The top byte is dropped and the result is opaque.
QRgb RgbOf(int32_t color)
{
    const auto c = uint32_t(color);
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The pixels of a channel picture, taken once per drawing: asking the image for them
// per line costs a detach check each time.
struct Canvas {
    // Writing through bits needs a picture with four-byte pixels. Fetching it detaches a shared
    // image at once, and it stays good only while the picture keeps that buffer.
    uchar* bits = nullptr;
    qsizetype bpl = 0;
    int32_t w = 0, h = 0;
    explicit Canvas(QImage& img)
        : bits(img.bits()), bpl(img.bytesPerLine()), w(img.width()), h(img.height())
    {
    }
};

// A vertical line from y0 to y1 (both included) in column x, clipped to the picture.
void VLine(const Canvas& cv, int32_t x, double y0, double y1, QRgb c)
{
    if (x < 0 || x >= cv.w)
        return;
    // The ends may come in either order. Clipping happens in double, before rounding, so far-off
    // coordinates never become loop bounds.
    const double lo = std::max(std::min(y0, y1), 0.0);
    const double hi = std::min(std::max(y0, y1), double(cv.h - 1));
    // Nothing is left of a line wholly outside: y from -20 to -5 gives lo 0 and hi -5.
    if (!(lo <= hi))
        return;
    const int32_t top = RoundToInt32(lo);
    const int32_t bottom = RoundToInt32(hi);
    for (int32_t y = top; y <= bottom; ++y)
        reinterpret_cast<QRgb*>(cv.bits + y * cv.bpl)[x] = c;
}

QFont PictureFont(const PicturePane& pic)
{
    QFont font = pic.font();
    // Plain pixels in the text colour, as a picture control prints.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// The square on a bookmark: a small arc standing on a base line.
QImage SquareImage()
{
    QImage img(SquareSide, SquareSide, QImage::Format_RGB32);
    img.fill(Qt::white);
    const QRgb ink = qRgb(200, 40, 40);
    // Arc height per column, filled down to row 8: column 4 with 7 covers rows 1 to 8, column 1
    // with 3 covers rows 5 to 8. The outermost rows and columns stay white.
    const int heights[SquareSide] = {0, 3, 5, 6, 7, 7, 6, 5, 3, 0};
    for (int x = 1; x < SquareSide - 1; ++x)
        for (int y = 8 - heights[x]; y <= 8; ++y)
            img.setPixel(x, y, ink);
    return img;
}

bool DialogColor(int32_t& color)
{
    const QColor chosen =
        QColorDialog::getColor(QColor(RgbOf(color)), QApplication::activeWindow(),
                               QStringLiteral("Select Color for Bookmark"), QColorDialog::DontUseNativeDialog);
    // A cancelled dialog returns an invalid colour; the caller's value is then left as it was.
    if (!chosen.isValid())
        return false;
    // Packs red into the lowest byte again, the inverse of RgbOf.
    color = int32_t(uint32_t(chosen.red()) | uint32_t(chosen.green()) << 8 | uint32_t(chosen.blue()) << 16);
    return true;
}

// Shown as written: a name is outside input and never markup.
QString PlainTip(const QString& text)
{
    // The paragraph wrapper makes Qt treat the tip as rich text for certain instead of guessing
    // from the name, and escaping then shows the name's own characters. An empty name stays an
    // empty tip.
    return text.isEmpty() ? QString()
                          : QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace

// Both references are kept, so the view and the controls must outlive this object. No control is
// touched before Load.
BookmarkArcs::BookmarkArcs(DocumentView& view, WaveEditorControls& ui)
    : view_(view), ui_(ui)
{
}

void BookmarkArcs::Load()
{
    // A guarded pointer: it turns null when the main window is destroyed, which is why the
    // handlers test it on each use.
    mother_ = MotherOf(view_.Widget());
    const QImage square = SquareImage();
    for (int k : {1, 2}) {
        QWidget* sq = ui_.bookMrkSqrPic[size_t(k)];
        SetPicture(sq, square);
        sq->setCursor(Qt::ArrowCursor);
        // Without tracking, Qt reports moves only while a button is held, and the toolbar would
        // not open on hovering.
        sq->setMouseTracking(true);
        sq->installEventFilter(this);
    }
    for (PictureButton* b : ui_.bmToolBtnPic) {
        b->ToolTipText = QLatin1String(ButtonTips[b->Index() % 10]);
        connect(b, &PictureButton::MouseDown, this, [this](PictureButton* pb) {
            if (mother_)
                mother_->ButtonPicMouseDown(pb, int16_t(pb->Index()));
        });
        connect(b, &PictureButton::MouseMove, this, &BookmarkArcs::BmToolBtnMouseMove);
        connect(b, &PictureButton::MouseUp, this, [this](PictureButton* pb) {
            if (mother_)
                mother_->ButtonPicMouseUp(pb, int16_t(pb->Index()));
        });
        connect(b, &PictureButton::Click, this, [this](PictureButton* pb) { BmToolBtnClick(pb->Index()); });
    }
}

void BookmarkArcs::DrawBookmarks()
{
    MonkRecord& rec = view_.Rec();
    const FileMemoClass* doc = rec.FileMemo.get();
    PicturePane* pic1 = ui_.wavePic[1];
    // Stays null for a document without a store or with other than two channels; marks then go
    // into the first picture only.
    PicturePane* pic2 = doc && doc->WavFmtChannel == 2 ? ui_.wavePic[2] : nullptr;
    const int32_t W = std::max(RoundToInt32(pic1->width()), 0);

    // Reused columns keep their capacity from redraw to redraw.
    BmHitMap.resize(size_t(W) + 1);
    for (BmHitColumn& col : BmHitMap)
        col.Entries.clear();

    BookmarkSet& set = rec.Bookmarks;
    // The smaller of the two counts, so a Count larger than the list cannot lead past its end.
    const int32_t count = std::min<int32_t>(set.Count, int32_t(set.Items.size()));
    order_.resize(size_t(std::max(count, 0)));
    // Bookmark numbers start at 1; Item takes them in that form, and 0 is free to mean none.
    for (int32_t i = 0; i < count; ++i)
        order_[size_t(i)] = i + 1;
    // Tallest first; equal heights keep their list order.
    std::stable_sort(order_.begin(), order_.end(),
                     [&set](int32_t a, int32_t b) { return set.Item(a).Height > set.Item(b).Height; });

    const double viewFrom = rec.ViewFrom;
    const double xScale = rec.XScale;
    const double baseY = rec.BmBaseY;
    const double bandH = rec.BmHeight;
    QImage* img1 = &pic1->Image();
    QImage* img2 = pic2 ? &pic2->Image() : nullptr;
    const Canvas cv1(*img1);
    const std::optional<Canvas> cv2 = img2 ? std::optional<Canvas>(Canvas(*img2)) : std::nullopt;

    QFont font = PictureFont(*pic1);
    const QFontMetrics fm(font);
    std::optional<QPainter> p1, p2; // opened at the first label only

    // Takes columns 0 to W, one more than the picture has, to match the size of BmHitMap; marks
    // outside are dropped.
    auto record = [this, W](double x, int32_t b, double y) {
        const int32_t col = RoundToInt32(x);
        if (col >= 0 && col <= W)
            BmHitMap[size_t(col)].Entries.push_back({b, RoundToInt32(y)});
    };

    // Painting the tallest first leaves shorter marks visible on top, and puts their entries later
    // in a column, which BookmarkAt relies on.
    for (int32_t b : order_) {
        const BookmarkRec& bm = set.Item(b);
        double f = bm.Height / 100.0;
        // Height is a percentage of the band. A height of 0 is drawn as 10 percent, or the mark
        // would not rise above the base line.
        if (f == 0)
            f = 0.1;
        // Samples to pixels: mark 5000 with the view from 1000 and a scale of 0.1 lands at x =
        // 400.
        const double x1 = (double(bm.MarkFrom) - viewFrom) * xScale;
        const bool range = bm.MarkTo > bm.MarkFrom;
        // A point gets a nominal width of 10 pixels for the visibility test and for centring its
        // name; the drawing below uses two columns.
        const double x2 = range ? (double(bm.MarkTo) - viewFrom) * xScale : x1 + 10;
        // Start in view, end in view, or spanning the view: with W 800, a mark from -100 to 900
        // passes only by the third test.
        const bool seen = (0 <= x1 && x1 <= W) || (0 <= x2 && x2 <= W) || (x1 <= 0 && x2 >= W);
        if (!seen)
            continue;
        // y grows downward, so the peak is subtracted: base 60, band 40 and f 0.5 give y = 40.
        const double yt = baseY - bandH * f;
        const QRgb c = RgbOf(bm.Color);

        if (range) {
            // The range is drawn as half an ellipse of half width h. With x1 100 and x2 300, h is
            // 100: x = 100 gives t = -1 and no height, x = 150 gives t = -0.5 and about 87
            // percent, x = 200 gives t = 0 and the full height.
            const float h = float((x2 - x1) / 2);
            const double last = std::min(x2, double(W));
            // Limited to the picture beforehand, so a mark far longer than the view costs at most
            // W + 1 steps. t is still measured from x1, so a partly visible arc keeps its shape.
            for (double x = x1 < 0 ? 0.0 : x1; x <= last; x += 1) {
                const float t = float(x - x1) / h - 1;
                // Rounding can push 1 - t * t just below zero at the ends; the max keeps the
                // square root from giving NaN.
                const float y = float(baseY - bandH * (std::sqrt(std::max(0.0f, 1 - t * t)) * f));
                const int32_t col = RoundToInt32(x);
                VLine(cv1, col, baseY, y, c);
                if (cv2)
                    VLine(*cv2, col, baseY, y, c);
                // The arc's own top in this column is stored, not the peak, so pointing above the
                // curve does not hit it.
                record(x, b, y);
            }
        } else {
            for (double x : {x1, x1 + 1}) {
                const int32_t col = RoundToInt32(x);
                VLine(cv1, col, baseY, yt, c);
                if (cv2)
                    VLine(*cv2, col, baseY, yt, c);
                record(x, b, yt);
            }
        }

        const double centre = (x1 + x2) / 2;
        // Only the text is skipped when the middle is out of view; the mark is already painted.
        // The negated tests also reject NaN.
        if (!(0 < centre && centre <= W) || !(std::abs(yt) < TextLimit))
            continue;
        const int32_t n = RoundToInt32(fm.horizontalAdvance(bm.Name));
        // Only the name's width counts for centring; remark lines start at the same left edge
        // below it.
        const int left = RoundToInt32(centre - n / 2.0);
        const int top = RoundToInt32(yt);
        QStringList lines{bm.Name};
        if (BmRemarkVis && !bm.Remark.isEmpty())
            lines += bm.Remark.split(QStringLiteral("\r\n"));
        for (auto [painter, img] : {std::pair{&p1, img1}, std::pair{&p2, img2}}) {
            if (!img)
                continue;
            // Opened for the first label in view and then kept for the remaining ones, so a
            // drawing without labels opens no painter here.
            if (!*painter) {
                painter->emplace(img);
                (*painter)->setFont(font);
                (*painter)->setPen(pic1->ForeColor);
            }
            int y = top;
            for (const QString& line : lines) {
                (*painter)->drawStaticText(left, y, StaticText(line));
                y += fm.height();
            }
        }
    }
    // PrintHints opens its own painter on the first picture, and Qt allows one active painter per
    // image, so these must end first.
    p1.reset();
    p2.reset();
    // Texts of bookmarks since deleted or renamed do not pile up.
    if (textCache_.size() > 4 * size_t(std::max(count, 0)) + 256)
        textCache_.clear();

    if (BmHintCount >= HintTo)
        return;
    // The count rises before the test: drawings 1 to 30 print nothing, 31 to 40 print the hints,
    // and from then on the counter rests at 40.
    if (++BmHintCount <= HintFrom)
        return;
    PrintHints(set.Count > 0);
}

void BookmarkArcs::PrintHints(bool hasBookmarks)
{
    const MonkRecord& rec = view_.Rec();
    PicturePane* pic = ui_.wavePic[1];
    const QFont font = PictureFont(*pic);
    const QFontMetrics fm(font);
    QPainter p(&pic->Image());
    p.setFont(font);
    p.setPen(pic->ForeColor);
    // Clamped while still a double, so an extreme band position cannot overflow the conversion to
    // int.
    int y = int(std::clamp(rec.BmBaseY - rec.BmHeight, -TextLimit, TextLimit));
    for (const char* line : hasBookmarks ? HintsWithBookmarks : HintsWithout) {
        // drawText wants the baseline, hence the ascent added to the line's top; drawStaticText in
        // DrawBookmarks takes the top itself.
        p.drawText(0, y + fm.ascent(), QLatin1String(line));
        y += fm.height();
    }
}

const QStaticText& BookmarkArcs::StaticText(const QString& text)
{
    auto it = textCache_.find(text);
    if (it == textCache_.end()) {
        QStaticText st(text);
        // Names and remarks are user text; left to itself Qt might take one for rich text.
        st.setTextFormat(Qt::PlainText);
        st.setPerformanceHint(QStaticText::AggressiveCaching);
        it = textCache_.emplace(text, st).first;
    }
    // The reference survives later insertions into the map but not a clear, so DrawBookmarks trims
    // the cache only after its last label.
    return it->second;
}

int32_t BookmarkArcs::BookmarkAt(float X, float Y) const
{
    const int32_t col = RoundToInt32(X);
    // Also covers the time before the first drawing, when the map is empty.
    if (col < 0 || size_t(col) >= BmHitMap.size())
        return 0;
    const std::vector<BmHitEntry>& entries = BmHitMap[size_t(col)].Entries;
    // Searched from the last drawn, so the mark lying on top wins. With bookmark 3 topped at 10
    // and then bookmark 1 at 40, y = 50 finds 1, y = 20 finds 3 and y = 5 finds none.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (double(it->TopY) <= double(Y))
            return it->BmIndex;
    return 0;
}

void BookmarkArcs::SquaresHide()
{
    for (int k : {1, 2}) {
        ui_.bmToolBarPic[size_t(k)]->hide();
        ui_.bookMrkSqrPic[size_t(k)]->hide();
    }
}

// The channel index is unused: both pictures show the marks at the same places, and the squares
// move together.
void BookmarkArcs::BookmarkHover(int16_t, float X, float Y)
{
    MonkRecord& rec = view_.Rec();
    const float bandTop = float(rec.BmBaseY - rec.BmHeight);
    const float bandBottom = float(rec.BmBaseY);
    const bool inBand =
        0 <= X && X <= float(ui_.wavePic[1]->width()) && bandTop <= Y && Y <= bandBottom;
    const int32_t b = inBand ? BookmarkAt(X, Y) : 0;
    // The map may be older than the list, so a number beyond the present Count counts as no hit.
    if (b < 1 || b > rec.Bookmarks.Count) {
        SquaresHide();
        return;
    }
    rec.Bookmarks.Current = b;
    const BookmarkRec& bm = rec.Bookmarks.Item(b);
    double s = bm.MarkFrom;
    double offset = 4;
    if (bm.MarkType != 1) {
        // The sum is formed in double because two large sample positions can exceed 32 bits.
        s = RoundHalfEven((double(bm.MarkFrom) + double(bm.MarkTo)) / 2);
        // Offsets centre the 10-pixel square: 5 is half its width, while a point mark is two
        // columns wide, so 4 puts five pixels on either side of its middle.
        offset = 5;
    }
    // An arc can be hit while its middle lies outside the view; there is then no place for the
    // square, though the bookmark stays current.
    if (s < rec.ViewFrom || s > double(rec.ViewFrom) + rec.ViewLen) {
        SquaresHide();
        return;
    }
    const int32_t left = RoundToInt32((s - rec.ViewFrom) * rec.XScale - offset);
    // Five pixels above the peak, so the square straddles it: base 60, band 40 and height 50 give
    // 40 - 5 = 35. The 64-bit step keeps the subtraction from overflowing.
    const int32_t top = int32_t(std::clamp<int64_t>(
        int64_t(RoundToInt32(rec.BmBaseY - double(bm.Height) * rec.BmHeight / 100)) - 5, INT32_MIN, INT32_MAX));
    for (int k : {1, 2}) {
        QWidget* sq = ui_.bookMrkSqrPic[size_t(k)];
        // Undoes the opened state: the toolbar goes, and the square returns from toolbar size to
        // its small one.
        ui_.bmToolBarPic[size_t(k)]->hide();
        sq->setGeometry(left, top, SquareSide, SquareSide);
        sq->setToolTip(PlainTip(bm.Name));
        sq->show();
        sq->raise();
    }
}

bool BookmarkArcs::eventFilter(QObject* watched, QEvent* e)
{
    const QEvent::Type type = e->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick
                       || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
    if (!mouse)
        return QObject::eventFilter(watched, e);
    for (int k : {1, 2}) {
        if (watched != ui_.bookMrkSqrPic[size_t(k)])
            continue;
        // Only a move opens the toolbar; presses and releases are just swallowed.
        if (type == QEvent::MouseMove)
            BookMrkSqrMouseMove(k);
        // The square is not part of the picture below it: no press reaches that.
        return true;
    }
    return QObject::eventFilter(watched, e);
}

void BookmarkArcs::BookMrkSqrMouseMove(int k)
{
    const MonkRecord& rec = view_.Rec();
    QWidget* square = ui_.bookMrkSqrPic[size_t(k)];
    const bool hasSamples = rec.FileMemo && rec.FileMemo->WavWaveINos >= 1;
    if (!hasSamples || !rec.Bookmarks.CurrentValid()) {
        square->hide();
        return;
    }
    ui_.bmToolBarPic[size_t(k)]->show();
    square->resize(ui_.bmToolBarPic[1]->width(), ToolBarHeight);
    square->raise();
    const int32_t innerW = view_.Widget().width();
    // Opening widens the square to the right, so it is pushed back inside: x 750 with width 180 in
    // a window of 800 moves to 620. The height is treated likewise below.
    if (square->x() + square->width() > innerW)
        square->move(innerW - square->width(), square->y());
    const int32_t innerH = ui_.wavePic[size_t(k)]->height();
    if (square->y() + square->height() > innerH)
        square->move(square->x(), innerH - square->height());
}

void BookmarkArcs::BmToolBtnMouseMove(PictureButton* b, float X, float Y)
{
    if (mother_)
        mother_->ButtonPicMouseMove(b, int16_t(b->Index()), 0, X, Y);
    StatusGuideShow(QLatin1String(ButtonHints[b->Index() % 10]));
}

void BookmarkArcs::BmToolBtnClick(int i)
{
    // Clicks arrive through a Qt signal, and an exception must not travel through Qt's event
    // handling, so it ends here in a message.
    try {
        RunCommand(i % 10);
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbOKOnly, QStringLiteral("Bookmark menu error"));
    }
}

void BookmarkArcs::RunCommand(int i)
{
    MonkRecord& rec = view_.Rec();
    BookmarkSet& set = rec.Bookmarks;
    const int64_t len = rec.FileMemo ? rec.FileMemo->WavWaveINos : 0;
    if (len < 1 || !set.CurrentValid() || set.Current > int32_t(set.Items.size())) {
        SquaresHide();
        return;
    }
    // Kept as a number because a dialog below runs its own event loop, in which the current
    // bookmark may change.
    const int32_t cur = set.Current;
    const BookmarkRec& bm = set.Item(cur);
    // A range keeps its two ends, a point runs from its mark to the document's end: a point at 300
    // of 1000 samples gives 300 to 1000. Another type leaves 0 and 0, which the clamping turns
    // into an empty range.
    int64_t a = 0, z = 0;
    if (bm.MarkType == 2) {
        a = bm.MarkFrom;
        z = bm.MarkTo;
    } else if (bm.MarkType == 1) {
        a = bm.MarkFrom;
        z = len;
    }
    a = std::max<int64_t>(a, 1);
    z = std::min(z, len);
    // Marks beyond the end come out empty too: 1200 to 1500 in 1000 samples gives a = 1200 and z =
    // 1000.
    const bool empty = z < a;

    switch (i) {
    case PlayBtn:
        if (empty)
            break;
        rec.PlayFrom = int32_t(a);
        rec.PlayTo = int32_t(z);
        // 0 unless a two-channel document has a single channel selected; then that channel's
        // number.
        PlayChanMode = rec.FileMemo->WavFmtChannel != 2 || rec.SelBothChan ? 0 : rec.SelChan;
        view_.RefreshPlayScale();
        MainHost().PlayControl(11, 0);
        break;
    case SelectBtn:
        if (empty)
            break;
        rec.SelFrom = int32_t(a);
        rec.SelTo = int32_t(z);
        rec.MouseMode = 0;
        rec.MouseModeTemp = 0;
        view_.ResetMousePtrIcon();
        // The history notes the present selection, so this must follow the assignments above; the
        // view case keeps the same order.
        view_.SelectPrevNoteValues();
        view_.Refresh_Wave_View();
        break;
    case ViewBtn:
        if (empty)
            break;
        rec.ViewWholeFile = false;
        rec.ViewFrom = int32_t(a);
        // Both ends are included: 300 to 1000 is 701 samples.
        rec.ViewLen = int32_t(z - a + 1);
        view_.ViewPrevNoteValues();
        view_.Refresh_Wave_View();
        break;
    case EditBtn: {
        // The dialog works on a copy, so cancelling leaves the bookmark unchanged.
        BookmarkRec copy = bm;
        if (EditorHost().EditBookmark(view_.MonkNo(), copy)) {
            // The dialog may have run anything: the number is checked again.
            if (cur <= set.Count && cur <= int32_t(set.Items.size()))
                set.Item(cur) = copy;
            set.Changed = true;
            view_.Refresh_Wave_View();
        }
        SquaresHide();
        break;
    }
    case ColorBtn: {
        int32_t color = bm.Color;
        const auto& choose = editor_window::Services().chooseArcColor;
        // A chooser set in the services takes the place of the built-in dialog.
        const bool chosen = choose ? choose(color) : DialogColor(color);
        if (chosen && cur <= int32_t(set.Items.size())) {
            set.Item(cur).Color = color;
            set.Changed = true;
            view_.Refresh_Wave_View();
        }
        break;
    }
    case HeightBtn: {
        if (!mother_)
            break;
        // Items 1 to 10 stand for 10 to 100 percent, and the arrow marks the present height: 50
        // marks item 5, 55 marks none.
        for (int item = 1; item <= 10; ++item) {
            if (QAction* act = mother_->MenuAction(ControlName("BookmrkHeightPopMnu", item)))
                act->setText(QString::number(10 * item)
                             + (10 * item == bm.Height ? QStringLiteral("% <---") : QStringLiteral("%")));
        }
        if (QMenu* menu = mother_->SubMenu(QStringLiteral("BookmrkHeightMotherPopMnu")))
            menu->popup(mother_->Engine()->CursorPos());
        break;
    }
    case ActiveBtn:
        // Trades places with the last bookmark: with five of them, activating 2 swaps 2 and 5. The
        // current number then names the other one, so the squares go until the next hover picks
        // anew.
        std::swap(set.Item(cur), set.Item(set.Count));
        SquaresHide();
        // The hit map must follow the new order, or the next click acts on the other one.
        view_.Refresh_Wave_View();
        break;
    case DeleteBtn:
        // After this, bm may refer to a different bookmark or to none, so it must not be read
        // again.
        set.Remove(cur);
        set.Changed = true;
        view_.Refresh_Wave_View();
        SquaresHide();
        break;
    default:
        break;
    }
}
