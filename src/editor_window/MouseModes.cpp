/*
 * Turns mouse events on the two waveform pictures into selecting, zooming, panning and freehand
 * drawing, as the document's mouse mode directs. A press either acts at once or arms a drag in the
 * view's Press state; moves update the labels and cursor lines and then feed an armed drag; the
 * release commits a selection or stroke and clears the press. A temporary mode overrides the
 * lasting one until it is back at 0. Pointer positions are converted to samples within the
 * document before a mode handles them. Build has to run before the first press, since it connects
 * the timer that ends the wait after it.
 */
#include "editor_window/MouseModes.h"

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editor_window/DocumentView.h"
#include "editor_window/MouseButtonCode.h"
#include "editor_window/MouseDrawing.h"
#include "editor_window/PicturePane.h"
#include "editor_window/PointerArt.h"
#include "editor_window/WaveEditorControls.h"
#include "platform/ControlName.h"
#include "shell/GuideMessages.h"
#include "shell/MotherFrm.h"
#include "shell/ObjColors.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"
#include "storage/WaveBlockMod.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

// Gives a number from 0 up to, but not including, 1, which is compared with a threshold to show a
// tip now and then. As a replaceable function it can be made to return a fixed value.
std::function<double()> MouseModes::HintChance = [] { return QRandomGenerator::global()->generateDouble(); };

namespace {

const QString FreshSelectionHint = QStringLiteral(
    "If you use left mouse when the selection is already there it will clear the previous and start a new "
    "selection. To fine adjust the current selection use right mouse button near the start or end of selection");
const QString TwoClicksHint = QStringLiteral(
    "Click at two places with left button to make a fresh selection. After that you can use right button to fine "
    "adjust the start or end point.");

// x with at least intDigits digits before the point and exactly decimals after it,
// rounded half to even, as the position labels show values ("00000", "00.00").
QString ZeroPadded(double x, int intDigits, int decimals)
{
    const double r = decimals > 0 ? RoundDecimalsHalfEven(x, decimals) : RoundHalfEven(x);
    // Formatted without its sign, so that the zeros go between the sign and the digits: -42 with 5
    // and 0 gives "-00042", 3.5 with 2 and 2 gives "03.50".
    QString s = QString::number(std::fabs(r), 'f', decimals);
    const qsizetype whole = decimals > 0 ? s.indexOf(QLatin1Char('.')) : s.size();
    if (whole < intDigits)
        s.prepend(QString(intDigits - whole, QLatin1Char('0')));
    // Tests the rounded value, so -0.001 at two decimals shows as "00.00" without a minus.
    return r < 0 ? QLatin1Char('-') + s : s;
}

} // namespace

MouseModes::MouseModes(DocumentView& view, WaveEditorControls& ui, MouseDrawing& drawing)
    : view_(view), ui_(ui), drawing_(drawing)
{
}

void MouseModes::Build()
{
    auto* container = new QWidget(&view_.Widget());
    container->setObjectName(QStringLiteral("HiddenContainerPic"));
    container->hide();
    for (PointerShape shape : AllPointerShapes) {
        auto* img = new QLabel(container);
        img->setObjectName(PointerArt::Name(shape));
        img->setPixmap(QPixmap::fromImage(PointerArt::Picture(shape)));
        img->resize(img->pixmap().size());
        pointers_[size_t(shape)] = PointerArt::Cursor(shape);
    }
    // From here on ResetMousePtrIcon may use pointers_; before that it falls back to the
    // cross-hair.
    built_ = true;
    // The widget is the connection's context, so the handler is no longer called once the widget
    // is gone.
    QObject::connect(ui_.mouseMoveWaitTimer, &QTimer::timeout, &view_.Widget(),
                     [this] { MouseMoveWaitTimer_Timer(); });
}

int32_t MouseModes::EffectiveMode() const
{
    const MonkRecord& rec = view_.Rec();
    return rec.MouseModeTemp != 0 ? rec.MouseModeTemp : rec.MouseMode;
}

int32_t MouseModes::DocLength() const
{
    const FileMemoClass* doc = view_.Rec().FileMemo.get();
    return doc ? doc->WavWaveINos : 0;
}

// XScale is pixels per sample: with ViewFrom 1000 and XScale 0.5, X = 100 is sample 1200.
// Positions beside the document give its first or last sample.
int32_t MouseModes::PointerSample(float X) const
{
    const MonkRecord& rec = view_.Rec();
    const int32_t c = RoundToInt32(double(X) / rec.XScale + rec.ViewFrom);
    // The inner maximum keeps the upper bound from falling below 1 in an empty document, which
    // std::clamp doesn't allow.
    return std::clamp(c, 1, std::max(DocLength(), 1));
}

// Picture rows grow downwards, hence the subtraction from CenterY: with CenterY 100 and YScale
// 0.01, row 80 is 2000. The result isn't limited to the bit depth.
double MouseModes::PointerValue(float Y) const
{
    const MonkRecord& rec = view_.Rec();
    return (rec.CenterY - double(Y)) / rec.YScale;
}

// The reverse of PointerSample but unclamped, so a sample outside the view gives a column below 0
// or past the picture, which callers must allow for.
int32_t MouseModes::ColumnOf(int32_t s) const
{
    const MonkRecord& rec = view_.Rec();
    return RoundToInt32((double(s) - rec.ViewFrom) * rec.XScale);
}

// Starts a drag at c. Moves are ignored until the timer fires, so a slight shake of the hand
// during a click doesn't turn it into a drag.
void MouseModes::ArmPress(int32_t c)
{
    DocumentView::PressState& press = view_.Press;
    press.WaveMouseDown = true;
    press.MouseDownPos = c;
    press.MouseMoveWait = true;
    ui_.mouseMoveWaitTimer->start();
}

void MouseModes::MouseMoveWaitTimer_Timer()
{
    view_.Press.MouseMoveWait = false;
    ui_.mouseMoveWaitTimer->stop();
}

bool MouseModes::PictureMouseEvent(int16_t Index, QMouseEvent* e)
{
    const float X = float(e->position().x());
    const float Y = float(e->position().y());
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        // Buttons that ButtonOf numbers 0 do nothing, yet the event still counts as handled.
        if (const int16_t button = ButtonOf(e->button()))
            Wave_Pic_MouseDown(Index, button, 0, X, Y);
        return true;
    case QEvent::MouseButtonDblClick:
        // Qt's second press of a double click: it starts no selection or stroke.
        Wave_Pic_DblClick(Index);
        return true;
    case QEvent::MouseMove:
        // Qt reports no button for a move, so this passes 0; whether a drag is on is read from the
        // Press state instead.
        Wave_Pic_MouseMove(Index, ButtonOf(e->button()), 0, X, Y);
        return true;
    case QEvent::MouseButtonRelease:
        if (const int16_t button = ButtonOf(e->button()))
            Wave_Pic_MouseUp(Index, button, 0, X, Y);
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- press

void MouseModes::Wave_Pic_MouseDown(int16_t Index, int16_t Button, int16_t, float X, float Y)
{
    const int32_t len = DocLength();
    if (len < 1)
        return;
    MonkRecord& rec = view_.Rec();
    // Kept for Wave_Pic_DblClick, which isn't told which button was used.
    rec.LastMouseButton = Button;
    rec.SelChan = Index;
    const int32_t c = PointerSample(X);

    switch (EffectiveMode()) {
    case MouseSelect:
        if (Button == 1)
            SelectLeftDown(c);
        else if (Button == 2)
            SelectRightDown(c, true);
        break;
    case MouseSelectSecond:
        if (Button == 1) {
            // Armed before the comparison, so a press on the first click's own sample can still
            // become a drag.
            ArmPress(c);
            if (c == rec.SelFrom)
                break;
            // The first click stays one end of the range. DragSelFrom still holds it from
            // SelectLeftDown, so a click further right sets just DragSelTo; with the first click
            // at 1000, one at 800 gives 800 to 1000. The release copies the range to the
            // selection.
            if (c < rec.SelFrom) {
                view_.Press.DragSelTo = rec.SelFrom;
                view_.Press.DragSelFrom = c;
            } else {
                view_.Press.DragSelTo = c;
            }
            rec.MouseMode = MouseSelect;
            view_.SelectPrevNoteValues();
        } else if (Button == 2) {
            SelectRightDown(c, false);
        }
        break;
    case MouseSelectStart:
        rec.SelFrom = c;
        // An end lying before the new start no longer fits, so the selection then runs to the end
        // of the document.
        if (rec.SelTo < rec.SelFrom)
            rec.SelTo = len;
        rec.MouseMode = MouseSelect;
        view_.SelectPrevNoteValues();
        view_.Refresh_Wave_View();
        break;
    case MouseSelectEnd:
        rec.SelTo = c;
        // The mirror case: with no start, or one past the new end, the selection begins at sample
        // 1.
        if (rec.SelFrom == 0 || rec.SelFrom > rec.SelTo)
            rec.SelFrom = 1;
        rec.MouseMode = MouseSelect;
        view_.SelectPrevNoteValues();
        view_.Refresh_Wave_View();
        break;
    case MouseDraw:
        // Must come before DrawPress, which relies on MouseDownPos for the stroke's first segment.
        ArmPress(c);
        drawing_.DrawPress(Index, c, PointerValue(Y));
        break;
    case MouseZoomStart: {
        rec.ViewWholeFile = false;
        rec.ZoomFrom = c;
        // The next press is then taken as the other end of the zoom range.
        rec.MouseModeTemp = MouseZoomEnd;
        // The marker stays until the next redraw.
        PicturePane* pic = ui_.wavePic[size_t(Index)];
        QPainter p(&pic->Image());
        p.drawImage(QPointF(double(X) - 10, double(Y) - 14), PointerArt::Picture(PointerShape::ZoomStart));
        p.end();
        pic->update();
        break;
    }
    case MouseZoomEnd:
        rec.ViewWholeFile = false;
        // The two clicks may come in either order: 5000 followed by 2000 shows the view from 2000
        // with length 3000.
        if (c < rec.ZoomFrom) {
            rec.ZoomTo = rec.ZoomFrom;
            rec.ZoomFrom = c;
        } else {
            rec.ZoomTo = c;
        }
        rec.ViewLen = rec.ZoomTo - rec.ZoomFrom;
        rec.ViewFrom = rec.ZoomFrom;
        rec.MouseModeTemp = 0;
        view_.ViewPrevNoteValues();
        view_.Refresh_Wave_View();
        break;
    case MouseZoomClick:
        ZoomAtClick(Button, c);
        break;
    case MousePan:
        ArmPress(c);
        // The move handler pans along the time axis only and reads MouseDownPos, the grabbed
        // sample, for that.
        view_.Press.MouseDownVal = RoundToInt32(PointerValue(Y));
        break;
    default:
        break;
    }
}

// Begins a fresh selection at c. The range is held in the Press state, and the record's selection
// stays as it was until SelectRelease copies it.
void MouseModes::SelectLeftDown(int32_t c)
{
    MonkRecord& rec = view_.Rec();
    // Remembered for the release, which shows a tip when a plain click has replaced an existing
    // range.
    if (rec.SelFrom < rec.SelTo)
        view_.Press.SelRangeAtMouseDown = true;
    view_.Press.DragSelFrom = c;
    view_.Press.DragSelTo = c;
    view_.RefreshDisplayStatus(true);
    // Set at the press already: a release without a drag leaves this mode on to wait for the
    // second click, while a drag to another sample puts MouseSelect back.
    rec.MouseMode = MouseSelectSecond;
    ArmPress(c);
    view_.SelectPrevNoteValues();
}

// The right button moves the nearer end of the selection to c. In MouseSelect a tie
// moves the start and no selection gives 1..c; in MouseSelectSecond a tie moves the
// end, and the mode returns to MouseSelect with a tip.
void MouseModes::SelectRightDown(int32_t c, bool inSelect)
{
    MonkRecord& rec = view_.Rec();
    const int64_t toFrom = std::llabs(int64_t(rec.SelFrom) - c);
    const int64_t toTo = std::llabs(int64_t(rec.SelTo) - c);
    if (inSelect && rec.SelFrom == 0) {
        rec.SelFrom = 1;
        rec.SelTo = c;
    } else if (inSelect ? toFrom > toTo : toFrom >= toTo) {
        rec.SelTo = c;
    } else {
        rec.SelFrom = c;
    }
    // Needed when both ends are equal, as the distances then tie: with 100 to 100 in MouseSelect,
    // c = 150 moves the start to 150, and the swap gives 100 to 150.
    if (rec.SelTo < rec.SelFrom)
        std::swap(rec.SelFrom, rec.SelTo);
    if (!inSelect)
        rec.MouseMode = MouseSelect;
    view_.SelectPrevNoteValues();
    view_.Refresh_Wave_View();
    if (!inSelect)
        UserGuideShow(TwoClicksHint, QString(), HintChance() < 0.01);
}

// Left zooms in and right zooms out, both centred on c. A left click at 5000 with ViewLen 1000
// gives length 600 from 4700.
void MouseModes::ZoomAtClick(int16_t Button, int32_t c)
{
    MonkRecord& rec = view_.Rec();
    rec.ViewWholeFile = false;
    // In double, then narrowed: the redraw brings the view into the document.
    if (Button == 1 || Button == 2) {
        // Zooming in stops at 20 samples and zooming out once the view is as long as the document;
        // the view is still centred on c after that.
        if (Button == 1 && rec.ViewLen > 20)
            rec.ViewLen = RoundToInt32(rec.ViewLen * 0.6);
        else if (Button == 2 && rec.ViewLen < DocLength())
            rec.ViewLen = RoundToInt32(rec.ViewLen / 0.6);
        rec.ViewFrom = RoundToInt32(c - rec.ViewLen / 2.0);
    }
    view_.ViewPrevNoteValues();
    view_.Refresh_Wave_View();
}

// ---------------------------------------------------------------- move

void MouseModes::Wave_Pic_MouseMove(int16_t Index, int16_t, int16_t, float X, float Y)
{
    StatusGuideShow(QString());
    // During the short wait after a press the labels and cursor lines stand still too.
    if (view_.Press.MouseMoveWait)
        return;
    if (DocLength() < 1) {
        BlankPosition();
        return;
    }
    view_.FlagToolBarClose();

    MonkRecord& rec = view_.Rec();
    const int32_t c = PointerSample(X);
    const int32_t v = RoundToInt32(PointerValue(Y));
    if (BmVisible)
        view_.BookmarkHover(Index, X, Y);
    view_.ShowFreqVolAtPos(c, Index);
    ShowPosition(Index, c, v);
    PlaceCursorLines(Index, c);
    const int32_t mode = EffectiveMode();
    // A mode changed elsewhere, by a key for example, gets its pointer at the next move over a
    // picture.
    if (mode != rec.MouseModeShown)
        ResetMousePtrIcon();

    // What precedes is done for plain hovering as well; the rest needs an armed press.
    if (!view_.Press.WaveMouseDown)
        return;
    switch (mode) {
    case MouseSelect:
    case MouseSelectSecond:
        DragFeedback(c);
        break;
    case MouseDraw:
        drawing_.DrawMove(Index, c, v);
        break;
    case MousePan:
        PanTo(c);
        break;
    default:
        break;
    }
}

// The backup with the dragged columns inverted: image copies only, no redraw.
void MouseModes::DragFeedback(int32_t c)
{
    MonkRecord& rec = view_.Rec();
    DocumentView::PressState& press = view_.Press;
    // Tells SelectRelease to use the pointer's position rather than the clicked range.
    press.WaveMouseDragged = true;
    int32_t a = ColumnOf(press.MouseDownPos);
    int32_t b = ColumnOf(c);
    if (a > b)
        std::swap(a, b);

    const bool stereo = rec.FileMemo->WavFmtChannel == 2;
    // Picture numbers to mark, with 0 for an unused place. Mono has picture 1; stereo has both or
    // the chosen one.
    std::array<int, 2> shown{1, 0};
    if (stereo && rec.SelBothChan)
        shown = {1, 2};
    else if (stereo && rec.SelChan == 2)
        shown = {2, 0};
    for (int i : shown) {
        if (i == 0)
            continue;
        PicturePane* pic = ui_.wavePic[size_t(i)];
        const QImage& bak = ui_.waveBakPic[size_t(i)]->Image();
        QImage& img = pic->Image();
        // Starting from the backup removes the inversion of the previous move, which would
        // otherwise add up. The assignment shares the pixels, and the non-const scanLine below
        // detaches the copy, so the backup itself stays unmarked.
        if (bak.size() == img.size() && bak.format() == img.format())
            img = bak;
        else
            pic->SetPicture(bak);
        // Clipped to the picture, as a drag may begin or end outside the view: columns -20 to 80
        // invert 0 to 79.
        const int from = std::max(a, 0);
        const int to = std::min(b, img.width());
        if (from < to) {
            for (int y = 0; y < img.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
                // The mask flips the colour and leaves the alpha byte alone: 0xFF102030 becomes
                // 0xFFEFDFCF.
                for (int x = from; x < to; ++x)
                    line[x] ^= 0x00FFFFFFu;
            }
        }
        pic->update();
    }

    // Put in ascending order for the status display; the release works from MouseDownPos and its
    // own sample instead.
    press.DragSelFrom = press.MouseDownPos;
    press.DragSelTo = c;
    if (press.DragSelTo < press.DragSelFrom)
        std::swap(press.DragSelFrom, press.DragSelTo);
    view_.RefreshDisplayStatus(true);
}

// The grabbed sample stays under the pointer; one redraw when the start moves.
void MouseModes::PanTo(int32_t c)
{
    MonkRecord& rec = view_.Rec();
    const int64_t len = DocLength();
    // With ViewFrom 1000 and sample 1200 grabbed, a pointer now over 1250 gives 950. Since the
    // view has then moved, the pointer is over 1200 again, so MouseDownPos stays unchanged during
    // the drag.
    int64_t n = int64_t(rec.ViewFrom) - (int64_t(c) - view_.Press.MouseDownPos);
    if (n < 1)
        n = 1;
    // The last view begins at len - ViewLen: 4000 for a length of 5000 and a view of 1000. A view
    // longer than the document makes this negative, hence the lower limit after it.
    if (n + rec.ViewLen > len)
        n = len - rec.ViewLen;
    // A view as long as the document has nowhere to go.
    n = std::max<int64_t>(n, 1);
    if (n != rec.ViewFrom) {
        rec.ViewFrom = int32_t(n);
        view_.Refresh_Wave_View();
    }
}

// ---------------------------------------------------------------- release

void MouseModes::Wave_Pic_MouseUp(int16_t Index, int16_t, int16_t, float X, float)
{
    if (DocLength() < 1)
        return;
    MonkRecord& rec = view_.Rec();
    DocumentView::PressState& press = view_.Press;
    const int32_t c = PointerSample(X);
    // Under a temporary mode there is nothing left to commit: zooming acts at the press and
    // panning during the moves.
    if (rec.MouseModeTemp == 0) {
        if ((rec.MouseMode == MouseSelect || rec.MouseMode == MouseSelectSecond) && press.WaveMouseDown)
            SelectRelease(c);
        else if (rec.MouseMode == MouseDraw && press.WaveMouseDown)
            drawing_.DrawRelease(Index);
    }
    // Cleared after the commit, since SelectRelease still reads these flags. Ending the wait here
    // lets the labels follow the pointer at once after a quick click.
    press.WaveMouseDown = false;
    press.MouseMoveWait = false;
    press.WaveMouseDragged = false;
    press.SelRangeAtMouseDown = false;
}

void MouseModes::SelectRelease(int32_t c)
{
    MonkRecord& rec = view_.Rec();
    const DocumentView::PressState& press = view_.Press;
    // A plain click takes the range set at the press: a single sample for the first click, the
    // span between both for the second.
    if (!press.WaveMouseDragged) {
        rec.SelFrom = press.DragSelFrom;
        rec.SelTo = press.DragSelTo;
    } else if (c != press.MouseDownPos) {
        rec.SelFrom = press.MouseDownPos;
        rec.SelTo = std::clamp(c, 1, DocLength());
        rec.MouseMode = MouseSelect;
        if (rec.SelTo < rec.SelFrom)
            std::swap(rec.SelFrom, rec.SelTo);
    }
    view_.SelectPrevNoteValues();
    // Also needed when the selection is unchanged, because the pictures may still carry the
    // inverted columns of the drag.
    view_.Refresh_Wave_View();
    if (!press.WaveMouseDragged && press.SelRangeAtMouseDown)
        UserGuideShow(FreshSelectionHint, QString(), false);
}

void MouseModes::Wave_Pic_DblClick(int16_t Index)
{
    MonkRecord& rec = view_.Rec();
    // Qt sends an ordinary press and release before the double click, so the first click has
    // usually turned MouseSelect into MouseSelectSecond already; both modes must pass.
    // LastMouseButton is the button of that first press.
    if (DocLength() < 1 || rec.MouseModeTemp != 0 || rec.LastMouseButton == 2
        || (rec.MouseMode != MouseSelect && rec.MouseMode != MouseSelectSecond))
        return;
    rec.SelChan = Index;
    view_.SelectAllSub();
}

// ---------------------------------------------------------------- elsewhere in the window

void MouseModes::Form_MouseMove() { StatusGuideShow(QString()); }

void MouseModes::Bottom_Frame_MouseMove()
{
    StatusGuideShow(QString());
    // The pictures get no more moves once the pointer is down here, so the lines would stay where
    // they were last placed.
    view_.MouseLinesHide();
}

// ---------------------------------------------------------------- pointer, lines, labels

void MouseModes::ResetMousePtrIcon()
{
    MonkRecord& rec = view_.Rec();
    const int32_t mode = EffectiveMode();
    struct Look {
        int shape;      // a PointerShape, -1 the cross-hair
        bool line;      // CursorLineVisible
        int lineColor;  // colour slot, 0 unchanged
        const char* hint;
    };
    // The look for MouseSelect and for any mode without a case below: cross-hair, visible line,
    // colour slot 7.
    Look look{-1, true, 7, nullptr};
    switch (mode) {
    case MouseSelectSecond: look = {-1, true, 8, nullptr}; break;
    case MouseSelectStart:
        look = {int(PointerShape::SelStart), true, 7, "This mouse pointer can be canceled with Esc - key if required"};
        break;
    case MouseSelectEnd:
        look = {int(PointerShape::SelEnd), true, 8, "This mouse pointer can be canceled with \"Esc\" key if required"};
        break;
    case MouseDraw:
        look = {int(PointerShape::Draw), false, 0, "You can cancel drawing mode with Esc - key if needed."};
        break;
    case MouseZoomStart: look = {int(PointerShape::ZoomStart), false, 0, nullptr}; break;
    case MouseZoomEnd: look = {int(PointerShape::ZoomEnd), false, 0, nullptr}; break;
    case MouseZoomClick: look = {int(PointerShape::ZoomIn), false, 0, nullptr}; break;
    case MousePan: look = {int(PointerShape::Pan), false, 0, nullptr}; break;
    default: break;
    }

    const QCursor pointer = look.shape < 0 || !built_ ? QCursor(Qt::CrossCursor) : pointers_[size_t(look.shape)];
    for (int i : {1, 2})
        if (PicturePane* pic = ui_.wavePic[size_t(i)])
            pic->setCursor(pointer);
    // Takes effect when PlaceCursorLines next runs, as the line widgets aren't shown or hidden
    // here.
    rec.CursorLineVisible = look.line;
    if (look.lineColor != 0) {
        for (int i : {1, 2}) {
            QWidget* line = ui_.mouseLine[size_t(i)];
            if (!line)
                continue;
            QPalette pal = line->palette();
            pal.setColor(QPalette::Window, ObjColorQt(look.lineColor));
            line->setPalette(pal);
        }
    }
    // Shown about one time in twenty, and a number is drawn only for modes that have a tip.
    if (look.hint && HintChance() < 0.05)
        UserGuideShow(QString::fromLatin1(look.hint), QString(), false);
    // Keeps Wave_Pic_MouseMove from setting the same pointer again at each move.
    rec.MouseModeShown = mode;
}

void MouseModes::PlaceCursorLines(int16_t Index, int32_t c)
{
    const MonkRecord& rec = view_.Rec();
    const int32_t x = ColumnOf(c);
    for (int i : {1, 2}) {
        QWidget* line = ui_.mouseLine[size_t(i)];
        line->move(x, 0);
        // Both lines move to the same column, but the one in the other picture shows only while
        // both channels are selected.
        const bool visible = rec.CursorLineVisible && (rec.SelBothChan || i == Index);
        line->setVisible(visible);
    }
}

// A main window once found is kept, as the position labels ask for it at every move; a failed
// search isn't remembered and is tried again.
MotherFrm* MouseModes::Mother()
{
    if (mother_)
        return mother_;
    for (QWidget* w = view_.Widget().parentWidget(); w; w = w->parentWidget())
        if (auto* m = qobject_cast<MotherFrm*>(w))
            return mother_ = m;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MotherFrm*>(w))
            return mother_ = m;
    return nullptr;
}

QLabel* MouseModes::DisplayPosLbl(int i)
{
    MotherFrm* m = Mother();
    return m ? m->findChild<QLabel*>(ControlName("DisplayPosLbl", i)) : nullptr;
}

void MouseModes::BlankPosition()
{
    for (int i = 1; i <= 4; ++i)
        if (QLabel* l = DisplayPosLbl(i))
            l->clear();
    if (MotherFrm* m = Mother())
        if (auto* meter = m->findChild<QLabel*>(QStringLiteral("DispFrqVolPic")))
            meter->clear();
}

// Labels 1 and 3 give the position as time and sample number; label 2 gives the stored sample's
// value and label 4 the value at the pointer's height.
void MouseModes::ShowPosition(int16_t Index, int32_t c, int32_t v)
{
    QLabel* lbl[5] = {nullptr, DisplayPosLbl(1), DisplayPosLbl(2), DisplayPosLbl(3), DisplayPosLbl(4)};
    if (!lbl[1])
        return;
    FileMemoClass& doc = *view_.Rec().FileMemo;
    // A rate of 0 would divide by zero, so the time label then keeps its text. Sample 22050 at
    // 44100 Hz is 0.5 seconds.
    if (doc.WavFmtFreq > 0)
        lbl[1]->setText(SecondsToTimeText(float(c) / float(doc.WavFmtFreq)));
    lbl[3]->setText(QString::number(c));
    // A source cut short by another program reads as silence where it ends, as drawn.
    const CutSourcesReadAsSilence shown(doc.Store());
    const int32_t w = Index == 2 ? doc.WaveR(c) : doc.WaveL(c);
    // Full scale for the bit depth, so that percentages and decibels compare between 8 and 16
    // bits: 8192 of 32768 and 32 of 128 both show as 25.00%.
    const double K = doc.WavFmtBits == 8 ? 128 : 32768;
    switch (DisplayYHeightOption) {
    case 0:
        lbl[2]->setText(ZeroPadded(w, 5, 0));
        lbl[4]->setText(QString::number(v));
        break;
    case 1:
        lbl[2]->setText(ZeroPadded(w * 100 / K, 2, 2) + QLatin1Char('%'));
        lbl[4]->setText(ZeroPadded(v * 100 / K, 2, 2) + QLatin1Char('%'));
        break;
    case 2: {
        auto db = [&](double x) {
            // Zero has no logarithm and gives an empty label; the sign is dropped, so -500 and 500
            // read the same.
            return x == 0 ? QString() : ZeroPadded(std::log(std::fabs(x) * 10 / K) * DbValPerLn10, 2, 2);
        };
        lbl[2]->setText(db(w));
        lbl[4]->setText(db(v));
        break;
    }
    default:
        break;
    }
}
