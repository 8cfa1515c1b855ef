/*
 * Turns the record's selection into pixels, and post drags back into sample numbers.
 * DrawSelectionArea paints into the channel images and PlaceSelectionPosts moves the child
 * widgets; both start from SceneOf, which may first clear the selection in the record. The event
 * filter that Load installs routes mouse events on posts and squares to their handlers. A drag
 * moves just widgets until the release, which writes the record and asks the view for a redraw.
 * Throughout, a SelFrom of 0 means no selection and equal ends mean a single point.
 */
#include "editor_window/SelectionOverlay.h"

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editor_window/DocumentView.h"
#include "editor_window/OverlayArt.h"
#include "editor_window/PicturePane.h"
#include "editor_window/WaveEditorControls.h"
#include "editor_window/WaveViewGeometry.h"
#include "editor_window/WindowWidgets.h"
#include "platform/ControlName.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/GuideMessages.h"
#include "shell/MainWindowHost.h"
#include "shell/MotherFrm.h"
#include "shell/ObjColors.h"
#include "shell/PictureButton.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int32_t Parked = -10; // left edge of a post or square outside the picture
constexpr int32_t HintRedraws = 15;
constexpr int SquareSide = 10;
constexpr int ToolBarHeight = 22;
// A dashed pen: 18 pixels drawn, 6 left out.
constexpr int DashOn = 18;
constexpr int DashPeriod = 24;

const char* const PostHint = "Drag this line to adjust selection, Right mouse click for menu.";

const char* const ButtonTips[5] = {"Play", "View", "Add to Bookmark", "Enter value", "Clear selection"};
const char* const ButtonHints[5] = {
    "This will play the current selection. (You can use 'Spacebar' key to stop)",
    "This will zoom in to view the range of current selection.",
    "Use this button to add the current selection to bookmark.",
    "Use the drop down arrow to adjust the current selection by entering values.",
    "This will cancel/clear the current selection.",
};

// The values equal a button's Index() % 10 and also index ButtonTips and ButtonHints, so the order
// of the three must change together. Button 2 of the first toolbar and button 12 of the second are
// thus the same command.
enum FlagButton { PlayBtn = 0, ViewBtn = 1, AddBookmarkBtn = 2, EnterValueBtn = 3, ClearBtn = 4 };

const char* const NoSelectionHints[] = {
    " No selection is made - to work on.",
    " Click on the screen to make a selection.",
    " You can also do a drag with mouse on the screen to select.",
    " Please see 'how to select' - in help, for more info.",
};
const char* const PointHints[] = {
    " One point selection is made. This selection can be used for paste-insert, record, insert-silence etc..",
    " Click on the screen again at another place to select a range.",
    " You can drag the small post to adjust this selection.",
};
const char* const RangeHints[] = {
    " Range (two points) selection is made. This selection can be used for most editing operations.",
    " You can right mouse click near selection or drag the two small posts to fine adjust the selection.",
    " Click (left mouse) again on the screen for a fresh selection.",
    " To test play the current selection - press ~ key, (and use space bar key to stop play).",
    " To clear/cancel the current selection - press 'Esc' key.",
};

// What both the overlay and the placement derive from the record first.
struct SelectionScene {
    int64_t viewFrom = 0;
    int64_t viewEnd = 0; // the sample at the picture's right edge, at most the length
    double xScale = 0;
    std::array<bool, 3> inSet{}; // the channels the selection is shown in

    // Subtracts in double before scaling and narrowing to float, so large sample numbers keep
    // their precision. With viewFrom 1000 and xScale 0.5, sample 1500 lands at x 250.
    float X(int64_t p) const { return float((double(p) - double(viewFrom)) * xScale); }
    bool InView(int64_t p) const { return viewFrom <= p && p <= viewEnd; }
    bool RangeInView(int64_t from, int64_t to) const
    {
        // The last test catches a selection that covers the whole view with both ends outside it,
        // such as 500..3000 in a view of 1000..2000.
        return InView(from) || InView(to) || (from <= viewFrom && to >= viewEnd);
    }
};

// Drops a selection that reaches past the document's end.
SelectionScene SceneOf(MonkRecord& rec, const FileMemoClass& doc)
{
    SelectionScene s;
    const int64_t len = doc.WavWaveINos;
    s.viewFrom = rec.ViewFrom;
    // Widened to 64 bits before the addition, so a view start and length whose sum passes the
    // 32-bit range do not overflow.
    s.viewEnd = std::min(int64_t(rec.ViewFrom) + rec.ViewLen, len);
    s.xScale = rec.XScale;
    // Index 1 serves every document that does not have exactly two channels. With two channels and
    // a one-channel selection, a SelChan other than 2 counts as channel 1.
    if (doc.WavFmtChannel != 2)
        s.inSet[1] = true;
    else if (rec.SelBothChan)
        s.inSet[1] = s.inSet[2] = true;
    else
        s.inSet[rec.SelChan == 2 ? 2 : 1] = true;
    // The selection is dropped whole, not trimmed: with 1000 samples, 900..1200 becomes 0 and 0.
    // This writes to the record itself, so callers must read SelFrom and SelTo after this call.
    if (len < rec.SelFrom || len < rec.SelTo) {
        rec.SelFrom = 0;
        rec.SelTo = 0;
    }
    return s;
}

// Takes the corners in either order and includes both edges, so x 10 to 12 paints three columns
// and equal x values inside the image still paint one. Rows are written as QRgb, which needs an
// image of 32 bits per pixel.
void FillRect(QImage& img, int32_t xa, int32_t ya, int32_t xb, int32_t yb, QRgb c)
{
    const int32_t left = std::max(std::min(xa, xb), 0);
    const int32_t right = std::min(std::max(xa, xb), img.width() - 1);
    const int32_t top = std::max(std::min(ya, yb), 0);
    const int32_t bottom = std::min(std::max(ya, yb), img.height() - 1);
    for (int32_t y = top; y <= bottom; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        std::fill(row + left, row + right + 1, c);
    }
}

// The dash phase counts from the unclipped top, so a band that starts above the image keeps its
// pattern. With top at -10, rows 0 to 7 are drawn, 8 to 13 are left out and drawing resumes at row
// 14.
void DashedVerticalLine(QImage& img, int32_t x, int32_t ya, int32_t yb, QRgb c)
{
    if (x < 0 || x >= img.width())
        return;
    const int32_t top = std::min(ya, yb);
    const int32_t bottom = std::min(std::max(ya, yb), img.height() - 1);
    for (int32_t y = std::max(top, 0); y <= bottom; ++y)
        if ((y - top) % DashPeriod < DashOn)
            reinterpret_cast<QRgb*>(img.scanLine(y))[x] = c;
}

} // namespace

SelectionOverlay::SelectionOverlay(DocumentView& view, WaveEditorControls& ui)
    : view_(view), ui_(ui)
{
}

void SelectionOverlay::Load()
{
    // Looked up before the rest because the follow table below reads its actions at once. It may
    // be null: the buttons that depend on its actions then stay disabled.
    mother_ = MotherOf(view_.Widget());
    for (int k : {1, 2}) {
        SetPicture(ui_.dragSelStartPic[size_t(k)], OverlayArt::SelStartPost());
        SetPicture(ui_.dragSelEndPic[size_t(k)], OverlayArt::SelEndPost());
        SetPicture(ui_.selFlagSqrPic[size_t(k)], OverlayArt::SelFlagSquare());
        // A widget without a cursor of its own shows its parent's, so the square would otherwise
        // take on the pointer of the current mouse mode wherever that is set on a parent.
        ui_.selFlagSqrPic[size_t(k)]->setCursor(Qt::ArrowCursor);
        for (QWidget* w : {ui_.dragSelStartPic[size_t(k)], ui_.dragSelEndPic[size_t(k)], ui_.selFlagSqrPic[size_t(k)]}) {
            // Qt sends move events with no button held only to widgets that track the mouse. The
            // post hint and the opening of the square both depend on plain hovering.
            w->setMouseTracking(true);
            w->installEventFilter(this);
        }
    }

    for (PictureButton* b : ui_.flagToolBtnPic) {
        b->ToolTipText = QLatin1String(ButtonTips[b->Index() % 10]);
        connect(b, &PictureButton::MouseDown, this, [this](PictureButton* pb) {
            if (mother_)
                mother_->ButtonPicMouseDown(pb, int16_t(pb->Index()));
        });
        connect(b, &PictureButton::MouseMove, this, &SelectionOverlay::FlagToolBtnMouseMove);
        connect(b, &PictureButton::MouseUp, this, [this](PictureButton* pb) {
            if (mother_)
                mother_->ButtonPicMouseUp(pb, int16_t(pb->Index()));
        });
        connect(b, &PictureButton::Click, this, &SelectionOverlay::FlagToolBtnClick);
    }

    // Each button follows what its command runs through.
    FlagToolBtnEnable(PlayBtn, MainHost().PlaysAudio());
    FlagToolBtnEnable(ClearBtn, true);
    struct Follow {
        int button;
        QAction* action;
    };
    const Follow follows[] = {
        {ViewBtn, mother_ ? mother_->MenuAction(QStringLiteral("ViewSelection_Mnu")) : nullptr},
        {AddBookmarkBtn, mother_ ? mother_->MenuAction(ControlName("Bookmark_Add_Mnu", 0)) : nullptr},
        {EnterValueBtn, mother_ && mother_->SubMenu(QStringLiteral("SelectPostEnterMotherMnu"))
                            ? mother_->SubMenu(QStringLiteral("SelectPostEnterMotherMnu"))->menuAction()
                            : nullptr},
    };
    // The state is set once by hand because the signal reports later changes alone. The lambda
    // copies the button number, since the table is local and gone by the time the signal fires.
    for (const Follow& f : follows) {
        FlagToolBtnEnable(f.button, f.action && f.action->isEnabled());
        if (f.action)
            connect(f.action, &QAction::enabledChanged, this,
                    [this, button = f.button](bool on) { FlagToolBtnEnable(button, on); });
    }
}

// Goes through the buttons of both toolbars, so the two bars show the same state whichever square
// is opened.
void SelectionOverlay::FlagToolBtnEnable(int i, bool on)
{
    for (PictureButton* b : ui_.flagToolBtnPic) {
        if (b->Index() % 10 != i)
            continue;
        const QString key = ButtonPictureEngine::ButtonKey(b->ArrayName(), b->Index());
        const bool hasLook =
            mother_ && !mother_->Engine()->StoredPicture(ButtonPictureEngine::NormalStore, key).isNull();
        // Without a main window, or without a stored normal picture for this button, Qt's own
        // enabled state is used. Otherwise the main window's picture functions handle the change.
        if (!hasLook)
            b->setEnabled(on);
        else if (on)
            mother_->ButtonPictureEnabled(b, int16_t(b->Index()));
        else
            mother_->ButtonPictureDisabled(b, int16_t(b->Index()));
    }
}

void SelectionOverlay::DrawSelectionArea(int32_t Area)
{
    MonkRecord& rec = view_.Rec();
    const FileMemoClass* doc = rec.FileMemo.get();
    if (!doc)
        return;
    const SelectionScene s = SceneOf(rec, *doc);

    double y0 = 0, y1 = 0;
    // Area 1 is centred on CenterY: a centre of 100 and a height of 80 give 60 to 140. Area 2 is
    // measured upwards from its base line instead. Another value draws nothing, although SceneOf
    // may already have dropped the selection.
    if (Area == 1) {
        y0 = rec.CenterY - rec.WaveHeight / 2;
        y1 = y0 + rec.WaveHeight;
    } else if (Area == 2) {
        y0 = rec.BmBaseY - rec.BmHeight;
        y1 = rec.BmBaseY;
    } else {
        return;
    }
    const int32_t top = WavePixelOf(y0);
    const int32_t bottom = WavePixelOf(y1);

    // A single point has no width to fill, so it gets a dashed line. SelFrom is tested first
    // because two zero ends are equal too, but mean no selection.
    if (rec.SelFrom != 0 && rec.SelFrom == rec.SelTo) {
        if (s.InView(rec.SelFrom)) {
            const int32_t x = WavePixelOf(s.X(rec.SelFrom));
            for (int k : {1, 2})
                if (s.inSet[size_t(k)])
                    DashedVerticalLine(ui_.wavePic[size_t(k)]->Image(), x, top, bottom, ObjColorQt(9).rgb());
        }
    } else if (rec.SelFrom != 0 && s.RangeInView(rec.SelFrom, rec.SelTo)) {
        // The ends are clamped to the view before scaling, so a long selection does not give
        // far-off coordinates. In a view of 1000..2000 at scale 0.5, a selection of 500..1500 is
        // filled from x 0 to 250.
        const int32_t x1 = WavePixelOf(s.X(std::max<int64_t>(rec.SelFrom, s.viewFrom)));
        const int32_t x2 = WavePixelOf(s.X(std::min<int64_t>(rec.SelTo, s.viewEnd)));
        for (int k : {1, 2})
            if (s.inSet[size_t(k)])
                FillRect(ui_.wavePic[size_t(k)]->Image(), x1, top, x2, bottom, ObjColorQt(5).rgb());
    }

    // Tied to Area 1, so a redraw that draws both bands counts once. The text is printed after the
    // fill, which would otherwise cover it.
    if (Area == 1 && SelHintCount < HintRedraws) {
        ++SelHintCount;
        PrintHints(rec.SelFrom, rec.SelTo);
    }
}

void SelectionOverlay::PrintHints(int32_t selFrom, int32_t selTo)
{
    const char* const* first = NoSelectionHints;
    size_t count = std::size(NoSelectionHints);
    if (selFrom != 0 && selFrom == selTo) {
        first = PointHints;
        count = std::size(PointHints);
    } else if (selFrom != 0) {
        first = RangeHints;
        count = std::size(RangeHints);
    }
    // The hints go to the first channel's picture even when the selection is in channel 2 alone.
    PicturePane* pic = ui_.wavePic[1];
    QFont font = pic->font();
    // Plain pixels in the text colour, as a picture control prints.
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics fm(font);
    QPainter p(&pic->Image());
    p.setFont(font);
    p.setPen(pic->ForeColor);
    // The frequency strip is painted over the top rows after the hints.
    int y = FrqScaleVisible ? FreqStripRows : 0;
    // drawText takes the baseline, so the ascent is added to make y the top of the text line. With
    // an ascent of 12, the text at y 0 has its baseline at 12.
    for (size_t i = 0; i < count; ++i, y += fm.height())
        p.drawText(0, y + fm.ascent(), QLatin1String(first[i]));
}

void SelectionOverlay::PlaceSelectionPosts()
{
    MonkRecord& rec = view_.Rec();
    const FileMemoClass* doc = rec.FileMemo.get();
    if (!doc)
        return;
    const SelectionScene s = SceneOf(rec, *doc);

    // A post's foot stands on the bottom of the wave band.
    const int32_t top = RoundToInt32(rec.WaveHeight / 2 + rec.CenterY - ui_.dragSelStartPic[1]->height());

    // The flags are cleared without putting back the saved left edges, as FlagToolBarClose would
    // do: both squares get new places below, and the saved ones belong to the earlier layout.
    FlagToolBarOpen = false;
    FlagSqrShifted = false;
    for (int k : {1, 2}) {
        ui_.flagToolBarPic[size_t(k)]->hide();
        ui_.selFlagSqrPic[size_t(k)]->resize(SquareSide, SquareSide);
    }

    // Whatever the cases below leave unset stays parked. That covers no selection, a selection out
    // of view, and the end post of a single point.
    int32_t start = Parked, end = Parked, square = Parked;
    auto leftOf = [&s](int64_t p, double offset) { return RoundToInt32(double(s.X(p)) + offset); };
    if (rec.SelFrom != 0 && rec.SelFrom == rec.SelTo) {
        if (s.InView(rec.SelFrom)) {
            // The post's left edge sits one pixel before the sample, and PostMouseUp adds that
            // pixel back when it converts. For a sample at x 250 the post goes to 249 and the
            // square to 253.
            start = leftOf(rec.SelFrom, -1);
            square = leftOf(rec.SelFrom, 3);
        }
    } else if (rec.SelFrom != 0 && s.RangeInView(rec.SelFrom, rec.SelTo)) {
        if (s.InView(rec.SelFrom)) {
            start = leftOf(rec.SelFrom, -1);
            square = leftOf(rec.SelFrom, 3);
        }
        if (s.InView(rec.SelTo)) {
            end = leftOf(rec.SelTo, -1);
            // The square belongs to the start post and moves to the end post when the start is out
            // of view. It then lies to the left: for an end at x 250, its ten pixels cover 238 to
            // 247, just clear of the post at 249. A range with both ends outside the view leaves
            // all three parked.
            if (!s.InView(rec.SelFrom))
                square = leftOf(rec.SelTo, -12);
        }
    }

    for (int k : {1, 2}) {
        const bool shown = s.inSet[size_t(k)];
        ui_.dragSelStartPic[size_t(k)]->move(shown ? start : Parked, top);
        ui_.dragSelEndPic[size_t(k)]->move(shown ? end : Parked, top);
        ui_.selFlagSqrPic[size_t(k)]->move(shown ? square : Parked, top);
        // The widgets are shown in both channels even when the selection is in one: position, not
        // visibility, takes the other channel's out of sight.
        for (QWidget* w : {ui_.dragSelStartPic[size_t(k)], ui_.dragSelEndPic[size_t(k)], ui_.selFlagSqrPic[size_t(k)]})
            w->show();
    }
}

void SelectionOverlay::FlagToolBarClose()
{
    if (!FlagToolBarOpen)
        return;
    // Both squares are put back, since the saved edges were taken for both at the first shift even
    // if just one of them moved.
    if (FlagSqrShifted) {
        for (int k : {1, 2}) {
            QWidget* sq = ui_.selFlagSqrPic[size_t(k)];
            sq->move(FlagSqrSavedLeft[size_t(k)], sq->y());
        }
        FlagSqrShifted = false;
    }
    FlagToolBarOpen = false;
    for (int k : {1, 2}) {
        ui_.flagToolBarPic[size_t(k)]->hide();
        ui_.selFlagSqrPic[size_t(k)]->resize(SquareSide, SquareSide);
    }
}

bool SelectionOverlay::eventFilter(QObject* watched, QEvent* e)
{
    const QEvent::Type type = e->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick
                       || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
    // Other events, such as painting, must pass through or the posts and squares would not draw
    // themselves.
    if (!mouse)
        return QObject::eventFilter(watched, e);
    auto* me = static_cast<QMouseEvent*>(e);
    for (int k : {1, 2}) {
        for (bool endPost : {false, true}) {
            QWidget* post = endPost ? ui_.dragSelEndPic[size_t(k)] : ui_.dragSelStartPic[size_t(k)];
            if (watched != post)
                continue;
            // A double click falls through to the last branch with a press, because Qt sends it in
            // place of the second press. A drag begun by a quick second click therefore works too.
            if (type == QEvent::MouseMove)
                PostMouseMove(endPost, k, float(me->position().x()));
            else if (type == QEvent::MouseButtonRelease)
                PostMouseUp(endPost, k);
            else
                PostMouseDown(endPost, k, me->button(), me->globalPosition().toPoint());
            // Consumes the event, so it reaches neither the post's own handlers nor the picture
            // underneath, where it could count as a click on the waveform.
            return true;
        }
        if (watched == ui_.selFlagSqrPic[size_t(k)]) {
            if (type == QEvent::MouseMove)
                FlagSqrMouseMove(k);
            // The square is not part of the picture below it: no press reaches that.
            return true;
        }
    }
    return QObject::eventFilter(watched, e);
}

void SelectionOverlay::PostMouseDown(bool endPost, int k, Qt::MouseButton button, const QPoint& globalPos)
{
    QWidget* post = endPost ? ui_.dragSelEndPic[size_t(k)] : ui_.dragSelStartPic[size_t(k)];
    // The left edge is remembered because move events give positions relative to the post, not to
    // the picture.
    if (button == Qt::LeftButton) {
        (endPost ? DragSelEndOn : DragSelStartOn) = true;
        (endPost ? DragSelEndLeft : DragSelStartLeft) = post->x();
    } else if (button == Qt::RightButton && mother_) {
        if (QMenu* menu = mother_->SubMenu(QStringLiteral("SelectPostMotherMnu")))
            menu->popup(globalPos);
    }
}

void SelectionOverlay::PostMouseMove(bool endPost, int k, float X)
{
    StatusGuideShow(QLatin1String(PostHint));
    // The hint above appears on plain hovering; from here on a drag must be under way.
    if (!(endPost ? DragSelEndOn : DragSelStartOn))
        return;
    int32_t& savedLeft = endPost ? DragSelEndLeft : DragSelStartLeft;
    // Puts the post's column 1 under the pointer. With the post at 249 and X at 6, the pointer is
    // at 255 and the post goes to 254. A further event at the same spot reports X as 1, which
    // gives 254 again, so the post does not creep.
    const int32_t left = RoundToInt32(double(X) - 1 + savedLeft);
    QWidget* post = endPost ? ui_.dragSelEndPic[size_t(k)] : ui_.dragSelStartPic[size_t(k)];
    // Only the post moves; the picture repaints what it uncovers from its own image.
    post->move(left, post->y());
    // Has to follow the move, because the next X is measured from the post's new place. Keeping
    // the old edge would make the post jump back and forth.
    savedLeft = left;
    for (int i : {1, 2}) {
        QWidget* line = ui_.mouseLine[size_t(i)];
        // The lines of both channels stand at left + 1, the same column that PostMouseUp turns
        // into a sample.
        line->move(left + 1, line->y());
    }
}

void SelectionOverlay::PostMouseUp(bool endPost, int k)
{
    (endPost ? DragSelEndOn : DragSelStartOn) = false;
    MonkRecord& rec = view_.Rec();
    const FileMemoClass* doc = rec.FileMemo.get();
    // The clamp below needs a length of at least 1, as its lower bound must not exceed the upper
    // one. The test on XScale is written as a negation so that it rejects NaN as well as zero and
    // negative values.
    if (!doc || rec.SelFrom == 0 || doc->WavWaveINos < 1 || !(rec.XScale > 0))
        return;
    const QWidget* post = endPost ? ui_.dragSelEndPic[size_t(k)] : ui_.dragSelStartPic[size_t(k)];
    // In double and clamped before narrowing: a post far outside a long view maps
    // beyond the 32-bit range.
    const double at = RoundHalfEven((post->x() + 1.0) / rec.XScale + rec.ViewFrom);
    // The lower bound is 1 because 0 would mean no selection. With the post at 249, XScale 0.5 and
    // ViewFrom 1000, the sample is 250 / 0.5 + 1000 = 1500.
    const int32_t s = int32_t(std::clamp(at, 1.0, double(doc->WavWaveINos)));
    // Both ends move together, so a single point stays a point when its post is dragged.
    if (rec.SelFrom == rec.SelTo) {
        rec.SelFrom = rec.SelTo = s;
    } else if (!endPost) {
        // Dragging one post across the other swaps their roles and keeps SelFrom at or below
        // SelTo. In 1000..2000, a start dropped at 2500 gives 2000..2500. Dropped exactly on the
        // other end, it leaves a single point.
        if (s > rec.SelTo) {
            rec.SelFrom = rec.SelTo;
            rec.SelTo = s;
        } else {
            rec.SelFrom = s;
        }
    } else {
        // The mirror case: in 1000..2000, an end dropped at 800 gives 800..1000.
        if (s < rec.SelFrom) {
            rec.SelTo = rec.SelFrom;
            rec.SelFrom = s;
        } else {
            rec.SelTo = s;
        }
    }
    // The redraw works from the new record, so posts that have swapped roles are placed afresh.
    view_.Refresh_Wave_View();
}

void SelectionOverlay::FlagSqrMouseMove(int k)
{
    // This handler runs again for further moves over the square, so its steps must give the same
    // result when repeated on an open bar.
    view_.MouseLinesHide();
    FlagToolBarOpen = true;
    // The play side has no signal of its own: its state is read as the bar opens.
    FlagToolBtnEnable(PlayBtn, MainHost().PlaysAudio());
    ui_.flagToolBarPic[size_t(k)]->show();
    QWidget* square = ui_.selFlagSqrPic[size_t(k)];
    square->resize(ui_.flagToolBarPic[1]->width(), ToolBarHeight);
    square->raise();
    const int32_t inner = view_.Widget().width();
    // Measured against the window's width, not the picture's. In a window 800 wide, a square at
    // 750 that has grown to 120 is moved to 680. Its right edge then meets the limit exactly, so a
    // repeated call does not move it again.
    if (square->x() + square->width() > inner) {
        // Saved once: a second square opened while the first is shifted keeps the
        // places from before any shift.
        if (!FlagSqrShifted)
            for (int i : {1, 2})
                FlagSqrSavedLeft[size_t(i)] = ui_.selFlagSqrPic[size_t(i)]->x();
        square->move(inner - square->width(), square->y());
        FlagSqrShifted = true;
    }
}

void SelectionOverlay::FlagToolBtnMouseMove(PictureButton* b, float X, float Y)
{
    if (mother_)
        mother_->ButtonPicMouseMove(b, int16_t(b->Index()), 0, X, Y);
    StatusGuideShow(QLatin1String(ButtonHints[b->Index() % 10]));
}

// The buttons trigger the same menu actions and play request as the main window's menus.
// Availability is checked again at the click, without relying on how the button looks.
void SelectionOverlay::FlagToolBtnClick(PictureButton* b)
{
    auto runAction = [this](const QString& name) {
        if (!mother_)
            return;
        if (QAction* a = mother_->MenuAction(name); a && a->isEnabled())
            a->trigger();
    };
    switch (b->Index() % 10) {
    case PlayBtn:
        if (MainHost().PlaysAudio())
            MainHost().PlayControl(1, 0);
        break;
    case ViewBtn:
        runAction(QStringLiteral("ViewSelection_Mnu"));
        break;
    case AddBookmarkBtn:
        runAction(ControlName("Bookmark_Add_Mnu", 0));
        break;
    case EnterValueBtn:
        if (mother_) {
            QMenu* menu = mother_->SubMenu(QStringLiteral("SelectPostEnterMotherMnu"));
            // Uses the enabled state of the submenu's own action, the one the button's look
            // follows since Load.
            if (menu && menu->menuAction()->isEnabled())
                menu->popup(mother_->Engine()->CursorPos());
        }
        break;
    // Needs no availability test, as this button is enabled once in Load and follows no action.
    case ClearBtn:
        view_.ClearSelection();
        break;
    default:
        break;
    }
}
